/*
 * Picks a trade row's background from its market regime, with selection taking precedence over
 * that fill.
 */
#include "settings/table_colors.h"

namespace settings {

std::optional<QColor> regimeRowFill(const QString &marketRegime, bool dark, const MarketColorScheme &scheme)
{
    // Trimming and upper-casing make " ranging " match RANGING.
    const QString regime = marketRegime.trimmed().toUpper();
    if (regime == QLatin1String("RANGING"))
        return dark ? QColor::fromRgb(0x5C4F12) : QColor::fromRgb(0xFEF87F);
    if (regime == QLatin1String("HIGH_VOLATILITY")) {
        return dark ? scheme.downColor(QColor::fromRgb(0x1F4A2C), QColor::fromRgb(0x5A2530))
                    : scheme.downColor(QColor::fromRgb(0xCDEFD2), QColor::fromRgb(0xFFCECE));
    }
    return std::nullopt;
}

std::optional<QColor> resolveChipFillColor(bool selected, const QColor &primary, const std::optional<QColor> &regimeFill)
{
    // Selection replaces the regime fill instead of blending with it; an unselected row without a
    // regime stays empty.
    if (selected) {
        QColor c = primary;
        c.setAlphaF(0.12f);
        return c;
    }
    return regimeFill;
}

} // namespace settings
