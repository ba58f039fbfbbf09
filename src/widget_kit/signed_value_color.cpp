/*
 * Chooses a colour by the sign of a figure and asks for the current market scheme at every call,
 * so a colour kept by a caller does not follow a later scheme change.
 */
#include "widget_kit/signed_value_color.h"

#include "settings/color_preferences.h"
#include "settings/market_colors.h"

namespace widget_kit {

QColor signedUpColor()
{
    return settings::currentMarketColorScheme().upColor(QColor::fromRgba(kSignedGreen), QColor::fromRgba(kSignedRed));
}

QColor signedDownColor()
{
    return settings::currentMarketColorScheme().downColor(QColor::fromRgba(kSignedGreen), QColor::fromRgba(kSignedRed));
}

QColor signedValueColor(std::optional<double> value, const QColor &defaultColor)
{
    // Negative zero equals 0 and takes the default too.
    if (!value || *value == 0)
        return defaultColor;
    return *value > 0 ? signedUpColor() : signedDownColor();
}

} // namespace widget_kit
