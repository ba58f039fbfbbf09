/*
 * Computes the card's corner one axis at a time, clamping each coordinate between the margin and
 * the furthest position that fits.
 */
#include "ui/hover_tooltip_layout.h"

#include <algorithm>
#include <cmath>

namespace ui {

QPointF HoverTooltipLayout::position(const QSizeF &area, const QSizeF &card) const
{
    const double m = margin;
    const double maxX = std::max(m, area.width() - card.width() - m);
    const double x = std::clamp(anchor.x() - card.width() / 2, m, maxX);
    const double maxY = std::max(m, area.height() - card.height() - m);
    // Pointer at 30, card 40 tall, margin 8: -18, so y becomes 38 or maxY, if smaller.
    const double above = anchor.y() - card.height() - m;
    double y;
    if (above >= m)
        y = above;
    else if (std::isnan(anchor.y()))
        y = maxY;
    else
        y = std::min(anchor.y() + m, maxY);
    return {x, std::clamp(y, m, maxY)};
}

} // namespace ui
