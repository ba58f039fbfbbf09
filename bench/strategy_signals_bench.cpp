// The strategy signals widget at 1280 x 900: a reply of 300 signals read, filtered, sorted and
// shown to the first painted frame, and a tile or strength choice on that reply to the next
// painted frame. Cards are built only as they come into view.
#include "bench_main.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_layout_store.h"
#include "signals/signals_api.h"
#include "signals/strategy/strategy_signals_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace strategy_bench_parts {

// Times the strategy signals widget drawn into a 1280 x 900 image in memory. The reply is
// generated by index arithmetic, so each run measures the same data. Rig owns the services and the
// shown widget. A benchmark changes the widget's state and then calls paint, which lets queued
// work run before it draws. The application object must exist before a Rig is made, because Rig
// creates and shows a widget.
json::Object benchReply(int count)
{
    static const char *directions[] = {"long", "BEARISH", "SIDEWAYS", "bullish"};
    static const char *frames[] = {"1h,15m", "4h", "5m,1d", "30m"};
    json::Object reply;
    reply["min_confirmations"] = 3;
    reply["last_updated"] = "2024-05-02 08:01:00";
    json::Array lists[3];
    for (int i = 0; i < count; ++i) {
        json::Object signal;
        signal["symbol"] = json::str(QStringLiteral("C%1/USDT").arg(i % 40));
        signal["direction"] = directions[i % 4];
        signal["timeframes"] = frames[i % 4];
        signal["count"] = i % 5;
        signal["trade_ready"] = i % 3 == 0;
        signal["early_signal"] = i % 2;
        signal["quality_score"] = double(i % 6);
        signal["price"] = 1000.0 + i * 1.25;
        signal["scanner_timestamp"] = json::str(QStringLiteral("2024-05-%1T%2:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 24, 2, 10, QLatin1Char('0')));
        // Three signals in four carry no confidence score. Here i is a multiple of 4, so the
        // scores run from 40.5 to 96.5: i = 56 gives 96.5 and i = 60 starts again at 40.5.
        if (i % 4 == 0)
            signal["confidence_score"] = 40.5 + i % 60;
        // Signal i goes to list i % 3, so 300 signals give 100 a list. trade_ready uses the same
        // remainder, so it is true throughout mega and false in the other two.
        lists[i % 3].push_back(signal);
    }
    reply["mega"] = lists[0];
    reply["super"] = lists[1];
    reply["upcoming"] = lists[2];
    return reply;
}

// Member order matters: later members point or refer to earlier ones, and destruction runs
// backwards, so the widget goes before the layouts, preferences, client and session it was given.
struct Rig {
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    sig::SignalsApi api{client, [] { return QString(); }};
    std::unique_ptr<platform::MemoryPreferenceStore> prefs = std::make_unique<platform::MemoryPreferenceStore>();
    settings::CardLayoutStore layouts{*prefs};
    std::unique_ptr<sig::StrategySignalsWidget> widget;
    QImage frame{1280, 900, QImage::Format_ARGB32_Premultiplied};

    Rig()
    {
        sig::StrategySignalsServices services;
        services.api = &api;
        services.session = &session;
        services.cardLayouts = &layouts;
        widget_kit::HostedWidgetParams params;
        params.onToggleLegend = [] {};
        widget = std::make_unique<sig::StrategySignalsWidget>(services, params);
        widget->resize(1280, 900);
        widget->show();
        QApplication::processEvents();
    }
    void paint()
    {
        QApplication::processEvents();
        // What the event loop does on its next turn: the cards a rebuild dropped are deleted (no
        // loop runs here, so processEvents leaves them, and they would pile up under the list).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QPainter painter(&frame);
        widget->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
};

void BM_StrategySignalsApply(benchmark::State &state)
{
    Rig rig;
    const json::Object reply = benchReply(int(state.range(0)));
    for (auto _ : state) {
        // The JSON object was built before the loop, so the time covers reading it into a record,
        // applying that and painting.
        rig.widget->state().applyReply(sig::readStrategySignalsReply(reply));
        rig.paint();
    }
}
BENCHMARK(BM_StrategySignalsApply)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_StrategySignalsFilterChange(benchmark::State &state)
{
    Rig rig;
    rig.widget->state().applyReply(sig::readStrategySignalsReply(benchReply(300)));
    rig.paint();
    int turn = 0;
    for (auto _ : state) {
        // Four turns make a cycle: BULLISH, strength 50, ALL, strength 0. turn is already
        // incremented when the inner tests read it, so the first pass compares 1, not 0. Each turn
        // changes one choice, and the fourth restores the unfiltered list.
        if (turn++ % 2 == 0)
            rig.widget->state().selectStrategyDirectionTile(turn % 4 == 1 ? QStringLiteral("BULLISH") : QStringLiteral("ALL"));
        else
            rig.widget->state().selectMinStrength(turn % 4 == 2 ? 50 : 0);
        rig.paint();
    }
}
BENCHMARK(BM_StrategySignalsFilterChange)->Unit(benchmark::kMillisecond);

} // namespace strategy_bench_parts

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
