#pragma once
// The colour convention provided to every screen: the root places it above all routes with the
// run's ColorPreferences, which also become the preferences the resolvers read. Screens find
// them with colorPreferencesOf() and follow their changed() signal.
#include "settings/market_colors.h"

class QWidget;

namespace settings {

class ColorPreferences;

class ColorConventionScope {
public:
    // Provides `prefs` to `root` and everything below it, installs them for the resolvers and
    // starts their load from the preference store (which does not wait for anything).
    static void install(QWidget *root, ColorPreferences *prefs);
};

// The preferences of the nearest convention scope above `w`, or null.
ColorPreferences *colorPreferencesOf(const QWidget *w);
// The scheme of the nearest scope (green rising when there is none).
MarketColorScheme marketColorSchemeOf(const QWidget *w);

} // namespace settings
