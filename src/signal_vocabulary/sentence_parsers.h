#pragma once
// The sentences the server writes in English (trend reason, intraday MACD reason, market-collapse
// reason, higher-timeframe alignment details), rebuilt in the catalogue's language. Each takes the
// value text, trimmed, matches it as a whole and without regard to case against its patterns in
// their fixed order (compiled once), and copies the numbers, symbols and timeframes it captures as
// written. A sentence that fits no pattern gives no label.
#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

using OptionalLabel = std::optional<QString>;

// A known sentence (compared in lower case), or "Insufficient pro-grade trend history: <tf>
// candles <have>/<need>, ..." with the language's prefix and candles word.
OptionalLabel formatTrendReason(const l10n::AppLocalizations &l, const QString &text);
// The preset, no-preset, fast and no-fast forms, tried in that order (a preset text also fits the
// fast form; the preset form decides).
OptionalLabel formatIntradayMacdReason(const l10n::AppLocalizations &l, const QString &text);
// The recovery form, then the drop form.
OptionalLabel formatCollapseReason(const l10n::AppLocalizations &l, const QString &text);
// "HTF alignment: 4h bullish ✓, 1d bearish": every part must read as a timeframe and a side.
OptionalLabel formatHtfAlignmentDetails(const l10n::AppLocalizations &l, const QString &text);

} // namespace sig
