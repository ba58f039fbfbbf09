#pragma once
// One-line descriptions of a shadow book's rules in the user's language, the parts joined by
// " · ". A book key is ":"-separated: the preset or MACD profile, the entry trigger, then options
// in any order. The books table reads the book's rule fields (shadowBookRuleLabel); the trades
// table and the live-book choices read only the key, options in a fixed order with numbers
// reformatted (bookKeyRuleLabel); the forecast views read the key in its own order and with its
// numbers as written (describeShadowBookKey). The records and their readers are in
// shadow_book_label_types.h.
#include "signal_vocabulary/shadow_book_label_types.h"

#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

QString shadowBookRuleLabel(const ShadowBookRule &book, const l10n::AppLocalizations &l);
QString bookKeyRuleLabel(const ShadowBookKey &book, const l10n::AppLocalizations &l);
QString describeShadowBookKey(const ShadowBookKey &book, const l10n::AppLocalizations &l);

// The label of a known MACD profile key, else the fallback.
QString shadowProfileLabel(const QString &profileKey, const QString &fallback, const l10n::AppLocalizations &l);
// "cross" and "slope_turn" in the language; any other trigger as it is.
QString shadowTriggerLabel(const QString &trigger, const l10n::AppLocalizations &l);
QString shadowScannerLabel(bool relaxed, const l10n::AppLocalizations &l);
// "SHORT only", with ", volume > <ratio>×" when a ratio text is given.
QString shadowShortLabel(const std::optional<QString> &volumeRatio, const l10n::AppLocalizations &l);

// formatRuleNumber of a number.
QString formatRuleNumber(double value);

} // namespace sig
