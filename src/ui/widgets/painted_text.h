#pragma once
// A text painted in a colour of the caller's choosing (a market colour, a chip's colour) or a tone
// of the theme, at a size and weight, on at most `maxLines` lines with an ellipsis at the end of
// the last one. Always plain text. It follows the theme's text scale.
#include "ui/style.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace ui {

class PaintedText : public QWidget {
    Q_OBJECT
public:
    explicit PaintedText(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Size in logical pixels before the theme's text scale, and weight (QFont::Weight).
    void setTextStyle(double px, int weight = QFont::Normal);
    double textPx() const { return m_px; }
    int textWeight() const { return m_weight; }
    // A colour of its own; without one, the tone's colour of the theme.
    void setColor(std::optional<QColor> color);
    void setTone(Tone tone);
    QColor effectiveColor() const;
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    // The text as painted: wrapped and elided to the current width.
    QStringList paintedLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont textFont() const;
    QStringList layoutLines(int width, bool *elided) const;

    QString m_text;
    double m_px = 14;
    int m_weight = QFont::Normal;
    std::optional<QColor> m_color;
    Tone m_tone = Tone::Normal;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace ui
