/*
 * Picks sizes from the widget's window: its shorter side decides compact or wide, and the wide
 * layout enlarges fonts in steps and lengths by a fixed ratio.
 */
#include "ui/layout_scale.h"

#include <QWidget>

#include <cmath>

namespace ui {

QSize windowSizeOf(const QWidget *w)
{
    // A default QSize is -1 x -1, so a null widget counts as compact.
    if (!w)
        return {};
    return w->window()->size();
}

bool isCompactLayout(const QWidget *w) { return isCompactLayout(windowSizeOf(w)); }

double scaledFontSize(bool compact, double size)
{
    if (compact)
        return std::max(size, 10.0);
    if (size <= 10.5)
        return 12;
    if (size <= 12)
        return 14;
    if (size <= 16)
        return 16;
    return std::round(size * 1.25);  // std::round: halves away from zero
}

double layoutScaled(bool compact, double length) { return compact ? length : length * 14.0 / 11.0; }

} // namespace ui
