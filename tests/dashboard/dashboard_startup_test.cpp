/*
 * Takes a dashboard page state through start, its timers and dispose, and checks what reaches the
 * selections, the preference store, the backend and the loading hooks. Qt Test calls init before
 * every test function and data row, which gives each one a new fixture with a signed-in member.
 * The tests seed preferences and install hooks before calling start, because start is what reads
 * and calls them. The symbol selections are ready when start returns, while the section
 * preferences arrive later, so tests that need those wait until dashboardBusy turns false. Timer
 * time is moved by hand with advanceTo.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/future.h"
#include "widget_kit/preference_scope.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPageState;
using widget_kit::SharedSymbolSelection;

namespace {

using OptText = std::optional<QString>;
// Used both for registering the canned reply and for counting requests, so the two cannot drift
// apart.
const QString kCompanyDashboard = QStringLiteral("/company/dashboard");

// A QCoro task begins running when it is called, so the counter rises before the coroutine
// suspends on the gate. That lets a test see that the step has begun while it is still held open.
// The counter is a raw pointer and must outlive the task.
QCoro::Task<void> waitFor(ui::Future<ui::Done> gate, int *calls)
{
    ++*calls;
    co_await gate;
}

QCoro::Task<void> failLoad(int *calls)
{
    ++*calls;
    throw std::runtime_error("tables unavailable");
    // Not reached, but its presence makes the function a coroutine. The exception is therefore
    // stored in the task and thrown again to whoever awaits it, instead of escaping from the call
    // itself.
    co_return;
}

// Keeps the flag of each load in call order, so one list tells both how many loads ran and which
// of them were silent.
QCoro::Task<void> recordBrief(QList<bool> *loads, bool silent)
{
    loads->append(silent);
    co_return;
}

} // namespace

// Qt Test runs all the test functions on one object, so the members carry over from one function
// to the next unless init resets them.
class DashboardStartupTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    // The counting hooks are given the addresses of these counters, which is why they are members
    // and not locals of countStartHooks.
    int tables = 0, flags = 0, coinCheck = 0, agreement = 0;
    QList<bool> briefs;

    // The key depends on the session at the moment of the call. Call it after signIn, and again
    // after a change of user, rather than keeping the result.
    QString scoped(const char *key) { return widget_kit::userScopedPrefKey(f->session, QString::fromLatin1(key)); }
    void countStartHooks()
    {
        f->hooks.loadGenericTables = countingHook(&tables);
        f->hooks.refreshAccountFlags = countingHook(&flags);
        f->hooks.checkCoinConfiguration = countingHook(&coinCheck);
        f->hooks.checkAgreementRequired = countingHook(&agreement);
        // Needs its own lambda because the test cares about the silent flag as well as the number
        // of calls.
        f->hooks.loadMarketBrief = [this](bool silent) { return recordBrief(&briefs, silent); };
    }

private Q_SLOTS:
    void init()
    {
        tables = flags = coinCheck = agreement = 0;
        briefs.clear();
        f = std::make_unique<DashboardFixture>();
        f->signIn(Role::Member);
    }
    // Destroys the fixture, and the hooks with it, while the counters they point at still exist.
    void cleanup() { f.reset(); }

    void startRestoresAndLoads()
    {
        // The linked coin has a plain key, while the three preferences below are stored per user.
        // Both symbols are seeded in short form to show that they are completed: \"ETH\" becomes
        // ETH/USDT and \"btc\" becomes BTC/USDT.
        f->prefs().setString(QStringLiteral("linked_coin_symbol_v1"), QStringLiteral("ETH"));
        f->prefs().setStringList(scoped("dashboard_pinned_widgets"), {QStringLiteral("market_pulse")});
        f->prefs().setString(scoped("dashboard_market_pulse_symbol_selection_v1"), QStringLiteral("btc"));
        f->prefs().setString(scoped("dashboard_selected_section"), QStringLiteral("trend_tracker"));
        countStartHooks();
        DashboardPageState &state = f->makeState();
        state.start(true);

        // Checked straight after start, without letting the event loop run, so the symbols and
        // pins must be in place by the time start returns.
        QCOMPARE(f->linkedCoins.linkedSymbol(), OptText(QStringLiteral("ETH/USDT")));
        QCOMPARE(state.pinnedSections(), QStringList{QStringLiteral("market_pulse")});
        QCOMPARE(state.pulseSymbolSelection().symbol(), OptText(QStringLiteral("BTC/USDT")));
        // Follows the argument of start: true here, while start(false) leaves it unset in the next
        // test.
        QVERIFY(state.coinPromptDone());
        QTRY_VERIFY(!state.dashboardBusy());
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between macro arguments.
        QCOMPARE((QList<int>{tables, flags, coinCheck, agreement}), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(state.selectedSection(), QStringLiteral("trend_tracker"));
        QVERIFY(briefs.isEmpty());  // the Market Brief loads only while the overview is open
        QVERIFY(state.accessRefreshTimerActive());
        QVERIFY(state.marketBriefTimerActive());
        // The restore found its symbol and the listener keeps it where it came from.
        QCOMPARE(f->prefs().getString(scoped("dashboard_market_pulse_symbol_selection_v1")), OptText(QStringLiteral("BTC/USDT")));
    }

    void startLoadsTheBriefOnTheOverview()
    {
        countStartHooks();
        DashboardPageState &state = f->makeState();
        // No section is stored here, so the page stays on the overview and the brief belongs to
        // the start load.
        state.start(false);
        QTRY_VERIFY(!state.dashboardBusy());
        QCOMPARE(briefs, QList<bool>{false});  // the full load, not the silent one
        QVERIFY(!state.coinPromptDone());
    }

    void restores_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // The stream operator needs the exact type of the column, hence the OptText wrappers in
        // the rows. An empty OptText means that nothing was restored.
        QTest::addColumn<OptText>("symbol");
        QTest::addColumn<OptText>("detail");
        QTest::newRow("confirmation, coin and quote in lower case")
            << "confirmation" << "dashboard_confirmation_symbol_selection_v1" << "solUsdt" << OptText("SOL/USDT")
            << OptText("SOL/USDT");
        QTest::newRow("confirmation, all") << "confirmation" << "dashboard_confirmation_symbol_selection_v1" << "ALL"
                                           << OptText("ALL") << OptText();
        QTest::newRow("confirmation from the older key")
            << "confirmation" << "dashboard_multi_source_symbol" << "SOL" << OptText("SOL/USDT") << OptText("SOL/USDT");
        QTest::newRow("market pulse") << "pulse" << "dashboard_market_pulse_symbol_selection_v1" << "btcusdt"
                                      << OptText("BTC/USDT") << OptText("BTC/USDT");
        // Same key and value as the row above, but read through the pulse selection, which has no
        // such fallback.
        QTest::newRow("market pulse ignores the older confirmation key")
            << "pulse" << "dashboard_multi_source_symbol" << "SOL" << OptText() << OptText();
        QTest::newRow("scanner, all with detail")
            << "scanner" << "dashboard_scanner_symbol_selection_v1" << "{\"symbol\": \"ALL\", \"detail_symbol\": \"btc\"}"
            << OptText("ALL") << OptText("BTC");
        // ALL is not a coin, so it cannot serve as the detail symbol and the detail stays empty.
        QTest::newRow("scanner, all without detail")
            << "scanner" << "dashboard_scanner_symbol_selection_v1" << "{\"symbol\": \"ALL\", \"detail_symbol\": \"ALL\"}"
            << OptText("ALL") << OptText();
        // A concrete symbol overrides the stored detail, so BTC is dropped. The scanner trims and
        // upper-cases but adds no slash: \" ethusdt\" becomes ETHUSDT, where the other two holders
        // give the ETH/USDT form.
        QTest::newRow("scanner, a coin is its own detail")
            << "scanner" << "dashboard_scanner_symbol_selection_v1" << "{\"symbol\": \" ethusdt\", \"detail_symbol\": \"BTC\"}"
            << OptText("ETHUSDT") << OptText("ETHUSDT");
        QTest::newRow("scanner, not a JSON object") << "scanner" << "dashboard_scanner_symbol_selection_v1"
                                                    << "[\"BTC\"]" << OptText() << OptText();
    }
    void restores()
    {
        QFETCH(QString, holder);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        f->prefs().setString(widget_kit::userScopedPrefKey(f->session, key), stored);
        DashboardPageState &state = f->makeState();
        state.start(false);
        // The last branch takes any other holder name, so a misspelt one in a row would quietly
        // test the pulse selection.
        SharedSymbolSelection &selection = holder == QLatin1String("scanner")        ? state.scannerSymbolSelection()
                                           : holder == QLatin1String("confirmation") ? state.confirmationSymbolSelection()
                                                                                     : state.pulseSymbolSelection();
        QTEST(selection.symbol(), "symbol");
        QTEST(selection.lastConcreteSymbol(), "detail");
    }

    void restoresAreMemoisedAndNeverOverwrite()
    {
        f->prefs().setString(scoped("dashboard_confirmation_symbol_selection_v1"), QStringLiteral("ETH"));
        DashboardPageState &state = f->makeState();
        SharedSymbolSelection &confirmation = state.confirmationSymbolSelection();
        // The pick comes before start, so the restore finds a symbol already held and the stored
        // ETH must not replace it.
        confirmation.selectSharedSymbol(QStringLiteral("ADA/USDT"));  // the user was quicker
        state.start(false);
        QCOMPARE(confirmation.symbol(), OptText(QStringLiteral("ADA/USDT")));
        // A second restore is the same one: it reads nothing again.
        SharedSymbolSelection &pulse = state.pulseSymbolSelection();
        f->prefs().setString(scoped("dashboard_market_pulse_symbol_selection_v1"), QStringLiteral("XRP"));
        // start has already restored this selection and found nothing stored. XRP was written
        // afterwards, so a symbol here would mean that the store had been read a second time.
        run(pulse.restoreSharedSymbol(scoped("dashboard_market_pulse_symbol_selection_v1")));
        QVERIFY(!pulse.symbol());

        // After dispose: a late restore and a late pick leave the selection and the store alone.
        f->prefs().setString(scoped("dashboard_scanner_symbol_selection_v1"), QStringLiteral("{\"symbol\": \"BTC\"}"));
        dashboard::DashboardPageState late(f->services(), {}, f->timerFactory());
        late.dispose();
        // Created after the seeding write above, so that the expected count of 0 covers just the
        // late restore and the late pick.
        QSignalSpy writes(&f->prefs(), &platform::PreferenceStore::changed);
        run(late.scannerSymbolSelection().restoreSharedScannerSymbol(scoped("dashboard_scanner_symbol_selection_v1")));
        late.pulseSymbolSelection().selectSharedSymbol(QStringLiteral("BTC"));
        QVERIFY(!late.scannerSymbolSelection().symbol());
        QVERIFY(!late.pulseSymbolSelection().symbol());
        QCOMPARE(writes.size(), 0);
        // Cuts the timer list back to its first entry before `late`, which was given the same
        // timer factory, goes out of scope.
        f->timers.resize(1);
    }

    void selectionsAreStoredPerUser()
    {
        DashboardPageState &state = f->makeState();
        state.start(false);
        // A coin followed by ALL shows why the scanner stores an object: it has to keep both the
        // choice, ALL, and the last coin, BTC. The confirmation selection stores plain text.
        state.scannerSymbolSelection().selectSharedSymbol(QStringLiteral("btc"));
        state.scannerSymbolSelection().selectSharedSymbol(QStringLiteral("ALL"));
        state.confirmationSymbolSelection().selectSharedSymbol(QStringLiteral("eth/usdt"));
        const OptText scanner = f->prefs().getString(scoped("dashboard_scanner_symbol_selection_v1"));
        QVERIFY(scanner);
        const json::Value saved = json::decode(scanner->toUtf8());
        QCOMPARE(json::string(saved, QStringLiteral("symbol")), OptText(QStringLiteral("ALL")));
        QCOMPARE(json::string(saved, QStringLiteral("detail_symbol")), OptText(QStringLiteral("BTC")));
        QCOMPARE(f->prefs().getString(scoped("dashboard_confirmation_symbol_selection_v1")), OptText(QStringLiteral("ETH/USDT")));
        state.dispose();
        state.confirmationSymbolSelection().selectSharedSymbol(QStringLiteral("XRP"));
        QCOMPARE(f->prefs().getString(scoped("dashboard_confirmation_symbol_selection_v1")), OptText(QStringLiteral("ETH/USDT")));
    }

    void startLoadIsSingleFlight()
    {
        // The hook refers to this local, so each load that calls it has to happen before the
        // function returns.
        ui::Completer<ui::Done> gate;
        f->hooks.loadGenericTables = [&gate, this] { return waitFor(gate.future(), &tables); };
        f->hooks.refreshAccountFlags = countingHook(&flags);
        DashboardPageState &state = f->makeState();
        state.start(false);
        QVERIFY(state.dashboardBusy());
        // Returns although the gate is still closed: a skipped run does not wait for the one in
        // progress.
        run(state.runDashboardStartLoad());  // a refresh meanwhile: skipped
        QCOMPARE(tables, 1);
        // The flags step has run while the tables step is still waiting, so the first steps do not
        // queue behind each other.
        QCOMPARE(flags, 1);
        QVERIFY(state.sectionOrder().isEmpty());  // the preferences wait for the first step
        gate.complete(ui::Done{});
        QTRY_VERIFY(!state.dashboardBusy());
        QVERIFY(!state.sectionOrder().isEmpty());
        // The gate stays completed, so this run passes the tables step without waiting.
        run(state.runDashboardStartLoad());
        QCOMPARE(tables, 2);

        // A refresh that holds the dashboard keeps the start load out, and lets it in when done.
        std::optional<ui::BusyScope> refreshing = state.tryBeginDashboardBusy();
        // The optional is the claim itself: it is filled for whoever gets the dashboard and empty
        // while another holds it. Resetting it below gives the dashboard back.
        QVERIFY(refreshing);
        QVERIFY(!state.tryBeginDashboardBusy());
        run(state.runDashboardStartLoad());
        QCOMPARE(tables, 2);
        refreshing.reset();
        QVERIFY(!state.dashboardBusy());
        run(state.runDashboardStartLoad());
        QCOMPARE(tables, 3);
    }

    void aFailedStepEndsTheRun()
    {
        f->hooks.loadGenericTables = [this] { return failLoad(&tables); };
        f->hooks.checkCoinConfiguration = countingHook(&coinCheck);
        DashboardPageState &state = f->makeState();
        // Calls the load directly instead of through start, so that the exception travels through
        // run to the test. The busy state must be released on this path too.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run(state.runDashboardStartLoad()));
        QVERIFY(!state.dashboardBusy());
        QCOMPARE(coinCheck, 1);  // the steps ran side by side
        // The preferences come after the first group of steps, so a failure in that group leaves
        // them unread.
        QVERIFY(state.sectionOrder().isEmpty());
    }

    void accessRefreshEverySixtySeconds()
    {
        f->signIn(Role::CompanyMember);  // a company workspace: a personal one has no rules to ask for
        f->backend.onJson("GET", kCompanyDashboard, 200, "{\"restricted\": true, \"sections\": {\"market_pulse\": []}}");
        DashboardPageState &state = f->makeState();
        state.start(false);
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 0);
        f->advanceTo(59999);
        // Gives queued work a chance to run, so that a request sent too early would be counted.
        pump(20);
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 0);
        f->advanceTo(60000);
        QTRY_COMPARE(f->backend.countOf(kCompanyDashboard), 1);
        QTRY_VERIFY(f->policy.restricted());
        f->advanceTo(120000);  // the same workspace again: forced
        QTRY_COMPARE(f->backend.countOf(kCompanyDashboard), 2);
        state.dispose();
        QVERIFY(!state.accessRefreshTimerActive());
        f->advanceTo(180000);
        pump(20);
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 2);
    }

    void marketBriefTimer_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<int>("periodMs");
        // The rows fit 48000 + draw * 24000 with the fraction cut off: 0.5 gives 60000, and
        // 0.99999 gives 71999.76, expected as 71999.
        QTest::newRow("lowest draw") << 0.0 << 48000;
        QTest::newRow("middle") << 0.5 << 60000;
        QTest::newRow("highest draw") << 0.99999 << 71999;
    }
    void marketBriefTimer()
    {
        QFETCH(double, draw);
        QFETCH(int, periodMs);
        // A second draw would yield 0.0 and so a period of 48000, which the middle and highest
        // rows would notice.
        f->draws = {draw, 0.0};  // only the first draw counts
        countStartHooks();
        DashboardPageState &state = f->makeState();
        state.start(false);
        QTRY_VERIFY(!state.dashboardBusy());
        // Drops the load made by start, leaving the list to the timer ticks.
        briefs.clear();
        QCOMPARE(state.marketBriefPeriod().count(), periodMs);

        f->advanceTo(periodMs);
        QCOMPARE(briefs, QList<bool>{true});  // silent, on the overview, in the foreground
        run(state.selectSection(QStringLiteral("market_pulse")));
        f->advanceTo(2 * periodMs);
        // Still the one load from the first tick: a tick on another section loads nothing.
        QCOMPARE(briefs.size(), 1);
        run(state.selectSection(QStringLiteral("overview")));
        // Selecting the overview loads the brief by itself, so that entry has to go before the
        // background tick is checked.
        briefs.clear();
        f->activity.setAppForeground(false);
        f->advanceTo(3 * periodMs);
        QVERIFY(briefs.isEmpty());
        f->activity.setAppForeground(true);
        QCOMPARE(state.marketBriefPeriod().count(), periodMs);  // drawn once

        // Signed out: the next tick stops the timer.
        f->session.setToken(std::nullopt);
        // The page is on the overview and in the foreground again, so the missing token is the one
        // thing that can hold this tick back.
        f->advanceTo(4 * periodMs);
        QVERIFY(briefs.isEmpty());
        QVERIFY(!state.marketBriefTimerActive());
    }

    void disposeDetachesOnlyItsOwnHandler()
    {
        DashboardPageState &state = f->makeState();
        state.start(false);
        f->router.attachDashboard({&state, state.myChartHandler()}, f->window.get());
        QVERIFY(f->router.holdsMyChartHandler(&state));
        state.dispose();
        QVERIFY(!f->router.myChartAvailable());

        // A newer dashboard attached meanwhile stays attached when the old one goes.
        DashboardPageState newer(f->services(), {}, f->timerFactory());
        f->router.attachDashboard({&newer, newer.myChartHandler()}, f->window.get());
        dashboard::DashboardPageState older(f->services(), {}, f->timerFactory());
        older.dispose();
        // `older` was not attached here, so its dispose must compare the owner before detaching
        // and leave the handler of `newer` in place.
        QVERIFY(f->router.holdsMyChartHandler(&newer));
        f->timers.resize(1);
    }

    void routerReachesTheState()
    {
        DashboardPageState &state = f->makeState();
        state.start(false);
        // The start load also sets the selected section, so it has to finish before the router
        // changes that section.
        QTRY_VERIFY(!state.dashboardBusy());
        f->router.attachDashboard({&state, state.myChartHandler()}, f->window.get());
        run(f->router.openInMyChart(f->window.get(), QStringLiteral("dogeusdt"), QStringLiteral("15m")));
        QCOMPARE(state.selectedSection(), QStringLiteral("price_candlestick"));
        QCOMPARE(f->prefs().getString(scoped("dashboard_price_candles_symbol")), OptText(QStringLiteral("DOGE/USDT")));
        QCOMPARE(f->prefs().getString(scoped("dashboard_price_candles_timeframe")), OptText(QStringLiteral("15m")));
    }

    void aFreshStateAfterAWorkspaceSwitch()
    {
        DashboardPageState &first = f->makeState();
        first.start(false);
        QTRY_VERIFY(!first.dashboardBusy());
        run(first.selectSection(QStringLiteral("market_pulse")));
        f->signIn(Role::CompanyMember, QStringLiteral("lee@example.com"), 9);
        DashboardPageState &fresh = f->makeState();
        // start is not called on the new state, so these are the values it has from construction,
        // untouched by the section chosen in the first one.
        QCOMPARE(fresh.selectedSection(), QStringLiteral("overview"));
        QCOMPARE(fresh.ticks(), (std::array<int, dashboard::kTickCount>{}));
        QCOMPARE(fresh.marketBriefTimeframe(), QStringLiteral("1h"));
        QCOMPARE(fresh.alertWindowMinutes(), 30);
        QCOMPARE(fresh.openTradesPageSize(), 50);
        QCOMPARE((QStringList{fresh.lastExploreSection(), fresh.lastAnalyzeSection(), fresh.lastInternalSection()}),
                 (QStringList{"market_pulse", "price_candlestick", "macd_shadow_books"}));
        QCOMPARE((QStringList{fresh.marketConfirmationView(), fresh.marketPulseView(), fresh.scannerView(), fresh.trendsInfoView()}),
                 (QStringList{"confirmation", "pulse", "intelligence", "records"}));
    }
};

QV_TEST_CLASS(DashboardStartupTest)
#include "dashboard_startup_test.moc"
