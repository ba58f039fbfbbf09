#pragma once
// The grid of every forecast evidence panel: metric names down a fixed first column, value
// columns beside it that scroll sideways when they do not fit. One painted widget per table; the
// rows take the height their wrapped texts need (never cut), both parts share them, and while the
// values overflow a horizontal scrollbar stays below the rows. The horizontal position is the
// table's own and survives a new model.
//
// Keyboard: the table takes the focus; the arrow keys, Home and End move the current cell (the
// value part scrolls to show it). Assistive technology reads one child per cell: value cells as
// their semantic label (else "<row label>: <text>") with their column label as description,
// header cells marked as column headers, first-column labels as row headers.
#include "analytics/forecasts/forecast_table_types.h"

#include <QWidget>

#include <optional>

class QScrollBar;

namespace analytics {

// The height of a text wrapped at words into `width` pixels, and a text's one-line advance, in a
// font: kept in bounded caches by font, width and text, since the cards of a page repeat their
// labels and notes (UI thread only).
int forecastWrappedTextHeight(const QFont &font, const QString &text, int width);
int forecastTextAdvance(const QFont &font, const QString &text);

class ForecastMetricsTable : public QWidget {
    Q_OBJECT
public:
    explicit ForecastMetricsTable(MetricsTableModel model, QWidget *parent = nullptr);

    void setModel(MetricsTableModel model);
    const MetricsTableModel &model() const { return m_model; }
    // Bumped by every new model (the accessible cells are made again).
    int modelGeneration() const { return m_generation; }

    // The layout at a width: the widths, the drawn rows' heights (the header row first).
    struct Layout {
        MetricsTableGeometry geometry;
        QList<int> rowHeights;
        int height = 0;
    };
    // Every text measured afresh.
    Layout measureLayout(int width) const;
    // A kept layout while the model, the width and the font are the same (the last few widths are
    // kept; each text's one-line width and wrapped height are measured once per font, and width,
    // for every table).
    Layout layoutAt(int width) const;
    // A text's one-line advance; -1 when it breaks lines or needs another font.
    struct TextSpan {
        int advance = -1;
    };

    // A cell's rectangle in the widget (row 0 is the header, column -1 the first column), before
    // the scroll offset.
    QRect cellRect(int row, int column) const;
    // What a drawn cell shows: its text, colour and weight, and its rectangle as drawn (after the
    // scroll offset).
    struct CellView {
        int row = -1;
        int column = -1;
        QString text;
        QColor color;
        bool bold = false;
        QRect rect;
        bool header = false;
        QString accessibleName;
        QString columnLabel;
    };
    CellView cellAt(int row, int column) const;
    std::optional<CellView> cellByKey(const QString &key) const;
    // The opacity of the row's background tint: 25 % for header rows, 10 % for the other rows at
    // even positions (the header is 0), none for the odd ones.
    double rowTintOpacity(int row) const;
    int drawnRowCount() const { return int(m_model.rows.size()) + 1; }
    int columnCount() const { return int(m_model.columnLabels.size()); }

    // The horizontal scrollbar, made the first time the values overflow (null before).
    QScrollBar *scrollBar() const { return m_scroll; }
    // The sideways position of the values (0 while they fit); a position set before the values
    // overflow is taken up once they do.
    int horizontalOffset() const;
    void setHorizontalOffset(int offset);
    // The cell the keyboard is on (row 0 the header, column -1 the first column).
    QPoint currentCell() const { return m_current; }
    void setCurrentCell(int row, int column);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QFont cellFont(bool bold) const;
    double textScale() const;
    void relayout();
    void invalidateLayout();
    bool isHeaderRow(int row) const;
    bool scrolling() const;

    MetricsTableModel m_model;
    QScrollBar *m_scroll = nullptr;
    Layout m_layout;
    // `kept`: the measures of texts seen before come from the shared caches.
    QList<TextSpan> measureSpans(bool kept) const;
    Layout layoutWith(int width, const QList<TextSpan> &spans, bool kept) const;

    static constexpr qsizetype kCachedWidths = 4;
    struct Cached {
        int width = -1;
        Layout layout;
    };
    mutable QList<Cached> m_cache;       // most recent last
    mutable QList<TextSpan> m_spans;     // the header row's texts, then each row's label and cells
    mutable QString m_spanFontKey;
    QPoint m_current{-1, 0}; // (column, row)
    int m_generation = 0;
    bool m_relayoutOnShow = false;
    bool m_showCurrent = false;
    int m_pendingOffset = 0;
};

} // namespace analytics
