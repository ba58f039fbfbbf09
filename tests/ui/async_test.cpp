#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/async.h"
#include "ui/notifier.h"

#include <QTimer>
#include <QTest>

#include <stdexcept>

using namespace testsupport;

namespace {

// A task that ends after `ms` with `value`, or throws when `fail` is set.
QCoro::Task<int> later(int ms, int value, bool fail = false)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
    if (fail)
        throw std::runtime_error("boom");
    co_return value;
}

QCoro::Task<void> laterVoid(int ms)
{
    co_await later(ms, 0);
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
