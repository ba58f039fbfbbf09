#pragma once
// The texts of a managed MACD preset on the personal profile page: the periods of its roles in one
// line, what it is best for, and its noise level. Its name, description and role labels are the
// shared ones of signal_vocabulary/macd_preset_texts.h.
#include "signals/macd_profile/personal_macd_profile_types.h"

#include <QString>

namespace l10n { class AppLocalizations; }

namespace sig {

// "Early 8-21-5 · Setup 12-26-9": the roles early, setup, confirm, trend that the preset's
// profiles hold, in that order, each with its fast, slow and signal periods (a role's later
// profile wins); roles outside the four are left out.
QString macdPresetProfileSummary(const MacdPresetRecord &preset, const l10n::AppLocalizations &l);
// The fixed text of a well-known preset key; else the preset's own suggested_use, else nothing.
QString macdPresetSuggestedUse(const MacdPresetRecord &preset, const l10n::AppLocalizations &l);
// HIGH, MEDIUM_HIGH, MEDIUM_LOW (trimmed, any case); any other level reads "Medium".
QString macdNoiseLevelLabel(const QString &noiseLevel, const l10n::AppLocalizations &l);

} // namespace sig
