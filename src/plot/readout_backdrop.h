#pragma once
// The backdrop behind a chart's readout lines, shared by every chart that draws a readout over its plot.
#include <QColor>

namespace ui { struct ColorScheme; }

namespace plot {

inline constexpr double kReadoutBackdropOpacity = 0.55;
// The scheme's surface colour at 55 % opacity (the current theme's scheme when none is given).
QColor readoutBackgroundColor(const ui::ColorScheme *scheme = nullptr);

} // namespace plot
