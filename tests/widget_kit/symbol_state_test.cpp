/*
 * Drives a SymbolState through overlapping loads, a start-up with two waits, a linked coin switch
 * and a dispose, with the waits and replies released by hand. FollowerState hands its steps to
 * `life` as callbacks: start() follows the shared coin and launches startUp(), which ends in
 * load(), and a load that gets as far as asking parks a completer in `replies`. The two coin
 * sources hold completers of their own, so a start-up can be stopped at either wait and inspected.
 * Results may need the event loop, so the tests poll with QTRY macros for what must happen, and
 * call processEvents() before checking that something did not.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/async.h"
#include "ui/future.h"
#include "ui/notifier.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QTest>

#include <deque>
#include <stdexcept>

using namespace testsupport;

namespace {

// Turns a future into the task that a load awaits. The gate is taken by value so that it lives in
// the coroutine frame: the caller passes a temporary, which is gone by the time the reply comes.
QCoro::Task<QString> symbolGated(ui::Future<QString> gate)
{
    co_return co_await gate;
}

// A shared coin whose own restore ends when the test says.
class GatedSharedSymbol : public widget_kit::SharedSymbolSource {
public:
    std::optional<QString> held;
    ui::Completer<ui::Done> restoring;
    // Must stay below `restoring`: members are initialised in declaration order, and this
    // initialiser calls into that completer. It is stored because restore() returns a reference.
    std::optional<ui::Future<ui::Done>> restoreFuture = restoring.future();

    const std::optional<QString> &symbol() const override { return held; }
    const std::optional<QString> &lastConcreteSymbol() const override { return held; }
    // Listeners hear only of a real change. With BTC/USDT held, selecting BTC/USDT again is silent
    // and selecting ETH/USDT notifies once; nullopt is ignored, so a held coin cannot be cleared
    // this way. `held` is set before notifying, so a listener that reads symbol() sees the new
    // coin.
    void selectSharedSymbol(const std::optional<QString> &text) override
    {
        if (text && text != held) {
            held = text;
            notifyListeners();
        }
    }
    void setSharedSymbolIfUnset(const std::optional<QString> &text) override
    {
        if (!held)
            selectSharedSymbol(text);
    }
    void rememberSharedSymbol(const std::optional<QString> &) override {}
    void applyLinkedSymbol(const QString &symbol) override { selectSharedSymbol(symbol); }
    const std::optional<ui::Future<ui::Done>> &restore() const override { return restoreFuture; }
};

// A linked coin whose store loads when the test says (the switch waits for it).
class LateLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    std::optional<QString> coin;
    ui::Completer<ui::Done> loaded;
    int asked = 0;

    bool linkingEnabled() const override { return true; }
    const std::optional<QString> &linkedSymbol() const override { return coin; }
    bool isLinkedCoinSuspended() const override { return false; }
    // Answers with the coin to switch to, or nullopt when there is none or it is already shown.
    // With `coin` ETH/USDT and `current` BTC/USDT it fills the request with pending ETH/USDT and
    // previous BTC/USDT and returns ETH/USDT. The request is held by reference across the wait, so
    // the caller must keep it alive until the task ends.
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> current) override
    {
        // Counted before the wait, so a test can tell that start-up has reached this point while
        // the store is still loading.
        ++asked;
        co_await loaded.future();
        // Read after the wait, so a coin set while the store was loading counts too.
        if (!coin || current == coin)
            co_return std::nullopt;
        request.pendingSymbol = coin;
        request.previousSymbol = current.value_or(QString());
        co_return coin;
    }
    void setLinkedCoin(const QString &symbol) override { coin = symbol; }
};

// The smallest state that follows a coin: one reply per load, answered when the test says.
class FollowerState : public ui::Notifier {
public:
    widget_kit::SymbolState life{this};
    // Neither source is owned. The tests declare them before the state, so they are destroyed
    // after it.
    GatedSharedSymbol *shared = nullptr;
    LateLinkedCoin *linked = nullptr;
    QString symbol = QStringLiteral("ALL");
    bool loading = false;
    std::optional<QString> shown;
    QStringList asked;
    QStringList failures;
    int restores = 0;
    int sharedChanges = 0;
    // Grows in step with `asked`: entry i of both belongs to the same load, which is how answer()
    // picks one. Adding to the end of a deque leaves the existing completers where they are.
    std::deque<ui::Completer<QString>> replies;

    // Not a coroutine itself, so the ticket and the coin are taken at the moment of the call. A
    // later change of `symbol` therefore does not alter what this load asks for, and two loads
    // called in a row get their tickets in that order.
    QCoro::Task<void> load()
    {
        const ui::Generation::Ticket ticket = life.nextLoad();
        const QString coin = symbol;
        return ui::runLoad(
            ui::BusyScope(ticket, [this](bool on) { loading = on; }), ticket, "Error loading a test reply: ",
            [this, coin] {
                asked << coin;
                replies.emplace_back();
                return symbolGated(replies.back().future());
            },
            [this, coin](QString reply) {
                // Settles against the coin this load asked for, not the current `symbol`. A
                // returned coin means the switch failed: after asking for ETH/USDT and getting
                // XRP/USDT, it is BTC/USDT, the coin shown before.
                const std::optional<QString> back = life.settleLinkedCoin(coin, reply);
                if (back) {
                    // Set before load(), which copies `symbol` when called. The rejected reply
                    // never reaches `shown`; the new load's reply does.
                    symbol = *back;
                    ui::startDetached(this, load(), "Error loading a test reply: ");
                    return;
                }
                shown = reply;
            },
            [this](const std::exception &failure) { failures << QString::fromUtf8(failure.what()); });
    }

    // Only assembles the steps; runStartUp() decides when each one runs. They are callbacks rather
    // than values because restore may change `symbol` after this function has built them, and
    // shownCoin has to report the restored coin.
    QCoro::Task<void> startUp()
    {
        widget_kit::SymbolState::StartUp steps;
        steps.sharedSymbol = shared;
        steps.restore = [this] {
            ++restores;
            // Keeps the present coin when there is no shared source or it holds nothing, so such a
            // start-up loads "ALL".
            symbol = shared && shared->symbol() ? *shared->symbol() : symbol;
        };
        steps.restoreFailure = "Error restoring a test state: ";
        steps.linkedCoin = linked;
        steps.shownCoin = [this] { return std::optional<QString>(symbol); };
        steps.showLinkedCoin = [this](const QString &coin) { symbol = coin; };
        steps.load = [this] { return load(); };
        return life.runStartUp(std::move(steps));
    }

    // Goes no further when `life` refuses to start, so a refused call neither follows the shared
    // coin again nor begins another start-up.
    void start()
    {
        if (!life.start())
            return;
        if (shared)
            life.follow(shared, [this] { ++sharedChanges; });
        ui::startDetached(this, startUp(), "Error restoring a test state: ");
    }
};

// A null reply makes the load fail with "503". The index is unchecked, so the load must already
// have asked; tests first check or wait for `asked` to grow.
void answer(FollowerState &state, std::size_t index, const std::optional<QString> &reply)
{
    if (reply)
        state.replies[index].complete(*reply);
    else
        state.replies[index].fail(std::make_exception_ptr(std::runtime_error("503")));
}

} // namespace

class SymbolStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loads overlap: only the newest applies its reply, its failure and the end of its busy flag,
    // whichever answers last.
    void staleReplyDropped_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<bool>("olderFails");
        QTest::newRow("the older answers last") << true << false;
        QTest::newRow("the older answers first") << false << false;
        QTest::newRow("the older fails last") << true << true;
    }
    void staleReplyDropped()
    {
        QFETCH(bool, newestFirst);
        QFETCH(bool, olderFails);
        FollowerState state;
        // Starts `life` directly instead of calling state.start(), so no start-up adds a load of
        // its own: the two loads below are entries 0 and 1.
        QVERIFY(state.life.start());
        state.symbol = QStringLiteral("BTC/USDT");
        ui::startDetached(&state, state.load(), "Error loading a test reply: ");
        state.symbol = QStringLiteral("ETH/USDT");
        ui::startDetached(&state, state.load(), "Error loading a test reply: ");
        // Compared without a turn of the event loop, so both requests must have gone out before
        // startDetached() returned.
        QCOMPARE(state.asked, QStringList({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}));
        QVERIFY(state.loading);
        const std::optional<QString> older = olderFails ? std::nullopt : std::optional<QString>(QStringLiteral("btc"));
        if (newestFirst) {
            answer(state, 1, QStringLiteral("eth"));
            QTRY_VERIFY(!state.loading);
            answer(state, 0, older);
        } else {
            answer(state, 0, older);
            // Gives the older reply its chance to land. It must neither be shown nor clear the
            // busy flag, which now belongs to the newer load.
            QCoreApplication::processEvents();
            QVERIFY(state.loading);
            QVERIFY(!state.shown);
            answer(state, 1, QStringLiteral("eth"));
        }
        QTRY_COMPARE(state.shown, std::optional<QString>(QStringLiteral("eth")));
        // When the newest answered first, the wait above passes at once because "eth" is already
        // shown. This turn lets the older reply or failure come through before the same values are
        // checked again.
        QCoreApplication::processEvents();
        QCOMPARE(state.shown, std::optional<QString>(QStringLiteral("eth")));
        QVERIFY(!state.loading);
        QVERIFY(state.failures.isEmpty());
        QCOMPARE(state.life.loadGeneration(), quint64(2));
    }

    // Disposed mid-load: the reply (or failure) changes nothing, a later load asks nothing, the
    // shared coin is no longer followed and a start-up does nothing.
    void disposeMidLoad_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("the reply comes") << false;
        QTest::newRow("the load fails") << true;
    }
    void disposeMidLoad()
    {
        QFETCH(bool, fails);
        GatedSharedSymbol shared;
        // Completed up front, so start-up does not stop at the shared coin's restore and the
        // dispose falls in the middle of the load.
        shared.restoring.complete(ui::Done{});
        FollowerState state;
        state.shared = &shared;
        state.start();
        QTRY_COMPARE(state.asked.size(), 1);
        state.life.dispose();
        // A second dispose has to be harmless.
        state.life.dispose();
        QVERIFY(!state.life.isMounted());
        answer(state, 0, fails ? std::nullopt : std::optional<QString>(QStringLiteral("late")));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!state.shown);
        QVERIFY(state.failures.isEmpty());
        QVERIFY(state.loading);  // left as it was: nothing of a disposed state is touched

        // From here on, everything that could wake the state is tried after the dispose. The
        // counts below stay at their earlier values: one request and one restore, both from before
        // it.
        ui::startDetached(&state, state.load(), "Error loading a test reply: ");
        ui::startDetached(&state, state.startUp(), "Error restoring a test state: ");
        // The source held nothing, so this is a real change and does notify; a zero
        // `sharedChanges` then shows that the state no longer listens.
        shared.selectSharedSymbol(QStringLiteral("SOL/USDT"));
        bool ran = false;
        state.life.afterFrame([&ran] { ran = true; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(state.asked.size(), 1);
        QCOMPARE(state.restores, 1);
        QCOMPARE(state.sharedChanges, 0);
        QVERIFY(!ran);
        QVERIFY(!state.life.start());
        QVERIFY(!state.life.loadTicket());
    }

    // The first show waits for the shared coin's restore, reads the choices once, then waits for
    // the linked coin's store and loads once, for the linked coin. A reply for that coin settles
    // the switch; one for another coin goes back to the coin shown before, in one more load.
    void linkedCoinArrivesLate_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shownCoin");
        QTest::newRow("the linked coin answers") << "ETH/USDT" << "ETH/USDT";
        QTest::newRow("another coin answers") << "XRP/USDT" << "BTC/USDT";
    }
    void linkedCoinArrivesLate()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shownCoin);
        GatedSharedSymbol shared;
        // Shared BTC/USDT, linked ETH/USDT and the initial "ALL" all differ, so the value of
        // `symbol` tells which start-up step ran last.
        shared.held = QStringLiteral("BTC/USDT");
        LateLinkedCoin linked;
        linked.coin = QStringLiteral("ETH/USDT");
        FollowerState state;
        state.shared = &shared;
        state.linked = &linked;
        state.start();
        // A repeated start must not add a second restore, switch or load; the counts at the end
        // would show it.
        state.start();
        QCoreApplication::processEvents();
        QCOMPARE(state.restores, 0);
        QCOMPARE(linked.asked, 0);
        QVERIFY(state.asked.isEmpty());

        shared.restoring.complete(ui::Done{});
        QTRY_COMPARE(state.restores, 1);
        QCOMPARE(state.symbol, QStringLiteral("BTC/USDT"));
        QTRY_COMPARE(linked.asked, 1);
        // Start-up is now parked on the linked store. Without this turn, a load that wrongly went
        // ahead might not have shown up yet.
        QCoreApplication::processEvents();
        QVERIFY(state.asked.isEmpty());

        linked.loaded.complete(ui::Done{});
        QTRY_COMPARE(state.asked, QStringList{QStringLiteral("ETH/USDT")});
        QCOMPARE(state.symbol, QStringLiteral("ETH/USDT"));
        state.replies[0].complete(reply);
        if (shownCoin == QLatin1String("ETH/USDT")) {
            QTRY_COMPARE(state.shown, std::optional<QString>(reply));
        } else {
            // The way back is a load of its own, so it needs a second reply. That one matches the
            // coin asked for and is shown, and the counts below confirm that start-up did not run
            // again.
            QTRY_COMPARE(state.asked.size(), 2);
            QCOMPARE(state.asked.last(), shownCoin);
            state.replies[1].complete(shownCoin);
            QTRY_COMPARE(state.shown, std::optional<QString>(shownCoin));
        }
        QCOMPARE(state.symbol, shownCoin);
        QCOMPARE(state.restores, 1);
        QCOMPARE(linked.asked, 1);
        QTRY_VERIFY(!state.loading);
    }

    // A second start-up (a new shared coin) stops the first where it waits: one read, one load.
    void newerStartUpStopsTheEarlier()
    {
        GatedSharedSymbol shared;
        FollowerState state;
        state.shared = &shared;
        state.start();
        // Begins while the first start-up still waits for the shared restore, so completing that
        // one future releases both waits.
        ui::startDetached(&state, state.startUp(), "Error restoring a test state: ");
        shared.restoring.complete(ui::Done{});
        QTRY_COMPARE(state.asked.size(), 1);
        // One load has been asked by now; this turn would let a surviving first start-up add
        // another.
        QCoreApplication::processEvents();
        QCOMPARE(state.restores, 1);
        QCOMPARE(state.asked.size(), 1);
        // The load answers, so that nothing is left waiting when the test ends.
        answer(state, 0, state.asked.first());
        QTRY_VERIFY(!state.loading);
    }
    // The followed coin counts as moved only while mounted, when the source holds one and it is
    // another than the one shown; the dispose ends the life once.
    void movedCoin_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<QString>("moved");
        QTest::newRow("another coin") << QStringLiteral("ETHUSDT") << QStringLiteral("BTCUSDT") << true << false
                                      << QStringLiteral("ETHUSDT");
        QTest::newRow("the coin shown") << QStringLiteral("BTCUSDT") << QStringLiteral("BTCUSDT") << true << false << QString();
        QTest::newRow("no coin held") << QString() << QStringLiteral("BTCUSDT") << true << false << QString();
        QTest::newRow("nothing followed") << QStringLiteral("ETHUSDT") << QStringLiteral("BTCUSDT") << false << false << QString();
        QTest::newRow("disposed") << QStringLiteral("ETHUSDT") << QStringLiteral("BTCUSDT") << true << true << QString();
    }
    void movedCoin()
    {
        QFETCH(QString, held);
        QFETCH(QString, shown);
        QFETCH(bool, followed);
        QFETCH(bool, disposed);
        QFETCH(QString, moved);
        GatedSharedSymbol shared;
        // An empty column leaves `held` as nullopt, so the source holds no coin at all rather than
        // an empty text.
        if (!held.isEmpty())
            shared.held = held;
        FollowerState state;
        int changes = 0;
        // Follows without life.start(): a state counts as mounted from its construction until its
        // dispose, started or not.
        if (followed)
            state.life.follow(&shared, [&changes] { ++changes; });
        if (disposed) {
            QVERIFY(state.life.dispose());
            QVERIFY(!state.life.dispose());
        }
        QCOMPARE(state.life.movedCoin(shown), moved.isEmpty() ? std::nullopt : std::optional<QString>(moved));
        // Comes after the movedCoin() check because it replaces the held coin. SOLUSDT is in none
        // of the rows, so the source notifies each time, and `changes` depends only on whether the
        // state still follows.
        shared.selectSharedSymbol(QStringLiteral("SOLUSDT"));
        QCOMPARE(changes, followed && !disposed ? 1 : 0);
    }
    // A flag changes only while mounted and only to another value.
    void setWhileMounted_data()
    {
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("changed");
        QTest::newRow("mounted, another value") << false << false << true << true;
        QTest::newRow("mounted, the same value") << false << true << true << false;
        // The value differs from the flag here, so only the dispose can be what stops the change.
        QTest::newRow("disposed") << true << false << true << false;
    }
    void setWhileMounted()
    {
        QFETCH(bool, disposed);
        QFETCH(bool, held);
        QFETCH(bool, value);
        QFETCH(bool, changed);
        FollowerState state;
        if (disposed)
            state.life.dispose();
        bool flag = held;
        QCOMPARE(state.life.setWhileMounted(flag, value), changed);
        QCOMPARE(flag, changed ? value : held);
    }
};

// The generated .moc is included at the end because a class with Q_OBJECT defined in a .cpp file
// needs its meta-object code compiled in the same file, after the class.
QV_TEST_CLASS(SymbolStateTest)
#include "symbol_state_test.moc"
