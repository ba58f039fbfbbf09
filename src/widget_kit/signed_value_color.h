#pragma once
// The colour of a signed figure (a change, a profit): the rising colour above 0, the falling
// colour below 0, and the given default for 0 or none. Rising and falling are the current market
// colour scheme's up and down colours over the green #4CAF50 and the red #F44336.
#include <QColor>

#include <optional>

namespace widget_kit {

inline constexpr QRgb kSignedGreen = 0xFF4CAF50;
inline constexpr QRgb kSignedRed = 0xFFF44336;

QColor signedValueColor(std::optional<double> value, const QColor &defaultColor);
QColor signedUpColor();
QColor signedDownColor();

} // namespace widget_kit
