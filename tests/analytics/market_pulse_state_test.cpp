// The state of Market Pulse against the loopback backend: the restore rules with a real shared
// selection, disposal during the restore, the request, refresh ticks, failures keeping the reply,
// the last load started winning, and the selection handed to the shared and linked coins.
#include "market_pulse_rig.h"

#include "support/test_registry.h"

#include "analytics/pulse/market_pulse_state.h"
#include "widget_kit/widget_preference_keys.h"

#include <QTest>

using namespace testsupport;
using namespace pulsetest;

// Each test runs on a new signed-in rig that already serves the fixture. The usual course is
// start(), then settle(n), then checks on the state, the requests sent and the preferences. Tests
// that need a stored preference, a missing token or a pending restore arrange it before the state
// starts, since starting is what sets off the restore and the first load.
class MarketPulseStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PulseRig> rig;
    // Declared after rig, so it is also destroyed first if cleanup has not run.
    std::unique_ptr<analytics::MarketPulseState> state;
    QList<bool> reports;

    // Without a shared source the rig's own selection is used. The callback captures this test
    // object and appends each loading change to reports, so order and repeats can both be checked.
    analytics::MarketPulseState::Host host(int tick = 0, widget_kit::SharedSymbolSource *shared = nullptr)
    {
        analytics::MarketPulseState::Host h;
        h.refreshTick = tick;
        h.onLoadingChanged = [this](bool loading) { reports << loading; };
        h.sharedSymbol = shared ? shared : &rig->selection;
        h.linkedCoin = &rig->linked;
        return h;
    }
    void start(int tick = 0)
    {
        state = std::make_unique<analytics::MarketPulseState>(rig->services());
        state->start(host(tick));
    }
    // The number is the total since the rig was made, not the number of new requests. It is
    // awaited first because loading() can still be false before a load begins, which would end the
    // wait too early.
    void settle(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<PulseRig>();
        rig->signIn();
        // One test object serves all the tests and data rows, so the reports of the previous one
        // would still be here.
        reports.clear();
        rig->serve(pulseFixture());
    }
    void cleanup()
    {
        // The state holds pointers to the rig's client, session and selection, so it goes first.
        state.reset();
        rig.reset();
    }

    void restore_data()
    {
        QTest::addColumn<QString>("storedSymbol");
        QTest::addColumn<QString>("storedView");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("sharedAfter");
        QTest::newRow("nothing stored") << "" << "" << "" << "ALL" << "summary" << "ALL";
        QTest::newRow("heatmap restores the heat map") << "" << "heatmap" << "" << "ALL" << "heatmap" << "ALL";
        QTest::newRow("Heatmap in capitals reads summary") << "" << "Heatmap" << "" << "ALL" << "summary" << "ALL";
        QTest::newRow("any other view reads summary") << "" << "grid" << "" << "ALL" << "summary" << "ALL";
        QTest::newRow("the stored coin, offered to the shared selection")
            << "ETHUSDT" << "" << "" << "ETHUSDT" << "summary" << "ETHUSDT";
        // Here ETHUSDT is stored but the selection restores BTC/USDT. The state takes BTCUSDT,
        // while the selection keeps its own spelling with the slash.
        QTest::newRow("the host's coin wins, without its slash")
            << "ETHUSDT" << "" << "BTC/USDT" << "BTCUSDT" << "summary" << "BTC/USDT";
        QTest::newRow("the host's ALL wins") << "ETHUSDT" << "" << "ALL" << "ALL" << "summary" << "ALL";
    }
    void restore()
    {
        QFETCH(QString, storedSymbol);
        QFETCH(QString, storedView);
        QFETCH(QString, shared);
        QFETCH(QString, symbol);
        QFETCH(QString, view);
        QFETCH(QString, sharedAfter);
        // A preference is written only when its column has text, so the other rows cover a missing
        // key.
        if (!storedSymbol.isEmpty())
            rig->prefs().setString(rig->scoped(analytics::kMarketPulseSymbolPref), storedSymbol);
        if (!storedView.isEmpty())
            rig->prefs().setString(rig->scoped(widget_kit::pref::kMarketPulseViewPref), storedView);
        if (!shared.isEmpty())
            rig->prefs().setString(QStringLiteral("pulse_shared"), shared);
        // Must come before start(), so that the state finds the host's coin already restored when
        // it decides between that and the stored one.
        rig->selection.restoreSharedSymbol(QStringLiteral("pulse_shared"));
        start();
        settle(1);
        QCOMPARE(state->selectedSymbol(), symbol);
        QCOMPARE(state->viewMode(), view);
        QCOMPARE(state->alignmentFilter(), QStringLiteral("ALL"));
        QVERIFY(state->showLegend());
        QCOMPARE(rig->selection.symbol().value_or(QString()), sharedAfter);
        // The restore ends with the load.
        QCOMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("window_minutes")), QStringLiteral("120"));
        // Full decoding makes the comparison hold even if the slash of the zone name was sent as
        // %2F.
        QCOMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded),
                 QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(rig->requests().last().header("authorization"), QByteArray("Bearer tok-pulse"));
        QVERIFY(state->reply());
    }

    // The restore waits for the selection's own; disposed meanwhile, nothing is read or sent.
    void disposalDuringTheRestoreSendsNothing()
    {
        PendingRestoreSelection pending;
        state = std::make_unique<analytics::MarketPulseState>(rig->services());
        state->start(host(0, &pending));
        QTest::qWait(50);
        // After 50 ms the preferences are still unread, which shows that the state is held up by
        // the selection's pending restore.
        QVERIFY(!state->preferencesRead());
        state->dispose();
        // Completing only after dispose() lets anything still waiting resume on a disposed state.
        // The wait that follows gives a wrongly sent request time to reach the backend.
        pending.completer.complete(ui::Done{});
        QTest::qWait(200);
        QCOMPARE(int(rig->requests().size()), 0);
        QVERIFY(!pending.symbol());
    }

    // Four keys with their types; the side is never saved; a host change to the same coin saves nothing.
    void savesFourKeys()
    {
        start();
        settle(1);
        state->selectSummarySide(QStringLiteral("BEARISH"));
        state->flushMarketPulsePrefs();
        // The symbol key stands for the whole set: one save writes all four, as the check for ALL
        // further down shows, so its absence means that nothing was saved.
        QVERIFY(!rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)));
        rig->selection.selectSharedSymbol(QStringLiteral("ALL"));  // already selected
        state->flushMarketPulsePrefs();
        QVERIFY(!rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)));
        state->toggleLegend();
        state->selectPulseAlignment(QStringLiteral("MIXED"));
        state->selectView(QStringLiteral("heatmap"));
        state->flushMarketPulsePrefs();
        // The coin was never changed, yet ALL is stored, because the legend, alignment and view
        // changes save the symbol along with them.
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)), QStringLiteral("ALL"));
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseAlignmentPref)), QStringLiteral("MIXED"));
        QCOMPARE(rig->prefs().getBool(rig->scoped(analytics::kMarketPulseShowLegendPref)), std::optional<bool>(false));
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kMarketPulseViewPref)), QStringLiteral("heatmap"));

        // A change still waiting to be saved is saved when the widget goes.
        state->selectPulseAlignment(QStringLiteral("CONFLICT"));
        // No flush comes before this, so the CONFLICT read next can only have been written by
        // dispose() itself.
        state->dispose();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseAlignmentPref)), QStringLiteral("CONFLICT"));
        state->selectPulseAlignment(QStringLiteral("MIXED"));  // disposed: ignored

        // A new widget reads them back, the side as its default.
        state.reset();
        start();
        // The rig is the same, so the first load of the new state is the second request.
        settle(2);
        QCOMPARE(state->alignmentFilter(), QStringLiteral("CONFLICT"));
        QVERIFY(!state->showLegend());
        QCOMPARE(state->viewMode(), QStringLiteral("heatmap"));
        // BEARISH was chosen earlier, so BULLISH shows that the side was not carried over.
        QCOMPARE(state->summarySide(), QStringLiteral("BULLISH"));
    }

    void selectHandsTheReplySpelling_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QStringList>("linked");
        QTest::newRow("a key spelled with a slash first") << "BTCUSDT" << "BTC/USDT" << QStringList{"BTC/USDT"};
        // With no spelling in the reply to borrow, the shared coin gets XRP/USDT, built from the
        // key, while the linked coin gets XRPUSDT unchanged.
        QTest::newRow("a key the reply lacks") << "XRPUSDT" << "XRP/USDT" << QStringList{"XRPUSDT"};
    }
    void selectHandsTheReplySpelling()
    {
        QFETCH(QString, key);
        QFETCH(QString, shared);
        QFETCH(QStringList, linked);
        start();
        settle(1);
        state->selectPulseSymbol(key);
        QCOMPARE(state->selectedSymbol(), key);
        QCOMPARE(rig->selection.symbol().value_or(QString()), shared);
        QCOMPARE(rig->linked.setCoins, linked);
        state->flushMarketPulsePrefs();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)), key);
        // "ALL" goes to the shared coin only.
        state->selectPulseSymbol(QStringLiteral("ALL"));
        QCOMPARE(rig->selection.symbol().value_or(QString()), QStringLiteral("ALL"));
        // Still the one entry from the first selection, so choosing ALL did not reach the linked
        // coin.
        QCOMPARE(rig->linked.setCoins, linked);
        // The shared coin changing follows (and saves) but does not load.
        rig->selection.selectSharedSymbol(QStringLiteral("ETH/USDT"));
        // The shared ETH/USDT loses its slash on the way in, the same form that is then saved.
        QCOMPARE(state->selectedSymbol(), QStringLiteral("ETHUSDT"));
        state->flushMarketPulsePrefs();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)), QStringLiteral("ETHUSDT"));
        QTest::qWait(100);
        QCOMPARE(int(rig->requests().size()), 1);
    }

    // A tick change loads; a failure keeps the reply; loading goes true and back each time.
    void ticksAndFailures()
    {
        start(1);
        settle(1);
        // Keeps a second handle on the reply. The later comparisons are between pointers, so they
        // pass only if the state still holds this very object, not an equal one decoded again.
        const analytics::PulseReply first = state->reply();
        QVERIFY(first);
        // The state started at tick 1, so an update with the same tick must leave the count at one
        // request.
        state->updateHost(host(1));
        QTest::qWait(100);
        QCOMPARE(int(rig->requests().size()), 1);
        rig->serve("{\"error\":\"busy\"}", 503);
        state->updateHost(host(2));
        settle(2);
        QCOMPARE(state->reply(), first);
        // Valid JSON with status 200, but an array where an object is expected. It has to count as
        // a failure just as the 503 does.
        rig->serve("[1, 2]");
        state->requestLoad();
        settle(3);
        QCOMPARE(state->reply(), first);
        // Three loads give three pairs: the start, tick 2 and the direct request. The update with
        // an unchanged tick adds none.
        QTRY_COMPARE_WITH_TIMEOUT(reports, (QList<bool>{true, false, true, false, true, false}), 10000);
    }

    // Without a token nothing is sent, and loading still goes true and back.
    void noTokenSendsNothing()
    {
        rig->session.setToken(QString());
        start();
        // settle(0) would pass at once here, with no request and no loading yet, so the test waits
        // for the restore and then for the reported pair.
        QTRY_VERIFY_WITH_TIMEOUT(state->preferencesRead(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(reports, (QList<bool>{true, false}), 10000);
        QCOMPARE(int(rig->requests().size()), 0);
        QVERIFY(!state->reply());
    }

    // Of two overlapping loads the last one started is shown, even when the first answers last.
    void lastLoadStartedWins()
    {
        start();
        settle(1);
        auto gate = std::make_shared<ResponseGate>();
        json::Object slowReply = pulseObject();
        slowReply["last_updated"] = json::str(QStringLiteral("slow"));
        FakeResponse slow = FakeResponse::json(200, json::encode(json::Value(slowReply)));
        slow.gate = gate;
        json::Object fastReply = pulseObject();
        fastReply["last_updated"] = json::str(QStringLiteral("fast"));
        // The next request gets the gated reply and the one after it the fast reply.
        rig->backend.onSequence("GET", kPulsePath, {slow, FakeResponse::json(200, json::encode(json::Value(fastReply)))});
        state->requestLoad();
        // The first load must have reached the backend before the second starts, or the two could
        // take each other's replies. The counts begin at 2 because the load from start() was the
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 2, 10000);
        state->requestLoad();
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(analytics::pulseLastUpdated(state->reply().get()).value_or(QString()), QStringLiteral("fast"), 10000);
        // The slow reply is still held at this point, so loading follows the newest load and does
        // not wait for the older one.
        QVERIFY(state->loading() == false);
        gate->open();
        // Gives the released reply time to arrive, so that the last check would catch it replacing
        // the newer one.
        QTest::qWait(200);
        QCOMPARE(analytics::pulseLastUpdated(state->reply().get()).value_or(QString()), QStringLiteral("fast"));
    }
};

QV_TEST_CLASS(MarketPulseStateTest)
#include "market_pulse_state_test.moc"
