#include "settings/auth_design_theme.h"

#include "settings/display_settings.h"
#include "settings/tonal_palette.h"

#include <algorithm>

namespace settings {

AuthDesignTheme authDesignThemeData(const settings::SignInPageDesign &design, const ui::Theme &base)
{
    AuthDesignTheme t;
    const bool followsApp = design.mode != QLatin1String("light") && design.mode != QLatin1String("dark");
    const ui::Brightness brightness = followsApp ? base.colors.brightness
                                      : design.mode == QLatin1String("dark") ? ui::Brightness::Dark
                                                                               : ui::Brightness::Light;
    const auto primary = design.color(QStringLiteral("primary"));
    if (followsApp || brightness == base.colors.brightness)
        t.colors = base.colors;
    else
        t.colors = schemeFromSeed(primary.value_or(base.colors.primary), brightness);
    if (primary) {
        t.colors.primary = *primary;
        t.colors.onPrimary = contrastTextColor(*primary);
    }
    if (const auto accent = design.color(QStringLiteral("accent"))) {
        t.colors.secondary = *accent;
        t.colors.onSecondary = contrastTextColor(*accent);
    }
    t.cardColor = design.color(QStringLiteral("card"));
    if (t.cardColor)
        t.colors.surfaceContainerLow = *t.cardColor;
    t.textColor = design.color(QStringLiteral("text"));
    if (const auto background = design.color(QStringLiteral("background")))
        t.pageBackground = *background;
    else
        t.pageBackground = followsApp ? base.colors.surface : t.colors.surface;
    t.cardRadius = design.radius;
    t.inputRadius = std::min(design.radius, 16.0);
    t.buttonRadius = design.radius;
    if (design.buttonStyle == QLatin1String("outline")) {
        t.filledButtonBackground = Qt::transparent;
        t.filledButtonForeground = t.colors.primary;
        t.filledButtonBorder = t.colors.primary;
    } else if (design.buttonStyle == QLatin1String("tonal")) {
        QColor tonal = t.colors.primary;
        tonal.setAlphaF(0.16f);
        t.filledButtonBackground = tonal;
        t.filledButtonForeground = t.colors.primary;
    } else {
        t.filledButtonBackground = t.colors.primary;
        t.filledButtonForeground = t.colors.onPrimary;
    }
    t.linkColor = design.color(QStringLiteral("link"));
    return t;
}

} // namespace settings
