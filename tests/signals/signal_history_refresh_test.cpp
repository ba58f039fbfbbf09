// The refresh of VIRE Dozazo Rizevazo on a manual clock: 18 s after each candle close (clamped to
// one second and one period), one 10 s retry when `last_updated` did not move and never a third,
// nothing while the application is paused and a silent load 1.2 s after it comes back.
#include "signal_history_rig.h"

#include "support/test_registry.h"

#include "widget_kit/candle_times.h"
#include "widget_kit/refresh_ticker.h"

#include <QTest>

using namespace testsupport;
using namespace historytest;

namespace {

// Drives the history state against a fake backend and a hand-moved clock, so that refresh times
// are compared to the millisecond without real waiting. A test installs the backend's handler,
// lets startAt set the clock and make the first load, then advances the clock and calls settle
// with the total number of requests expected so far. The handler reads moveLastUpdated at the
// moment it answers, which is how a test decides whether a refresh brings news. The two
// table-driven tests call the time helpers directly and need no state.
qint64 utc(const char *text)
{
    // The trailing Z in the texts makes the result UTC, so the expected delays don't depend on the
    // time zone of the machine.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

class SignalHistoryRefreshTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
    std::unique_ptr<sig::SignalHistoryState> state;
    // Becomes the minute part of the served last_updated. It grows by one per answered request
    // while moveLastUpdated is set, and otherwise stays put, which the state sees as an unchanged
    // reading.
    int lastUpdated = 0;
    bool moveLastUpdated = false;

    void serveCounting()
    {
        rig->backend.onHandler("GET", kPath, [this](const RecordedRequest &) {
            if (moveLastUpdated)
                ++lastUpdated;
            json::Object reply = objectOf(macdFixture());
            reply["last_updated"] = json::str(QStringLiteral("2025-12-17 10:%1").arg(lastUpdated));
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
    }
    // The clock must be set before start, because the first delay is counted from it. The handler
    // must be in place too, since this waits for the first load to finish.
    void startAt(const char *when)
    {
        rig->clock.now = utc(when);
        state = std::make_unique<sig::SignalHistoryState>(rig->services());
        sig::SignalHistoryState::Host host;
        host.sharedSymbol = &rig->shared;
        state->start(host);
        settle(1);
    }
    // Takes the running total, not the number of new requests. Waiting for the count first
    // matters: loadInProgress alone could still be false from the load before.
    void settle(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY(!state->loadInProgress());
    }
    // Usable only after startAt has made the state.
    widget_kit::RefreshTicker &ticker() { return *state->refreshTicker(); }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<SignalHistoryRig>();
        rig->signIn();
        lastUpdated = 0;
        moveLastUpdated = false;
    }
    void cleanup()
    {
        // The state goes first: its services point into the rig and its timers and clock come from
        // lambdas that capture it.
        state.reset();
        rig.reset();
    }

    void delayUntilNextCandle_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("now");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("15m before the grace") << "15m" << "2025-12-17T10:00:05.000Z" << qint64(13000);
        QTest::newRow("15m after the grace") << "15m" << "2025-12-17T10:00:20.000Z" << qint64(14 * 60000 + 58000);
        // Only 500 ms remain until 10:00:18, so the lower clamp raises the delay to 1000.
        QTest::newRow("15m half a second before: 1 s") << "15m" << "2025-12-17T10:00:17.500Z" << qint64(1000);
        QTest::newRow("1d: 00:00:18 of the next day") << "1d" << "2025-12-17T10:00:05.000Z"
                                                      << qint64(utc("2025-12-18T00:00:18.000Z") - utc("2025-12-17T10:00:05.000Z"));
        // An unreadable timeframe counts as five-minute candles: from 10:02:00 the next close is
        // 10:05:00, and the 18 s grace makes it 3 min 18 s.
        QTest::newRow("malformed: 5 minutes") << "15x" << "2025-12-17T10:02:00.000Z" << qint64(3 * 60000 + 18000);
        QTest::newRow("1h") << "1h" << "2025-12-17T10:30:00.000Z" << qint64(30 * 60000 + 18000);
    }
    void delayUntilNextCandle()
    {
        QFETCH(QString, timeframe);
        QFETCH(QString, now);
        QFETCH(qint64, delayMs);
        const qint64 t = QDateTime::fromString(now, Qt::ISODateWithMs).toMSecsSinceEpoch();
        QCOMPARE(widget_kit::delayUntilNextCandle(timeframe, std::chrono::seconds(18), t).count(), delayMs);
    }

    // The expected texts keep characters 5 to 15 of a long enough input, dropping the year, the
    // seconds and the zone mark. A shorter text comes back whole.
    void shortDateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("ISO date-time") << "2025-03-01T16:05:00Z" << "03-01T16:05";
        QTest::newRow("16 characters") << "2025-03-01 16:05" << "03-01 16:05";
        QTest::newRow("shorter") << "16:05" << "16:05";
        QTest::newRow("empty") << "" << "";
    }
    void shortDateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortText);
        QCOMPARE(widget_kit::shortDateTimeText(text), shortText);
    }

    // The first refresh follows the candle; a reply with the same last_updated is retried once
    // after 10 s and then the candle rhythm returns.
    void refreshFollowsTheCandleWithOneRetry()
    {
        serveCounting();
        startAt("2025-12-17T10:00:05.000Z");
        QVERIFY(ticker().isActive());
        // From 10:00:05 to 10:00:18, the candle opened at 10:00:00 plus the grace.
        QCOMPARE(ticker().currentDelay().count(), qint64(13000));
        rig->clock.advance(13000);
        settle(2);
        const RecordedRequest refresh = rig->requests().last();
        QCOMPARE(refresh.query.queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded), QStringLiteral("macd"));
        QVERIFY(state->retryArmed());
        QCOMPARE(ticker().currentDelay().count(), qint64(10000));
        rig->clock.advance(10000);
        settle(3);
        // No third try: the next candle, 10:15:18 from 10:00:28.
        QVERIFY(!state->retryArmed());
        QCOMPARE(ticker().currentDelay().count(), qint64(14 * 60000 + 50000));
        // Stops one second short of 10:15:18, to show that the count holds at three through the
        // whole wait.
        rig->clock.advance(14 * 60000 + 49000);
        QCOMPARE(int(rig->requests().size()), 3);
        // A reading that moved needs no retry.
        moveLastUpdated = true;
        // Reaches 10:15:18. The flag had to be set before this step, because the handler reads it
        // while answering. The next delay runs from here to 10:30:18, a full period.
        rig->clock.advance(1000);
        settle(4);
        QVERIFY(!state->retryArmed());
        QCOMPARE(ticker().currentDelay().count(), qint64(15 * 60000));
    }

    // A refresh keeps the views and the busy flag alone.
    void refreshIsSilentAndKeepsTheView()
    {
        serveCounting();
        startAt("2025-12-17T10:00:05.000Z");
        state->setHoverIndex(sig::HistoryMode::macd, 3);
        state->macdTransform().setMatrix(plot::Matrix4::scaleTranslate(2.0, -30));
        rig->clock.advance(13000);
        // Checked while the refresh may still be under way: loadInProgress covers silent loads,
        // which settle relies on, but loading must stay false for them.
        QVERIFY(!state->loading());
        settle(2);
        QCOMPARE(state->macdPaging().hoverIndex, std::optional<int>(3));
        QCOMPARE(state->macdTransform().matrix().translateX(), -30.0);
        // A full load resets both.
        state->requestLoad();
        settle(3);
        QVERIFY(!state->macdPaging().hoverIndex);
        QCOMPARE(state->macdTransform().matrix(), plot::Matrix4::identity());
    }

    void pausedRefreshesNothingThenLoadsAfterResume()
    {
        serveCounting();
        startAt("2025-12-17T10:00:05.000Z");
        // The 10:00:18 refresh then brings a new last_updated, so no retry adds to the request
        // count.
        moveLastUpdated = true;
        rig->activity.setAppForeground(false);
        // Paused from 10:01:05: the 10:00:18 refresh has run, the next one never comes.
        rig->clock.advance(60000);
        settle(2);
        QVERIFY(rig->activity.paused());
        QVERIFY(!ticker().isActive());
        // An hour passes the closes at 10:15, 10:30, 10:45 and 11:00, and none of them may cause a
        // request.
        rig->clock.advance(3600000);
        QCOMPARE(int(rig->requests().size()), 2);
        rig->resume();
        QVERIFY(ticker().isActive());
        QCOMPARE(ticker().currentDelay().count(), qint64(1200));
        // One millisecond short of the 1200 ms, then the last one, pins the moment of the load
        // from both sides.
        rig->clock.advance(1199);
        QCOMPARE(int(rig->requests().size()), 2);
        rig->clock.advance(1);
        QVERIFY(!state->loading());
        settle(3);
        QVERIFY(ticker().isActive());
    }

    void changedTimeframeRearmsOnItsCandle()
    {
        serveCounting();
        startAt("2025-12-17T10:20:00.000Z");
        QCOMPARE(ticker().currentDelay().count(), qint64(10 * 60000 + 18000));
        // The fixture's own timeframe is fixed, so from here the reply repeats the one asked for.
        // The state then ends on 1h, and its delay runs from 10:20:00 to 11:00:18.
        rig->backend.onHandler("GET", kPath, [](const RecordedRequest &request) {
            json::Object reply = objectOf(macdFixture());
            reply["timeframe"] = json::str(request.query.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded));
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        state->selectTimeframe(QStringLiteral("1h"));
        settle(2);
        QCOMPARE(state->timeframe(), QStringLiteral("1h"));
        QCOMPARE(ticker().currentDelay().count(), qint64(40 * 60000 + 18000));
    }
};

QV_TEST_CLASS(SignalHistoryRefreshTest)
#include "signal_history_refresh_test.moc"
