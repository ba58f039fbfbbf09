#include "settings/color_convention_scope.h"

#include "settings/color_preferences.h"
#include "ui/scope.h"

namespace settings {

void ColorConventionScope::install(QWidget *root, ColorPreferences *prefs)
{
    ui::provide<ColorPreferences>(root, prefs);
    setCurrentColorPreferences(prefs);
    if (prefs)
        prefs->loadColorPreferences();
}

ColorPreferences *colorPreferencesOf(const QWidget *w) { return w ? ui::lookup<ColorPreferences>(w) : nullptr; }

MarketColorScheme marketColorSchemeOf(const QWidget *w)
{
    const ColorPreferences *p = colorPreferencesOf(w);
    return p ? p->scheme() : MarketColorScheme();
}

} // namespace settings
