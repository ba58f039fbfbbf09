// The Scanner Intelligence loads against the loopback backend: joined identical requests, only
// the newest load applying its reply, the replay of another coin, the timeframe the server chose
// and its fit to the window, what each section asks for, failures, and the preference record.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/intelligence/scanner_intelligence_state.h"

#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

// Exercises the state behind the page without any widget. A load test sets a reply on the rig,
// builds a state with state(), starts loads and then compares what the backend recorded with the
// state's data, its preferences and the values collected in reports. The record and reader tests
// mostly need no request: they pass text through the free read and write functions and compare the
// result. A slot ending in _data fills the table that QTest feeds, row by row, to the slot of the
// same name without that ending.
class ScannerIntelligenceLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    // The values of the host's loading callback in order of arrival. Comparing the whole list
    // shows more than the final value would: {true, false} also proves that joined loads did not
    // report a second start or end.
    QList<bool> reports;

    // Needs the rig that init() makes, because the state gets the rig's api, session and shared
    // coin and its callback writes to this object. The caller holds the state in a local variable,
    // so it is gone before cleanup() destroys the rig. Building a state sends no request;
    // breakoutSectionSendsNothing would count it.
    std::unique_ptr<sig::ScannerIntelligenceState> state()
    {
        auto s = std::make_unique<sig::ScannerIntelligenceState>(rig->api, rig->session);
        sig::ScannerIntelligenceState::Host host;
        host.sharedSymbol = &rig->shared;
        host.onLoadingChanged = [this](bool loading) { reports << loading; };
        s->setHost(host);
        return s;
    }

private Q_SLOTS:
    void init()
    {
        // QTest runs init() before each test function and each data row on the same object, so the
        // backend, session and stored reports have to be renewed here, or one row would see the
        // requests and reports of the row before.
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        reports.clear();
    }
    void cleanup() { rig.reset(); }

    void refreshJoinsTheRunningLoad()
    {
        // The 300 ms delay keeps the first request open while the next two loads are started. With
        // an immediate reply the later calls could find nothing to join.
        rig->serve(fixture(QStringLiteral("leaders")), 300);
        auto s = state();
        ui::Future<bool> first = s->load();
        QVERIFY(s->loading());
        // The dashboard's tick and the periodic refresh arrive while the first request runs.
        ui::Future<bool> second = s->load();
        // A background load joins a running foreground one too. It neither adds a request nor
        // changes what the host is told, which is why reports holds a single pair at the end.
        ui::Future<bool> background = s->load(true);
        QVERIFY(run(first));
        QVERIFY(run(second));
        QVERIFY(run(background));
        // Three futures completed with true, yet the backend saw one request, so the joined
        // callers share the result of the load that was already running.
        QCOMPARE(rig->requests().size(), 1);
        const RecordedRequest request = rig->requests().first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-scanner"));
        // The whole query is compared, so this pins the order of the parameters and also the
        // absence of symbol and timeframe, which a state with untouched preferences leaves to the
        // server. A parameter added to the default request fails here.
        QCOMPARE(request.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("window_hours=24&view=leaders&timezone=Asia/Kuala_Lumpur"));
        QVERIFY(!s->loading());
        QVERIFY(s->data());
        // The request carried no timeframe, so this value was taken from the reply.
        QCOMPARE(s->timeframe(), std::optional<QString>(QStringLiteral("15m")));
        QCOMPARE(reports, (QList<bool>{true, false}));
    }

    void onlyTheNewestLoadApplies()
    {
        // Counts the requests in the order the backend handles them. The number goes into each
        // reply as its marker, which is how the test can tell two replies of the same section
        // apart.
        int served = 0;
        rig->backend.onHandler("GET", kPath, [&served](const RecordedRequest &request) {
            ++served;
            const QString view = request.query.queryItemValue(QStringLiteral("view"));
            // The first leaders reply is the slowest and arrives last.
            FakeResponse response = FakeResponse::json(
                200, replyWith(view, QStringLiteral("ALL"),
                               QByteArray(R"({"marker":)") + QByteArray::number(served) + "}"));
            // With delays of 900, 50 and 250 ms the replies come back in the order second, third,
            // first. The first and third requests ask for the same section with the same values,
            // so a check of the section alone would let the late first reply overwrite the third
            // one.
            response.delayMs = served == 1 ? 900 : served == 2 ? 50 : 250;
            return response;
        });
        auto s = state();
        ui::Future<bool> leaders = s->load();
        // Each change of section starts a load of its own. Going to replay and straight back must
        // send a third request instead of joining the first leaders load, which was superseded in
        // between.
        s->selectView(sig::IntelligenceView::replay);
        s->selectView(sig::IntelligenceView::leaders);
        QTRY_COMPARE_WITH_TIMEOUT(rig->requests().size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(leaders.isReady(), 10000);
        // A superseded load still completes its future, with false, so whoever waits for it is
        // released and can tell that its reply was not the one applied.
        QVERIFY(!run(leaders));
        QVERIFY(s->data());
        // Marker 3 belongs to the newest request. A 1 would mean that the slow first reply was
        // applied.
        QCOMPARE(json::integer(json::Value(s->data()->members), QStringLiteral("marker")), std::optional<qint64>(3));
        QCOMPARE(s->view(), sig::IntelligenceView::leaders);
        QVERIFY(!s->loading());
    }

    void replayOfAnotherCoinIsEmptied()
    {
        // The coin is shared before the state is built, and the preferences below name the same
        // one, while the replay fixture holds BTCUSDT. This is the case in which the reply must
        // not move the selection, unlike in replyTakesOverCoinWithoutSharedCoin.
        rig->shared.selectSharedSymbol(QStringLiteral("ETHUSDT"));
        rig->serve(fixture(QStringLiteral("replay")));
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = sig::IntelligenceView::replay;
        prefs.symbol = QStringLiteral("ETHUSDT");
        s->applyPreferences(prefs);
        // The load counts as successful although the coins differ: the reply is applied, with the
        // members that belong to the other coin blanked.
        QVERIFY(run(s->load()));
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ETHUSDT"));
        const json::Value data(s->data()->members);
        QVERIFY(json::array(data, QStringLiteral("replay"))->empty());
        // The trade outcomes survive the blanking. Each blanked member keeps an empty form of its
        // own: an empty list for replay, an empty object for the episodes, and null for the
        // summary and the update time.
        QCOMPARE(json::array(data, QStringLiteral("trade_outcomes"))->size(), size_t(1));
        QVERIFY(json::object(data, QStringLiteral("follow_through_episodes"))->empty());
        QVERIFY(json::find(data, QStringLiteral("follow_through_summary"))->is_null());
        QVERIFY(json::find(data, QStringLiteral("last_updated"))->is_null());
        // The coin stays the one the dashboard shares.
        QCOMPARE(s->symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
    }

    // Neither the preferences nor the shared selection names a coin here, so there is nothing for
    // the reply to contradict. Its readings are kept and its coin becomes the state's.
    void replyTakesOverCoinWithoutSharedCoin()
    {
        rig->serve(fixture(QStringLiteral("replay")));
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = sig::IntelligenceView::replay;
        s->applyPreferences(prefs);
        QVERIFY(run(s->load()));
        QCOMPARE(json::array(json::Value(s->data()->members), QStringLiteral("replay"))->size(), size_t(1));
        QCOMPARE(s->symbol(), std::optional<QString>(QStringLiteral("BTCUSDT")));
        // The coin is offered to the shared selection as its detail symbol.
        QCOMPARE(rig->shared.lastConcreteSymbol(), std::optional<QString>(QStringLiteral("BTCUSDT")));
    }

    // A reply with many readings is read on a worker, a small one in place: both arrive whole.
    void readingsOfAnySizeReachTheState_data()
    {
        QTest::addColumn<int>("readings");
        QTest::newRow("a few readings") << 3;
        QTest::newRow("a rotation read on a worker") << 2600;
    }
    void readingsOfAnySizeReachTheState()
    {
        QFETCH(int, readings);
        // Reading i gets coin i % 50 and time i / 50, so a block of 50 readings shares one time.
        // For 2600 readings the last one, i = 2599, is coin C49USDT at t51; for 3 readings it is
        // C2USDT at t0.
        const int coins = 50;
        json::Array rotation;
        for (int i = 0; i < readings; ++i) {
            json::Object reading;
            reading["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i % coins));
            reading["timestamp"] = json::str(QStringLiteral("t%1").arg(i / coins));
            // Readings whose index divides by three are bearish and the others bullish, so
            // neighbouring readings differ and a shifted direction would show.
            reading["direction"] = i % 3 ? "BULLISH" : "BEARISH";
            reading["last_price"] = i;
            rotation.push_back(std::move(reading));
        }
        json::Object extra;
        extra["rotation"] = std::move(rotation);
        rig->serve(replyWith(QStringLiteral("rotation"), QStringLiteral("ALL"), json::encode(json::Value(extra))));
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = sig::IntelligenceView::rotation;
        s->applyPreferences(prefs);
        QVERIFY(run(s->load()));
        QVERIFY(!s->loading());
        const sig::ScannerRotationSection &read = s->data()->rotation;
        QCOMPARE(int(read.readings.size()), readings);
        // The state holds each distinct time once. The sum rounds up, since a block that is not
        // full still has a time: (3 + 49) / 50 is 1 and (2600 + 49) / 50 is 52.
        QCOMPARE(int(read.times.size()), (readings + coins - 1) / coins);
        // The last reading is the one a cut-off list would lose. Its symbol, time and direction
        // are read through the section's own lookups, so the check also covers the link between a
        // reading and the section's tables.
        const sig::ScannerRotationReading &last = read.readings.back();
        QCOMPARE(read.symbolOf(last), QStringLiteral("C%1USDT").arg((readings - 1) % coins));
        QCOMPARE(read.timeOf(last), QStringLiteral("t%1").arg((readings - 1) / coins));
        QCOMPARE(read.directionOf(last), QString::fromLatin1((readings - 1) % 3 ? "BULLISH" : "BEARISH"));
        QCOMPARE(last.lastPrice.textOr(QString()), QString::number(readings - 1));
        // The way the reply was read must not show to the host: with either size it sees one start
        // and one end.
        QCOMPARE(reports, (QList<bool>{true, false}));
    }

    void serverTimeframeIsFittedToTheWindow()
    {
        rig->backend.onHandler("GET", kPath, [](const RecordedRequest &request) {
            const QString asked = request.query.queryItemValue(QStringLiteral("timeframe"));
            // Without a timeframe the server picks 1h, which 6 hours cannot hold.
            json::Object reply = objectOf(R"({"view":"leaders","symbol":"ALL","available_timeframes":["4h","5m","1h","15m","1d"]})");
            // Echoing the asked timeframe makes the second reply agree with its request, so the
            // exchange can settle after two requests. The list is out of order on purpose of the
            // check: the state cannot simply take its first entry, 4h, which is longer still than
            // the 1h that did not fit.
            reply["timeframe"] = json::str(asked.isEmpty() ? QStringLiteral("1h") : asked);
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        prefs.windowHours = 6;
        s->applyPreferences(prefs);
        // The result is left unchecked because this load is followed by a corrected one. The two
        // waits below watch for the second request and for the end of loading instead.
        run(s->load());
        QTRY_COMPARE_WITH_TIMEOUT(rig->requests().size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 10000);
        // The first reply named 1h for a window of 6 hours, so the state asks again by itself.
        // From the offered 4h, 5m, 1h, 15m and 1d it settles on 15m, not on the shorter 5m.
        QCOMPARE(rig->requests().at(1).query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("15m"));
        QCOMPARE(s->timeframe(), std::optional<QString>(QStringLiteral("15m")));
        // The test never calls savePreferences(), so the fitted timeframe was stored by the state
        // itself and the next start can ask for it directly.
        QCOMPARE(json::string(json::decode(rig->storedRecord().toUtf8()), QStringLiteral("timeframe")),
                 std::optional<QString>(QStringLiteral("15m")));
        // A third request would arrive through the event loop, so the count is taken again after a
        // pause. Compared at once, it could still be 2 while another load was on its way.
        QTest::qWait(100);
        QCOMPARE(rig->requests().size(), 2);
    }

    // The confluence and outcomes sections send ALL whatever coin is chosen, while the leaders,
    // rotation and funnel sections send the chosen coin or leave the parameter out. An empty sent
    // column stands for a missing parameter, not for an empty one.
    void sectionsAskFor_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("sent");
        QTest::newRow("leaders sends the coin") << "leaders" << "SOLUSDT" << "SOLUSDT";
        QTest::newRow("rotation sends the coin") << "rotation" << "SOLUSDT" << "SOLUSDT";
        QTest::newRow("funnel without a coin sends none") << "funnel" << "" << "";
        QTest::newRow("confluence sends ALL") << "confluence" << "SOLUSDT" << "ALL";
        QTest::newRow("outcomes sends ALL") << "outcomes" << "" << "ALL";
    }
    void sectionsAskFor()
    {
        QFETCH(QString, view);
        QFETCH(QString, symbol);
        QFETCH(QString, sent);
        rig->serve(replyWith(view, QStringLiteral("ALL")));
        auto s = state();
        sig::ScannerIntelligencePreferences prefs;
        // The optional is dereferenced without a check, so the view column may hold just names
        // that intelligenceViewFromName() knows.
        prefs.view = *sig::intelligenceViewFromName(view);
        // An empty table cell leaves the optional unset. Assigning it would give the state a coin
        // with an empty name, which is a different case from having none.
        if (!symbol.isEmpty())
            prefs.symbol = symbol;
        // Both values differ from what an untouched state sends, no timeframe and 24 hours, so
        // finding them in the query proves that they came from the preferences.
        prefs.timeframe = QStringLiteral("30m");
        prefs.windowHours = 168;
        s->applyPreferences(prefs);
        run(s->load());
        const QUrlQuery query = rig->requests().first().query;
        // queryItemValue() returns an empty string for a missing parameter as well as for an empty
        // one, so the presence has to be checked separately from the value.
        QCOMPARE(query.hasQueryItem(QStringLiteral("symbol")), !sent.isEmpty());
        QCOMPARE(query.queryItemValue(QStringLiteral("symbol")), sent);
        QCOMPARE(query.queryItems().first().first, QStringLiteral("window_hours"));
        QCOMPARE(query.queryItemValue(QStringLiteral("window_hours")), QStringLiteral("168"));
        QCOMPARE(query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("30m"));
        QCOMPARE(query.queryItemValue(QStringLiteral("view")), view);
    }

    // The breakout section is served by a feed of its own. While it is selected, load() raises the
    // feed's refresh count by one instead of asking the backend, and the state never enters
    // loading.
    void breakoutSectionSendsNothing()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        auto s = state();
        s->selectView(sig::IntelligenceView::recentBreakouts);
        QVERIFY(s->breakoutFeedOpened());
        // Read after the section was opened, so that the comparison below measures the effect of
        // load() alone.
        const int before = s->breakoutFeedRefreshCount();
        run(s->load());
        QCOMPARE(s->breakoutFeedRefreshCount(), before + 1);
        QVERIFY(!s->loading());
        // Gives a request sent by mistake the time to reach the backend before the count is taken.
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), 0);
    }

    void failureKeepsTheData()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        auto s = state();
        run(s->load());
        rig->serve(R"({"detail":"down"})", 0, 503);
        // Selecting the section starts the load by itself, and that load meets the 503 set just
        // before.
        s->selectView(sig::IntelligenceView::funnel);
        QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 10000);
        QVERIFY(s->errorText());
        // The selected section is now funnel, but the data held is still the leaders reply. Code
        // that draws data() therefore has to compare the reply's view with the selected one.
        QCOMPARE(json::string(json::Value(s->data()->members), QStringLiteral("view")), std::optional<QString>(QStringLiteral("leaders")));
        // The next start clears the failure.
        rig->serve(fixture(QStringLiteral("leaders")), 300);
        // The delayed reply leaves time to look at the state in mid-load. The error has to be gone
        // as soon as the load starts, not when its reply arrives, and refreshing() tells a
        // background load over held data from a foreground one.
        ui::Future<bool> retry = s->load(true);
        QVERIFY(!s->errorText());
        QVERIFY(s->refreshing());
        run(retry);
        QVERIFY(!s->refreshing());
    }

    // Being signed out is not treated as a failure: load() completes with false, no error text is
    // set and loading does not stay on. init() has signed in already, so the token is taken away
    // again here.
    void noTokenSendsNothing()
    {
        rig->session.setToken(QString());
        auto s = state();
        QVERIFY(!run(s->load()));
        QVERIFY(!s->loading());
        QVERIFY(!s->errorText());
        QCOMPARE(rig->requests().size(), 0);
    }

    void staleReplyAfterDisposalChangesNothing()
    {
        rig->serve(fixture(QStringLiteral("leaders")), 200);
        auto s = state();
        ui::Future<bool> pending = s->load();
        // Taken while the request is open. dispose() must move the generation on, so that the
        // reply, 200 ms later, no longer matches the load it belongs to.
        const int generation = s->loadGeneration();
        s->dispose();
        QVERIFY(s->loadGeneration() > generation);
        // The state object is still alive here, just disposed. The pending future must complete
        // nevertheless, with false, or a caller waiting for it would hang.
        QVERIFY(!run(pending));
        QVERIFY(!s->data());
    }

    void recordIsWrittenWhole()
    {
        // The Market Brief's jump writes four members into what it finds.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          QStringLiteral(R"({"view":"replay","symbol":"BTCUSDT","rotation_symbol_filter":"BTCUSDT","timeframe":"1h","extra":1})"));
        // The record must be stored before the state is built, as it would be when the page opens
        // after the jump.
        auto s = state();
        sig::ScannerIntelligencePreferences prefs =
            sig::readScannerIntelligencePreferences(rig->storedRecord(), false);
        QCOMPARE(prefs.view, sig::IntelligenceView::replay);
        QCOMPARE(prefs.symbol, std::optional<QString>(QStringLiteral("BTCUSDT")));
        QCOMPARE(prefs.timeframe, std::optional<QString>(QStringLiteral("1h")));
        // 62.5 has an exact binary form, so the encoder's text for it, 6.25E1, is stable and the
        // record can be compared as a string.
        prefs.minimumConfidence = 62.5;
        prefs.leaderLimit = 25;
        s->applyPreferences(prefs);
        s->savePreferences();
        // The comparison covers the whole text, hence the order of the members too. The unknown
        // member extra is dropped, members that were absent from the stored text appear with their
        // defaults, and the four that were found keep their values.
        QCOMPARE(rig->storedRecord(),
                 QStringLiteral(R"({"view":"replay","symbol":"BTCUSDT","rotation_symbol_filter":"BTCUSDT","timeframe":"1h",)"
                                R"("window_hours":24,"show_legend":true,"direction":"ALL","event":"ALL","minimum_confidence":6.25E1,)"
                                R"("leader_sort":"opportunity","leader_limit":25})"));
    }

    void recordIsReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("expected");
        // The record that default preferences produce. Rows whose input cannot be used expect
        // exactly this text, so one bad member or an unreadable record falls back without an
        // error.
        const QString defaults = sig::writeScannerIntelligencePreferences({});
        QTest::newRow("not JSON") << "{view:" << false << defaults;
        QTest::newRow("a list") << R"(["replay"])" << false << defaults;
        // Both numbers are well formed but not accepted. The reader returns to the defaults, 24
        // hours and 12 leaders.
        QTest::newRow("window 12, limit 10") << R"({"window_hours":12,"leader_limit":10})" << false << defaults;
        // Numbers written as texts are accepted when their value is: "168" becomes 168 and "9999"
        // becomes 9999. The expected text is the default record with these two members replaced.
        QTest::newRow("window and limit as texts") << R"({"window_hours":"168","leader_limit":"9999"})" << false
                                                   << QString(defaults).replace(QStringLiteral("\"window_hours\":24"), QStringLiteral("\"window_hours\":168"))
                                                          .replace(QStringLiteral("\"leader_limit\":12"), QStringLiteral("\"leader_limit\":9999"));
        QTest::newRow("window not a number") << R"({"window_hours":"abc"})" << false << sig::writeScannerIntelligencePreferences({});
        // The text "false" is not taken for the boolean, so the legend keeps its default and stays
        // on. The next row shows that a real false switches it off.
        QTest::newRow("legend as the text false") << R"({"show_legend":"false"})" << false << sig::writeScannerIntelligencePreferences({});
        sig::ScannerIntelligencePreferences noLegend;
        noLegend.showLegend = false;
        QTest::newRow("legend false") << R"({"show_legend":false})" << false << sig::writeScannerIntelligencePreferences(noLegend);
        sig::ScannerIntelligencePreferences rotation;
        rotation.view = sig::IntelligenceView::rotation;
        // For a reader without administrator rights the breakout section turns into rotation. That
        // differs from an unknown name, which gives the default section, as the heatmap row shows.
        QTest::newRow("breakouts for a member") << R"({"view":"recentBreakouts"})" << false << sig::writeScannerIntelligencePreferences(rotation);
        sig::ScannerIntelligencePreferences breakouts;
        breakouts.view = sig::IntelligenceView::recentBreakouts;
        QTest::newRow("breakouts for an administrator") << R"({"view":"recentBreakouts"})" << true << sig::writeScannerIntelligencePreferences(breakouts);
        QTest::newRow("unknown view") << R"({"view":"heatmap"})" << false << sig::writeScannerIntelligencePreferences({});
        sig::ScannerIntelligencePreferences confidence;
        confidence.minimumConfidence = 55.5;
        confidence.rotationSymbolFilter = QStringLiteral("ALL");
        // The confidence is read from its text as 55.5, and a null coin filter is read as ALL.
        QTest::newRow("confidence text, null filter") << R"({"minimum_confidence":"55.5","rotation_symbol_filter":null})" << false
                                                      << sig::writeScannerIntelligencePreferences(confidence);
    }
    void recordIsReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(bool, admin);
        QFETCH(QString, expected);
        // Reading and writing again reduces each case to one string, so the comparison takes in
        // every member that the record holds.
        QCOMPARE(sig::writeScannerIntelligencePreferences(sig::readScannerIntelligencePreferences(stored, admin)), expected);
    }

    // The members the state and the page read, as the record holds them.
    void replyReaderRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("symbol");  // "-": none
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("timeframes");
        QTest::addColumn<qint64>("age");
        QTest::newRow("texts") << QByteArray(R"({"symbol":"BTCUSDT","timeframe":"15m","view":"leaders","status":"building",)"
                                             R"("available_timeframes":["5m","15m"],"data_age_seconds":"12"})")
                               << "BTCUSDT" << "15m" << "leaders" << "building" << QStringList{"5m", "15m"} << qint64(12);
        // A null coin or timeframe means none, whereas a null view or status becomes an empty text
        // and a null age becomes 0. The next row expects the same for absent members.
        QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"timeframe":null,"view":null,"status":null,)"
                                             R"("available_timeframes":null,"data_age_seconds":null})")
                               << "-" << "-" << "" << "" << QStringList() << qint64(0);
        QTest::newRow("absent") << QByteArray("{}") << "-" << "-" << "" << "" << QStringList() << qint64(0);
        // Numbers are accepted where texts are expected, 5.5 becoming "5.5". The age is cut, not
        // rounded, from 61.9 to 61, and the list of timeframes loses its empty and null entries
        // while the number 1 is kept as "1".
        QTest::newRow("numbers read as texts")
            << QByteArray(R"({"symbol":5,"timeframe":5.5,"view":1,"available_timeframes":[1,"",null,"4h"],"data_age_seconds":61.9})")
            << "5" << "5.5" << "1" << "" << QStringList{"1", "4h"} << qint64(61);
        // A single text in place of the list gives no timeframes, and a boolean age counts as 0.
        QTest::newRow("wrong types") << QByteArray(R"({"available_timeframes":"15m","data_age_seconds":true})")
                                     << "-" << "-" << "" << "" << QStringList() << qint64(0);
    }
    void replyReaderRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(QString, view);
        QFETCH(QString, status);
        QFETCH(QStringList, timeframes);
        QFETCH(qint64, age);
        // Turns the table's dash into an unset optional, so that a row can tell no value from an
        // empty text.
        const auto orNone = [](const QString &text) { return text == QLatin1String("-") ? std::nullopt : std::optional(text); };
        const sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(objectOf(reply));
        QCOMPARE(read.symbol, orNone(symbol));
        QCOMPARE(read.timeframe, orNone(timeframe));
        QCOMPARE(read.view, view);
        QCOMPARE(read.status, status);
        QCOMPARE(read.availableTimeframes, timeframes);
        QCOMPARE(read.dataAge.ageSeconds, age);
    }

    // The sections' rules, one row per rule that differs from the readers' own: what a section
    // reads of a reply, summed up as text (see sectionText).
    void sectionReaderRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("read");
        // summary: rows|top limit|first row's symbol,direction,latest,confidence,changes,breakouts,breakout rank
        QTest::newRow("summary rows") << QByteArray(R"({"leaderboard":[{"symbol":" SOLUSDT ","direction":"bullish","latest_direction":"Bearish",)"
                                                    R"("confidence":"81.5","direction_changes":2.9,"breakout_count":"2.5"},7,null,{}],)"
                                                    R"("summary_top_limit":4})")
                                      << "summary" << "2|4| SOLUSDT ,BULLISH,BEARISH,81.5,2,0,2.5";
        QTest::newRow("summary nulls") << QByteArray(R"({"leaderboard":[{"symbol":null,"direction":null,"confidence":null,"breakout_count":null}],)"
                                                     R"("summary_top_limit":null})")
                                       << "summary" << "1|10|,,,0,0,0,0";
        // An object in place of the list gives no rows. The limit does not accept a number written
        // as text, so "5" gives the same 10 as a null.
        QTest::newRow("summary not a list") << QByteArray(R"({"leaderboard":{"symbol":"BTCUSDT"},"summary_top_limit":"5"})")
                                            << "summary" << "0|10|";
        // outcomes: rows|trades|first row's symbol,shown symbol,sample size|first trade's exit,reason,status,pnl ("~": none)
        QTest::newRow("outcomes rows") << QByteArray(R"({"outcome_analytics":[{"symbol":"BTCUSDT","sample_size":24},"x"],)"
                                                     R"("trade_outcomes":[{"exit_price":84980,"exit_reason":"TP_HIT","status":"CLOSED","pnl":"10.2"}]})")
                                       << "outcomes" << "1|1|BTCUSDT,BTCUSDT,24|84980,TP_HIT,CLOSED,10.2";
        // A blank or null text in a trade becomes none, but a profit of 0 is a value and stays
        // "0". An empty coin keeps its empty name and gets a dash as its shown text.
        QTest::newRow("outcomes blanks") << QByteArray(R"({"outcome_analytics":[{"symbol":"","sample_size":null}],)"
                                                       R"("trade_outcomes":[{"exit_price":" ","exit_reason":null,"status":"","pnl":0}]})")
                                         << "outcomes" << "1|1|,—,—|~,~,~,0";
        QTest::newRow("outcomes not lists") << QByteArray(R"({"outcome_analytics":"none","trade_outcomes":{"a":1}})")
                                            << "outcomes" << "0|0||";
        // confluence: rows|first row's symbol,timeframe,direction,confidence,early warnings ("~": none)
        QTest::newRow("confluence rows") << QByteArray(R"({"confluence":[{"symbol":"ETHUSDT","timeframe":15,"direction":" bearish ",)"
                                                       R"("confidence":"64.4","early_warning":"3"},[]]})")
                                         << "confluence" << "1|ETHUSDT,15,BEARISH,64.4,3";
        // A null direction reads as NEUTRAL here, while in the summary it stays empty.
        QTest::newRow("confluence nulls") << QByteArray(R"({"confluence":[{"symbol":null,"timeframe":null,"direction":null,"confidence":null}]})")
                                          << "confluence" << "1|~,~,NEUTRAL,0,0";
        QTest::newRow("confluence not a list") << QByteArray(R"({"confluence":{"symbol":"ETHUSDT"}})") << "confluence" << "0|";
        // funnel: market early long,short|coins with a funnel|first coin's name and early long|15m success,average ("~": none)
        QTest::newRow("funnel") << QByteArray(R"({"funnel":{"early_long_count":"4","early_short_count":1.9,)"
                                              R"("follow_through_15m":{"success_rate":null},"follow_through_30m":[1]},)"
                                              R"("funnel_by_symbol":{"XRPUSDT":[1],"BTCUSDT":{"early_long_count":2}}})")
                                << "funnel" << "4,1|1|BTCUSDT,2|0,~";
        QTest::newRow("funnel not objects") << QByteArray(R"({"funnel":[{"early_long_count":4}],"funnel_by_symbol":"BTCUSDT"})")
                                            << "funnel" << "0,0|0||~,~";
        // rotation: readings|times|first reading's symbol,time,direction,confidence,events,price ("~": none)
        QTest::newRow("rotation readings") << QByteArray(R"({"rotation":[{"symbol":"AAA","timestamp":"t2","direction":"bullish",)"
                                                         R"("confidence":"150","event_count":2.7,"last_price":64000.5},)"
                                                         R"({"symbol":"BBB","timestamp":"t1"},{"symbol":"AAA","timestamp":"t2"},"x"]})")
                                           << "rotation" << "3|t2,t1|AAA,0,bullish,100,2,64000.5";
        QTest::newRow("rotation nulls") << QByteArray(R"({"rotation":[{"symbol":null,"timestamp":null,"direction":null,)"
                                                      R"("confidence":-4,"event_count":null,"last_price":null}]})")
                                        << "rotation" << "1||,0,,0,0,~";
        QTest::newRow("rotation numbers as texts") << QByteArray(R"({"rotation":[{"symbol":7,"timestamp":1714550400,"last_price":12}]})")
                                                   << "rotation" << "1|1714550400|7,0,,0,0,12";
        // replay: readings|first reading's id,price text,price ("~": none),status absent,reason,timeframes
        QTest::newRow("replay readings") << QByteArray(R"({"replay":[{"id":12,"price":"101.5","breakout_status":"WATCH",)"
                                                       R"("breakout_reason":"VOLUME","contributing_timeframes":["1h",4]},3]})")
                                         << "replay" << "1|12,101.5,101.5,0,VOLUME,1h, 4";
        QTest::newRow("replay nulls") << QByteArray(R"({"replay":[{"id":null,"price":null,"breakout_status":null,)"
                                                    R"("breakout_reason":null,"contributing_timeframes":null}]})")
                                      << "replay" << "1|,,~,1,,";
        // A price that is not a number keeps its text and has no number. A single timeframe given
        // as text is accepted here, unlike available_timeframes in replyReaderRules.
        QTest::newRow("replay price not a number") << QByteArray(R"({"replay":[{"price":"n/a","contributing_timeframes":"15m"}]})")
                                                   << "replay" << "1|,n/a,~,1,,15m";
        QTest::newRow("replay not a list") << QByteArray(R"({"replay":{"id":1}})") << "replay" << "0|";
        QTest::newRow("rotation not a list") << QByteArray(R"({"rotation":{"symbol":"AAA"}})") << "rotation" << "0||";
    }
    void sectionReaderRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, section);
        QFETCH(QString, read);
        const sig::ScannerIntelligenceReply data = sig::readScannerIntelligenceReply(objectOf(reply));
        // Collects the parts of the summary, joined with bars at the end. A section without rows
        // still adds an empty part, which is why expected values such as "0|10|" end with a bar.
        QStringList got;
        if (section == QLatin1String("summary")) {
            got << QString::number(data.summary.leaders.size()) << QString::number(data.summary.topLimit);
            if (!data.summary.leaders.empty()) {
                const sig::ScannerLeaderRow &row = data.summary.leaders.front();
                got << QStringList{row.symbol, row.direction, row.latestDirection, QString::number(row.confidence),
                                   QString::number(row.directionChanges), QString::number(row.breakoutCount),
                                   QString::number(row.breakoutRank)}
                           .join(QLatin1Char(','));
            } else {
                got << QString();
            }
        }
        const auto orNone = [](const std::optional<QString> &t) { return t.value_or(QStringLiteral("~")); };
        if (section == QLatin1String("outcomes")) {
            const sig::ScannerOutcomesSection &o = data.outcomes;
            got << QString::number(o.outcomes.size()) << QString::number(o.trades.size());
            got << (o.outcomes.empty() ? QString()
                                       : QStringList{o.outcomes[0].symbol, o.outcomes[0].symbolText, o.outcomes[0].sampleSize}.join(QLatin1Char(',')));
            got << (o.trades.empty() ? QString()
                                     : QStringList{orNone(o.trades[0].exitPrice), orNone(o.trades[0].exitReason),
                                                   orNone(o.trades[0].status), orNone(o.trades[0].pnl)}
                                           .join(QLatin1Char(',')));
        }
        if (section == QLatin1String("confluence")) {
            got << QString::number(data.confluence.rows.size());
            if (data.confluence.rows.empty()) {
                got << QString();
            } else {
                const sig::ScannerConfluenceRow &row = data.confluence.rows.front();
                got << QStringList{orNone(row.symbol), orNone(row.timeframe), row.direction, QString::number(row.confidence),
                                   QString::number(row.earlyWarning)}
                           .join(QLatin1Char(','));
            }
        }
        if (section == QLatin1String("funnel")) {
            const sig::ScannerFunnelSection &f = data.funnel;
            const auto number = [](const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("~"); };
            // Index 0 of the stage counts is the early stage, as a pair of long and short, and
            // index 0 of the follow-through is the 15 minute one. Reordering either array changes
            // what this line compares.
            got << QString::number(f.market.stageCounts[0].first) + QLatin1Char(',') + QString::number(f.market.stageCounts[0].second)
                << QString::number(f.bySymbol.size())
                << (f.bySymbol.empty() ? QString()
                                       : f.bySymbol.front().first + QLatin1Char(',') + QString::number(f.bySymbol.front().second.stageCounts[0].first))
                << number(f.market.followThrough[0].successRate) + QLatin1Char(',') + number(f.market.followThrough[0].averageReturnPct);
        }
        if (section == QLatin1String("replay")) {
            got << QString::number(data.replay.readings.size());
            if (!data.replay.readings.empty()) {
                const sig::ScannerReplayReading &first = data.replay.readings.front();
                got << QStringList{first.id, first.priceText, first.price ? QString::number(*first.price) : QStringLiteral("~"),
                                   QString::number(first.status.isAbsent()), first.reasonText, first.contributingTimeframes}
                           .join(QLatin1Char(','));
            } else {
                got << QString();
            }
        }
        if (section == QLatin1String("rotation")) {
            const sig::ScannerRotationSection &r = data.rotation;
            got << QString::number(r.readings.size()) << r.times.join(QLatin1Char(','));
            if (!r.readings.empty()) {
                const sig::ScannerRotationReading &first = r.readings.front();
                // The reading's time is printed as a number because it is an index into the
                // section's times. The first reading of the first rotation row gives 0, the place
                // of t2.
                got << QStringList{r.symbolOf(first), QString::number(first.time), r.directionOf(first), QString::number(first.confidence),
                                   QString::number(first.eventCount), first.lastPrice.textOr(QStringLiteral("~"))}
                           .join(QLatin1Char(','));
            } else {
                got << QString();
            }
        }
        QCOMPARE(got.join(QLatin1Char('|')), read);
    }

    // A missing coin or timeframe leaves its place empty but keeps the bars, so the four parts
    // stay in fixed places and "||6|leaders" cannot be mistaken for a key that has a coin.
    void requestKey()
    {
        QCOMPARE(sig::scannerRequestKey(QStringLiteral("BTCUSDT"), QStringLiteral("15m"), 24, sig::IntelligenceView::replay),
                 QStringLiteral("BTCUSDT|15m|24|replay"));
        QCOMPARE(sig::scannerRequestKey(std::nullopt, std::nullopt, 6, sig::IntelligenceView::leaders),
                 QStringLiteral("||6|leaders"));
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output is included in that same
// file, after the full definition it refers to.
QV_TEST_CLASS(ScannerIntelligenceLoadTest)
#include "scanner_intelligence_load_test.moc"
