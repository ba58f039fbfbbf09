/*
 * Paints a rounded box whose fill and border are one colour at two opacities fixed at
 * construction; the colour alone can change later, and a change repaints.
 */
#include "ui/widgets/tinted_banner.h"

#include "ui/rounded_box.h"

#include <QPainter>

namespace ui {

TintedBanner::TintedBanner(const QColor &color, double fillOpacity, double borderOpacity, QWidget *parent)
    : QWidget(parent), m_color(color), m_fillOpacity(fillOpacity), m_borderOpacity(borderOpacity)
{
}

void TintedBanner::setColor(const QColor &color)
{
    // Setting an equal colour costs no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TintedBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()),
                    {withAlpha(m_color, m_fillOpacity), withAlpha(m_color, m_borderOpacity), kRadiusM});
}

} // namespace ui
