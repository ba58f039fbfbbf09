#pragma once
// The vocabulary tables that formatSignalFieldValue picks by column name (flags, timeframe counts,
// expansion bases, breakout reasons, entry types, market regimes, direction-like values), the trend
// lifecycles of the trend notification, and the prefix the market-collapse notification strips.
// Each table answers in the catalogue's language, or gives no label; none fails.
#include "signal_vocabulary/signal_keys.h"

#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

using OptionalLabel = std::optional<QString>;

// "BULL" or a key holding "BULLISH": Bullish; "BEAR" or holding "BEARISH": Bearish; then LONG,
// SHORT, UP, DOWN, NEUTRAL, MIXED, CONFLICT, NONE.
OptionalLabel formatDirectionalValue(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatMarketRegime(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatEntryType(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatBreakoutReason(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatExpansionBasis(const l10n::AppLocalizations &l, const QString &key);
// "<digits>_TIMEFRAME(S)", case-sensitive: the digits as written and the language's word.
OptionalLabel formatTimeframeCount(const l10n::AppLocalizations &l, const QString &key);
// A JSON flag first, then a number equal to 0 or 1, then the key (TRUE/YES, FALSE/NO); the text
// "1" gives no label.
OptionalLabel formatYesNo(const l10n::AppLocalizations &l, const SignalValue &raw, const QString &key);
// The lower-case lifecycle codes, compared exactly with the text as received.
OptionalLabel formatTrendLifecycle(const l10n::AppLocalizations &l, const QString &code);

// Without "<symbol> <timeframe> " at its start (compared in lower case), trimmed; otherwise the
// text unchanged.
QString stripSymbolTimeframePrefix(const QString &text, const QString &symbol, const QString &timeframe);

} // namespace sig
