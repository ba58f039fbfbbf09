#pragma once
// The colour preferences page: which colours mean up and down (three presets or the user's own),
// and a colour for any chart colour role, grouped in sections. Every change goes to the run's
// ColorPreferences, which apply and save it; the page keeps no state of its own and shows what
// the preferences hold after every change. Without preferences it shows the defaults and ignores
// input.
#include "settings/market_colors.h"
#include "ui/screen.h"

#include <QPointer>

#include <array>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ui {
class ColorSwatch;
class SectionTitle;
class TappableRow;
}

namespace settings {

class ColorPreferences;
class ColorPresetPreview;

inline constexpr char kColorPreferencesBackKey[] = "color_preferences_back";
inline constexpr char kColorResetAllKey[] = "color_reset_all";
inline constexpr int kRoleSwatchSize = 22;

// "color_preference_green", "color_preference_red", "color_preference_blueOrange", "color_preference_custom".
QString presetRowKey(ColorPreset preset);
// "color_token_" + role name; its reset button has "_reset" appended.
QString roleTileKey(ChartColor role);
// "color_reset_" + group name.
QString groupResetKey(ChartColorGroup group);

// One role: its swatch, its label, "Changed" or "Default", and a reset button while customised.
// A tap asks for a colour and stores it as the role's custom colour.
class ColorRoleTile : public QWidget {
    Q_OBJECT
public:
    ColorRoleTile(ChartColor role, QWidget *parent = nullptr);
    ChartColor role() const { return m_role; }
    void refresh(const ColorPreferences *prefs);
    ui::TappableRow *row() const { return m_row; }
    ui::ColorSwatch *swatch() const { return m_swatch; }
    QLabel *subtitle() const { return m_subtitle; }
    QToolButton *resetButton() const { return m_reset; }
    void retranslate();
    void restyle();

Q_SIGNALS:
    void tapped(ChartColor role, quint32 currentArgb);
    void resetRequested(ChartColor role);

private:
    ChartColor m_role;
    ui::TappableRow *m_row;
    ui::ColorSwatch *m_swatch;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_reset;
    bool m_custom = false;
};

class ColorPreferencesPage : public ui::Screen {
    Q_OBJECT
public:
    // Null: the preferences of the nearest colour convention scope, once the page is placed.
    explicit ColorPreferencesPage(ColorPreferences *prefs = nullptr, QWidget *parent = nullptr);

    ColorPreferences *preferences() const { return m_prefs; }
    ColorRoleTile *tile(ChartColor role) const { return m_tiles[size_t(role)]; }

protected:
    void retranslate() override;
    void restyle() override;
    bool event(QEvent *event) override;

private:
    void bind(ColorPreferences *prefs);
    void refresh();
    void pickFor(ChartColor role, quint32 currentArgb);
    ui::TappableRow *addPresetRow(QVBoxLayout *column, ColorPreset preset);
    ui::SectionTitle *addSectionHeader(QVBoxLayout *column, ChartColorGroup group);

    QPointer<ColorPreferences> m_prefs;
    bool m_bound = false;
    QLabel *m_title;
    QLabel *m_intro;
    std::array<ui::TappableRow *, 4> m_presetRows{};
    std::array<QLabel *, 4> m_presetTitles{};
    std::array<QLabel *, 4> m_presetRadios{};
    std::array<ColorPresetPreview *, 4> m_presetPreviews{};
    std::array<ui::SectionTitle *, kChartColorGroupCount> m_headers{};
    std::array<QPushButton *, kChartColorGroupCount> m_groupResets{};
    std::array<ColorRoleTile *, kChartColorCount> m_tiles{};
    QPushButton *m_resetAll;
};

} // namespace settings
