#pragma once
// One line of a chart readout or legend: spans of plain text, each in its own colour and weight
// and followed by two blanks, painted on one widget. The line keeps one height whatever its
// texts, so new values repaint the line and relayout nothing; a line longer than its widget is
// dragged sideways (the scroller's left-button gesture).
#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

namespace chart {

struct ReadoutSpan {
    QString text;  // the value text; two blanks follow it when the row is drawn
    QColor color;  // none: the palette's window text
    int weight = 400;
    friend bool operator==(const ReadoutSpan &, const ReadoutSpan &) = default;
};
using ReadoutRow = std::vector<ReadoutSpan>;

// The row as drawn, as plain text: every span followed by two blanks.
QString readoutRowText(const ReadoutRow &row);

// The strip readout lines sit in over the chart panels' column. Where the column's colour is
// opaque (the dark theme) the strip paints it itself, under the readout's veil when it has one,
// and is opaque: a line that repaints a changed value repaints the strip under it and none of the
// widgets further down. Elsewhere it is transparent, as the column is.
class ReadoutStrip : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutStrip(QWidget *parent = nullptr);
    // Paint the readout's backdrop (readoutBackgroundColor) over the column's colour.
    void setVeiled(bool veiled);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Opaque exactly while the column's colour is; true when it changed.
    bool syncOpaque();
    bool m_veiled = false;
    bool m_syncing = false;
};

class ReadoutLineView : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutLineView(QWidget *parent = nullptr);

    // The spans to show; the same spans again change nothing.
    void setRow(ReadoutRow row);
    const ReadoutRow &row() const { return m_row; }
    // The texts shown, two blanks between spans.
    QString text() const;
    // The drawn width of the whole row and how far it is scrolled sideways.
    double textWidth() const { return m_textWidth; }
    double scrollOffset() const { return m_offset; }
    // Paints since the widget was made (for tests).
    int paintCount() const { return m_paints; }
    // Span texts laid out since the widget was made (each a miss of its run cache; for tests).
    int layoutCount() const { return m_layoutsMade; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont spanFont(int weight) const;
    // Measures every span; one whose text and weight are those of the same span of `previous`
    // (measured with the same font) keeps its width.
    void measure(const ReadoutRow *previous = nullptr);
    void clampOffset();

    struct LaidOutSpan {
        std::shared_ptr<const QTextLayout> layout;
        double width = 0;
    };
    // The span's text laid out in the line's font at `weight`: from the run cache when it was
    // shown lately, else shaped now and kept.
    LaidOutSpan layOut(const QString &text, int weight);

    ReadoutRow m_row;
    std::vector<double> m_widths;  // of each span with its blanks
    // Each span's text laid out once, for its width and its paints.
    std::vector<std::shared_ptr<const QTextLayout>> m_layouts;
    // The shaped runs of the texts shown lately, keyed by weight and text: a crosshair that comes
    // back over a candle, or a value that returns, draws without shaping. Two generations bound
    // it (the older is dropped when the newer fills); a font change empties both.
    QHash<QString, LaidOutSpan> m_recentRuns, m_olderRuns;
    int m_layoutsMade = 0;
    double m_textWidth = 0;
    double m_offset = 0;
    int m_paints = 0;
};

} // namespace chart
