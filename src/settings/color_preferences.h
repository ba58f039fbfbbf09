#pragma once
// The user's market colours: which colour means rising and a custom colour for any chart colour
// role, stored in the preference store (also per user and workspace) and applied everywhere at once.
//
// One instance lives for the run, owned by the application context. Painters and list rows ask
// for colours through chartRoleColor() without a widget at hand, so the instance in force is also
// installed process-wide (setCurrentColorPreferences); until one is installed the resolvers
// answer as with green rising and no custom colours.
#include "settings/market_colors.h"
#include "ui/notifier.h"

#include <array>
#include <optional>
#include <vector>

namespace platform { class PreferenceStore; }

namespace settings {

inline constexpr char kRisingColorKey[] = "rising_color";
inline constexpr char kChartColorsKey[] = "chart_colors";
inline constexpr char kUserChartColorsKeyPrefix[] = "dashboard_chart_colors";

class ColorPreferences : public ui::Notifier {
    Q_OBJECT
public:
    explicit ColorPreferences(platform::PreferenceStore &store, QObject *parent = nullptr);
    ~ColorPreferences() override;

    RisingColor risingColor() const { return m_rising; }
    MarketColorScheme scheme() const { return MarketColorScheme(m_rising, this); }
    std::optional<QString> userScope() const { return m_userScope; }

    std::optional<QColor> customRoleColor(ChartColor role) const;
    bool hasCustomColor(ChartColor role) const { return m_custom[size_t(role)].has_value(); }
    // The roles with a custom colour, in the order they were set.
    const std::vector<ChartColor> &customRoles() const { return m_order; }

    // The colour to draw a role in: the custom colour; else the fallback or the role's default,
    // moved off the user's up and down colours when it clashes with them; else the rising or
    // falling colour.
    QColor chartRoleColor(ChartColor role, std::optional<QColor> fallback = std::nullopt) const;
    Argb chartRoleArgb(ChartColor role, std::optional<Argb> fallback = std::nullopt) const;
    QColor resolvedUpColor() const { return QColor::fromRgba(m_up); }
    QColor resolvedDownColor() const { return QColor::fromRgba(m_down); }

    // Changes by the user: each change notifies, repaints every window and saves.
    void setCustomRoleColor(ChartColor role, std::optional<QColor> color);
    void resetColorGroup(ChartColorGroup group);
    void resetAllColors();
    ColorPreset currentColorPreset() const;
    void applyColorPreset(ColorPreset preset);

    // {"r": rising colour name, "c": {role key: 8 lower-case hex digits, in the order set}}.
    QString colorPreferencesToJson() const;
    // True when `text` was a JSON object and has been applied (no save).
    bool applyColorPreferencesJson(const QString &text);

    // Writes "rising_color", "chart_colors" and, with a user scope, the per-user key; failures
    // are swallowed.
    void saveColorPreferences();
    // Applies "chart_colors", else "rising_color" alone. Never saves.
    void loadColorPreferences();
    // Makes the scope (trimmed, lower-cased) the user scope and applies its stored colours; when
    // it holds none usable, stores the colours in use under it. No scope only clears the scope.
    void loadUserChartColors(const std::optional<QString> &scope);

    static QString userChartColorsKey(const QString &scope);

private:
    void onColorPreferencesChanged();
    void notifyAndRepaint();
    void removeCustom(ChartColor role);
    void putCustom(ChartColor role, Argb color);
    void refreshTrendColors();

    platform::PreferenceStore &m_store;
    RisingColor m_rising = RisingColor::Green;
    std::array<std::optional<Argb>, kChartColorCount> m_custom;
    std::vector<ChartColor> m_order;
    std::optional<QString> m_userScope;
    // The trend colours and their clash figures, kept current on every change.
    Argb m_up = kBaseGreen;
    Argb m_down = kBaseRed;
    ClashProfile m_upProfile;
    ClashProfile m_downProfile;
};

// The preferences the resolvers read; null until the root installs them. The preferences
// uninstall themselves when destroyed.
void setCurrentColorPreferences(ColorPreferences *prefs);
ColorPreferences *currentColorPreferences();

// What the resolver gives with green rising and nothing custom.
QColor defaultChartRoleColor(ChartColor role, std::optional<QColor> fallback = std::nullopt);

// The resolvers over the installed preferences (green rising, nothing custom when none).
QColor chartRoleColor(ChartColor role, std::optional<QColor> fallback = std::nullopt);
MarketColorScheme currentMarketColorScheme();
QColor resolvedUpColor();
QColor resolvedDownColor();

// Marks every widget of every window for repaint.
void rebuildAllElements();

} // namespace settings
