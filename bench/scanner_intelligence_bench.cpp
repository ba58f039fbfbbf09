// Scanner Intelligence: the page at 1280 x 800 made, handed the leaders reply and painted (its
// first frame with the Summary), the leaderboard of 2,000 rows through every filter, the sort
// and the length, and the rotation map of 84,000 readings of 500 coins (168 reading times):
// its rows, columns and cell lookup, and one paint of a 1280 x 800 view scrolled to the end; a
// pointer move to a new reading of Signal Replay (1,000 readings and 50 trades): the search, the
// card's place and the overlay's repaint at 1280 x 400; the breakout feed handed a reply of 200
// episodes, its visible cards built and laid out in list mode at 1280 x 800.
#include "bench_main.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "plot/plot_view.h"
#include "settings/widgets/card_layout_store.h"
#include "signals/breakouts/breakout_feed_state.h"
#include "signals/breakouts/breakout_feed_widget.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_replay_view.h"
#include "signals/intelligence/scanner_rotation_map.h"
#include "signals/intelligence/scanner_export.h"
#include "signals/intelligence/scanner_row_shaping.h"
#include "signals/signals_api.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QDateTime>

#include <cmath>

namespace intelligence_bench_parts {

// A file that can't be opened gives an empty object, and the caller carries on with it. The
// fixtures directory macro must be a string literal, since it is joined to the path at compile
// time.
json::Object leadersReply()
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/signals/scanner_intelligence_leaders.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return json::decode(file.readAll()).as_object();
}

// Builds rows whose fields cycle with different periods, so that the filters meet many
// combinations. Row 3 gets "Bullish", the text "23" as confidence and 1 failed event, while row 4
// gets "BULLISH", the number 24.5 and no failed event.
json::Object bigLeaderboard(int count)
{
    // The letter case is mixed on purpose, so direction handling is exercised on more than one
    // spelling.
    static const char *directions[] = {"BULLISH", "bearish", "NEUTRAL", "Bullish"};
    json::Array rows;
    for (int i = 0; i < count; ++i) {
        json::Object row;
        row["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i));
        row["direction"] = directions[i % 4];
        // Every third confidence is text and the others are numbers, so both forms have to be
        // read. Both branches are wrapped in json::Value because a conditional expression needs
        // one common type.
        row["confidence"] = i % 3 == 0 ? json::Value(json::str(QString::number(20 + i % 80))) : json::Value(20.5 + i % 80);
        row["stability"] = double(i % 97);
        row["breakout_count"] = i % 7;
        row["confirmed_count"] = i % 5;
        row["early_count"] = i % 4;
        row["watch_count"] = i % 3;
        row["failed_count"] = i % 2;
        rows.push_back(row);
    }
    json::Object reply;
    reply["leaderboard"] = rows;
    return reply;
}

// Member order matters here: the client's token callback reads session and the api is built on
// client, so each is declared after what it uses and destroyed before it. The callback captures
// this, so a Rig must stay where it was built and not be copied or moved.
struct Rig {
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    sig::SignalsApi api{client, [] { return QString(); }};
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

// Each turn pays for the whole life of a page: construction, reading the reply, layout, painting
// and destruction. Only the decoding of the fixture stays outside the loop.
void BM_ScannerSummaryFirstFrame(benchmark::State &state)
{
    Rig rig;
    const json::Object reply = leadersReply();
    sig::ScannerIntelligenceServices services;
    services.api = &rig.api;
    services.session = &rig.session;
    for (auto _ : state) {
        widget_kit::HostedWidgetParams params;
        params.onOpenFullScreen = [](const QVariant &) {};
        auto page = std::make_unique<sig::ScannerIntelligencePage>(services, params);
        page->resize(1280, 800);
        page->show();
        page->state().applyReplyForTest(sig::readScannerIntelligenceReply(reply));
        // Delivers the events posted by showing the page and applying the reply before the page is
        // rendered into the image.
        QApplication::processEvents();
        QPainter painter(&rig.frame);
        page->render(&painter);
        // The painter has to let go of the image before its pixels are read and before the next
        // turn opens another painter on it.
        painter.end();
        benchmark::DoNotOptimize(rig.frame.constBits());
        // The page goes while the rig it points into is still alive, and the events left by its
        // removal are handled in the same turn, so none spill into the next one.
        page.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScannerSummaryFirstFrame)->Unit(benchmark::kMillisecond);

// Times two calls on the same 2,000 rows: one with direction, event, confidence, sort and length
// all set, and one with default filters. The reported time is the sum of both.
void BM_LeaderboardRows(benchmark::State &state)
{
    const json::Object reply = bigLeaderboard(2000);
    sig::ScannerRowFilters filters;
    filters.directionFilter = QStringLiteral("BULLISH");
    filters.eventFilter = QStringLiteral("CONFIRMED");
    filters.minimumConfidence = 30;
    filters.leaderSort = QStringLiteral("confidence");
    filters.leaderLimit = 25;
    for (auto _ : state) {
        sig::ScannerRows limited = sig::leaderboardRows(reply, filters, true);
        sig::ScannerRows all = sig::leaderboardRows(reply, sig::ScannerRowFilters{}, false);
        benchmark::DoNotOptimize(limited.data());
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_LeaderboardRows)->Unit(benchmark::kMillisecond);

// Makes coins × times readings, so 500 and 168 give 84,000. The values depend only on the indexes,
// so every run measures the same data.
json::Object bigRotation(int coins, int times)
{
    static const char *directions[] = {"BULLISH", "BEARISH", "NEUTRAL", "bullish", "BEARISH"};
    json::Array leaderboard;
    for (int i = 0; i < coins; ++i) {
        json::Object row;
        row["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i));
        row["direction"] = directions[i % 5];
        row["confidence"] = double(i % 100);
        row["confirmed_count"] = i % 9;
        leaderboard.push_back(row);
    }
    // Readings time by time, as the backend lists them; each time a text of its own.
    json::Array rotation;
    // A fixed UTC start keeps the times free of the machine's clock and time zone.
    const qint64 start = QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int t = 0; t < times; ++t) {
        // Readings are one hour apart, so 168 of them span seven days. The cast to qint64 keeps
        // the product in 64 bits; in 32-bit int it would overflow from t = 597. The text is made
        // once per time and shared by all coins of that time.
        const QString at = QDateTime::fromMSecsSinceEpoch(start + qint64(t) * 3600000, Qt::UTC).toString(Qt::ISODate);
        for (int i = 0; i < coins; ++i) {
            json::Object reading;
            reading["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i));
            reading["timestamp"] = json::str(at);
            // Integer division holds a coin's direction for seven readings and then moves it on:
            // coin 0 is BULLISH for t = 0 to 6 and BEARISH from t = 7.
            reading["direction"] = directions[(i + t / 7) % 5];
            // Runs from 0 to 119, so some readings lie above 100: coin 17 at t = 0 gets 119.
            reading["confidence"] = double((i * 7 + t * 3) % 120);
            // One reading in four carries an event, along diagonals of the map, because coin and
            // time are added together.
            reading["event_count"] = (i + t) % 4 == 0 ? 1 : 0;
            reading["last_price"] = 100.5 + i;
            rotation.push_back(reading);
        }
    }
    json::Object reply;
    reply["view"] = "rotation";
    reply["leaderboard"] = leaderboard;
    reply["rotation"] = rotation;
    return reply;
}

// The limit only has to exceed the 500 coins of the benchmarks, so that the length cuts none of
// them. The other filters keep their defaults.
sig::ScannerRowFilters allCoins()
{
    sig::ScannerRowFilters filters;
    filters.leaderLimit = 9999;
    return filters;
}

// The whole reply read into its records: for a reply this large the state reads it on the worker
// pool, and the UI thread's part of a new reply is the map's build below.
void BM_RotationReplyRead(benchmark::State &state)
{
    const json::Object reply = bigRotation(500, 168);
    for (auto _ : state) {
        // The state moves the decoded reply in; the copy is not part of it.
        state.PauseTiming();
        json::Object decoded = reply;
        state.ResumeTiming();
        sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(std::move(decoded));
        benchmark::DoNotOptimize(read.rotation.readings.data());
        state.PauseTiming();
        // Frees the 84,000 readings while the clock is stopped, so that their release isn't
        // counted as reading time.
        read = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RotationReplyRead)->Unit(benchmark::kMillisecond);

// The reply is read once before the loop, so only the building of rows, columns and cells is
// timed.
void BM_RotationMapBuild(benchmark::State &state)
{
    const sig::ScannerIntelligenceReply reply = sig::readScannerIntelligenceReply(bigRotation(500, 168));
    const sig::ScannerRowFilters filters = allCoins();
    for (auto _ : state) {
        sig::RotationMap map = sig::buildRotationMap(reply, filters);
        benchmark::DoNotOptimize(map.cells.data());
    }
}
BENCHMARK(BM_RotationMapBuild)->Unit(benchmark::kMillisecond);

void BM_RotationMapPaint(benchmark::State &state)
{
    const sig::ScannerIntelligenceReply reply = sig::readScannerIntelligenceReply(bigRotation(500, 168));
    const sig::RotationMap map = sig::buildRotationMap(reply, allCoins());
    sig::RotationMapPainter painter;
    painter.geometry = sig::rotationMapGeometry(false);
    painter.textColor = Qt::white;
    painter.mutedColor = Qt::gray;
    painter.cautionColor = QColor(0xFF, 0xC1, 0x07);
    painter.focusColor = Qt::blue;
    const QSize viewport(1280, 800);
    const QSizeF content = painter.geometry.contentSize(map.rowCount(), map.columnCount());
    // Scrolls to the right-hand end and keeps the first rows at the top. This relies on the map
    // being wider than the 1280 px viewport; a narrower one would give a negative offset.
    const QPoint end(int(content.width() - viewport.width()), 0);
    QImage frame(viewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each turn starts from a plain background, so text and translucent colours don't build up
        // over the previous frame. The fill is part of the measured time.
        frame.fill(Qt::black);
        QPainter p(&frame);
        painter.paint(p, map, viewport, end);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RotationMapPaint)->Unit(benchmark::kMillisecond);

// Makes readings 15 minutes apart and spreads the trades evenly over them. The price swings
// between 92 and 108, so it stays within the support of 92 and the resistance of 109.
json::Object replayReply(int readings, int trades)
{
    json::Object reply;
    reply["view"] = "replay";
    reply["symbol"] = "BTCUSDT";
    reply["timeframe"] = "15m";
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    json::Array rows;
    for (int i = 0; i < readings; ++i) {
        json::Object r;
        r["id"] = i + 1;
        r["timestamp"] = json::str(start.addSecs(900 * i).toString(Qt::ISODate));
        // The divisor is a double, which gives a smooth wave of about 251 readings per cycle;
        // integer division would turn it into steps of 40 readings.
        r["price"] = 100 + 8 * std::sin(i / 40.0);
        r["support_level"] = 92;
        r["resistance_level"] = 109;
        r["confidence_score"] = 20 + i % 70;
        // In each run of 50 readings the first 10 are WATCH, the next 10 BREAKOUT and the last 30
        // CONFIRMED.
        r["breakout_status"] = i % 50 < 10 ? "WATCH" : (i % 50 < 20 ? "BREAKOUT" : "CONFIRMED");
        r["breakout_direction"] = i % 2 ? "LONG" : "SHORT";
        r["ema_tag"] = "BULLISH";
        rows.push_back(r);
    }
    reply["replay"] = rows;
    json::Array tradeRows;
    for (int i = 0; i < trades; ++i) {
        json::Object t;
        // With 1,000 readings and 50 trades the stride is 20, so the last trade sits on reading
        // 980. The time is taken from the reading itself, so the two texts match exactly. The
        // index stays in range as long as readings isn't zero.
        t["entry_time"] = rows[size_t(i * (readings / trades))].as_object().at("timestamp");
        t["entry_price"] = 100;
        t["direction"] = i % 2 ? "LONG" : "SHORT";
        tradeRows.push_back(t);
    }
    reply["trade_outcomes"] = tradeRows;
    return reply;
}

// The view is built on intelligence, which is built on the rig, so they are declared in that order
// and destroyed in reverse.
void BM_ReplayPick(benchmark::State &state)
{
    Rig rig;
    sig::ScannerIntelligenceState intelligence(rig.api, rig.session);
    intelligence.applyReplyForTest(sig::readScannerIntelligenceReply(replayReply(1000, 50)));
    sig::ScannerReplayView view(intelligence, {}, nullptr);
    view.resize(1304, 800);
    // 24 px larger each way than the 1280 x 400 plot area, which leaves the 12 px left margin that
    // the pick positions below start from.
    view.chartBox()->setFixedSize(1304, 424);
    // The qualified name is needed because the view's own show(intelligence) hides the inherited
    // show() without arguments.
    view.QWidget::show();
    view.show(intelligence);
    QApplication::processEvents();
    // Paints the whole plot once before the clock starts, so the first timed move doesn't carry
    // that cost.
    view.plot()->repaint();
    const double inner = 1280;
    int step = 0;
    for (auto _ : state) {
        // Each move lands on another reading.
        step = (step + 7) % 1000;
        // Maps the step to the plot's width: step 0 gives x = 12, step 7 about 20.97 and step 999
        // gives 1292. The height varies from 100 to 299, so the pointer moves vertically too.
        view.pickAt(QPointF(12 + inner * step / 999.0, 100 + step % 200));
        QApplication::processEvents();
    }
    // A total for the plot's life, including the paint before the loop, and not an average per
    // turn. A value that grows with the iterations means that pointer moves redraw the base as
    // well as the overlay.
    state.counters["baseRenders"] = view.plot()->baseRenderCount();
}
BENCHMARK(BM_ReplayPick)->Unit(benchmark::kMillisecond);

// A reply of `count` breakout episodes of the feed.
json::Object breakoutFeedReply(int count, int serial)
{
    json::Object reply;
    json::Array episodes;
    json::Array symbols;
    for (int i = 0; i < count; ++i) {
        json::Object e;
        const std::string symbol = "COIN" + std::to_string(i) + "USDT";
        e["symbol"] = symbol;
        e["timeframe"] = i % 3 == 0 ? "1h" : i % 3 == 1 ? "4h" : "15m";
        e["direction"] = i % 2 ? "LONG" : "SHORT";
        e["lifecycle_status"] = i % 4 == 0 ? "fresh" : i % 4 == 1 ? "confirmed" : i % 4 == 2 ? "retesting" : "failed";
        // The serial shifts every price by 0.01, so consecutive replies are never identical and
        // the feed can't be handed the same data twice.
        e["price"] = 100.0 + i + serial * 0.01;
        e["breakout_level"] = 99.0 + i;
        e["current_price"] = 101.0 + i;
        e["level_distance_pct"] = 1.25 + i * 0.01;
        e["age_minutes"] = 30 + i * 17;
        e["mfe_pct"] = 2.5;
        e["mae_pct"] = -0.4;
        e["event_count"] = 1 + i % 4;
        e["volume_expansion_ratio"] = 1.8;
        e["atr_expansion_ratio"] = 1.25;
        e["alignment_timeframes"] = json::Array{"1h", "4h"};
        e["detected_at"] = "2026-01-02 08:00";
        e["confidence"] = 50.0 + i % 50;
        episodes.push_back(std::move(e));
        symbols.push_back(json::Value(symbol.c_str()));
    }
    reply["available_symbols"] = std::move(symbols);
    // Matches the directions above, where odd indexes are LONG: a count of 5 gives 2 long and 3
    // short.
    reply["long"] = count / 2;
    reply["short"] = count - count / 2;
    reply["last_updated"] = "2026-01-02 10:00";
    reply["data"] = std::move(episodes);
    return reply;
}

// The widget lives through all turns, so this times replacing the cards of a shown feed and not
// creating the feed. Making the reply is left out of the time; reading it is included.
void BM_BreakoutFeedCards(benchmark::State &state)
{
    Rig rig;
    settings::CardLayoutStore layouts(platform::preferences());
    sig::BreakoutFeedWidget feed(rig.api, rig.session, layouts, {});
    feed.resize(1280, 800);
    feed.show();
    QApplication::processEvents();
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        json::Object reply = breakoutFeedReply(200, ++serial);
        state.ResumeTiming();
        feed.state().applyReply(sig::readBreakoutFeedReply(reply));
        QApplication::processEvents();
        // Paints at once instead of queuing an update, so the painting falls inside the turn that
        // caused it.
        feed.repaint();
        // The next turn of the event loop: the cards of the previous reply go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_BreakoutFeedCards)->Unit(benchmark::kMillisecond);

} // namespace intelligence_bench_parts

// The order is fixed: the platform choice, the application, the preferences and themes, and then
// the benchmarks, which create widgets and need all of these.
int main(int argc, char **argv)
{
    // Qt reads this variable when QApplication is constructed, so it must be set before. A value
    // given by the caller is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Must come before the benchmarks, since the breakout feed's layout store asks for
    // platform::preferences().
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
