// Any bytes as the Trend Tracker reply: decoded, then read as the state, the rankings, the filter
// chips, the coins view and each coin row read it (the pure readers and the numbers the rows
// show; the widgets are left out), with every filter and with filters from the reply's own
// values. Nothing may fault.
// Seeds: tests/fixtures/analytics/trend_tracker/*.json.
#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_rankings.h"
#include "analytics/trends/trend_tracker_types.h"
#include "analytics/trends/trend_vocabulary.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <cstdint>
#include <cstdlib>

using namespace analytics;

namespace {

// What a coin row and its sparkline's hover show of one row.
void readRow(const l10n::AppLocalizations &l, const TrendCoin &row, int windowHours)
{
    (void)trendStatusLabel(l, row.status);
    (void)trendStatusColor(row.status);
    (void)trendLifecycleLabel(l, row.lifecycle);
    (void)trendLifecycleColor(row.lifecycle);
    (void)trendSideLabel(l, row.side);
    (void)macroTrendLabel(l, row.trend);
    (void)macroTrendColor(row.trend);
    // A missing number is read as 0, so the formatters run for each field whether or not the reply
    // holds it. The absolute value is tried too, as a text without its sign.
    for (const std::optional<double> &number : {row.value, row.trendVelocity, row.liveVelocity, row.liveAcceleration,
                                                row.confidence, row.priceChangePct, row.peak, row.trough}) {
        const double value = number.value_or(0);
        (void)trendWholeNumber(value);
        (void)trendWholeNumber(std::abs(value));
        (void)trendScoreColor(value);
        (void)numtext::formatSignedPercent(value);
        (void)numtext::formatPrice(value);
    }
    (void)formatTrendAge(row, windowHours);
    (void)formatMacroHold(row, windowHours);
    (void)trendRowNote(l, row);
    // For an empty series the last index would come out as -1, so no index is passed at all.
    const std::vector<double> &values = row.seriesValues;
    (void)trendSparklinePainter(values, values.empty() ? std::nullopt : std::optional<int>(int(values.size()) - 1));
    // The positions lie below 0, at 0, between, at 120 and far beyond it. An index given back must
    // be within the series; for an empty series no index fits, so only an empty result passes.
    for (const double x : {-1.0, 0.0, 37.5, 120.0, 1e9})
        if (const std::optional<int> index = trendSparklineIndex(x, 120, int(values.size())); index && (*index < 0 || *index >= int(values.size())))
            std::abort();
    for (const TrendSeriesPoint &point : row.series) {
        (void)numtext::formatPrice(point.price.value_or(0));
        (void)trendWholeNumber(point.value);
    }
    (void)buildRankingCard(l, row, windowHours, [](const QString &) {});
}

// Applies one set of filters as the coins view does, then reads each row that is left and the chip
// choices for the same filters. Rows are reached by dereferencing a TrendRow, so the reply must
// outlive them.
void readWithFilters(const l10n::AppLocalizations &l, const TrendTrackerReply *reply, const TrendFilters &filters, int windowHours)
{
    const std::vector<TrendRow> rows = trendRows(reply);
    for (TrendRow row : visibleTrendRows(rows, filters))
        readRow(l, *row, windowHours);
    (void)trendStatusChipChoices(reply, filters);
    (void)trendLifecycleChipChoices(reply, filters);
    (void)countRowsWithoutLifecycle(reply, filters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the catalogue is looked up on the first input only and shared by the later ones.
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const l10n::AppLocalizations &l = *english;
    // The readers below take this reply by address, so it stays alive and unchanged until the
    // function returns.
    const TrendTrackerReply reply = readTrendTrackerReply(decoded->as_object());
    (void)trendLastUpdated(&reply);
    (void)trendSideCounts(&reply);
    const QList<int> windows = trendWindowChoices(&reply);
    (void)trendSortChoices(&reply);
    const QStringList statuses = trendStatusChoices(&reply);
    const QStringList lifecycles = trendLifecycleChoices(&reply);
    (void)trendAlertSettings(&reply);
    (void)trendAlertsEnabled(&reply);
    // The ranking cards are built from their own row lists, one per side, and not from the
    // filtered rows that readWithFilters walks.
    for (const QString &side : {QStringLiteral("LONG"), QStringLiteral("SHORT")})
        for (TrendRow row : rankedSideRows(&reply, side))
            (void)buildRankingCard(l, *row, kTrendDefaultWindowHours, [](const QString &) {});
    const std::vector<TrendRow> rows = trendRows(&reply);
    const QStringList symbols = trendRowSymbols(rows);
    // Three fixed windows and the last one the reply offers; with no windows in the reply, 6
    // simply runs a second time. The filters are left at their defaults here, so the window is all
    // that changes.
    for (const int hours : {1, 6, 24, windows.isEmpty() ? 6 : windows.last()})
        readWithFilters(l, &reply, TrendFilters{}, hours);
    // Filters from the reply's own values, then ones no row holds.
    TrendFilters filters;
    // Each of these three takes the first value found in the reply, or a fixed word when the reply
    // has none, so the filter is set either way.
    filters.status = statuses.isEmpty() ? QStringLiteral("building") : statuses.first();
    filters.lifecycle = lifecycles.isEmpty() ? QStringLiteral("early") : lifecycles.first();
    filters.symbol = symbols.isEmpty() ? QStringLiteral("BTCUSDT") : symbols.first();
    filters.direction = QStringLiteral("LONG");
    // The other filters stay set through the three rounds, so each time window is combined with
    // status, lifecycle, symbol and direction together.
    for (const int minutes : {5, 15, 60}) {
        filters.changedWithinMinutes = minutes;
        (void)effectiveSymbolFilter(filters, symbols);
        readWithFilters(l, &reply, filters, kTrendDefaultWindowHours);
    }
    (void)countRowsByField(&reply, filters, &TrendCoin::status, true, true);
    (void)countRowsByField(&reply, filters, &TrendCoin::lifecycle, false, false);
    return 0;
}
