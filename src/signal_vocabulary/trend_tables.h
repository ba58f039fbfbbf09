#pragma once
// The code tables of the trend records, the market-collapse guard and the market confirmation
// evidence. Each takes a code key (normalizeCodeKey) and gives a label or none.
#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

using OptionalLabel = std::optional<QString>;

OptionalLabel formatTrendValue(const l10n::AppLocalizations &l, const QString &key);
// WAIT and REBOUND_DIVERGENCE, then formatTrendValue.
OptionalLabel formatTrendStatus(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatIntradayTrend(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatCollapseStatus(const l10n::AppLocalizations &l, const QString &key);
// The rows, then MACD_PROFILE_<n> and HIGHER_TIMEFRAME_<n> with the number as written.
OptionalLabel formatEvidenceSource(const l10n::AppLocalizations &l, const QString &key);
OptionalLabel formatRiskContext(const l10n::AppLocalizations &l, const QString &key);
// The rows, then (BUY|SELL)_COUNTDOWN_<n> and (BUY|SELL)_SETUP_<n>.
OptionalLabel formatTdContext(const l10n::AppLocalizations &l, const QString &key);

} // namespace sig
