#pragma once
// A banner box tinted with a status colour: the colour at `fillOpacity` behind and at
// `borderOpacity` for its 1 px border, in the medium corner radius. Its owner lays out the
// content inside it.
#include <QColor>
#include <QWidget>

namespace ui {

class TintedBanner : public QWidget {
    Q_OBJECT
public:
    TintedBanner(const QColor &color, double fillOpacity, double borderOpacity, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    double m_fillOpacity;
    double m_borderOpacity;
};

} // namespace ui
