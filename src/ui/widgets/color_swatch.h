#pragma once
// A rounded patch of a colour: the swatches of colour lists and pickers. Interactive ones are
// buttons (focus, Space and Enter, a click); the selected one shows a check mark and a thicker
// outline in black or white, whichever stands out on the colour.
#include <QAbstractButton>
#include <QColor>

namespace ui {

// Black on light colours, white on dark ones (by the colour's relative luminance).
QColor contrastOn(const QColor &background);

class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Border { None, Outline, OutlineVariant };

    explicit ColorSwatch(QWidget *parent = nullptr);

    void setColor(const QColor &c);
    QColor color() const { return m_color; }
    void setRadius(int radius);
    void setBorder(Border border);
    // Selected: a 2 px outline and a check mark in the contrast colour.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A swatch that only shows a colour: no focus, clicks pass through.
    void setInteractive(bool interactive);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_radius = 3;
    Border m_border = Border::Outline;
    bool m_selected = false;
};

} // namespace ui
