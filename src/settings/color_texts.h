#pragma once
// The names under which the colour preferences list their roles, groups and presets, in the
// language in force.
#include "settings/market_colors.h"

namespace l10n { class AppLocalizations; }

namespace settings {

// "▲ Up", "Price line", "× Exit": a role's label, with its symbol where it has one.
QString roleColorLabel(const l10n::AppLocalizations &l, ChartColor role);
QString colorSectionTitle(const l10n::AppLocalizations &l, ChartColorGroup group);
QString colorPresetTitle(const l10n::AppLocalizations &l, ColorPreset preset);
// "▲ Up" and "▼ Down", the texts of the preview samples.
QString upSampleText(const l10n::AppLocalizations &l);
QString downSampleText(const l10n::AppLocalizations &l);

} // namespace settings
