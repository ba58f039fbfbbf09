// The state of Price / OI Insights against the loopback backend on a manual clock: the stored
// choices and their read rules, the loading report, pause and resume, ticks from the host, the
// linked coin and a change made while a load runs.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "widget_kit/refresh_ticker.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;

namespace {

// Answers for the symbol and timeframe asked (BTC and 15m when none).
FakeResponse echoReply(const RecordedRequest &request, const QByteArray &extra = "{}")
{
    // `extra` is applied first, so a symbol or timeframe given there is overwritten by the two
    // lines below; its other members survive.
    json::Object reply = objectOf(analysisWith(extra));
    const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    const QString timeframe = request.query.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded);
    // The fallback matters on a first start, when no symbol is sent: the state then learns its
    // coin, BTC, from the reply.
    reply["symbol"] = json::str(symbol.isEmpty() ? QStringLiteral("BTC") : symbol);
    reply["timeframe"] = json::str(timeframe.isEmpty() ? QStringLiteral("15m") : timeframe);
    return FakeResponse::json(200, json::encode(json::Value(reply)));
}

} // namespace

// Drives one PriceOiWidgetState per test through its public calls and checks three things: the
// requests that reach the backend, the stored preferences and the reports to the host. Qt Test
// runs init() and cleanup() around each data row too, so the seven rows of storedChoices get seven
// separate rigs. Replies travel over a real loopback connection and need the event loop, while the
// state's timers move only when a test advances the manual clock.
class PriceOiStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;
    // Holds pointers into `rig`, so it is declared after it and reset before it.
    std::unique_ptr<analytics::PriceOiWidgetState> state;
    // What onLoadingChanged told the host, oldest first: true for a start, false for an end.
    QList<bool> reports;

    // Leaves `widget` unset; hiddenTicksAndHostTicks adds one itself to test a hidden view.
    analytics::PriceOiWidgetState::Host host(int tick = 0)
    {
        analytics::PriceOiWidgetState::Host h;
        h.refreshTick = tick;
        h.linkedCoin = &rig->linked;
        h.onLoadingChanged = [this](bool loading) { reports << loading; };
        return h;
    }
    // Preferences have to be written before this call, because the state takes up the stored
    // choices as it starts.
    void start(int tick = 0)
    {
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        state->start(host(tick));
    }
    // `requests` is the total since the rig was made, not the number of new ones. The count is
    // awaited first, so a follow-up load that has yet to begin is not mistaken for the end of the
    // work. The wait stops as soon as the count matches, so tests that must rule out a further
    // request wait a little longer and count again.
    void settle(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->inFlight(), 10000);
    }
    // Dereferences the state's pointer, so use it only after the state has started.
    widget_kit::RefreshTicker &ticker() { return *state->refreshTicker(); }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
        reports.clear();
        // By default the reply agrees with the coin and timeframe asked, so it never moves the
        // state to another one. Tests that need a disagreement or an error register their own
        // answer over this.
        rig->backend.onHandler("GET", kAnalysisPath, [](const RecordedRequest &r) { return echoReply(r); });
    }
    void cleanup()
    {
        state.reset();
        rig.reset();
    }

    // The keys of `stored` are turned into preferences in storedChoices(): w is the window in
    // hours, v the view, i the introduced flag, s the symbol and t the timeframe. An empty
    // symbolQuery means the request must carry no symbol item at all.
    void storedChoices_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("windowQuery");
        QTest::addColumn<QString>("symbolQuery");
        QTest::addColumn<QString>("timeframeQuery");
        QTest::newRow("first start: defaults") << QVariantMap{} << "SUMMARY" << "6" << "" << "5m";
        QTest::newRow("a stored window of 12 reads 6") << QVariantMap{{"w", 12}} << "SUMMARY" << "6" << "" << "5m";
        QTest::newRow("a stored window of 168") << QVariantMap{{"w", 168}} << "SUMMARY" << "168" << "" << "5m";
        // The lower-case value is read as CHART. The introduced flag is what lets it through: the
        // OUTCOMES row below has no flag and falls back to SUMMARY.
        QTest::newRow("chart, introduced before") << QVariantMap{{"v", "chart"}, {"i", true}} << "CHART" << "6" << "" << "5m";
        QTest::newRow("outcomes on the first start") << QVariantMap{{"v", "OUTCOMES"}} << "SUMMARY" << "6" << "" << "5m";
        QTest::newRow("an unknown view") << QVariantMap{{"v", "TABLE"}, {"i", true}} << "SUMMARY" << "6" << "" << "5m";
        // What the Market Brief writes before it opens a coin here.
        QTest::newRow("the Brief's preset: that coin's Overview")
            << QVariantMap{{"s", "SOL"}, {"t", "1h"}, {"v", "OVERVIEW"}, {"i", true}} << "OVERVIEW" << "6" << "SOL" << "1h";
    }
    void storedChoices()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, view);
        QFETCH(QString, windowQuery);
        QFETCH(QString, symbolQuery);
        QFETCH(QString, timeframeQuery);
        platform::PreferenceStore &prefs = rig->prefs();
        // Only the keys a row holds are written, so the others stay truly absent, as on a first
        // start, rather than stored as zero or empty.
        if (stored.contains("w"))
            prefs.setInt(rig->scoped(analytics::price_oi_pref::kWindowHours), stored["w"].toInt());
        if (stored.contains("v"))
            prefs.setString(rig->scoped(widget_kit::pref::kPriceOiView), stored["v"].toString());
        if (stored.contains("i"))
            prefs.setBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced), stored["i"].toBool());
        if (stored.contains("s"))
            prefs.setString(rig->scoped(widget_kit::pref::kPriceOiSymbol), stored["s"].toString());
        if (stored.contains("t"))
            prefs.setString(rig->scoped(widget_kit::pref::kPriceOiTimeframe), stored["t"].toString());
        start();
        // Checked with no event loop turn in between: the stored choices are in place when start()
        // returns, before there is a reply.
        QVERIFY(state->ready());
        QCOMPARE(state->view(), view);
        settle(1);
        QCOMPARE(rig->lastQuery("window_hours"), windowQuery);
        // lastQuery gives an empty string for a missing item as well, so this line is what proves
        // that the symbol is left out when no coin is stored.
        QCOMPARE(rig->requests().last().query.hasQueryItem(QStringLiteral("symbol")), !symbolQuery.isEmpty());
        QCOMPARE(rig->lastQuery("symbol"), symbolQuery);
        QCOMPARE(rig->lastQuery("timeframe"), timeframeQuery);
        QCOMPARE(rig->lastQuery("timezone"), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(rig->requests().last().header("authorization"), QByteArray("Bearer tok-price-oi"));
        // The reply's coin and timeframe become the state's and are stored with the view shown.
        const QString symbol = symbolQuery.isEmpty() ? QStringLiteral("BTC") : symbolQuery;
        QCOMPARE(state->symbol(), symbol);
        QCOMPARE(state->timeframe(), timeframeQuery);
        QCOMPARE(prefs.getString(rig->scoped(widget_kit::pref::kPriceOiSymbol)), std::optional<QString>(symbol));
        QCOMPARE(prefs.getString(rig->scoped(widget_kit::pref::kPriceOiTimeframe)), std::optional<QString>(timeframeQuery));
        QCOMPARE(prefs.getString(rig->scoped(widget_kit::pref::kPriceOiView)), std::optional<QString>(view));
        // The corrected value is written back: a stored 12 is asked for as 6 and is 6 in the store
        // afterwards.
        QCOMPARE(prefs.getInt(rig->scoped(analytics::price_oi_pref::kWindowHours)), std::optional<qint64>(windowQuery.toInt()));
        QCOMPARE(prefs.getBool(rig->scoped(analytics::price_oi_pref::kShowLegend)), std::optional<bool>(true));
        // Holds for the rows without the flag too, so the first start itself marks the Summary as
        // introduced.
        QCOMPARE(prefs.getBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced)), std::optional<bool>(true));
    }

    // The host hears "loading" after the frame, from the start, then its end; the reply's own
    // reading rules for the coin, the timeframe and the history flag.
    void loadingReportAndReplyRules()
    {
        // The two nulls make analysisWith remove those members, so this reply names neither coin
        // nor timeframe. The history flag is the text "true", not a boolean.
        rig->backend.onHandler("GET", kAnalysisPath, [](const RecordedRequest &) {
            return FakeResponse::json(200, analysisWith(R"({"symbol": null, "timeframe": null, "has_more_history": "true"})"));
        });
        start();
        QVERIFY(state->loading());
        // No event has run since start(), so the report is still waiting although loading() is
        // already true.
        QVERIFY(reports.isEmpty());
        settle(1);
        // The closing report may arrive after the load has ended, so it is awaited rather than
        // read at once.
        QTRY_VERIFY(!reports.isEmpty() && reports.last() == false);
        QCOMPARE(reports.first(), true);
        // Neither the store nor the reply names a coin, so it stays empty, while the timeframe
        // keeps its default of 5m.
        QCOMPARE(state->symbol(), QString());
        QCOMPARE(state->timeframe(), QStringLiteral("5m"));
        // Only a real boolean would count; text is read as false.
        QVERIFY(!state->hasMoreHistory());
        QVERIFY(state->analysis());
    }

    // A failed load keeps what was held and arms the next candle; without a token nothing is sent.
    void failuresKeepTheReply()
    {
        start();
        settle(1);
        const analytics::PriceOiAnalysis held = state->analysis();
        rig->serve(R"({"error": "down"})", 0, 500);
        state->requestLoad();
        settle(2);
        QCOMPARE(state->analysis(), held);
        QVERIFY(ticker().isActive());
        // A success status with no body is treated like the 500 above: it does not replace the
        // held reply.
        rig->serve("", 0, 204);
        state->requestLoad();
        settle(3);
        QCOMPARE(state->analysis(), held);
        rig->session.setToken(QString());
        state->requestLoad();
        QTRY_VERIFY(!state->inFlight());
        // Still the three requests from before the token was emptied; the ticker stays armed all
        // the same, so a later candle can try again.
        QCOMPARE(int(rig->requests().size()), 3);
        QVERIFY(ticker().isActive());
    }

    void pauseAndResume()
    {
        // From 10:00:05 the pause moves the clock to 10:01:05 and the hour below to 11:01:05. Many
        // 5m candles close in that span, and none may cause a request.
        rig->clock.now = utc("2025-12-17T10:00:05.000Z");
        start();
        settle(1);
        QVERIFY(ticker().isActive());
        rig->pause();
        QVERIFY(rig->activity.paused());
        QVERIFY(!ticker().isActive());
        rig->clock.advance(3600000);
        QCOMPARE(int(rig->requests().size()), 1);
        // Drops the reports of the first load, so that whatever is in the list at the end comes
        // from the resume.
        reports.clear();
        rig->resume();
        // A resume does not load at once: it waits 600 ms. The steps of 599 and 1 ms below pin
        // both sides of that limit.
        QCOMPARE(ticker().currentDelay().count(), qint64(600));
        rig->clock.advance(599);
        QCOMPARE(int(rig->requests().size()), 1);
        rig->clock.advance(1);
        // The load after a resume is a silent one, so loading() stays false while it runs.
        QVERIFY(!state->loading());
        settle(2);
        // Silent: nothing told to the host; the candle rhythm comes back.
        QCoreApplication::processEvents();
        // Reports are delivered through the event loop, so events are processed first; otherwise
        // the list could be empty merely because a report was still queued.
        QVERIFY(reports.isEmpty());
        QVERIFY(ticker().isActive());
        // The 600 ms wait is a one-off and must not remain armed beside the candle ticker.
        QVERIFY(!state->followUpArmed());
    }

    // Ticks skip while the view is hidden; host ticks reload, except during a load.
    void hiddenTicksAndHostTicks()
    {
        rig->clock.now = utc("2025-12-17T10:00:05.000Z");
        QWidget view;
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        analytics::PriceOiWidgetState::Host h = host();
        // `view` is never shown, which makes the state treat its host as hidden.
        h.widget = &view;
        state->start(h);
        settle(1);
        // Not shown: the 14 s after the next close passes without a request, and the ticker stays armed.
        rig->clock.advance(ticker().currentDelay().count());
        // The clock was moved by the delay the ticker itself reported, so its tick has fired by
        // now and was skipped.
        QCoreApplication::processEvents();
        QCOMPARE(int(rig->requests().size()), 1);
        QVERIFY(ticker().isActive());
        // A host tick reloads at once (visible).
        h.refreshTick = 1;
        // host() gave tick 0, so 1 is a change. It reloads although the widget is still hidden:
        // visibility holds back the candle ticks only.
        state->updateHost(h);
        QVERIFY(state->loading());
        settle(2);
        // A host tick during a load asks nothing more.
        auto gate = std::make_shared<ResponseGate>();
        // Replies wait until the gate opens, which keeps the load running for as long as the test
        // needs. The handler holds its own share of the gate, so it stays valid after this
        // function returns.
        rig->backend.onHandler("GET", kAnalysisPath, [gate](const RecordedRequest &r) {
            FakeResponse response = echoReply(r);
            response.gate = gate;
            return response;
        });
        state->requestLoad();
        // The request has to reach the backend before the host tick, or the tick might not fall
        // inside the load.
        QTRY_COMPARE(int(rig->requests().size()), 3);
        h.refreshTick = 2;
        state->updateHost(h);
        state->requestLoad(true, true);
        gate->open();
        settle(3);
        QTest::qWait(50);
        QCOMPARE(int(rig->requests().size()), 3);
        // Nothing was queued for later either, unlike a changed choice, which does mark a reload
        // (see changeDuringALoadIsKept).
        QVERIFY(!state->reloadMarked());
    }

    // Both rows ask for the linked SOL/USDT first and are answered for BTC. With ETH saved, a
    // second request restores ETH; with nothing saved there is no coin to return to, so BTC is
    // accepted after one request.
    void linkedCoin_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answered for another coin: back to the saved one") << "ETH" << QStringList{"SOL/USDT", "ETH"} << "ETH";
        QTest::newRow("nothing saved: the server's coin stays") << "" << QStringList{"SOL/USDT"} << "BTC";
    }
    void linkedCoin()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, asked);
        QFETCH(QString, shown);
        if (!saved.isEmpty())
            rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiSymbol), saved);
        // The dashboard's linked coin, in its pair form.
        rig->linked.coin = QStringLiteral("SOL/USDT");
        rig->backend.onHandler("GET", kAnalysisPath, [](const RecordedRequest &r) {
            // The server has no SOL: it answers for BTC.
            FakeResponse response = echoReply(r);
            // Only the pair form gets the unchanged BTC fixture. The request for ETH gets an echo,
            // so the return to the saved coin succeeds.
            if (r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded) == QLatin1String("SOL/USDT"))
                response = FakeResponse::json(200, analysisFixture());
            return response;
        });
        start();
        settle(int(asked.size()));
        QStringList symbols;
        for (const RecordedRequest &r : rig->requests())
            symbols << r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
        QCOMPARE(symbols, asked);
        QCOMPARE(state->symbol(), shown);
        // The pending switch is used up: a reload asks for the coin shown.
        state->requestLoad();
        settle(int(asked.size()) + 1);
        // `linked.coin` is still SOL/USDT here, so a switch that had not been used up would show
        // as another request for that pair.
        QCOMPARE(rig->lastQuery("symbol"), shown);
    }

    // A change made while a load runs is not lost: the earlier reply is not applied, and the
    // change's own load runs when the earlier one ends.
    void changeDuringALoadIsKept_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("symbol") << "symbol";
        QTest::newRow("timeframe") << "timeframe";
        QTest::newRow("window") << "window";
    }
    void changeDuringALoadIsKept()
    {
        QFETCH(QString, control);
        // Without a stored coin the first request would carry no symbol, the condition below would
        // not match and the reply would not be held back.
        rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiSymbol), QStringLiteral("BTC"));
        auto gate = std::make_shared<ResponseGate>();
        rig->backend.onHandler("GET", kAnalysisPath, [gate](const RecordedRequest &r) {
            FakeResponse response = echoReply(r);
            // Only the first request, BTC with 5m and 6 hours, meets all three conditions. The
            // second differs in exactly one of them and is answered at once.
            if (r.query.queryItemValue(QStringLiteral("symbol")) == QLatin1String("BTC")
                && r.query.queryItemValue(QStringLiteral("timeframe")) == QLatin1String("5m")
                && r.query.queryItemValue(QStringLiteral("window_hours")) == QLatin1String("6"))
                response.gate = gate;
            return response;
        });
        start();
        QTRY_COMPARE(int(rig->requests().size()), 1);
        QVERIFY(state->inFlight());
        if (control == QLatin1String("symbol"))
            state->selectPriceOiSymbol(QStringLiteral("ETH"));
        else if (control == QLatin1String("timeframe"))
            state->selectPriceOiTimeframe(QStringLiteral("1h"));
        else
            state->selectPriceOiWindow(24);
        // The change is only marked, not sent: one load runs at a time, so the request count is
        // still 1.
        QVERIFY(state->reloadMarked());
        QCOMPARE(int(rig->requests().size()), 1);
        gate->open();
        settle(2);
        // Just the changed control moves: for the window row the second request is BTC, 5m and 24.
        const QString symbol = control == QLatin1String("symbol") ? QStringLiteral("ETH") : QStringLiteral("BTC");
        const QString timeframe = control == QLatin1String("timeframe") ? QStringLiteral("1h") : QStringLiteral("5m");
        const int window = control == QLatin1String("window") ? 24 : 6;
        QCOMPARE(rig->lastQuery("symbol"), symbol);
        QCOMPARE(rig->lastQuery("timeframe"), timeframe);
        QCOMPARE(rig->lastQuery("window_hours"), QString::number(window));
        QCOMPARE(state->symbol(), symbol);
        QCOMPARE(state->timeframe(), timeframe);
        QCOMPARE(state->windowHours(), window);
        // In the symbol row this shows which reply is held: the first one named BTC, the second
        // names ETH.
        QCOMPARE(state->analysis()->symbol, std::optional<QString>(symbol));
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kPriceOiSymbol)), std::optional<QString>(symbol));
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kPriceOiTimeframe)), std::optional<QString>(timeframe));
        // Gives a stray third load real time to appear, since settle(2) returns as soon as two are
        // counted.
        QTest::qWait(50);
        QCOMPARE(int(rig->requests().size()), 2);
    }

    // The same choice again starts no load; the view and the legend are stored without one.
    void controlsThatLoadNothing()
    {
        start();
        settle(1);
        state->selectPriceOiTimeframe(state->timeframe());
        state->selectPriceOiSymbol(state->symbol());
        // 6 is the default window, and nothing else was stored, so this too is a choice already
        // made.
        state->selectPriceOiWindow(6);
        state->selectPriceOiView(QStringLiteral("OVERVIEW"));
        state->togglePriceOiLegend();
        state->selectSummarySide(QStringLiteral("BEARISH"));
        QTest::qWait(50);
        QCOMPARE(int(rig->requests().size()), 1);
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kPriceOiView)), std::optional<QString>("OVERVIEW"));
        // The legend is on by default, so a single toggle stores false.
        QCOMPARE(rig->prefs().getBool(rig->scoped(analytics::price_oi_pref::kShowLegend)), std::optional<bool>(false));
        QCOMPARE(state->summarySide(), QStringLiteral("BEARISH"));
        // A ranking card opens its coin's Overview and links it.
        state->selectPriceOiView(QStringLiteral("SUMMARY"));
        state->openPriceOiRankedSymbol(QStringLiteral("SOL"));
        // The view was put back to SUMMARY just before, so OVERVIEW can only come from opening the
        // card.
        QCOMPARE(state->view(), QStringLiteral("OVERVIEW"));
        settle(2);
        QCOMPARE(rig->lastQuery("symbol"), QStringLiteral("SOL"));
        // Exactly one entry: picking the coin already shown, earlier in this test, linked nothing.
        QCOMPARE(rig->linked.setCoins, QStringList{"SOL"});
    }
};

// The class declares Q_OBJECT inside a .cpp file, so its moc output has to be included after it.
QV_TEST_CLASS(PriceOiStateTest)
#include "price_oi_state_test.moc"
