/*
 * Tests the store that keeps one coin linked between screens, and the router that opens a coin on
 * the attached dashboard. A new fixture is built for each test and data row, and it owns both the
 * store and the router. The store tests write preferences first and load afterwards, because the
 * load reads them only once; they then compare the values in memory, the change notifications and
 * what went back to the preferences. The router tests attach a handler that records what it saw at
 * the moment it was called, so they can check which screens were already closed by then.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "widget_kit/pair_symbols.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::LinkedCoinStore;

namespace {

using OptText = std::optional<QString>;

// What the attached dashboard saw when it was asked to show a coin.
struct ShownCoin {
    // The coin as the router hands it over, so already in the "BASE/QUOTE" form whatever text the
    // caller passed.
    QString pair;
    // Empty when the caller gave no timeframe or only blanks.
    OptText timeframe;
    // Pages on the navigator at the moment of the call; 0 also stands for "attached without a
    // navigator".
    int navigatorDepth = 0;
    bool modalOpen = false;
};

// The texts are taken by value so that the coroutine frame holds its own copies. The two pointers
// are only borrowed: the vector and the navigator must still exist whenever the router calls the
// handler.
QCoro::Task<void> recordShownCoin(std::vector<ShownCoin> *shown, ui::Navigator *navigator, QString pair, OptText timeframe)
{
    // Depth and modal are read here, inside the handler, and not after the call returns. That is
    // what proves that the screens above were closed before the dashboard was asked to show the
    // coin. The null check comes first because tests without pages pass no navigator.
    shown->push_back({pair, timeframe, navigator ? navigator->depth() : 0,
                      navigator && ui::currentModal(navigator->window()) != nullptr});
    co_return;
}

} // namespace

class LinkedCoinTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // The reference is good only until cleanup() drops the fixture that owns the store.
    LinkedCoinStore &store() { return f->linkedCoins; }

    // Attaches a recording handler for the given owner. The owner is the identity that later
    // attach and detach calls are matched by; the route is the page the router goes back to, and
    // is null in tests that have no pages.
    void attach(QObject *owner, std::vector<ShownCoin> *shown, ui::Navigator *navigator, QWidget *route)
    {
        // The lambda is not itself a coroutine: it passes its captures on as arguments to one.
        // Captures of a coroutine lambda live in the closure and would be gone if the closure died
        // before the task ended.
        f->router.attachDashboard({owner, [shown, navigator](QString pair, OptText timeframe) {
                                       return recordShownCoin(shown, navigator, pair, timeframe);
                                   }},
                                  route);
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a store that loads once per run starts
    // unloaded in each row.
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup() { f.reset(); }

    // One text goes through three normalizers that differ only for special inputs, so a row holds
    // the expected result of each. An empty optional means "no symbol"; the chart form, a plain
    // string, uses "" for that.
    void symbolForms_data()
    {
        QTest::addColumn<OptText>("text");
        QTest::addColumn<OptText>("pair");       // formatPairSymbol
        QTest::addColumn<OptText>("quickPick");  // normalizeQuickPickSymbol
        QTest::addColumn<QString>("chart");      // chartPairSymbol
        const OptText none;
        QTest::newRow("bare base") << OptText("btc") << OptText("BTC/USDT") << OptText("BTC/USDT") << "BTC/USDT";
        QTest::newRow("exchange pair") << OptText(" BTCUSDT ") << OptText("BTC/USDT") << OptText("BTC/USDT") << "BTC/USDT";
        // The pair forms still append the quote and give USDT/USDT, while the chart form leaves
        // the lone quote coin as it is.
        QTest::newRow("usdt alone") << OptText("USDT") << OptText("USDT/USDT") << OptText("USDT/USDT") << "USDT";
        QTest::newRow("other quote") << OptText(" eth/btc ") << OptText("ETH/BTC") << OptText("ETH/BTC") << "ETH/BTC";
        // "all" is a filter word and not a coin: only formatPairSymbol lets it through, in upper
        // case.
        QTest::newRow("all") << OptText("all") << OptText("ALL") << none << "";
        QTest::newRow("blank") << OptText("   ") << none << none << "";
        QTest::newRow("absent") << none << none << none << "";
    }
    void symbolForms()
    {
        QFETCH(OptText, text);
        QTEST(widget_kit::formatPairSymbol(text), "pair");
        QTEST(widget_kit::normalizeQuickPickSymbol(text), "quickPick");
        // chartPairSymbol takes a plain string, so the "absent" row reaches it as a null string.
        QTEST(widget_kit::chartPairSymbol(text.value_or(QString())), "chart");
    }

    // The recent lists run from newest to oldest. The pick is raw text as a user might type it,
    // and the expected values show its normalized form.
    void setLinkedCoin_data()
    {
        QTest::addColumn<bool>("linking");
        QTest::addColumn<QStringList>("recentBefore");
        QTest::addColumn<OptText>("linkedBefore");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("recentAfter");
        QTest::addColumn<OptText>("linkedAfter");
        QTest::addColumn<int>("notifications");

        // Five is the length at which the recent list is full: adding F puts it in front and
        // pushes E/USDT, the last one, out.
        const QStringList five{"A/USDT", "B/USDT", "C/USDT", "D/USDT", "E/USDT"};
        QTest::newRow("moves to the front") << true << QStringList{"ETH/USDT", "BTC/USDT"} << OptText() << "btcusdt"
                                            << QStringList{"BTC/USDT", "ETH/USDT"} << OptText("BTC/USDT") << 1;
        QTest::newRow("a sixth coin drops the oldest") << true << five << OptText("A/USDT") << "F"
                                                       << QStringList{"F/USDT", "A/USDT", "B/USDT", "C/USDT", "D/USDT"}
                                                       << OptText("F/USDT") << 1;
        QTest::newRow("all changes nothing") << true << QStringList{"ETH/USDT"} << OptText("ETH/USDT") << "ALL"
                                             << QStringList{"ETH/USDT"} << OptText("ETH/USDT") << 0;
        // The list is reordered and stored although the linked coin stays the same, yet the
        // notification count is 0: reordering alone does not wake listeners.
        QTest::newRow("already linked: reordered, nobody told")
            << true << QStringList{"ETH/USDT", "BTC/USDT"} << OptText("BTC/USDT") << "BTC"
            << QStringList{"BTC/USDT", "ETH/USDT"} << OptText("BTC/USDT") << 0;
        // With linking off the pick still enters the recent list and is still announced once, but
        // the linked coin stays ETH/USDT.
        QTest::newRow("linking off: recent list and listeners only")
            << false << QStringList{"ETH/USDT"} << OptText("ETH/USDT") << "sol"
            << QStringList{"SOL/USDT", "ETH/USDT"} << OptText("ETH/USDT") << 1;
    }
    void setLinkedCoin()
    {
        QFETCH(bool, linking);
        QFETCH(QStringList, recentBefore);
        QFETCH(OptText, linkedBefore);
        QFETCH(QString, pick);
        QFETCH(QStringList, recentAfter);
        QFETCH(OptText, linkedAfter);
        // The preferences have to be in place before the load below, since later changes to them
        // are not read.
        f->prefs().setBool(QString::fromLatin1(dashboard::kLinkedCoinEnabledPref), linking);
        f->prefs().setStringList(QString::fromLatin1(dashboard::kRecentSymbolsPref), recentBefore);
        // A row without a linked coin leaves the key absent, which differs from storing an empty
        // text.
        if (linkedBefore)
            f->prefs().setString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref), *linkedBefore);
        run(store().ensureLinkedCoinLoaded());
        // The load sends a notification of its own, so the spy starts after it and counts only
        // what the pick causes.
        QSignalSpy spy(&store(), &ui::Notifier::changed);

        store().setLinkedCoin(pick);
        QCOMPARE(store().recentSymbols(), recentAfter);
        QCOMPARE(store().linkedSymbol(), linkedAfter);
        QTEST(int(spy.size()), "notifications");
        // Both lists reach the device-wide keys.
        QCOMPARE(f->prefs().getStringList(QString::fromLatin1(dashboard::kRecentSymbolsPref)), std::optional(recentAfter));
        // The stored coin must follow the one in memory, also where the pick was ignored or
        // linking is off.
        QCOMPARE(f->prefs().getString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref)), linkedAfter);
    }

    void loadOncePerRun()
    {
        // Stored in a raw form on purpose: the load has to normalize it to ETH/USDT.
        f->prefs().setString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref), QStringLiteral("ethusdt"));
        QSignalSpy spy(&store(), &ui::Notifier::changed);
        run(store().ensureLinkedCoinLoaded());
        QCOMPARE(store().linkedSymbol(), OptText(QStringLiteral("ETH/USDT")));
        QVERIFY(store().linkingEnabled());  // absent: on
        QVERIFY(store().recentSymbols().isEmpty());
        QCOMPARE(spy.size(), 1);
        // Later calls read nothing again.
        f->prefs().setBool(QString::fromLatin1(dashboard::kLinkedCoinEnabledPref), false);
        // The preference now says "off", so a second read would show up both in the flag and as
        // another notification.
        run(store().ensureLinkedCoinLoaded());
        QVERIFY(store().linkingEnabled());
        QCOMPARE(spy.size(), 1);
    }

    void loadKeepsACoinLinkedMeanwhile()
    {
        // A coin picked before the load wins over the stored one.
        store().setLinkedCoin(QStringLiteral("SOL"));
        // Written after the pick, so that the load really finds a different coin in the
        // preferences than the one in memory.
        f->prefs().setString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref), QStringLiteral("ETH/USDT"));
        run(store().ensureLinkedCoinLoaded());
        QCOMPARE(store().linkedSymbol(), OptText(QStringLiteral("SOL/USDT")));
    }

    // Nothing is stored, so linking starts switched on. Switching it to the value it already has
    // must do nothing, not even link the coin passed along.
    void switchingLinking()
    {
        run(store().ensureLinkedCoinLoaded());
        QSignalSpy spy(&store(), &ui::Notifier::changed);
        store().setLinkingEnabled(true, QStringLiteral("BTC"));  // unchanged: nothing
        QCOMPARE(spy.size(), 0);
        QVERIFY(!store().linkedSymbol());
        store().setLinkingEnabled(false, QStringLiteral("BTC"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(f->prefs().getBool(QString::fromLatin1(dashboard::kLinkedCoinEnabledPref)), std::optional(false));
        // Switching on links the coin of the current screen, normalized from " adausdt " to
        // ADA/USDT. Flag and coin change together but are announced once, which takes the count
        // from 1 to 2.
        store().setLinkingEnabled(true, QStringLiteral(" adausdt "));
        QCOMPARE(store().linkedSymbol(), OptText(QStringLiteral("ADA/USDT")));
        QCOMPARE(f->prefs().getString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref)), OptText(QStringLiteral("ADA/USDT")));
        QCOMPARE(spy.size(), 2);
    }

    // A screen asks whether it should change to the linked coin, here ETH/USDT in every row. An
    // empty "handed" means it keeps its own coin.
    void pendingSwitch_data()
    {
        QTest::addColumn<bool>("linking");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<QString>("screenSymbol");
        QTest::addColumn<OptText>("handed");
        QTest::newRow("a screen on another coin") << true << false << " btcusdt " << OptText("ETH/USDT");
        // ETHUSDT and ETH/USDT are the same coin once normalized; comparing the raw texts would
        // cause a pointless switch.
        QTest::newRow("the same coin in another form") << true << false << "ETHUSDT" << OptText();
        QTest::newRow("linking off") << false << false << "BTC" << OptText();
        QTest::newRow("suspended") << true << true << "BTC" << OptText();
    }
    void pendingSwitch()
    {
        QFETCH(bool, linking);
        QFETCH(bool, suspended);
        QFETCH(QString, screenSymbol);
        QFETCH(OptText, handed);
        f->prefs().setBool(QString::fromLatin1(dashboard::kLinkedCoinEnabledPref), linking);
        f->prefs().setString(QString::fromLatin1(dashboard::kLinkedCoinSymbolPref), QStringLiteral("ETH/USDT"));
        if (suspended)
            store().pauseLinkedCoinSwitch();
        widget_kit::LinkedSymbolRequest request;
        // No load was run before this call, so the answer depends on the call loading the
        // preferences itself.
        QCOMPARE(run(store().pendingLinkedCoinSwitch(request, screenSymbol)), handed);
        QCOMPARE(request.pendingSymbol, handed);
        // The previous symbol is the screen's own text, only trimmed: " btcusdt " is kept as
        // "btcusdt" and not as BTC/USDT. Without a switch the request stays empty.
        QCOMPARE(request.previousSymbol, handed ? OptText(screenSymbol.trimmed()) : OptText());
    }

    // The pause starts at 1000 on the fixture's clock and lasts 5000, so 5999 is still inside and
    // 6000 is already outside: the end is exclusive.
    void suspensionLastsFiveSeconds()
    {
        f->now = 1000;
        store().pauseLinkedCoinSwitch();
        QVERIFY(store().isLinkedCoinSuspended());
        f->now = 5999;
        QVERIFY(store().isLinkedCoinSuspended());
        f->now = 6000;
        QVERIFY(!store().isLinkedCoinSuspended());
    }

    void routerAttachAndDetach()
    {
        // The pages serve only as identities, so plain objects are enough.
        QObject dashboardPage, otherPage;
        std::vector<ShownCoin> shown;
        QSignalSpy available(&f->router, &dashboard::DashboardRouter::myChartAvailableChanged);
        run(f->router.openInMyChart(nullptr, QStringLiteral("BTC")));  // nothing attached
        QVERIFY(shown.empty());

        attach(&dashboardPage, &shown, nullptr, nullptr);
        // The same owner attaching again must not announce availability a second time, hence the
        // count of 1 below.
        attach(&dashboardPage, &shown, nullptr, nullptr);  // again after a build: no news
        QVERIFY(f->router.myChartAvailable());
        QCOMPARE(available.size(), 1);
        QVERIFY(f->router.holdsMyChartHandler(&dashboardPage));
        QVERIFY(!f->router.holdsMyChartHandler(&otherPage));
        f->router.detachDashboard(&otherPage);  // another page's dispose leaves this one attached
        QVERIFY(f->router.myChartAvailable());

        // Neither "all" nor blanks name a coin, so the handler is not called even though one is
        // attached.
        run(f->router.openInMyChart(nullptr, QStringLiteral("all")));
        run(f->router.openInMyChart(nullptr, QStringLiteral("  ")));
        QVERIFY(shown.empty());
        // A blank timeframe reaches the handler as none, not as an empty text.
        run(f->router.openInMyChart(nullptr, QStringLiteral("solusdt"), QStringLiteral("  ")));
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].pair, QStringLiteral("SOL/USDT"));
        QCOMPARE(shown[0].timeframe, OptText());

        f->router.detachDashboard(&dashboardPage);
        QVERIFY(!f->router.myChartAvailable());
        // One signal for becoming available and one for becoming unavailable; the detach by the
        // other page added none.
        QCOMPARE(available.size(), 2);
        run(f->router.openInMyChart(nullptr, QStringLiteral("BTC")));
        QCOMPARE(shown.size(), size_t(1));
    }

    // Stacks home, a coin page and a dialog, then opens a coin from inside the dialog. The router
    // has to close the dialog and pop to the attached route before it calls the handler.
    void openInMyChartClosesWhatLiesAbove()
    {
        auto *navigator = new ui::Navigator;
        f->window->layout()->addWidget(navigator);
        ui::appNavigatorKey().set(navigator);  // dialogs are routes of the root navigator
        auto *home = new QLabel(QStringLiteral("dashboard"));
        navigator->push(home, QStringLiteral("home"));
        navigator->push(new QLabel(QStringLiteral("coin page")), QStringLiteral("coin"));
        auto *dialogContent = new QLabel(QStringLiteral("alert list"));
        // The future completes when the dialog closes, which is how the test later knows that
        // whoever waits for the dialog is released.
        ui::Future<ui::RouteResult> dialog = ui::showDialog(navigator, dialogContent);
        QTRY_VERIFY(ui::currentModal(f->window.get()));

        QObject dashboardPage;
        std::vector<ShownCoin> shown;
        attach(&dashboardPage, &shown, navigator, home);
        // The context widget lies inside the dialog that this very call closes.
        run(f->router.openInMyChart(dialogContent, QStringLiteral(" btcusdt "), QStringLiteral(" 1h ")));
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].pair, QStringLiteral("BTC/USDT"));
        QCOMPARE(shown[0].timeframe, OptText(QStringLiteral("1h")));
        // Home and the coin page made two; only home is left when the handler runs.
        QCOMPARE(shown[0].navigatorDepth, 1);
        QVERIFY(!shown[0].modalOpen);
        QVERIFY(dialog.isReady());
        QCOMPARE(navigator->currentPage(), home);

        // A route that is no longer shown: the screens above stay.
        navigator->push(new QLabel(QStringLiteral("another")), QStringLiteral("another"));
        // This label was never pushed on the navigator, so there is no route to pop to. Attaching
        // with the same owner replaces the earlier handler and route.
        attach(&dashboardPage, &shown, navigator, new QLabel(QStringLiteral("gone"), f->window.get()));
        run(f->router.openInMyChart(navigator, QStringLiteral("ETH")));
        QCOMPARE(shown.size(), size_t(2));
        // Home and "another" are both still there: the coin is handed over without closing pages.
        QCOMPARE(shown[1].navigatorDepth, 2);
    }
};

// Q_OBJECT is used inside a .cpp file, so the generated .moc has to be included after the class.
QV_TEST_CLASS(LinkedCoinTest)
#include "linked_coin_test.moc"
