// The market forecast filter model on a device-paged reply of 50 symbols x 3 horizons:
//   BM_ForecastPrepareFilterGroup: one build of what the view shows (records prepared, every filter
//     of the current sub-view set and applied, grouped by symbol and horizon, the page cut), the
//     three sub-views in turn. Budget 0.5 ms a build.
//   BM_MetricsTableLayout: a table of 31 rows x 4 columns with wrapping cells laid out at 600 px
//     (every text measured). Budget 2 ms.
//   BM_MetricsTableRelayout: the same table laid out again at the same width (the table's last
//     layout is kept while model, width and font stay). Budget 0.2 ms.
//   BM_ForecastPage: a full-mode page of 50 coin cards over 3 horizons, expanders closed, built
//     and laid out at 1280 px. Aim 60 ms.
//   BM_ForecastValidationCard: one administrator's card in the validation sub-view over 3 horizons
//     (3 walk-forward folds, forward and rolling evidence, the historical research with every
//     panel and 2 cost-replay books, 2 paper-book baselines, the reliability grade), every section
//     open, built and laid out at 1280 px. Budget 20 ms.
//   BM_ForecastValidationPageFirstFrame: an administrator's validation sub-view of 10 such cards
//     on the full-screen page at 1280 x 800, the reply waiting on the fake backend, from the page's
//     creation to its first painted frame with the cards. Budget 100 ms.
//   BM_ForecastPageFirstFrame: the same for the forecast sub-view of the 50 coins above on one
//     page of 50 (the cards below the first screen are built as they come near). Budget 100 ms.
//   BM_ForecastPageScrollStep: one wheel step down that page, from the event to the exposed part
//     painted, the cards it reaches built inside the step. Budget 16 ms.
#include "bench_main.h"
#include "shown_window.h"

#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_view.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "dashboard/widget_full_screen_page.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "support/fake_backend.h"
#include "widget_kit/hosted_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace forecast_bench_parts {

// Builds 150 records, C00USDT to C49USDT with three horizons each. The values cycle with i through
// different moduli (7, 3, 5 and 4), so status, quality, probabilities and scores vary
// independently of each other and a filter on one does not simply follow another.
json::Object benchReply()
{
    json::Array data;
    const int horizons[] = {30, 60, 240};
    for (int i = 0; i < 50; ++i) {
        for (int h : horizons) {
            json::Object r;
            r["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i, 2, 10, QLatin1Char('0')));
            r["horizon_minutes"] = h;
            r["status"] = i % 7 == 0 ? "STALE_DATA" : "SHADOW";
            r["forecast_contract"] = "candle-forecast-v2";
            r["model_quality"] = i % 3 == 0 ? "PROMISING" : "NO_EDGE";
            // up runs from 0.3 to 0.7 and DOWN takes 0.85 - up, so with SIDEWAYS at 0.15 the three
            // add up to 1. For i = 2, up is 0.5 and DOWN 0.35.
            const double up = 0.3 + (i % 5) * 0.1;
            r["probabilities"] = json::Object{{"UP", up}, {"DOWN", 0.9 - up - 0.05}, {"SIDEWAYS", 0.15}};
            r["reference_price"] = 100.0 + i;
            r["price_range"] = json::Object{{"low", 99.0 + i}, {"median", 100.5 + i}, {"high", 102.0 + i}};
            // Three of four symbols beat the baseline of 0.25 (0.20, 0.22, 0.24); with i % 4 == 3
            // the score is 0.26 and loses to it.
            r["validation"] = json::Object{{"brier", 0.2 + (i % 4) * 0.02}, {"baseline_brier", 0.25},
                                           {"return_mae_pct", 1.1}, {"no_change_mae_pct", 1.2},
                                           {"interval_coverage", 0.75 + (i % 3) * 0.05}};
            // Each record gets three risks over two books: LONG on 1h in the first book, then
            // SHORT on 1h and SHORT on 4h in the second. Book, direction and timeframe therefore
            // have to be matched on the same entry to tell them apart.
            json::Array risks;
            for (int k = 0; k < 3; ++k) {
                json::Object entry;
                entry["book_key"] = k == 0 ? "macd:1h&long" : "macd:4h+short";
                entry["direction"] = k == 0 ? "LONG" : "SHORT";
                entry["timeframe"] = k == 2 ? "4h" : "1h";
                entry["rates"] = json::Object{{"stop_first", 0.3}, {"target_first", 0.5}, {"unresolved", 0.2}};
                risks.push_back(std::move(entry));
            }
            r["trade_risks"] = std::move(risks);
            // The live book is the book of the k == 0 risk, and it is the one book with a paper
            // result (4 trades).
            r["shadow_baseline"] = json::Object{
                {"books", json::Object{{"macd:1h&long", json::Object{{"groups", json::Object{{"all", json::Object{{"trades", 4}}}}}}}}},
                {"live_book", json::Object{{"available", true}, {"book_key", "macd:1h&long"}}}};
            data.push_back(std::move(r));
        }
    }
    json::Object reply;
    reply["data"] = std::move(data);
    reply["horizons"] = json::Array{30, 60, 240};
    return reply;
}

// The choices have to agree with what benchReply writes. Book "macd:1h&long", LONG and 1h all
// belong to its k == 0 risk, and NO_EDGE and horizon 60 occur there too. A value changed on one
// side alone can empty the result, and then the benchmark would time little more than the
// rejection of records.
analytics::ForecastViewState everyFilter(int view)
{
    analytics::ForecastViewState s;
    s.viewIndex = view;
    s.horizon = QStringLiteral("60");
    // One entry for each sub-view, at the indexes 0 to 2 that the benchmark passes as view. The
    // readiness list below has the same length but leaves the middle sub-view without a choice.
    s.qualityByView = {QStringLiteral("NO_EDGE"), QStringLiteral("NO_EDGE"), QStringLiteral("NO_EDGE")};
    s.readinessByView = {QStringLiteral("ready"), QString(), QStringLiteral("ready")};
    s.direction = QStringLiteral("UP");
    s.minimumProbability = QStringLiteral(".5");
    s.book = QStringLiteral("macd:1h&long");
    s.tradeDirection = QStringLiteral("LONG");
    s.tradeTimeframe = QStringLiteral("1h");
    s.riskAvailability = QStringLiteral("available");
    s.validationMetric = QStringLiteral("brier");
    s.pageSize = 10;
    return s;
}

// Reading the reply and building the three filter sets happen before the loop, so the time covers
// buildForecastPage alone. The reported figure is a mean over the three sub-views, since the turns
// rotate through them.
void BM_ForecastPrepareFilterGroup(benchmark::State &state)
{
    const analytics::ForecastReply reply = analytics::readForecastReply(benchReply());
    const analytics::ForecastViewState sets[] = {everyFilter(0), everyFilter(1), everyFilter(2)};
    int turn = 0;
    // Summed over the iterations and divided by their number in the counter below, so it reads as
    // symbols shown per build. It is there to tell a fast build from an empty one: at 0 the
    // filters let nothing through.
    qsizetype shown = 0;
    for (auto _ : state) {
        const analytics::ForecastPageModel model = analytics::buildForecastPage(reply, sets[turn++ % 3], true);
        shown += model.shownSymbols.size();
        benchmark::DoNotOptimize(model.total);
    }
    state.counters["shown"] = benchmark::Counter(double(shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ForecastPrepareFilterGroup)->Unit(benchmark::kMicrosecond);

// Rows 0, 3, 6 up to 30 (11 of the 31) hold a sentence in every cell, which has to wrap in a
// narrow column; the other 20 hold short figures. Row 5, column 2 reads "5.2%": the last percent
// sign has no digit after it, so arg leaves it as text.
analytics::MetricsTableModel benchTable()
{
    analytics::MetricsTableModel model{QStringLiteral("bench"), QStringLiteral("Metric"), {"30m", "1h", "4h", "1d"}, {}};
    for (int i = 0; i < 31; ++i) {
        analytics::MetricsTableRow row{QStringLiteral("Held-out interval coverage of row %1 with a longer label").arg(i), {}};
        for (int c = 0; c < 4; ++c)
            row.cells.append({i % 3 == 0 ? QStringLiteral("Evidence supports paper monitoring (%1)").arg(c)
                                         : QStringLiteral("%1.%2%").arg(i).arg(c)});
        model.rows.append(row);
    }
    return model;
}

// One table serves all iterations, so its construction is not timed. measureLayout is called here
// where the relayout benchmark calls layoutAt; with the same model and width in both, the
// difference between the two results is what keeping the layout saves.
void BM_MetricsTableLayout(benchmark::State &state)
{
    analytics::ForecastMetricsTable table(benchTable());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.measureLayout(600).height);
}
BENCHMARK(BM_MetricsTableLayout)->Unit(benchmark::kMillisecond);

void BM_MetricsTableRelayout(benchmark::State &state)
{
    analytics::ForecastMetricsTable table(benchTable());
    // Fills the kept layout before the timing starts. The width must equal the one in the loop,
    // otherwise the first timed call would be a full layout.
    benchmark::DoNotOptimize(table.layoutAt(600).height);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.layoutAt(600).height);
}
BENCHMARK(BM_MetricsTableRelayout)->Unit(benchmark::kMicrosecond);

// Reads the records and groups them by symbol once, then builds, lays out and destroys the page in
// every iteration. The page is a local of the loop body, so deleting its 50 cards is part of the
// measured time.
void BM_ForecastPage(benchmark::State &state)
{
    const json::Object reply = benchReply();
    const QList<int> horizons{30, 60, 240};
    QMap<QString, analytics::ForecastEntries> bySymbol;
    // Keeps the symbols in the order of the reply, each once; the keys of the map would come out
    // sorted instead.
    QStringList symbols;
    std::vector<analytics::ForecastRecord> read;
    // Entries made further down hold the addresses of these elements. They are taken once the
    // vector is full, and it must neither grow nor go away while a card uses them.
    read.reserve(reply.at("data").as_array().size());
    for (const json::Value &v : reply.at("data").as_array()) {
        const json::Object &r = v.as_object();
        read.push_back(analytics::readForecastRecord(r, int(r.at("horizon_minutes").as_int64())));
    }
    for (const analytics::ForecastRecord &r : read) {
        // Has to come before the insert below, because operator[] creates the key. For C00USDT the
        // record of 30 minutes adds the symbol, and those of 60 and 240 find it present.
        if (!bySymbol.contains(r.symbol))
            symbols << r.symbol;
        bySymbol[r.symbol].insert(r.horizonMinutes, &r);
    }
    for (auto _ : state) {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        for (const QString &symbol : symbols) {
            analytics::ForecastCardInput input;
            input.shown = bySymbol.value(symbol);
            // No filter is at work here, so what the card shows and all it has are the same three
            // entries.
            input.all = input.shown;
            input.allOrder = horizons;
            input.horizons = horizons;
            input.fullMode = true;
            column->addWidget(new analytics::ForecastDetailsCard(symbol, std::move(input)));
        }
        // The page is never shown, so no show or resize handling would lay it out. It gets the
        // height its cards need at 1280 px, and activate then runs the layout at once, inside the
        // timing.
        page.resize(1280, column->heightForWidth(1280));
        column->activate();
        benchmark::DoNotOptimize(page.height());
    }
}
BENCHMARK(BM_ForecastPage)->Unit(benchmark::kMillisecond);

// One horizon of an administrator's validation record: every evidence table filled, three folds,
// trade risks over two books, two paper-book baselines and the reliability grade.
json::Object validationRecord(const QString &symbol, int horizon, int salt)
{
    // The arg calls fill %1, %2 and %3 in this order, the horizon unquoted so that it decodes as a
    // number. A percent sign followed by a digit anywhere else in the text would be taken for a
    // marker as well. Apart from these three values all records are equal.
    const QString text = QStringLiteral(R"({
      "symbol": "%1", "horizon_minutes": %2, "status": "SHADOW", "forecast_contract": "candle-forecast-v2",
      "model_quality": "PROMISING", "model_version": "v%3", "reference_price": 65000.5,
      "probabilities": {"UP": 0.46, "DOWN": 0.31, "SIDEWAYS": 0.23},
      "price_range": {"low": 64200, "median": 65150, "high": 66300},
      "validation": {"brier": 0.21, "baseline_brier": 0.25, "brier_skill": 0.16, "return_mae_pct": 1.5,
        "no_change_mae_pct": 1.2, "interval_coverage": 0.8, "ood_fraction": 0.05, "effective_test_n": 400,
        "calibration_status": "MEASURED", "calibration_missing_n": 0, "selected_basis": "NOT_A_MODEL",
        "price_prediction_method": "benchmark", "mean_interval_width_pct": 2.4,
        "classwise_calibration_error": {"UP": 0.04, "SIDEWAYS": 0.06, "DOWN": 0.05},
        "walk_forward": [
          {"n": 50, "brier": 0.2, "baseline_brier": 0.24, "return_mae_pct": 1.4, "no_change_mae_pct": 1.3, "interval_coverage": 0.79, "ood_fraction": 0.04},
          {"n": 60, "brier": 0.22, "baseline_brier": 0.25, "return_mae_pct": 1.6, "no_change_mae_pct": 1.2, "interval_coverage": 0.82, "ood_fraction": 0.1},
          {"n": 43, "brier": 0.26, "failure_code": "FOLD_INVALID_DATA"}]},
      "forward_validation": {"refresh_pending": true, "n": 40, "status": "MEASURED", "brier": 0.23, "baseline_brier": 0.25,
        "return_mae_pct": 1.3, "no_change_mae_pct": 1.25, "interval_coverage": 0.77, "max_records": 5000, "truncated": false,
        "evidence_failures": [{"code": "FORWARD_SAMPLES", "actual": 12, "minimum": 30}, {"code": "NEW_LIMIT"}]},
      "forward_policy_validation": {"window_days": 21, "version_count": 3, "n": 90, "truncated": true, "brier": 0.24,
        "baseline_brier": 0.25, "risk_by_book": {"b:x": {"brier": 0.2, "neither_baseline_brier": 0.25, "counts": {"stop_first": 3}, "n": 12}}},
      "trade_risks": [
        {"book_key": "b:x", "trade_id": 10, "timeframe": "1h", "direction": "LONG", "status": "SHADOW", "reference_price": 101,
         "active_stop": 95, "target": 110, "stop_distance_pct": 5.94, "target_distance_pct": 8.9,
         "rates": {"stop_first": 0.4567, "target_first": 0.3, "unresolved": 0.2433}, "n": 80},
        {"book_key": "a:y", "trade_id": "A7", "timeframe": "4h", "direction": "SHORT", "status": "SHADOW",
         "rates": {"stop_first": 0.1, "target_first": 0.2, "unresolved": 0.7}}],
      "shadow_baseline": {"live_book": {"available": true, "book_key": "z:live", "source": "admin"}, "reference_books": ["a:ref"],
        "computed_at_ms": 1750000000000,
        "books": {"z:live": {"groups": {"all": {"trades": 12, "closed": 10, "mean_r": 0.31, "win_rate": 0.6}},
                             "comparison": {"status": "OBSERVATIONAL_PAPER_IMPROVEMENT", "intervals": {"aligned_delta": [0.12, 0.5]}}},
                  "a:ref": {"groups": {"all": {"trades": 5, "closed": 4, "mean_r": -0.25, "win_rate": 0.5}, "unavailable": {"trades": 2}},
                            "comparison": {"status": "INSUFFICIENT_EVIDENCE", "intervals": {"aligned_delta": [-0.3, 0.0004]}}}}},
      "reliability": {"status": "PAPER_MONITORING_SUPPORTED", "reasons": ["DAY_BLOCKS", "DAY_BLOCKS", "XYZ"],
        "probability_band": {"observed": 0.61, "n": 45}},
      "reliability_metrics": {"n": 150, "accuracy": 0.55, "max_class_calibration_error": 0.08,
        "uncertainty": {"day_blocks": 12, "intervals": {"brier_advantage": [0.00042, 0.02], "mae_advantage": [-0.3, -0.1]}},
        "by_class": {"UP": {"precision": 0.6, "actual_n": 30, "predicted_n": 25}, "DOWN": {"precision": 0.5, "actual_n": 20, "predicted_n": 22}},
        "late_publication_n": 2, "recent_windows": {"7": {"accuracy": 0.5, "n": 12}, "30": {"accuracy": 0.54, "n": 60}}}
    })").arg(symbol).arg(horizon).arg(salt);
    // The compiler sees the record only as a string, so a slip in its syntax shows up here at run
    // time. The top level must stay an object.
    return json::decode(text.toUtf8()).as_object();
}

// A symbol's historical research with every panel: coverage, sample capacity, the comparison
// report with variants and fold failures, and the cost replay of two books.
json::Object researchOf(const QList<int> &horizons)
{
    // Keyed by the horizon in minutes written as text ("60", "240"), with the same content under
    // each. The three variants differ on purpose in what they carry: one has no failures, one a
    // failed fold and no score, one a quality failure whose actual 0.0004 is below the minimum
    // 0.001.
    json::Object report;
    for (int h : horizons) {
        report[QString::number(h).toStdString()] = json::decode(R"({
          "comparison": {"status": "HTF_IMPROVEMENT", "n": 420, "brier_delta": -0.0123, "mae_delta_pct": 0.05, "brier_delta_ci95": [-0.02, -0.001]},
          "folds": [{}, {}, {}], "missing_htf_targets": 7,
          "variants": {
            "candles": {"n": 40, "brier": 0.2, "quality_failures": []},
            "matched_candles": {"n": 39, "quality_failures": [], "fold_failures": [{"fold": 2, "failure_code": "FOLD_INVALID_DATA"}]},
            "candles_htf": {"n": 400, "quality_failures": [{"code": "HELDOUT_BRIER_INTERVAL", "status": "FAIL", "actual": 0.0004, "minimum": 0.001}]}}
        })").as_object();
    }
    // The figures agree with the sufficient flag: 500 held-out targets against 300 required, and
    // folds of 120, 130 and 140 against 100.
    json::Object readiness;
    for (int h : horizons) {
        readiness[QString::number(h).toStdString()] = json::decode(R"({"sample_capacity_sufficient": true,
          "held_out_targets_upper_bound": 500, "held_out_required": 300, "fold_targets_upper_bound": [120, 130, 140], "fold_required": 100})").as_object();
    }
    // Expected bars follow from 365 days: 365 x 24 x 12 = 105120 for 5m and 365 x 24 = 8760 for
    // 1h. The three timeframes carry fewer and fewer fields, so the panel also meets rows with
    // absent values.
    json::Object research = json::decode(R"({
      "status": "COMPLETE", "coverage_at_ms": 1750000000000, "computed_at_ms": 1750000100000, "coverage_stale": true,
      "report_inputs_outdated": true,
      "coverage": {
        "5m": {"status": "COMPLETE", "requested_days": 365, "coverage_fraction": 0.995, "expected_bars": 105120,
               "leading_missing_bars": 0, "internal_missing_bars": 3, "trailing_missing_bars": 1, "invalid_bars": 0, "duplicate_bars": 2},
        "1h": {"status": "COMPLETE", "requested_days": 365, "coverage_fraction": 1, "expected_bars": 8760},
        "1d": {"status": "GAPPED", "requested_days": 365, "coverage_fraction": 0.98}}
    })").as_object();
    research["training_readiness"] = json::Object{{"horizons", std::move(readiness)}};
    // Outcomes add up to n in both books: 12 + 20 + 8 = 40 and 10 + 9 + 6 = 25. Net is below gross
    // in each, 2.25 against 3.5 and -2.1 against -1.5, as the costs lower it. The second book has
    // no exclusions.
    json::Object reportObject = json::decode(R"({"as_of_ms": 1749990000000, "trade_rows_truncated": true,
      "trade_cost_replay": {"costs": {"fee_bps_per_side": 4, "slippage_bps_per_side": 1.5},
        "books": [
          {"book_key": "a:y", "n": 40, "stop_first_n": 12, "target_first_n": 20, "unresolved_n": 8, "gross_r": 3.5, "net_r": 2.25,
           "excluded_n": 3, "exclusions": {"MISSING_PRICE_PATH": 2}},
          {"book_key": "b:x", "n": 25, "stop_first_n": 10, "target_first_n": 9, "unresolved_n": 6, "gross_r": -1.5, "net_r": -2.1}]}})")
                                      .as_object();
    // The per-horizon reports were filled first and are moved in here, so report is not to be read
    // after this point.
    reportObject["horizons"] = std::move(report);
    research["report"] = std::move(reportObject);
    return research;
}

// One hour, four hours and one day. The "horizons" array in validationReply repeats these numbers
// by hand, so a change here has to be made there as well.
const QList<int> kValidationHorizons{60, 240, 1440};

// The validation sub-view's reply for `symbols` coins.
json::Object validationReply(int symbols)
{
    // Records form one flat list, three for each symbol, while the research is one object per
    // symbol and is found by the symbol's name. Ten symbols give 30 records and 10 research
    // objects.
    json::Array data;
    json::Object research;
    for (int i = 0; i < symbols; ++i) {
        // The first symbol is V00USDT, a name that BM_ForecastValidationCard spells out; the two
        // have to stay equal.
        const QString symbol = QStringLiteral("V%1USDT").arg(i, 2, 10, QLatin1Char('0'));
        for (int h : kValidationHorizons)
            data.push_back(validationRecord(symbol, h, i));
        research[symbol.toStdString()] = researchOf(kValidationHorizons);
    }
    json::Object reply;
    reply["data"] = std::move(data);
    reply["horizons"] = json::Array{60, 240, 1440};
    reply["historical_research"] = std::move(research);
    return reply;
}

// Takes the card alone, without page, client or backend. Decoding and reading the reply stay
// outside the loop; building, laying out and deleting the card are inside it.
void BM_ForecastValidationCard(benchmark::State &state)
{
    const analytics::ForecastReply readReply = analytics::readForecastReply(validationReply(1));
    // A reference into the reply that readReply holds. The records are read from the same JSON
    // that the card receives as its reply, so both describe the same data.
    const json::Object &reply = *readReply->source;
    analytics::ForecastEntries entries;
    std::vector<analytics::ForecastRecord> read;
    read.reserve(reply.at("data").as_array().size());
    for (const json::Value &v : reply.at("data").as_array()) {
        const json::Object &r = v.as_object();
        read.push_back(analytics::readForecastRecord(r, int(r.at("horizon_minutes").as_int64())));
    }
    // As in BM_ForecastPage, the entries keep pointers into read, which is complete by now and
    // outlives the cards.
    for (const analytics::ForecastRecord &r : read)
        entries.insert(r.horizonMinutes, &r);
    const QString symbol = QStringLiteral("V00USDT");
    for (auto _ : state) {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        analytics::ForecastCardInput input;
        input.shown = entries;
        input.all = entries;
        input.allOrder = kValidationHorizons;
        input.horizons = kValidationHorizons;
        // Index 2 is the validation sub-view, the same value the page benchmark passes for it.
        input.viewIndex = 2;
        input.fullMode = true;
        input.detailsOpen = true;
        input.reply = readReply;
        // Answers true for every section key, so no section stays closed and its content is part
        // of the time.
        input.sectionOpen = [](const QString &) { return true; };
        column->addWidget(new analytics::ForecastDetailsCard(symbol, std::move(input)));
        page.resize(1280, column->heightForWidth(1280));
        column->activate();
        benchmark::DoNotOptimize(page.height());
    }
}
BENCHMARK(BM_ForecastValidationCard)->Unit(benchmark::kMillisecond);

// Counts the paints of the widgets it watches.
class PaintWatch : public QObject {
public:
    // Open to the callers, which set it back to 0 before a step they want to watch.
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter runs before the widget gets the event, so the count rises just before the
        // painting itself. Paint events are handled synchronously, so by the time processEvents
        // has returned the painting is done too.
        if (event->type() == QEvent::Paint)
            ++paints;
        // Passes the event on; a result of true would swallow it and the widget would stay
        // unpainted.
        return QObject::eventFilter(watched, event);
    }
};

// An administrator's forecast page on the fake backend: the full-screen page at 1280 x 800 in a
// shown window, the reply served by the backend and decoded by the client inside the timing.
class ForecastPageRig {
public:
    // Sets up process-wide state (platform doubles, endpoint override) besides its own members, so
    // only one rig may live at a time. The sequence matters: doubles before the preferences that
    // use them, and the backend running before its address is taken.
    ForecastPageRig(const json::Object &reply, int viewIndex, int pageSize)
    {
        // Removes whatever is installed already, so that the doubles below start from a clean
        // state.
        platform::uninstallAll();
        m_doubles = platform::installTestDoubles(m_dir.filePath(QStringLiteral("preferences.json")));
        // Leaves the rest unset, the colors included. Callers must ask started() before they use
        // window() or addPage().
        if (!m_backend.start())
            return;
        m_started = true;
        endpoints::setTestOverride(endpoints::Service::Backend, m_backend.baseUrl());
        // The reply is encoded once here; each page that is opened fetches this same text and has
        // to decode it anew.
        m_backend.onJson("GET", QStringLiteral("/dashboard/market-forecast"), 200, json::encode(reply));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("bench@example.com");
        profile.isAdmin = true;
        m_session.setProfile(profile);
        m_session.setToken(QStringLiteral("bench-token"));
        m_colors = std::make_unique<settings::ColorPreferences>(*m_doubles.preferences);
        // Plain pointers to members of the rig. Every page made from it has to be destroyed before
        // the rig is.
        m_services.client = &m_client;
        m_services.session = &m_session;
        analytics::ForecastViewState choices;
        choices.viewIndex = viewIndex;
        choices.pageSize = pageSize;
        m_viewState = analytics::forecastViewStateToVariant(choices);
    }
    // The body runs before the members are destroyed, so the global hooks and overrides are gone
    // by the time the backend, session and client they lead to are torn down.
    ~ForecastPageRig()
    {
        endpoints::clearTestOverrides();
        api::clearHooks();
        platform::uninstallAll();
    }
    bool started() const { return m_started; }

    std::unique_ptr<QWidget> window() { return benchsupport::shownPageWindow(QSize(1280, 800), m_colors.get()); }

    dashboard::WidgetFullScreenPage *addPage(QWidget &window)
    {
        // A copy for the factory below, which the page keeps and may call after this function has
        // returned.
        const analytics::ForecastsServices services = m_services;
        auto *page = new dashboard::WidgetFullScreenPage(
            QStringLiteral("Market Forecast"), 0, m_viewState,
            [](dashboard::WidgetFullScreenPage *, int tick, const QVariant &view) -> std::optional<widget_kit::HostedWidgetParams> {
                widget_kit::HostedWidgetParams p;
                p.refreshTick = tick;
                p.fullScreen = true;
                p.viewState = view;
                return p;
            },
            [services](const widget_kit::HostedWidgetParams &p) -> widget_kit::HostedWidget * {
                return new analytics::MarketForecastView(services, p);
            });
        // Adding the page to the layout makes the window its parent, so the window deletes it and
        // the returned pointer is valid only as long as the window lives.
        window.layout()->addWidget(page);
        return page;
    }

private:
    // Members are destroyed in reverse order, so the directory outlives the doubles whose
    // preference file lies in it, and the doubles outlive m_colors.
    QTemporaryDir m_dir;
    platform::TestDoubles m_doubles;
    testsupport::FakeBackend m_backend;
    bool m_started = false;
    auth::SessionState m_session;
    // The token is asked for through the callback at the time of use, so the one set later in the
    // constructor body is seen. m_session is declared earlier and outlives the client.
    api::ApiClient m_client{[this] { return m_session.token(); }};
    std::unique_ptr<settings::ColorPreferences> m_colors;
    analytics::ForecastsServices m_services;
    QVariant m_viewState;
};

// Runs events until a card of the loaded page has painted (false after 5 s).
bool waitForPaintedCard(dashboard::WidgetFullScreenPage *page, PaintWatch &watch)
{
    // Becomes null if the view replaces its cards while the loop runs; the next pass then looks
    // for another card instead of touching a deleted one.
    QPointer<QWidget> watched;
    QElapsedTimer limit;
    limit.start();
    while (!(watched && watch.paints > 0) && limit.elapsed() < 5000) {
        // Returns when nothing is pending, or after about 5 ms, so the loop keeps polling and does
        // not sleep through the moment the reply arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto *view = page->findChild<analytics::MarketForecastView *>();
        // The view and its cards come into being while events run, so they are looked up again in
        // each pass until a card has been found.
        if (!watched && view && !view->state().loading() && !view->shownSymbols().isEmpty()) {
            if (auto *card = view->findChild<analytics::ForecastDetailsCard *>()) {
                watched = card;
                card->installEventFilter(&watch);
                // The card may have painted before the filter was installed. The requested repaint
                // gives the watch a paint to count; without it the loop could run into its limit
                // with the card already on screen.
                card->update();
            }
        }
    }
    return watched && watch.paints > 0;
}

// From the page's creation to its first painted frame with the cards.
void runPageFirstFrame(benchmark::State &state, const json::Object &reply, int viewIndex, int pageSize)
{
    // One rig serves all iterations, while window and page are new in each. The window is declared
    // inside the loop and so is gone before the rig.
    ForecastPageRig rig(reply, viewIndex, pageSize);
    if (!rig.started()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    for (auto _ : state) {
        const std::unique_ptr<QWidget> window = rig.window();
        PaintWatch watch;
        QElapsedTimer clock;
        // Started after the window is shown, so the making of the window, and its deletion at the
        // end of the pass, stay out of the manual time.
        clock.start();
        dashboard::WidgetFullScreenPage *page = rig.addPage(*window);
        const bool painted = waitForPaintedCard(page, watch);
        // Manual times are in seconds: 80,000,000 ns are handed over as 0.08 and reported as 80
        // ms.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the cards were not painted within 5 s");
            break;
        }
        // Read after the time is taken. Each pass overwrites the counter, so the last one is
        // reported; a value below the number of coins shows that cards further down were not built
        // yet.
        if (auto *view = page->findChild<analytics::MarketForecastView *>())
            state.counters["cards_built"] = double(view->builtCardCount());
    }
}

void BM_ForecastValidationPageFirstFrame(benchmark::State &state)
{
    // The page size equals the number of symbols, so all ten cards belong to one page.
    runPageFirstFrame(state, validationReply(10), 2, 10);
}
BENCHMARK(BM_ForecastValidationPageFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The forecast sub-view of the 50 coins of benchReply on one page of 50.
void BM_ForecastPageFirstFrame(benchmark::State &state)
{
    runPageFirstFrame(state, benchReply(), 0, 50);
}
BENCHMARK(BM_ForecastPageFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One wheel step down the same page (120 units on the scroll area's viewport), from the event to
// the exposed part painted; the cards the step reaches are built inside it. At the end of the list
// the page is made again, untimed.
void BM_ForecastPageScrollStep(benchmark::State &state)
{
    // Declared before the window, so that on every way out of the function the window with its
    // page is deleted first.
    ForecastPageRig rig(benchReply(), 0, 50);
    if (!rig.started()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    std::unique_ptr<QWidget> window;
    QScrollArea *scroll = nullptr;
    PaintWatch watch;
    // Makes a fresh page and waits for its first card, then points scroll at the new scroll area
    // and moves the watch to its content. It runs once before the loop and again whenever the list
    // has reached its end.
    const auto open = [&]() -> bool {
        window.reset();
        // Objects released with deleteLater wait for an event loop, and this benchmark does not
        // return to one. Sending these events by hand finishes off the old page before the new one
        // is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = rig.window();
        dashboard::WidgetFullScreenPage *page = rig.addPage(*window);
        // A watch of its own for the opening; it goes out of scope here and its filter with it, so
        // paints of the card do not count as paints of a scroll step.
        PaintWatch first;
        if (!waitForPaintedCard(page, first))
            return false;
        scroll = page->findChild<QScrollArea *>(QString::fromLatin1(analytics::kForecastScrollKey));
        if (!scroll)
            return false;
        // A scroll moves the content: its exposed strip is painted on the content widget.
        scroll->widget()->installEventFilter(&watch);
        return true;
    };
    if (!open()) {
        state.SkipWithError("the page was not painted within 5 s");
        return;
    }
    qint64 steps = 0;
    for (auto _ : state) {
        QScrollBar *bar = scroll->verticalScrollBar();
        // At the bottom a wheel step would move nothing and paint nothing. open() is called only
        // in that case, and before the clock starts.
        if (bar->value() >= bar->maximum() && !open()) {
            state.SkipWithError("the page was not painted within 5 s");
            break;
        }
        // Taken from scroll after a possible reopening. The bar read above may belong to the
        // deleted page by now and must not be used from here on.
        QWidget *viewport = scroll->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // An angle delta of -120 is one notch of a usual wheel, and the negative sign scrolls
        // down. The pixel delta is left empty, as with a plain mouse.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Clears what the opening or the previous step has counted, so the wait below ends with a
        // paint of this step.
        watch.paints = 0;
        QElapsedTimer clock;
        clock.start();
        // Delivered directly, so the scroll bar has moved when the call returns; the paint follows
        // from the event queue, which the loop below runs for at most 1 s.
        QCoreApplication::sendEvent(viewport, &wheel);
        QElapsedTimer limit;
        limit.start();
        while (watch.paints == 0 && limit.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Takes in what the step still has queued, so that this work counts for this step and does
        // not slip into the next one.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (watch.paints == 0) {
            state.SkipWithError("a wheel step painted nothing");
            break;
        }
        ++steps;
    }
    // A plain total, not an average: 60 when no step failed, fewer when the run broke off.
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_ForecastPageScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace forecast_bench_parts

int main(int argc, char **argv)
{
    // Set only when the caller has not chosen a platform, so the benchmarks run without a display
    // by default and can still be run on a real one. QApplication reads the variable while it is
    // constructed, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
