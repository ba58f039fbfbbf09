// The load loop of VIRE Dozazo Rizevazo against the loopback backend: the request and its query,
// one request at a time with changes folded into one more pass, the stale-reply guard, the
// restore of the stored choices, the focus request, the linked coin answered for another coin,
// the reply's top level and a failure.
#include "signal_history_rig.h"

#include "support/test_registry.h"

#include <QTest>

using namespace testsupport;
using namespace historytest;

namespace {

// Answers with the fixture for the coin and timeframe asked (the coin "" stays BTC/USDT).
FakeBackend::Handler echoing(int delayMs, QList<QString> *seen = nullptr)
{
    // The handler stays registered until cleanup() destroys the rig, while `seen` points at a list
    // in the test body. Requests therefore have to be finished before that body returns.
    return [delayMs, seen](const RecordedRequest &request) {
        // Each request starts from a fresh copy of the fixture, so what one reply overrides does
        // not carry over to the next.
        json::Object reply = objectOf(macdFixture());
        const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
        if (!symbol.isEmpty())
            reply["symbol"] = json::str(symbol);
        // The timeframe is echoed because the state takes over the one in the reply (see
        // replyTopLevel). An answer with a fixed timeframe would overwrite the value under test.
        reply["timeframe"] = json::str(request.query.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded));
        // Noted when the request arrives, before the delay runs, so the list gives the order of
        // the requests and not of the replies.
        if (seen)
            seen->append(symbol);
        FakeResponse response = FakeResponse::json(200, json::encode(json::Value(reply)));
        // The delay keeps the request in flight, which gives a test time to act on the state while
        // a load is running.
        response.delayMs = delayMs;
        return response;
    };
}

} // namespace

// Each test stores preferences and sets a handler, calls start(), waits with settle(), and then
// compares the requests the rig recorded with the state. Qt Test uses one object for all its test
// functions, so init() and cleanup() have to renew whatever they share.
class SignalHistoryLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
    // Works on services and coin objects that belong to `rig`, so it has to be destroyed before
    // the rig.
    std::unique_ptr<sig::SignalHistoryState> state;
    // The values passed to onLoadingChanged in the order they came, so a repeated or missing
    // report shows up in the comparison.
    QList<bool> reports;

    // The host points straight into the rig and its callback captures this object. A test that
    // needs a focus request or a refresh tick changes the returned copy before handing it over.
    sig::SignalHistoryState::Host host()
    {
        sig::SignalHistoryState::Host h;
        h.sharedSymbol = &rig->shared;
        h.linkedCoin = &rig->linked;
        h.onLoadingChanged = [this](bool loading) { reports << loading; };
        return h;
    }
    // Stored choices, the handler and the session token have to be in place before this call,
    // since the state restores and loads from here on.
    void start(sig::SignalHistoryState::Host h)
    {
        state = std::make_unique<sig::SignalHistoryState>(rig->services());
        state->start(std::move(h));
    }
    // The QTRY macros return from this function only. After a timeout the test is marked as
    // failed, but its body still runs on past settle().
    void settle()
    {
        // The restore is awaited first, so an idle state that has not yet read its stored choices
        // is not taken for a finished load.
        QTRY_VERIFY(state->preferencesRestored());
        // Both flags have to be down, as one load may be followed directly by another. The limit
        // is 10 s instead of Qt's default of 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loadInProgress() && !state->loading(), 10000);
    }

private Q_SLOTS:
    // Runs before each test function and before each row of a data-driven one, so every case
    // starts with a new backend, a signed-in session and no reports.
    void init()
    {
        rig = std::make_unique<SignalHistoryRig>();
        rig->signIn();
        reports.clear();
    }
    void cleanup()
    {
        // The state goes first because it still holds pointers to the rig's shared and linked
        // coins.
        state.reset();
        rig.reset();
    }

    void firstLoadSendsTheQueryInOrder()
    {
        rig->serve(macdFixture());
        // The stored coin differs from the BTC/USDT of the fixture, so the checks below can tell
        // the coin asked for from the coin answered.
        platform::preferences().setString(rig->scoped(sig::history_pref::kSymbol), QStringLiteral("ETH/USDT"));
        start(host());
        // Loading has to be reported as soon as start() returns, before the event loop has run.
        QVERIFY(state->loading());
        settle();
        // Taking over another coin from the reply must not count as a coin change that fetches
        // again.
        QCOMPARE(rig->requests().size(), 1);
        const RecordedRequest request = rig->requests().first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-history"));
        // The whole string is compared, so the order of the parameters is part of the check.
        // FullyDecoded keeps the slashes readable.
        QCOMPARE(request.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("mode=macd&window_hours=24&symbol=ETH/USDT&timeframe=15m&timezone=Asia/Kuala_Lumpur"));
        QVERIFY(state->data());
        // The reply's coin becomes the coin; the shared coin was unset and takes the stored one.
        QCOMPARE(state->symbol(), QStringLiteral("BTC/USDT"));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("ETH/USDT")));
        // One has_more_history in the reply sets the paging of both modes.
        QVERIFY(state->macdPaging().hasMore && state->timelinePaging().hasMore);
        // The fixture has 6 rows, so the last visible index is 5.
        QCOMPARE(state->macdVisibleLast(), 5);
        // Polled, so the closing false may still arrive after settle() has returned. Exactly one
        // true and one false are accepted.
        QTRY_COMPARE(reports, (QList<bool>{true, false}));
        // The choices are written back.
        QCOMPARE(platform::preferences().getString(rig->scoped(sig::history_pref::kSymbol)),
                 std::optional<QString>(QStringLiteral("BTC/USDT")));
        // No window was stored beforehand, so this is the default of 24 hours being written.
        QCOMPARE(platform::preferences().getInt(rig->scoped(sig::history_pref::kWindowHours)), std::optional<qint64>(24));
    }

    // A coin change while a request runs sends no second request at once; the first reply is
    // dropped and the new coin fetched right after it. Equal triggers add nothing.
    void changesDuringALoadFoldIntoOneMorePass()
    {
        QList<QString> seen;
        // 400 ms leaves room for all the calls below while the first request is still unanswered.
        rig->backend.onHandler("GET", kPath, echoing(400, &seen));
        start(host());
        // Waits until the request has reached the backend; only then do the calls below fall into
        // a running load.
        QTRY_COMPARE(rig->requests().size(), 1);
        QVERIFY(state->loadInProgress());
        state->requestLoad();
        // Even with both arguments set to true, a load equal to the running one leaves nothing
        // pending.
        state->requestLoad(true, true);
        QVERIFY(!state->reloadPending());
        // The coin now differs from the one in the running request, and this difference is what
        // marks a reload as pending.
        state->selectSymbol(QStringLiteral("SOL/USDT"));
        QVERIFY(state->reloadPending());
        // With a reload already pending, one more trigger must not add a third request; the two
        // entries in `seen` confirm it.
        state->requestLoad();
        QCOMPARE(rig->requests().size(), 1);
        settle();
        // The first request named no coin, as none was stored. Its BTC/USDT reply is stale by the
        // time it arrives, and SOL/USDT is fetched next.
        QCOMPARE(seen, (QList<QString>{QString(), QStringLiteral("SOL/USDT")}));
        QCOMPARE(state->symbol(), QStringLiteral("SOL/USDT"));
        QCOMPARE(json::string(state->data()->reply(), QStringLiteral("symbol")), std::optional<QString>(QStringLiteral("SOL/USDT")));
        // The picked coin went to the workspace and to the linked coin.
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("SOL/USDT")));
        // The list holds a single entry, so the pick was passed on once and the reply for the same
        // coin did not pass it on again.
        QCOMPARE(rig->linked.setCoins, QStringList{QStringLiteral("SOL/USDT")});
    }

    void restoreRows_data()
    {
        // The first three columns are what is stored before the start, the last two are what the
        // first request and the overlays must show.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("flags");  // "p,e,t" stored values, "-" for none
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<bool>>("overlays");
        // With no flags stored, the overlays come out as price and trades on, events off.
        QTest::newRow("12 h restores as 24") << "breadth" << 12 << "-"
                                             << "mode=breadth&window_hours=24&timeframe=15m" << QList<bool>{true, false, true};
        // The stored flags are the exact opposite of the defaults in the other rows, so a default
        // that slipped through would fail the comparison.
        QTest::newRow("7 d kept") << "signals" << 168 << "0,1,0" << "mode=signals&window_hours=168&timeframe=15m"
                                  << QList<bool>{false, true, false};
        // Only the unknown mode is replaced; the 6 hours stored next to it are kept.
        QTest::newRow("unknown mode is macd") << "candles" << 6 << "-" << "mode=macd&window_hours=6&timeframe=15m"
                                              << QList<bool>{true, false, true};
    }
    void restoreRows()
    {
        QFETCH(QString, mode);
        QFETCH(int, window);
        QFETCH(QString, flags);
        QFETCH(QString, query);
        QFETCH(QList<bool>, overlays);
        platform::PreferenceStore &prefs = platform::preferences();
        prefs.setString(rig->scoped(sig::history_pref::kMode), mode);
        prefs.setInt(rig->scoped(sig::history_pref::kWindowHours), window);
        // With "-" the three keys stay unwritten, which is a different case from storing false in
        // them.
        if (flags != QLatin1String("-")) {
            const QStringList f = flags.split(QLatin1Char(','));
            prefs.setBool(rig->scoped(sig::history_pref::kShowPrice), f[0] == QLatin1String("1"));
            prefs.setBool(rig->scoped(sig::history_pref::kShowEvents), f[1] == QLatin1String("1"));
            prefs.setBool(rig->scoped(sig::history_pref::kShowTrades), f[2] == QLatin1String("1"));
        }
        rig->serve(macdFixture());
        start(host());
        settle();
        // The timezone closes every expected query, so the rows leave it out and it is added here.
        QCOMPARE(rig->requests().first().query.toString(QUrl::FullyDecoded), query + QStringLiteral("&timezone=Asia/Kuala_Lumpur"));
        const sig::HistoryOverlayFlags &o = state->overlays();
        QCOMPARE((QList<bool>{o.showPrice, o.showEvents, o.showTrades}), overlays);
    }

    void focusRequestFitsTheWindow_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<int>("window");
        // 24 hours is not enough for 4h, so the window goes from 6 straight to 168. The 1h row
        // stops at 24, and 30m leaves the 6 hours alone.
        QTest::newRow("4h raises 6 h to 7 d") << "4h" << 168;
        QTest::newRow("1h raises 6 h to 24 h") << "1h" << 24;
        QTest::newRow("30m fits 6 h") << "30m" << 6;
    }
    void focusRequestFitsTheWindow()
    {
        QFETCH(QString, timeframe);
        QFETCH(int, window);
        // The stored mode and window both disagree with the focus, so the query shows that the
        // focus wins over what was restored.
        platform::preferences().setString(rig->scoped(sig::history_pref::kMode), QStringLiteral("breadth"));
        platform::preferences().setInt(rig->scoped(sig::history_pref::kWindowHours), 6);
        rig->backend.onHandler("GET", kPath, echoing(0));
        sig::SignalHistoryState::Host h = host();
        h.focusRequest = sig::SignalHistoryFocusRequest{QStringLiteral("ETH/USDT"), timeframe};
        start(h);
        settle();
        const QUrlQuery q = rig->requests().first().query;
        QCOMPARE(q.queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded), QStringLiteral("macd"));
        QCOMPARE(q.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("ETH/USDT"));
        QCOMPARE(q.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded), timeframe);
        QCOMPARE(q.queryItemValue(QStringLiteral("window_hours"), QUrl::FullyDecoded), QString::number(window));
        // The window is fitted before the first request goes out, and not corrected by a second
        // one.
        QCOMPARE(rig->requests().size(), 1);
    }

    // A focus handed over later (the dashboard card rebuilt) opens MACD Profiles on it; a new
    // refresh tick alone loads again.
    void laterFocusAndRefreshTick()
    {
        rig->backend.onHandler("GET", kPath, echoing(0));
        start(host());
        settle();
        // Leaves macd first, so that finding macd again below is the work of the focus request.
        state->selectMode(sig::HistoryMode::breadth);
        settle();
        sig::SignalHistoryState::Host h = host();
        h.focusRequest = sig::SignalHistoryFocusRequest{QStringLiteral("SOL/USDT"), QStringLiteral("1h")};
        state->updateHost(h);
        settle();
        QCOMPARE(state->mode(), sig::HistoryMode::macd);
        QCOMPARE(state->symbol(), QStringLiteral("SOL/USDT"));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("SOL/USDT")));
        // Only the difference counts from here, so the test does not depend on how many loads the
        // steps above took.
        const int before = int(rig->requests().size());
        state->updateHost(h);  // the same focus again: nothing
        // The focus in `h` stays as it was; the tick is the only change. The total of one more
        // request covers both calls to updateHost().
        h.refreshTick = 1;
        state->updateHost(h);
        settle();
        QCOMPARE(int(rig->requests().size()), before + 1);
    }

    // A linked coin for which the backend answers with another coin: back to the coin shown
    // before, loaded again.
    void linkedCoinAnsweredForAnotherCoinReverts()
    {
        // Two coins compete at the start: the linked DOGE/USDT is asked for first, and the stored
        // ETH/USDT is the one to fall back to.
        platform::preferences().setString(rig->scoped(sig::history_pref::kSymbol), QStringLiteral("ETH/USDT"));
        rig->linked.coin = QStringLiteral("DOGE/USDT");
        QList<QString> seen;
        rig->backend.onHandler("GET", kPath, [&seen](const RecordedRequest &request) {
            const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
            seen << symbol;
            json::Object reply = objectOf(macdFixture());
            // Only DOGE/USDT is answered with a different coin. ETH/USDT gets its own name back,
            // so the second load is accepted and the loop ends.
            reply["symbol"] = json::str(symbol == QLatin1String("DOGE/USDT") ? QStringLiteral("BTC/USDT") : symbol);
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        start(host());
        settle();
        // BTC/USDT is neither requested nor kept, although an ordinary load takes over the coin of
        // the reply, as firstLoadSendsTheQueryInOrder shows.
        QCOMPARE(seen, (QList<QString>{QStringLiteral("DOGE/USDT"), QStringLiteral("ETH/USDT")}));
        QCOMPARE(state->symbol(), QStringLiteral("ETH/USDT"));
    }

    void replyTopLevel_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<bool>("more");
        // The nulls only mark keys for removal: replyTopLevel() erases them before serving, so
        // this row tests a reply that lacks both.
        QTest::newRow("no symbol, no timeframe") << QByteArray(R"({"symbol":null,"timeframe":null})") << "" << "15m" << true;
        // Only a real boolean counts, so the text "true" leaves paging off.
        QTest::newRow("has_more_history as a text") << QByteArray(R"({"has_more_history":"true"})") << "BTC/USDT" << "15m" << false;
        // The request asked for 15m, and the 5m of the reply replaces it.
        QTest::newRow("server timeframe") << QByteArray(R"({"timeframe":"5m"})") << "BTC/USDT" << "5m" << true;
    }
    void replyTopLevel()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(bool, more);
        json::Object reply = objectOf(macdReplyWith(extra));
        // A null symbol in the reply is a case of its own, tested in replyReader.
        for (const char *key : {"symbol", "timeframe"})
            if (reply.contains(key) && reply.at(key).is_null())
                reply.erase(key);
        rig->serve(json::encode(json::Value(reply)));
        start(host());
        settle();
        QCOMPARE(state->symbol(), symbol);
        QCOMPARE(state->timeframe(), timeframe);
        QCOMPARE(state->macdPaging().hasMore, more);
        QCOMPARE(state->timelinePaging().hasMore, more);
    }

    // The reader's null and type rules: texts as textOf reads them, lists that are not lists read
    // as none, rows that are not objects counted as entries only, a cursor only from a number.
    void replyReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("symbol");       // "-": none
        QTest::addColumn<QString>("lastUpdated");  // "-": none
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("oldest");        // -1: none
        // The oldest time is that of the first row, 1000.
        QTest::newRow("as sent")
            << QByteArray(R"({"symbol":"BTC/USDT","last_updated":"2025-03-01 10:00","available_symbols":["BTC/USDT","ETH/USDT"],)"
                          R"("profiles":["fast"],"data":[{"timestamp_ms":1000},{"timestamp_ms":2000}]})")
            << "BTC/USDT" << "2025-03-01 10:00" << QStringList{QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")} << 2 << 2
            << qint64(1000);
        QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"last_updated":null,"available_symbols":null,"data":null})") << "-"
                               << "-" << QStringList() << 0 << 0 << qint64(-1);
        // A number is turned into text, 7 to "7". A text in place of the coin list and an object
        // in place of the rows both count as empty lists.
        QTest::newRow("other types")
            << QByteArray(R"({"symbol":7,"available_symbols":"BTC/USDT","data":{"timestamp_ms":1000}})") << "7" << "-" << QStringList()
            << 0 << 0 << qint64(-1);
        // Three entries but one object, so dataLength is 3 and rowCount() is 1. The null and the
        // blank coin are dropped, and "1000" as a text gives no cursor.
        QTest::newRow("rows that are not objects, a text cursor")
            << QByteArray(R"({"available_symbols":["BTC/USDT",null,""],"data":[1,{"timestamp_ms":"1000"},null]})") << "-" << "-"
            << QStringList{QStringLiteral("BTC/USDT")} << 3 << 1 << qint64(-1);
    }
    void replyReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, symbol);
        QFETCH(QString, lastUpdated);
        QFETCH(QStringList, symbols);
        QFETCH(int, entries);
        QFETCH(int, rows);
        QFETCH(qint64, oldest);
        // Calls the reader directly, with no state and no request involved.
        const sig::SignalHistoryReply read = sig::readSignalHistoryReply(objectOf(reply));
        const auto optional = [](const QString &t) { return t == QLatin1String("-") ? std::nullopt : std::optional<QString>(t); };
        QCOMPARE(read.symbol, optional(symbol));
        QCOMPARE(read.lastUpdated, optional(lastUpdated));
        QCOMPARE(read.availableSymbols, symbols);
        QCOMPARE(read.dataLength, entries);
        QCOMPARE(read.rowCount(), rows);
        // The bias rows match the object rows in number, not the raw entries.
        QCOMPARE(int(read.biasRows->size()), rows);
        QCOMPARE(read.oldestTimeMs, oldest < 0 ? std::nullopt : std::optional<qint64>(oldest));
    }

    // A timeframe the chosen window cannot hold is replaced by the largest it can, and fetched again.
    void timeframeFittedToTheWindow()
    {
        platform::preferences().setInt(rig->scoped(sig::history_pref::kWindowHours), 6);
        platform::preferences().setString(rig->scoped(sig::history_pref::kTimeframe), QStringLiteral("4h"));
        // The handler has to echo, since the state would otherwise take over the timeframe of the
        // fixture instead of the one it fitted.
        rig->backend.onHandler("GET", kPath, echoing(0));
        start(host());
        settle();
        // Here the timeframe gives way to the window. With a focus request it is the other way
        // round and the window grows, see focusRequestFitsTheWindow.
        QCOMPARE(rig->requests().size(), 2);
        QCOMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded), QStringLiteral("30m"));
        QCOMPARE(state->timeframe(), QStringLiteral("30m"));
    }

    void failureKeepsTheHeldReply()
    {
        rig->serve(macdFixture());
        start(host());
        settle();
        const sig::HeldHistory held = state->data();
        // Replaces the handler after the first load, so only the load started by the window change
        // fails.
        rig->serve(QByteArray(R"({"detail":"down"})"), 0, 503);
        state->selectWindowHours(168);
        settle();
        QCOMPARE(state->data(), held);
        // The choice stands although its load failed, so the held reply and the chosen window no
        // longer belong together.
        QCOMPARE(state->windowHours(), 168);
        // The refresh timer has to keep running after a failure, or nothing would try again by
        // itself.
        QVERIFY(state->refreshTicker() && state->refreshTicker()->isActive());
    }

    void signedOutSendsNothing()
    {
        // Undoes the sign-in from init() before the state is started.
        rig->session.setToken(QString());
        rig->serve(macdFixture());
        start(host());
        // The loading flags have to clear even though no request is sent; otherwise this would
        // time out.
        settle();
        QVERIFY(rig->requests().isEmpty());
        QVERIFY(!state->data());
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same file.
QV_TEST_CLASS(SignalHistoryLoadTest)
#include "signal_history_load_test.moc"
