#pragma once
// A search text typed in any of the four languages turned into the raw values a signal table
// column holds, so that the signal tables browser can send raw values to the backend: the known
// values of each table column, the fragments of the columns whose values are free sentences, and
// the trend-history sentence read back into the server's English.
#include <QString>
#include <QStringList>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

// Stands for an empty (null) column value in the backend's table query.
inline constexpr char kSqlNullMarker[] = "__SQL_NULL__";

// Trimmed, lower case, every run of white space one blank.
QString normalizeSearchText(const QString &text);

// The raw values, in the order found and without repeats, whose code equals the search text
// (case and blank runs aside) or whose label contains it; empty when there is no candidate.
QStringList findSignalCodesMatching(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                                    const QString &searchText);

// The known raw values of "<table>.<column>", exactly as the backend stores them; empty for a
// column that is not listed.
const QStringList &knownSignalValues(const QString &table, const QString &column);
// Every listed "<table>.<column>".
QStringList knownSignalValueKeys();

// The raw fragments of the server's sentences whose label in the catalogue's language contains
// the (normalised) search text.
QStringList collapseReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText);
QStringList intradayReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText);
QStringList trendReasonSearchFragments(const l10n::AppLocalizations &l, const QString &searchText);

// A trend-history sentence in the catalogue's language ("专业级趋势历史不足：1d K线 120/200") as
// the server writes it ("Insufficient pro-grade trend history: 1d candles 120/200"); none when it
// does not read so.
std::optional<QString> delocalizeTrendHistoryReason(const l10n::AppLocalizations &l, const QString &text);

// The template taken literally, each placeholder word a lazy group, matched against the whole text
// without regard to case: the captured parts in placeholder order, or none.
std::optional<QStringList> matchTextTemplate(const QString &textTemplate, const QString &text,
                                             const QStringList &placeholders);

} // namespace sig
