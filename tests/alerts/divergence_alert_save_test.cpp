/*
 * Drives the save of a coin's divergence alert from the card state through the monitor to a
 * scripted backend, then checks the monitor's list, the card's switches and the failure text.
 * SaveRig joins a real monitor and card state to a DivergenceStore, whose handlers answer GET with
 * the stored list and PUT with the saved record. A test fills the store, calls start(), which
 * installs the handlers and waits for the first load, then calls save() and waits for what should
 * follow. Gates hold PUT replies back, so that a test can reorder them, close the card or stop the
 * monitor in between.
 */
#include "support/test_registry.h"

#include "alerts/rsi_divergence_alert_card_state.h"
#include "alerts/rsi_divergence_monitor.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "ui/messenger.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <map>

using alerts::RsiDivergenceAlert;
using alerts::RsiDivergenceAlertCardState;
using testsupport::FakeBackend;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;
using testsupport::ResponseGate;

namespace {

const QString kSavePath = QStringLiteral("/users/me/rsi-divergence-alerts");
// The card shows this text with a line break and the reason after it, while the messenger shows it
// alone; the tests below compare the two forms differently.
const QString kSaveFailure = QStringLiteral("The divergence alert could not be saved. Please try again.");

// The backend's store of the user's divergence alerts: a PUT saves (symbol, timeframe) under its
// id, a new pair under the next id. Replies of a timeframe wait for its gate when it has one.
struct DivergenceStore {
    // Sorted by id, so GET lists the records in id order, however they were added.
    std::map<qint64, json::Object> alerts;
    // Looked up when a PUT arrives, so a gate has to be in place before the save it should hold.
    std::map<QString, std::shared_ptr<ResponseGate>> gates;  // by timeframe
    // Used for PUT alone. A value other than 200 leaves the store unchanged, while GET goes on
    // answering 200.
    int status = 200;
    QByteArray replyOverride;  // not empty: sent instead of the saved record
    // Starts above the ids the tests add by hand (1 and 2), so a record created by a save can be
    // told by its id.
    qint64 nextId = 10;

    void add(qint64 id, const QString &symbol, const QString &timeframe, bool enabled)
    {
        json::Object a;
        a["id"] = id;
        a["symbol"] = json::str(symbol);
        a["timeframe"] = json::str(timeframe);
        a["enabled"] = enabled;
        alerts[id] = a;
    }
    // The handlers hold a pointer to this store and read its fields at each request. A test may
    // therefore change status, gates or replyOverride after start(), but the store must not move.
    void serve(FakeBackend &backend)
    {
        backend.onHandler("GET", kSavePath, [this](const RecordedRequest &) {
            json::Array items;
            for (const auto &[id, a] : alerts)
                items.push_back(a);
            json::Object reply;
            reply["alerts"] = items;
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        backend.onHandler("PUT", kSavePath, [this](const RecordedRequest &r) {
            const json::Object body = json::decode(r.body).as_object();
            const QString symbol = json::string(json::find(body, QStringLiteral("symbol"))).value_or(QString());
            const QString timeframe = json::string(json::find(body, QStringLiteral("timeframe"))).value_or(QString());
            // Built as the failure reply first; a status of 200 puts the record in place of this
            // body below.
            FakeResponse response = FakeResponse::json(status, R"({"detail":"boom"})");
            if (status == 200) {
                // nextId doubles as the mark for "no such pair yet". With ETHUSDT 1h stored under
                // 1, a PUT for BTCUSDT 15m matches nothing and gets 10; the next new pair gets 11.
                qint64 id = nextId;
                for (const auto &[known, a] : alerts) {
                    if (json::string(json::find(a, QStringLiteral("symbol"))) == symbol && json::string(json::find(a, QStringLiteral("timeframe"))) == timeframe)
                        id = known;
                }
                // Saving a known pair keeps its id and must not use up a new one.
                if (id == nextId)
                    ++nextId;
                add(id, symbol, timeframe, body.at("enabled").as_bool());
                // The override changes the reply alone: the record has already been stored, so
                // store and monitor can differ afterwards.
                response.body = replyOverride.isEmpty() ? json::encode(json::Value(alerts[id])) : replyOverride;
            }
            // Reached for failures too, so a 500 can be held back as well. The id was given on
            // arrival, which means that opening gates in another order does not change the ids.
            const auto gate = gates.find(timeframe);
            if (gate != gates.end())
                response.gate = gate->second;
            return response;
        });
    }
};

// The monitor signed in (its timers on a hand-moved clock, so nothing else runs) and a coin's card
// in a window with its messenger.
struct SaveRig : testsupport::ScreenFixture {
    // Declaration order matters from here on: the cache takes the availability and the monitor
    // takes the cache. The window comes after the monitor, so it is destroyed first and takes the
    // card with it while the monitor still exists.
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache{availability};
    testsupport::ManualClock clock;
    alerts::RsiDivergenceMonitor monitor{cache};
    DivergenceStore store;
    QWidget window;
    ui::Messenger *messenger = new ui::Messenger(&window);
    // Owned by the window. The QPointer turns null when a test deletes the card early, and the
    // window then no longer deletes it.
    QPointer<QWidget> card = new QWidget(&window);
    // The card is its parent, so deleting the card ends the state too; the QPointer lets a test
    // see that.
    QPointer<RsiDivergenceAlertCardState> state = new RsiDivergenceAlertCardState(QStringLiteral("BTCUSDT"), monitor, card);
    QStringList shown;

    SaveRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false))
    {
        // Collects the texts as they are shown, so an empty list means that no snack bar came up
        // at all, not merely that none is visible now.
        QObject::connect(messenger, &ui::Messenger::snackBarShown, [this](const QString &t) { shown.append(t); });
    }
    // The timer factory and the handlers go in before the monitor starts, so that its timers come
    // from the manual clock and its first request finds an answer. Without signIn the monitor is
    // left unstarted.
    bool start(bool signIn = true)
    {
        monitor.setTimerFactory([this] { return clock.makeTimer(); });
        store.serve(backend);
        if (!signIn)
            return true;
        monitor.startRsiDivergenceMonitor(QStringLiteral("tok-1"));
        // Compares sizes only. An empty store would match an empty list before the load had ended,
        // so the tests that sign in add a record first.
        return QTest::qWaitFor([this] { return monitor.alerts().size() == int(store.alerts.size()); }, 5000);
    }
    // Keeps the monitor's own order, because the tests check where a saved record lands.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const RsiDivergenceAlert &a : monitor.alerts())
            out.append(a.id);
        return out;
    }
    // The list is loaded from the same path, so the GETs have to be filtered out.
    QList<RecordedRequest> puts() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : backend.requestsTo(kSavePath))
            if (r.method == "PUT")
                out.append(r);
        return out;
    }
    // Starts a save without waiting for it. The returned flag turns true once
    // onSaveDivergenceAlert has finished, whether the save worked or not; it is shared because the
    // coroutine may outlive the calling line.
    std::shared_ptr<bool> save(const QString &timeframe, bool enabled)
    {
        auto ended = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at the end of this statement,
        // before the coroutine resumes.
        [](QPointer<RsiDivergenceAlertCardState> s, QString tf, bool on, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->onSaveDivergenceAlert(tf, on, l10n::catalogueOf(s));
            *done = true;
        }(state, timeframe, enabled, ended);
        return ended;
    }
};

} // namespace

class DivergenceAlertSaveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two timeframes saved at once, the later one answered first: both records end in the list, in
    // the order the replies came, and each switch is busy only while its own save runs.
    void overlappingSavesKeepEachOther()
    {
        SaveRig rig;
        rig.store.add(1, QStringLiteral("ETHUSDT"), QStringLiteral("1h"), true);
        rig.store.gates[QStringLiteral("15m")] = std::make_shared<ResponseGate>();
        rig.store.gates[QStringLiteral("4h")] = std::make_shared<ResponseGate>();
        QVERIFY(rig.start());
        QVERIFY(rig.state->isSwitchEnabled(QStringLiteral("15m")));

        const auto first = rig.save(QStringLiteral("15m"), true);
        const auto second = rig.save(QStringLiteral("4h"), true);
        // No event loop has run since the two calls, so this passes only if a save marks its
        // timeframe before its first wait.
        QCOMPARE(rig.state->saving(), (QSet<QString>{QStringLiteral("15m"), QStringLiteral("4h")}));
        QVERIFY(!rig.state->isSwitchEnabled(QStringLiteral("15m")));
        QVERIFY(!rig.state->isSwitchEnabled(QStringLiteral("4h")));
        QVERIFY(rig.state->isSwitchEnabled(QStringLiteral("1h")));
        // Waits for both requests to reach the store, which gives 15m the id 10 and 4h the id 11.
        QTRY_COMPARE_WITH_TIMEOUT(rig.puts().size(), 2, 5000);
        // A second turn of a switch whose save runs sends nothing.
        const auto again = rig.save(QStringLiteral("15m"), false);
        // True without any waiting: the refused save returns at once instead of queueing behind
        // the running one.
        QVERIFY(*again);

        rig.store.gates[QStringLiteral("4h")]->open();
        QTRY_VERIFY_WITH_TIMEOUT(*second, 5000);
        QVERIFY(!*first);
        QCOMPARE(rig.state->saving(), QSet<QString>{QStringLiteral("15m")});
        QVERIFY(rig.state->isSelected(QStringLiteral("4h")));
        // The store holds the 15m record already, but its reply is still gated; the switch follows
        // replies, not requests.
        QVERIFY(!rig.state->isSelected(QStringLiteral("15m")));

        rig.store.gates[QStringLiteral("15m")]->open();
        QTRY_VERIFY_WITH_TIMEOUT(*first, 5000);
        QVERIFY(rig.state->saving().isEmpty());
        // 1 was loaded, 11 (4h) was answered first and 10 (15m) last. A save that wrote back a
        // list copied before its wait would lose the other's record here.
        QCOMPARE(rig.ids(), (QList<qint64>{1, 11, 10}));
        QVERIFY(rig.state->isSelected(QStringLiteral("15m")) && rig.state->isSelected(QStringLiteral("4h")));
        QVERIFY(!rig.state->isSelected(QStringLiteral("1h")));  // the other coin's
        QVERIFY(rig.shown.isEmpty());

        const QList<RecordedRequest> sent = rig.puts();
        QCOMPARE(sent.size(), 2);
        // Compared byte for byte, so the order of the keys counts too.
        QCOMPARE(sent[0].body, QByteArray(R"({"symbol":"BTCUSDT","timeframe":"15m","enabled":true})"));
        QCOMPARE(sent[1].body, QByteArray(R"({"symbol":"BTCUSDT","timeframe":"4h","enabled":true})"));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-1"));
    }

    // How one save ends: the list the monitor holds after it, and whether the failure text shows.
    void endsOfOneSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("selected");
        // Covers replies with status 200. The test itself counts other statuses as failed, which
        // is why the 500 row says false here and still expects the failure text.
        QTest::addColumn<bool>("failed");
        // Turning 1h off: the returned record takes the old one's place, at the end of the list.
        QTest::newRow("replaced") << 200 << QByteArray() << QList<qint64>{2, 1} << false << false;
        QTest::newRow("500") << 500 << QByteArray() << QList<qint64>{1, 2} << true << false;
        // A missing or null id leaves the list alone and is no failure, so the switch stays
        // selected although the store has taken enabled as false.
        QTest::newRow("no id") << 200 << QByteArray(R"({"symbol":"BTCUSDT","enabled":false})") << QList<qint64>{1, 2} << true
                               << false;
        QTest::newRow("null id") << 200 << QByteArray(R"({"id":null})") << QList<qint64>{1, 2} << true << false;
        // An id of the wrong type, unlike a missing one, counts as a failed save.
        QTest::newRow("unreadable id") << 200 << QByteArray(R"({"id":"one"})") << QList<qint64>{1, 2} << true << true;
    }
    void endsOfOneSave()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, selected);
        QFETCH(bool, failed);
        failed = failed || status != 200;
        SaveRig rig;
        rig.store.add(1, QStringLiteral("BTCUSDT"), QStringLiteral("1h"), true);
        rig.store.add(2, QStringLiteral("ETHUSDT"), QStringLiteral("1h"), true);
        QVERIFY(rig.start());
        rig.store.status = status;
        rig.store.replyOverride = reply;
        // Has to be announced before the save logs it. QTest also fails the test if the warning
        // does not come. The pattern stops at the colon because the reason differs between rows.
        if (failed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RSI divergence alert save failed: "));

        const auto ended = rig.save(QStringLiteral("1h"), false);
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 5000);
        QCOMPARE(rig.puts().size(), 1);
        QCOMPARE(rig.puts()[0].body, QByteArray(R"({"symbol":"BTCUSDT","timeframe":"1h","enabled":false})"));
        QCOMPARE(rig.ids(), ids);
        QCOMPARE(rig.state->isSelected(QStringLiteral("1h")), selected);
        QVERIFY(rig.state->saving().isEmpty());
        // A failure is the card's message, with its reason; no snack bar while the card is there.
        QCOMPARE(rig.shown, QStringList{});
        // Together the two checks leave no middle way: the refusal is either empty or the failure
        // text followed by a line break.
        QCOMPARE(rig.state->refusal().startsWith(kSaveFailure + QLatin1Char('\n')), failed);
        QCOMPARE(rig.state->refusal().isEmpty(), !failed);
    }

    // Calls the save directly although the switch is disabled, to show that the save itself also
    // refuses without a session and reports it on the card.
    void notSignedInSendsNothing()
    {
        SaveRig rig;
        QVERIFY(rig.start(false));
        QVERIFY(!rig.state->isSwitchEnabled(QStringLiteral("1h")));
        QTest::ignoreMessage(QtWarningMsg, "RSI divergence alert save failed: Not signed in");
        const auto ended = rig.save(QStringLiteral("1h"), true);
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 5000);
        QCOMPARE(rig.shown, QStringList{});
        QVERIFY(rig.state->refusal().startsWith(kSaveFailure + QLatin1Char('\n')));
        // Looks at all requests, not just the PUTs, so a list load would fail it too.
        QVERIFY(rig.backend.requests().empty());
        QVERIFY(rig.state->saving().isEmpty());
    }

    // The card closed while its save runs: the list still takes the record, a failure still shows on
    // the window's messenger, and nothing touches the closed card.
    void cardClosedMidFlight_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("saved") << 200;
        QTest::newRow("500") << 500;
    }
    void cardClosedMidFlight()
    {
        QFETCH(int, status);
        SaveRig rig;
        rig.store.add(1, QStringLiteral("ETHUSDT"), QStringLiteral("1h"), true);
        rig.store.gates[QStringLiteral("30m")] = std::make_shared<ResponseGate>();
        QVERIFY(rig.start());
        rig.store.status = status;
        if (status != 200)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RSI divergence alert save failed: "));
        const auto ended = rig.save(QStringLiteral("30m"), true);
        // The card may close only after the request has gone out; otherwise this would not be a
        // save in flight.
        QTRY_COMPARE_WITH_TIMEOUT(rig.puts().size(), 1, 5000);
        delete rig.card.data();
        QVERIFY(!rig.state);

        rig.store.gates[QStringLiteral("30m")]->open();
        if (status == 200) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.ids(), (QList<qint64>{1, 10}), 5000);
            QVERIFY(rig.shown.isEmpty());
        } else {
            // With the card gone, the messenger gets the plain text without the reason.
            QTRY_COMPARE_WITH_TIMEOUT(rig.shown, QStringList{kSaveFailure}, 5000);
            QCOMPARE(rig.ids(), QList<qint64>{1});
        }
    }

    // Signed out (or another user signed in) before the reply came: the record is not put into the
    // list the monitor now holds, and the save does not count as failed.
    void replyAfterSessionChangeIsDropped()
    {
        SaveRig rig;
        rig.store.add(1, QStringLiteral("ETHUSDT"), QStringLiteral("1h"), true);
        rig.store.gates[QStringLiteral("1h")] = std::make_shared<ResponseGate>();
        QVERIFY(rig.start());
        const auto ended = rig.save(QStringLiteral("1h"), true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.puts().size(), 1, 5000);
        // Stopping empties the list. The reply still carries a valid record with id 10, so a
        // monitor that took it would end with one alert instead of none.
        rig.monitor.stopRsiDivergenceMonitor();
        rig.store.gates[QStringLiteral("1h")]->open();
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 5000);
        QVERIFY(rig.monitor.alerts().isEmpty());
        QVERIFY(rig.shown.isEmpty());
        // The dropped reply must still free the switch, or the timeframe would stay busy.
        QVERIFY(rig.state->saving().isEmpty());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included after the class, under
// this file's name.
QV_TEST_CLASS(DivergenceAlertSaveTest)
#include "divergence_alert_save_test.moc"
