#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/async.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace testsupport;

namespace {

// A task that ends after `ms` with `value`, or throws when `fail` is set.
QCoro::Task<int> later(int ms, int value, bool fail = false)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (fail)
        throw std::runtime_error("boom");
    co_return value;
}

QCoro::Task<void> laterVoid(int ms)
{
    co_await later(ms, 0);
}

// Ends after `ms`, counting its end in `ended`; throws `failure` when it is not empty.
QCoro::Task<void> counted(int ms, int *ended, QString failure)
{
    co_await later(ms, 0);
    ++*ended;
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

// Holds `flag` through a wait, as a task of `owner` would; throws when `fail` is set.
QCoro::Task<void> holdWhileWaiting(const QObject *owner, bool *flag, int ms, bool fail)
{
    ui::BusyScope busy(owner, *flag);
    co_await later(ms, 0);
    if (fail)
        throw std::runtime_error("boom");
}

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detachedTaskRunsItsContinuationWhileTheContextLives()
    {
        auto context = std::make_unique<QObject>();
        int got = 0;
        ui::startDetached(context.get(), later(10, 5), "Test task failed: ", [&got](int v) { got = v; });
        QTRY_COMPARE(got, 5);

        // The context goes before the task ends: the continuation is dropped.
        got = 0;
        bool ended = false;
        ui::startDetached(context.get(), later(30, 6), "Test task failed: ", [&got](int v) { got = v; });
        ui::startDetached(nullptr, laterVoid(60), "Test task failed: ", [&ended] { ended = true; });
        context.reset();
        QTRY_VERIFY(ended);
        QCOMPARE(got, 0);
    }

    void detachedFailureIsPrintedWithItsPrefix()
    {
        QTest::ignoreMessage(QtDebugMsg, "Test task failed: boom");
        QObject context;
        bool called = false;
        ui::startDetached(&context, later(5, 1, true), "Test task failed: ", [&called](int) { called = true; });
        pump(60);
        QVERIFY(!called);
    }

    void endsWithinWaitsAtMostTheLimit_data()
    {
        QTest::addColumn<int>("taskMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("ends in time") << 10 << 2000 << true;
        QTest::newRow("limit first") << 2000 << 30 << false;
        QTest::newRow("already done") << -1 << 30 << true;
    }
    void endsWithinWaitsAtMostTheLimit()
    {
        QFETCH(int, taskMs);
        QFETCH(int, limitMs);
        QFETCH(bool, inTime);
        auto task = taskMs < 0 ? []() -> QCoro::Task<void> { co_return; }() : laterVoid(taskMs);
        QCOMPARE(run(ui::endsWithin(std::move(task), std::chrono::milliseconds(limitMs), "Test task failed: ")), inTime);
    }

    void endsWithinCountsAFailureAsTheEnd()
    {
        QTest::ignoreMessage(QtDebugMsg, "Test task failed: boom");
        auto failing = []() -> QCoro::Task<void> { co_await later(5, 0, true); }();
        QVERIFY(run(ui::endsWithin(std::move(failing), std::chrono::milliseconds(2000), "Test task failed: ")));
    }

    void ticketsGoStaleWithANewGenerationOrTheOwner()
    {
        auto generation = std::make_unique<ui::Generation>();
        const ui::Generation::Ticket first = generation->ticket();
        const ui::Generation::Ticket same = generation->ticket();
        QVERIFY(first && same);
        QVERIFY(first == same);
        const ui::Generation::Ticket second = generation->next();
        QVERIFY(!(second == first));
        QVERIFY(!first);
        QVERIFY(!same);
        QVERIFY(second);
        QCOMPARE(generation->value(), quint64(1));
        ui::Generation other;  // the same value in another counter is another ticket
        other.next();
        QVERIFY(!(other.ticket() == second));
        generation.reset();
        QVERIFY(!second);  // safe to check after the owner is gone
        QVERIFY(!ui::Generation::Ticket());

        // A mount is one generation that ends at unmount (or with its owner).
        auto mount = std::make_unique<ui::Mount>();
        const ui::Generation::Ticket mounted = mount->ticket();
        QVERIFY(mount->isMounted() && mounted);
        mount->unmount();
        QVERIFY(!mount->isMounted() && !mounted && !mount->ticket());
        mount = std::make_unique<ui::Mount>();
        const ui::Generation::Ticket owned = mount->ticket();
        mount.reset();
        QVERIFY(!owned);
    }

    void awaitAllEndsEveryTaskAndPassesOnTheFirstFailure_data()
    {
        QTest::addColumn<QStringList>("failures");  // per task, in order; "" ends well
        QTest::addColumn<QString>("passedOn");
        QTest::newRow("all end well") << QStringList{"", "", ""} << QString();
        QTest::newRow("a late one fails") << QStringList{"", "", "third"} << "third";
        // The list order decides, not the time: the second fails first but the first is listed first.
        QTest::newRow("two fail") << QStringList{"first", "second", ""} << "first";
        QTest::newRow("none") << QStringList{} << QString();
    }
    void awaitAllEndsEveryTaskAndPassesOnTheFirstFailure()
    {
        QFETCH(QStringList, failures);
        QFETCH(QString, passedOn);
        static constexpr int kDelays[] = {30, 5, 60};
        int ended = 0;
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < failures.size(); ++i)
            tasks.push_back(counted(kDelays[i], &ended, failures[i]));
        QString got;
        try {
            run(ui::awaitAll(std::move(tasks)));
        } catch (const std::exception &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, passedOn);
        QCOMPARE(ended, int(failures.size()));  // nothing left running when it returns
    }

    void busyScopeHoldsTheFlagUntilTheTaskEnds_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("ends well") << false;
        QTest::newRow("throws") << true;
    }
    void busyScopeHoldsTheFlagUntilTheTaskEnds()
    {
        QFETCH(bool, fail);
        QObject owner;
        bool busy = false;
        auto task = holdWhileWaiting(&owner, &busy, 10, fail);
        QVERIFY(busy);  // set before the first await
        bool threw = false;
        try {
            run(std::move(task));
        } catch (const std::runtime_error &) {
            threw = true;
        }
        QCOMPARE(threw, fail);
        QVERIFY(!busy);
    }

    void busyScopeLeavesTheFlagOfAnOwnerThatIsGone()
    {
        // The flag stands for a member of the owner: once the owner is gone it must not be written.
        auto owner = std::make_unique<QObject>();
        bool busy = false;
        bool ended = false;
        ui::startDetached(nullptr, holdWhileWaiting(owner.get(), &busy, 20, false), "Test task failed: ",
                          [&ended] { ended = true; });
        owner.reset();
        QTRY_VERIFY(ended);
        QVERIFY(busy);
    }

    void busyScopeOfARunClearsOnlyWhileTheRunIsCurrent()
    {
        ui::Generation runs;
        bool busy = false;
        {
            ui::BusyScope first(runs.next(), busy);
            QVERIFY(busy);
        }
        QVERIFY(!busy);
        {
            ui::BusyScope stale(runs.next(), busy);
            runs.next();  // a stop: the new run owns the flag now
            busy = true;
        }
        QVERIFY(busy);
    }

    void busyScopeReleasesOnceAndRefusesASecondHold()
    {
        QObject owner;
        bool busy = false;
        int changes = 0;
        {
            std::optional<ui::BusyScope> held = ui::BusyScope::tryHold(&owner, busy);
            QVERIFY(held && busy);
            QVERIFY(!ui::BusyScope::tryHold(&owner, busy));
            ui::BusyScope moved(std::move(*held));
            held.reset();  // the moved-from scope clears nothing
            QVERIFY(busy);
            moved.release();
            QVERIFY(!busy);
            busy = true;  // another holder now: the released scope's end leaves it alone
        }
        QVERIFY(busy);
        {
            ui::BusyScope notifying(&owner, [&changes, &busy](bool on) {
                busy = on;
                ++changes;
            });
            QCOMPARE(changes, 1);
        }
        QCOMPARE(changes, 2);
        QVERIFY(!busy);
    }

    void signalOrTimeout()
    {
        ui::Notifier notifier;
        QTimer::singleShot(10, &notifier, [&notifier] { Q_EMIT notifier.changed(); });
        QVERIFY(run(qCoro(&notifier, &ui::Notifier::changed, std::chrono::milliseconds(2000))).has_value());
        QVERIFY(!run(qCoro(&notifier, &ui::Notifier::changed, std::chrono::milliseconds(20))).has_value());
    }
};

QV_TEST_CLASS(AsyncTest)
#include "async_test.moc"
