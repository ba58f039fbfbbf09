/*
 * Checks that the activity state pauses after 60 s away from the foreground and resumes on return,
 * with a spy counting the change notifications and a hand-moved timer supplying the time.
 */
#include "support/manual_timer.h"
#include "support/test_registry.h"

#include "settings/app_activity_state.h"

#include <QSignalSpy>
#include <QTest>

using testsupport::ManualTimer;

class AppActivityStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pausesAfterSixtySeconds()
    {
        qint64 now = 0;
        auto timer = std::make_unique<ManualTimer>(&now);
        // Taken before the timer moves into state, which owns it from then on.
        ManualTimer *clock = timer.get();
        settings::AppActivityState state(std::move(timer));
        QSignalSpy spy(&state, &ui::Notifier::changed);

        // Away 59 s and back: never paused.
        state.setAppForeground(false);
        clock->advanceTo(59000);
        QVERIFY(!state.paused());
        state.setAppForeground(true);
        QVERIFY(!state.backgroundTimerArmed());
        // Far past the old 60000 deadline, so a timer left armed would pause here.
        clock->advanceTo(200000);
        QVERIFY(!state.paused());
        QCOMPARE(spy.size(), 0);

        // Away 60 s: paused once, notified once.
        state.setAppForeground(false);
        state.setAppForeground(false);  // the same value changes nothing
        // The second absence began at 200000, so its 60 s end exactly here.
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
};

QV_TEST_CLASS(AppActivityStateTest)
#include "app_activity_state_test.moc"
