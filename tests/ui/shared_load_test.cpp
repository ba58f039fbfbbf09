#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/shared_load.h"

#include <QString>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

QCoro::Task<int> keyedGated(ui::Future<int> gate)
{
    co_return co_await gate;
}

// Loads whose ends the test decides: each start of a key opens a gate the test completes or fails.
struct KeyedLoads {
    ui::KeyedSharedLoad<QString, int> store;
    std::map<QString, int> starts;
    std::map<QString, ui::Completer<int>> gates;

    ui::Future<int> join(const QString &key)
    {
        return store.join(key, [this, key] {
            ++starts[key];
            gates[key] = ui::Completer<int>();
            return keyedGated(gates[key].future());
        });
    }
    int startsOf(const QString &key) const
    {
        const auto found = starts.find(key);
        return found == starts.end() ? 0 : found->second;
    }
};

bool keyedFailed(const ui::Future<int> &future)
{
    try {
        future.result();
    } catch (const std::runtime_error &) {
        return true;
    }
    return false;
}

} // namespace

class KeyedSharedLoadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two callers of one key share one load; another key loads apart; an ended load is kept.
    void sharesOneLoadPerKey()
    {
        KeyedLoads loads;
        const ui::Future<int> first = loads.join(QStringLiteral("7:4"));
        const ui::Future<int> second = loads.join(QStringLiteral("7:4"));
        const ui::Future<int> other = loads.join(QStringLiteral("30:4"));
        QCOMPARE(loads.startsOf(QStringLiteral("7:4")), 1);
        QCOMPARE(loads.startsOf(QStringLiteral("30:4")), 1);
        QVERIFY(!first.isReady() && !other.isReady());
        loads.gates[QStringLiteral("7:4")].complete(11);
        loads.gates[QStringLiteral("30:4")].complete(22);
        QCOMPARE(run(first), 11);
        QCOMPARE(run(second), 11);
        QCOMPARE(run(other), 22);
        // Switching back asks nothing: the ended load is the answer, at once.
        const ui::Future<int> again = loads.join(QStringLiteral("7:4"));
        QVERIFY(again.isReady());
        QCOMPARE(again.result(), 11);
        QCOMPARE(loads.startsOf(QStringLiteral("7:4")), 1);
        QVERIFY(loads.store.contains(QStringLiteral("30:4")));
        QVERIFY(!loads.store.contains(QStringLiteral("1:4")));
        QVERIFY(!loads.store.value(QStringLiteral("1:4")).isReady());
    }

    // A failure reaches every caller of its key and stays until the key is forgotten; then the
    // key loads again, the other keys keep theirs; clear() forgets them all.
    void failureKeptUntilForgotten()
    {
        KeyedLoads loads;
        const ui::Future<int> first = loads.join(QStringLiteral("a"));
        const ui::Future<int> second = loads.join(QStringLiteral("a"));
        const ui::Future<int> kept = loads.join(QStringLiteral("b"));
        loads.gates[QStringLiteral("a")].fail(std::make_exception_ptr(std::runtime_error("500")));
        loads.gates[QStringLiteral("b")].complete(2);
        QTRY_VERIFY(first.isReady() && second.isReady() && kept.isReady());
        QVERIFY(keyedFailed(first));
        QVERIFY(keyedFailed(second));
        QVERIFY(keyedFailed(loads.join(QStringLiteral("a"))));
        QCOMPARE(loads.startsOf(QStringLiteral("a")), 1);

        loads.store.forget(QStringLiteral("a"));
        const ui::Future<int> retried = loads.join(QStringLiteral("a"));
        QCOMPARE(loads.startsOf(QStringLiteral("a")), 2);
        loads.gates[QStringLiteral("a")].complete(1);
        QCOMPARE(run(retried), 1);
        QCOMPARE(loads.join(QStringLiteral("b")).result(), 2);
        QCOMPARE(loads.startsOf(QStringLiteral("b")), 1);

        loads.store.clear();
        loads.join(QStringLiteral("a"));
        loads.join(QStringLiteral("b"));
        QCOMPARE(loads.startsOf(QStringLiteral("a")), 3);
        QCOMPARE(loads.startsOf(QStringLiteral("b")), 2);
        // The last two loads end too, so that no load is left waiting when the test ends.
        loads.gates[QStringLiteral("a")].complete(3);
        loads.gates[QStringLiteral("b")].complete(4);
        QTRY_VERIFY(loads.store.value(QStringLiteral("a")).isReady() && loads.store.value(QStringLiteral("b")).isReady());
    }

    // A load forgotten while it runs still answers its callers; the key's next caller gets a new
    // load. A store destroyed mid-load leaves its callers answered too.
    void runningLoadOutlivesItsEntry()
    {
        KeyedLoads loads;
        const ui::Future<int> early = loads.join(QStringLiteral("a"));
        ui::Completer<int> firstGate = loads.gates[QStringLiteral("a")];
        loads.store.forget(QStringLiteral("a"));
        const ui::Future<int> late = loads.join(QStringLiteral("a"));
        QCOMPARE(loads.startsOf(QStringLiteral("a")), 2);
        firstGate.complete(1);
        loads.gates[QStringLiteral("a")].complete(2);
        QCOMPARE(run(early), 1);
        QCOMPARE(run(late), 2);

        ui::Completer<int> gate;
        ui::Future<int> orphan;
        {
            ui::KeyedSharedLoad<int, int> store;
            orphan = store.join(168, [&gate] { return keyedGated(gate.future()); });
        }
        gate.complete(168);
        QCOMPARE(run(orphan), 168);
    }
};

QV_TEST_CLASS(KeyedSharedLoadTest)
#include "shared_load_test.moc"
