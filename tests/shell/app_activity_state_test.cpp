/*
 * Checks when the app counts as paused after leaving the foreground, and which symbol is read from
 * a notification payload. The pause test gives the state a timer that reads its time through a
 * pointer to a variable of the test, so a minute passes in one call to advanceTo() and the
 * callback runs inside that call. The payload test runs the parser over a table of texts.
 */
#include "support/test_registry.h"

#include "shell/app_activity_state.h"
#include "shell/notification_payload.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A one-shot timer on a clock the test moves.
class ManualTimer : public shell::OneShotTimer {
public:
    // The clock is borrowed, so it must outlive the timer; the test declares it before the state
    // that takes the timer.
    explicit ManualTimer(qint64 *now) : m_now(now) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fired) override
    {
        // The deadline is a point on the test's clock. A second start() replaces both deadline and
        // callback, so one countdown runs at a time.
        m_deadline = *m_now + delay.count();
        m_fired = std::move(fired);
    }
    // An empty callback is what marks the timer as idle; the old deadline may stay, since
    // advanceTo() looks at the callback first.
    void cancel() override { m_fired = nullptr; }
    bool isActive() const override { return bool(m_fired); }
    void advanceTo(qint64 t)
    {
        *m_now = t;
        // Reaching the deadline exactly is enough to fire.
        if (m_fired && t >= m_deadline) {
            // Taken out and cleared before the call, so the callback sees an idle timer and could
            // start it again without the new callback being wiped.
            auto f = std::move(m_fired);
            m_fired = nullptr;
            f();
        }
    }

private:
    qint64 *m_now;
    qint64 m_deadline = 0;
    std::function<void()> m_fired;
};

} // namespace

class AppActivityStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pausesAfterSixtySeconds()
    {
        qint64 now = 0;
        auto timer = std::make_unique<ManualTimer>(&now);
        // Taken before the move below empties the unique_ptr; the test still needs it to move the
        // time.
        ManualTimer *clock = timer.get();
        shell::AppActivityState state(std::move(timer));
        QSignalSpy spy(&state, &ui::Notifier::changed);

        // Away 59 s and back: never paused.
        state.setAppForeground(false);
        clock->advanceTo(59000);
        QVERIFY(!state.paused());
        state.setAppForeground(true);
        QVERIFY(!state.backgroundTimerArmed());
        // Far beyond the first deadline of 60000, so a countdown that had not been cancelled would
        // fire here.
        clock->advanceTo(200000);
        QVERIFY(!state.paused());
        QCOMPARE(spy.size(), 0);

        // Away 60 s: paused once, notified once.
        state.setAppForeground(false);
        state.setAppForeground(false);  // the same value changes nothing
        // The second absence began at 200000, so its deadline is 200000 + 60000 = 260000, met
        // exactly.
        clock->advanceTo(260000);
        QVERIFY(state.paused());
        QCOMPARE(spy.size(), 1);
        clock->advanceTo(500000);
        QCOMPARE(spy.size(), 1);

        // Back: unpaused at once.
        state.setAppForeground(true);
        QVERIFY(!state.paused());
        QCOMPARE(spy.size(), 2);
    }

    // A readable payload has four fields between colons, with a known kind first and the symbol
    // last.
    void payload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("present");  // false: no payload at all
        QTest::addColumn<QString>("symbol");  // empty: nothing
        QTest::newRow("price alert") << "price-alert:12:64000.5:BTC" << true << "BTC";
        // Blanks around the symbol go, but its case stays: "  eth " gives "eth".
        QTest::newRow("divergence, blanks") << "rsi-divergence:3:1:  eth " << true << "eth";
        QTest::newRow("three fields") << "price-alert:12:BTC" << true << "";
        QTest::newRow("five fields") << "price-alert:1:2:3:BTC" << true << "";
        QTest::newRow("other kind") << "news:1:2:BTC" << true << "";
        QTest::newRow("blank symbol") << "price-alert:1:2:   " << true << "";
        QTest::newRow("none") << "" << false << "";
    }
    void payload()
    {
        QFETCH(QString, payload);
        QFETCH(bool, present);
        QFETCH(QString, symbol);
        const auto parsed = shell::parseNotificationPayload(present ? std::optional<QString>(payload) : std::nullopt);
        // No result and an empty one look the same here, which is why the table uses an empty
        // symbol for nothing.
        QCOMPARE(parsed.value_or(QString()), symbol);
    }
};

QV_TEST_CLASS(AppActivityStateTest)
#include "app_activity_state_test.moc"
