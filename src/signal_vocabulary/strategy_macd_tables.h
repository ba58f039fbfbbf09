#pragma once
// The texts of the strategy engine's signals and trade exits, of a reversal's factors and of the
// MACD state records. The code tables take a code key (normalizeCodeKey); formatMacdReason and
// formatOpportunityItems take the value text, trimmed.
#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

using OptionalLabel = std::optional<QString>;

// LONG, SHORT, NONE, the buy and sell words and their compositions ("Reversal: Strong Buy",
// "Strong Buy · TD9", "Sell · Divergence"), the alert names, NEUTRAL.
OptionalLabel formatStrategySignal(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatExitReason(const l10n::AppLocalizations &l, const QString &key);
// One factor of a reversal opportunity: its label, or the trimmed item when it has none.
QString formatOpportunityItem(const l10n::AppLocalizations &l, const QString &item);
// A comma-separated list of factors, each through formatOpportunityItem, joined with ", ".
QString formatOpportunityItems(const l10n::AppLocalizations &l, const QString &text);
OptionalLabel formatMacdAction(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatMacdSetup(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatMacdSource(const l10n::AppLocalizations &l, const QString &key);
// The server's English sentence, compared in lower case with the known sentences.
OptionalLabel formatMacdReason(const l10n::AppLocalizations &l, const QString &text);
OptionalLabel formatMacdStateName(const l10n::AppLocalizations &l, const QString &key);
// "MACD_NEUTRAL" or "MACD_" + stage + "_" + state: "Early: Bullish Pullback".
OptionalLabel formatMacdStateTag(const l10n::AppLocalizations &l, const QString &key);
// The label of a signal-history timeline event code: the MACD action, the setup rows of
// EARLY_WATCH and PULLBACK, the trend value, the strategy signal, else the code with blanks for "_".
QString formatTimelineEventLabel(const l10n::AppLocalizations &l, const QString &code);

} // namespace sig
