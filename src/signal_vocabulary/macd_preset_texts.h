#pragma once
// The display texts of the managed MACD profile presets and of their signal roles, wherever the
// presets are shown: the five well-known preset keys have fixed texts, any other preset shows its
// own `name` and `description`.
#include <QString>

namespace l10n { class AppLocalizations; }

namespace sig {

// The texts of a preset read from its record: its key and its own name or description.
QString macdPresetName(const QString &presetKey, const QString &ownName, const l10n::AppLocalizations &l);
QString macdPresetDescription(const QString &presetKey, const QString &ownDescription, const l10n::AppLocalizations &l);
// "early", "setup", "confirm", "trend" in the current language; any other role as it is.
QString macdPresetRoleLabel(const QString &role, const l10n::AppLocalizations &l);

} // namespace sig
