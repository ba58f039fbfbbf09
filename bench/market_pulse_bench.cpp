// Market Pulse on a reply of 200 coins × 10 timeframes (the tests' fixture rows spread over the
// coins and the fixed timeframes), in a shown 1280 x 800 window:
//   BM_PulseHeatmapBuild: the reply handed to the widget in its combined heat map, until the
//     map is first painted with the coins in view built. Budget 50 ms.
//   BM_PulseAlignmentFilter: a tap on an alignment chip, until the filtered map is painted.
//     Budget 16 ms.
//   BM_MarketPulseUnchangedRefresh: a refresh whose reply holds the same coins (the filter
//     unchanged), from the reply's body, decoded inside the timing, until the map is painted again,
//     after 40 ms of idle. Budget 16 ms.
//   BM_PulseSummary: the reply to both sides' cards (records, ranking and cards). Budget 5 ms.
#include "bench_main.h"
#include "bench_events.h"

#include "analytics/pulse/market_pulse_state.h"
#include "analytics/pulse/market_pulse_summary.h"
#include "analytics/pulse/market_pulse_widget.h"
#include "analytics/pulse/pulse_heatmap_view.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "widget_kit/widget_preference_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>

namespace pulse_bench_parts {

// The reply's body as the backend sends it.
QByteArray benchReplyBody()
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/analytics/market_pulse/reply.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whole fixture reply is kept and only its heat map rows are replaced, so the other fields
    // reach the reader as recorded.
    json::Object reply = json::decode(file.readAll()).as_object();
    // Only object entries are collected, since each one is later opened with as_object(). At least
    // one is needed, because the row choice below divides by their number.
    json::Array source;
    for (const json::Value &v : reply["combined_heatmap"].as_array())
        if (v.is_object())
            source.push_back(v);
    // Must hold as many entries as the inner loop counts, ten; with 200 coins that makes 2,000
    // rows.
    static const char *const timeframes[] = {"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};
    json::Array rows;
    for (int coin = 0; coin < 200; ++coin)
        for (int tf = 0; tf < 10; ++tf) {
            // Neighbouring timeframes take neighbouring fixture rows, wrapping at the end, and
            // each coin starts one row further on: coin 3 at timeframe 2 and coin 4 at timeframe 1
            // both use index 5 before wrapping.
            json::Object row = source[size_t((coin + tf) % source.size())].as_object();
            // Padded to three digits, so coin 7 becomes C007USDT and the symbols sort as text in
            // the order of their numbers.
            row["symbol"] = json::str(QStringLiteral("C%1USDT").arg(coin, 3, 10, QLatin1Char('0')));
            row["timeframe"] = timeframes[tf];
            rows.push_back(std::move(row));
        }
    reply["combined_heatmap"] = std::move(rows);
    return json::encode(reply);
}

// Goes from bytes to a shared, read-only record. Each call allocates a new record, so two replies
// from the same body are equal in content but differ as pointers.
analytics::PulseReply decodeReply(const QByteArray &body)
{
    return std::make_shared<const analytics::PulseReplyRecord>(analytics::readMarketPulseReply(json::decode(body).as_object()));
}

analytics::PulseReply benchReply()
{
    return decodeReply(benchReplyBody());
}

// Counts the paint events of whatever object it is installed on. The benchmarks make a new one per
// iteration, so paints of an earlier iteration do not count.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to its widget; returning true would swallow the very paint
        // that is being measured.
        return false;
    }
};

using benchsupport::spinUntil;

// The order of the members matters: the doubles need the directory's path, and the layout store
// needs the doubles' preferences. The reply is decoded here, once per benchmark run and outside
// its loop. The window exists only after show(), which a benchmark without widgets leaves out.
struct Setup {
    QTemporaryDir dir;
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    settings::CardLayoutStore layouts{*doubles.preferences};
    analytics::PulseReply reply = benchReply();
    ~Setup() { platform::uninstallAll(); }

    std::unique_ptr<QWidget> window;
    // Not owned through this pointer: the layout makes the window its parent, and the window
    // deletes it.
    analytics::MarketPulseWidget *widget = nullptr;

    void show()
    {
        // Stored before the widget is made, so that the view it reads from the preferences is the
        // heat map.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kMarketPulseViewPref), QStringLiteral("heatmap"));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        analytics::MarketPulseServices services;
        services.cardLayouts = &layouts;
        widget = new analytics::MarketPulseWidget(services, widget_kit::HostedWidgetParams{});
        column->addWidget(widget);
        window->show();
        // The benchmarks hand over replies only after the preferences are read, so that reading
        // does not fall into the first timed iteration.
        spinUntil([this] { return widget->state().preferencesRead(); });
        spinUntil([] { return true; });
    }
};

void BM_PulseHeatmapBuild(benchmark::State &state)
{
    Setup setup;
    setup.show();
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the widget, untimed, so each iteration starts without a reply instead of
        // updating the map left by the one before.
        setup.widget->state().setReply({});
        spinUntil([] { return true; });
        // A copy, so the widget sees a new reply each time.
        auto reply = std::make_shared<const analytics::PulseReplyRecord>(*setup.reply);
        PaintWatch watch;
        settings::CardCollection *map = setup.widget->combinedHeatmap();
        // A scroll area's contents are painted on its viewport, so the filter sits there. It is
        // installed after the clearing, whose paints therefore go unseen.
        map->scrollArea()->viewport()->installEventFilter(&watch);
        state.ResumeTiming();
        setup.widget->state().setReply(reply);
        // A paint alone is not enough, as an empty map can paint too; the wait also asks for built
        // cards and a visible map.
        const bool painted = spinUntil([&] { return watch.paints > 0 && map->builtCount() > 0 && map->isVisible(); });
        state.PauseTiming();
        map->scrollArea()->viewport()->removeEventFilter(&watch);
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the heat map was not painted within 5 s");
            break;
        }
    }
}
// The library picks an automatic count from timed work alone, so the paused clearing could stretch
// such a run far beyond its measured time; a fixed count bounds it.
BENCHMARK(BM_PulseHeatmapBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PulseAlignmentFilter(benchmark::State &state)
{
    Setup setup;
    setup.show();
    setup.widget->state().setReply(setup.reply);
    settings::CardCollection *map = setup.widget->combinedHeatmap();
    // Waits for the first build, so the first tap is timed on a map that already has cards.
    spinUntil([&] { return map->builtCount() > 0; });
    // No value follows itself, even at the wrap from MIXED back to BULLISH at step 4, so each tap
    // asks for a different filter from the previous one.
    const QStringList filters{QStringLiteral("BULLISH"), QStringLiteral("ALL"), QStringLiteral("BEARISH"), QStringLiteral("MIXED")};
    int step = 0;
    for (auto _ : state) {
        PaintWatch watch;
        map->scrollArea()->viewport()->installEventFilter(&watch);
        const QString filter = filters[step++ % filters.size()];
        for (analytics::PulseAlignmentChip *chip : setup.widget->chips())
            if (chip->value() == filter)
                chip->click();
        // The first paint after the tap ends the wait. The timer is not paused in this loop, so
        // attaching and removing the filter are counted as well.
        const bool painted = spinUntil([&] { return watch.paints > 0; });
        map->scrollArea()->viewport()->removeEventFilter(&watch);
        if (!painted) {
            state.SkipWithError("the filtered map was not painted within 5 s");
            break;
        }
    }
}
BENCHMARK(BM_PulseAlignmentFilter)->Unit(benchmark::kMillisecond);

// The same body is decoded anew for each refresh, so the widget gets a new record with equal
// content. The wait relies on a repaint following even then; without one the run ends with the
// error.
void BM_MarketPulseUnchangedRefresh(benchmark::State &state)
{
    Setup setup;
    setup.show();
    const QByteArray body = benchReplyBody();
    setup.widget->state().setReply(decodeReply(body));
    settings::CardCollection *map = setup.widget->combinedHeatmap();
    spinUntil([&] { return map->builtCount() > 0 && map->isVisible(); });
    for (auto _ : state) {
        state.PauseTiming();
        // The watch is made after this pause, so paints from work left over by the previous
        // refresh are not taken for the new one.
        benchsupport::idleFor(40);
        PaintWatch watch;
        map->scrollArea()->viewport()->installEventFilter(&watch);
        state.ResumeTiming();
        setup.widget->state().setReply(decodeReply(body));
        const bool painted = spinUntil([&] { return watch.paints > 0; });
        state.PauseTiming();
        map->scrollArea()->viewport()->removeEventFilter(&watch);
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the refreshed map was not painted within 5 s");
            break;
        }
    }
}
BENCHMARK(BM_MarketPulseUnchangedRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

// Needs no window, so show() is not called and Setup serves for the reply. The reply is set once
// before the loop, which leaves the cost of setReply out of the figure.
void BM_PulseSummary(benchmark::State &state)
{
    Setup setup;
    analytics::MarketPulseState pulse{analytics::MarketPulseServices{}};
    pulse.setReply(setup.reply);
    const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
    for (auto _ : state) {
        settings::BullBearSummaryParams params = analytics::buildPulseSummary(l, pulse, {});
        // Reading both sizes keeps the built cards in use, so the optimiser cannot drop the work.
        benchmark::DoNotOptimize(params.bullishCards.size() + params.bearishCards.size());
    }
}
BENCHMARK(BM_PulseSummary)->Unit(benchmark::kMillisecond);

} // namespace pulse_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs once the application exists and before any benchmark creates a widget, so styling set
    // here is not part of a timing.
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
