// Any bytes as the market forecast reply: decoded, then read as the state applies it
// (readForecastReply: facets, pagination, horizons, the books and timeframes of the records), built into the view's pages
// in summary mode and in every sub-view of full mode, with the default choices and with filters
// taken from the reply, and every card section's rows built for every symbol of the page (the
// pure row builders; the widgets are left out). Nothing may fault.
// Seeds: tests/fixtures/analytics/forecast_*.json.
#include "analytics/forecasts/forecast_baseline_rows.h"
#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "analytics/forecasts/forecast_reliability_rows.h"
#include "analytics/forecasts/forecast_research_rows.h"
#include "analytics/forecasts/forecast_trade_risk_rows.h"
#include "analytics/forecasts/forecast_view_state.h"
#include "core/json.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/theme.h"

#include <cstdint>
#include <cstdlib>

using namespace analytics;

namespace {

ForecastEntries entriesOf(const QList<const ForecastRecord *> &group)
{
    ForecastEntries map;
    for (const ForecastRecord *r : group)
        map.insert(r->horizonMinutes, r);
    return map;
}

void buildCards(const json::Object &reply, const ForecastPageModel &model, const ForecastViewState &choices, bool fullMode,
                const QList<int> &available, const ForecastCardContext &base)
{
    QList<int> horizons = available;
    bool ok = false;
    if (const int chosen = choices.horizon.toInt(&ok); ok && !choices.horizon.isEmpty())
        horizons = {chosen};
    ForecastCardContext c = base;
    c.fullMode = fullMode;
    c.horizons = horizons;
    const int view = fullMode ? choices.viewIndex : 0;
    for (const QString &symbol : model.shownSymbols) {
        const ForecastEntries shown = entriesOf(model.filteredGroups.value(symbol));
        const ForecastEntries all = entriesOf(model.allGroups.value(symbol));
        QList<int> allOrder;
        for (const ForecastRecord *r : model.allGroups.value(symbol))
            allOrder.append(r->horizonMinutes);
        const bool shadow = anyPublished(shown);
        (void)forecastSummaryTitle(symbol, c.texts);
        (void)forecastSummaryRows(shown, all, c);
        (void)directionProbabilityRows(symbol, shown, c);
        for (const ForecastRecord *record : shown) {
            (void)probabilityGapText(*record, c.texts);
            (void)reliabilityReasonsText(*record, c.texts);
            (void)qualityCheckSummary(record->sections->qualityChecks, c.texts);
            (void)dominantDirection(*record->fields);
        }
        if (!fullMode)
            continue;
        (void)readinessRows(shown, all, c);
        (void)anyReliability(shown);
        (void)reliabilityRows(shown, c, view == 2);
        (void)shadowBaselineSection(symbol, shown, c, view, choices.book);
        if (const ForecastHigherContext *frames = firstHigherTimeframeContext(all, allOrder))
            (void)higherTimeframeContextRows(*frames, c);
        (void)anyAsOfContextInputs(all);
        (void)historicalResearchSection(symbol, readForecastResearch(mapAt(mapAt(reply, "historical_research"), symbol.toUtf8().constData())), c);
        QList<ForecastRecord> records;
        for (int h : horizons)
            if (const ForecastRecord *r = shown.value(h, nullptr))
                records.append(*r);
        const int days = rollingWindowDays(records, read->validationWindowDays);
        if (!shadow)
            continue;
        (void)anyPreRefitScope(shown);
        (void)evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, c);
        const int folds = maxWalkForwardFolds(shown, horizons);
        for (int n = 1; n <= std::min(folds, 64); ++n)
            (void)evidenceProcessingSection(shown, ForecastEvidenceKind::Validation, c, false, n - 1);
        (void)evidenceProcessingSection(shown, ForecastEvidenceKind::ForwardValidation, c, true);
        if (anyForwardPolicy(shown))
            (void)evidenceProcessingSection(shown, ForecastEvidenceKind::ForwardPolicyValidation, c, true);
        (void)tradeRiskBooks(symbol, shown, all, choices, c, days);
        (void)priceEstimateRows(shown, c);
        (void)dataTimingRows(shown, c);
        (void)anyPublishedDriftWarning(shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    static const ui::ColorScheme colors = ui::basicScheme(ui::Brightness::Light);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const ForecastReply read = readForecastReply(std::move(decoded->as_object()));
    const json::Object &reply = *read->source;
    const ForecastFacets facets = read->facets.value_or(ForecastFacets());
    const QList<int> &horizons = read->horizons;
    const ForecastCardContext context{*english, settings::currentMarketColorScheme(), colors,
                                      QTimeZone("Asia/Kuala_Lumpur"), QStringLiteral("Asia/Kuala_Lumpur")};

    // The default choices in summary mode and in each full-mode sub-view.
    ForecastViewState choices = defaultForecastViewState();
    const ForecastPageModel summary = buildForecastPage(read, choices, false);
    buildCards(reply, summary, choices, false, horizons, context);
    (void)offeredForecastSymbols(facets, summary.records(), choices.symbol);
    const QList<QPair<QString, QString>> books = knownForecastBooks(facets, summary.records());
    const QStringList timeframes = knownTradeTimeframes(facets, summary.records());
    for (int view = 0; view < 3; ++view) {
        choices.viewIndex = view;
        buildCards(reply, buildForecastPage(read, choices, true), choices, true, horizons, context);
    }

    // Every filter set, from the reply's own values where it offers them.
    ForecastViewState filtered = defaultForecastViewState();
    if (!summary.symbols.isEmpty())
        filtered.symbol = summary.symbols.first();
    if (!horizons.isEmpty())
        filtered.horizon = QString::number(horizons.first());
    if (!books.isEmpty())
        filtered.book = books.first().first;
    if (!timeframes.isEmpty())
        filtered.tradeTimeframe = timeframes.first();
    filtered.direction = QStringLiteral("BULLISH");
    filtered.minimumProbability = QStringLiteral("0.5");
    filtered.tradeDirection = QStringLiteral("LONG");
    filtered.riskAvailability = QStringLiteral("available");
    filtered.validationMetric = QStringLiteral("brier");
    filtered.readinessByView = {QStringLiteral("ready"), QStringLiteral("ready"), QStringLiteral("ready")};
    filtered.pageSize = 1;
    filtered.pageByView = {2, 2, 2};
    for (int view = 0; view < 3; ++view) {
        filtered.viewIndex = view;
        buildCards(reply, buildForecastPage(read, filtered, true), filtered, true, horizons, context);
    }
    return 0;
}
