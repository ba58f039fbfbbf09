// The section page and its workspaces: card heights, the view tabs an enforced policy thins, the
// widgets' loading reports, element keys that recreate a widget, the page's padding, scroll
// memory and refresh; and the full-screen page of a widget.
#include "dashboard_fixture.h"

#include "support/fake_exchange.h"
#include "support/finished_replies.h"
#include "support/screenshot_checks.h"
#include "support/kind_replies.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/page/price_chart_page.h"
#include "shell/app_context.h"
#include "shell/kinds/feature_kinds.h"

#include "dashboard/section_cards.h"
#include "dashboard/section_page.h"
#include "dashboard/section_workspace.h"
#include "dashboard/widget_full_screen_page.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "trades/pnl/daily_pnl_report_screen.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/header_inset.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/card_height.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace testsupport;
using namespace dashboardtest;
using namespace dashboard;
using namespace widget_kit;

namespace sectiontest {

// A registered widget that remembers what its host handed it.
class HostRecorder : public QLabel, public HostedWidget {
public:
    // The parameter has the same name as the member and is moved from in the initializer list, so
    // the body has to read this->kind.
    HostRecorder(QString kind, const HostedWidgetParams &params, QWidget *parent) : QLabel(parent), kind(std::move(kind))
    {
        // Tests find the recorder by this name, for example recorder:market_forecast.
        setObjectName(QStringLiteral("recorder:") + this->kind);
        setText(this->kind);
        setMinimumHeight(40);
        // Goes through the same call the host uses later, so the first entry of ticks is the tick
        // the widget was created with.
        setHostParams(params);
    }
    QWidget *widget() override { return this; }
    // Appends one entry per handover: the size of the list tells how often the host called, and
    // the last entry is the current tick.
    void setHostParams(const HostedWidgetParams &p) override
    {
        params = p;
        ticks << p.refreshTick;
    }
    QString kind;
    // Holds the host's callbacks as well. Tests call them to act as the widget would, for example
    // to report that it is loading.
    HostedWidgetParams params;
    QList<int> ticks;
};

// A widget with state of its own: a typed filter (reported as its view state), an open tab and a
// scrolled list.
class StatefulWidget : public QWidget, public HostedWidget {
public:
    StatefulWidget(const HostedWidgetParams &p, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("stateful"));
        auto *column = new QVBoxLayout(this);
        filter = new QLineEdit;
        tabs = new QTabBar;
        for (const char *tab : {"Upcoming", "Active", "Closed"})
            tabs->addTab(QString::fromLatin1(tab));
        list = new QScrollArea;
        auto *rows = new QWidget;
        // Far taller than the list's own 200 px minimum, so that a scroll position such as 240 is
        // within range.
        rows->setMinimumHeight(3000);
        list->setWidget(rows);
        list->setMinimumHeight(200);
        column->addWidget(filter);
        column->addWidget(tabs);
        column->addWidget(list, 1);
        connect(filter, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The callback is an optional std::function; calling an empty one would throw.
            if (params.onViewStateChanged)
                params.onViewStateChanged(QVariantMap{{QStringLiteral("filter"), text}});
        });
        // Comes last, once the children and the connection exist. It also records the first tick
        // and the first view state.
        setHostParams(p);
    }
    QWidget *widget() override { return this; }
    // Records the view state but does not write it back into the filter field. A filter text that
    // is still there after a tick therefore proves that the widget itself survived, not that it
    // was filled in again.
    void setHostParams(const HostedWidgetParams &p) override
    {
        params = p;
        ticks << p.refreshTick;
        viewStates << p.viewState;
    }
    QLineEdit *filter;
    QTabBar *tabs;
    QScrollArea *list;
    HostedWidgetParams params;
    QList<int> ticks;
    QVariantList viewStates;
};

void registerRecorders(WidgetKinds &kinds, const QStringList &ids)
{
    for (const QString &id : ids) {
        // The id is captured by value because the factory stays in the registry and runs later,
        // when a host creates the widget, long after the loop variable is gone.
        kinds.registerFactory(id, [id](const WidgetKind &, const HostedWidgetParams &p, QWidget *parent) {
            return new HostRecorder(id, p, parent);
        });
    }
}

// Turns a policy written as text into the object the restriction reader takes; the text must hold
// a JSON object at its top level.
json::Object policyReply(const QByteArray &text) { return json::decode(text).as_object(); }

// HostRecorder has no Q_OBJECT, so qobject_cast cannot be used. The result is null when the
// section hosts nothing or another class, and it has to be fetched again after a widget was
// recreated.
HostRecorder *recorderOf(SectionWorkspace &w) { return dynamic_cast<HostRecorder *>(w.hostedWidget()); }

// A refresh that finishes without waiting, so the page is free for the next one straight away. The
// counter must outlive the task.
QCoro::Task<void> countRefresh(int *calls)
{
    ++*calls;
    co_return;
}

// A refresh that ends only when the test lets it.
QCoro::Task<void> waitForRelease(int *calls, ui::Completer<ui::Done> *gate)
{
    // Counted before the wait, so a test can see that the refresh has started while the gate is
    // still closed.
    ++*calls;
    co_await gate->future();
}

} // namespace sectiontest

using namespace sectiontest;

class SectionWorkspaceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    // An empty registry for each test, which registers just the kinds it looks at. The screenshots
    // use the context's registry instead.
    std::unique_ptr<WidgetKinds> kinds;
    // Set only by the screenshots; null in the other tests.
    std::unique_ptr<FakeExchange> exchange;

    // Makes the page state for a window width and loads the stored preferences to the end before
    // anything is built on it. It has to run before workspace(), which reads the fixture's state.
    DashboardPageState &freshState(int width = 1280)
    {
        f->window->resize(width, 720);
        DashboardPageState &state = f->makeState(width);
        run(state.loadDashboardPreferences());
        return state;
    }
    // Puts a workspace into the fixture's window, which is its parent and takes it down with the
    // fixture. The second argument is the height the workspace may use, not the window's height.
    SectionWorkspace *workspace(const QString &section, int available = 600)
    {
        auto *w = new SectionWorkspace(*f->state, *kinds, section, available, {}, f->window.get());
        f->window->layout()->addWidget(w);
        w->show();
        return w;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<DashboardFixture>();
        kinds = std::make_unique<WidgetKinds>();
        // Only signs in; the state is left to each test, because the width it is made for differs.
        f->signIn(Role::Member);
    }
    void cleanup()
    {
        // The fixture goes before the registry, because its window holds workspaces and pages that
        // were given a reference to it. The exchange goes after the widgets that may still talk to
        // it.
        f.reset();
        kinds.reset();
        exchange.reset();
        // The catalogue is one object for the whole process, so a locale set in one test would
        // otherwise carry over to the next.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    void cardHeights_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("reserved");
        QTest::addColumn<int>("height");
        // The room for the body is the available height less the reserved part: 600 - 58 = 542.
        // That is above the minimum of 540, so all of it is used.
        QTest::newRow("room above the minimum") << 1280 << 600 << 540 << 58 << 542;
        // 400 - 58 = 342 is below the minimum, but a narrow window accepts the smaller card.
        QTest::newRow("narrow window takes what is left") << 650 << 400 << 540 << 58 << 342;
        // The same 342 on a wide window is raised to the minimum of 540.
        QTest::newRow("wide window keeps the minimum") << 800 << 400 << 540 << 58 << 540;
        // 50 - 58 is negative, so even a narrow window falls back to the minimum instead of
        // getting a card without height.
        QTest::newRow("no room at all") << 650 << 50 << 540 << 58 << 540;
        // Fixes the border: 700 already counts as wide, so narrow means less than 700.
        QTest::newRow("edge at 700 is wide") << 700 << 400 << 540 << 58 << 540;
        // 598 - 58 is exactly 540, where room and minimum agree.
        QTest::newRow("exactly the minimum") << 650 << 598 << 540 << 58 << 540;
    }
    void cardHeights()
    {
        QFETCH(int, window);
        QFETCH(int, available);
        QFETCH(int, minimum);
        QFETCH(int, reserved);
        QFETCH(int, height);
        QCOMPARE(widget_kit::fitCardHeight(window, available, minimum, reserved), height);
        // With no known height to fill, the minimum is the answer whatever the window's width.
        QCOMPARE(widget_kit::fitCardHeight(window, std::nullopt, minimum, reserved), minimum);
        // The same sum through the other function, which takes the minimum before the available
        // height and a flag in place of the reserved pixels. The arguments are numbers, so a
        // swapped pair would still compile.
        QCOMPARE(widget_kit::cardBodyHeight(window, minimum, available, reserved > 0), height);
    }

    void bodyHeightAndPadding()
    {
        // The tab row takes 48: 600 leaves 552, and 30 would leave -18, which is held at 0.
        QCOMPARE(workspaceBodyHeight(600), 552);
        QCOMPARE(workspaceBodyHeight(30), 0);
        // 600 is the first width with the wide padding; one pixel less gets the narrow one.
        QCOMPARE(sectionPagePadding(600), 12);
        QCOMPARE(sectionPagePadding(599), 6);
    }

    // Which tabs show under a policy, and which widget a stored view leads to.
    void tabThinning_data()
    {
        // The stored view is what the user last chose, before the policy applies. The kind is the
        // widget that must be shown in the end.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<QString>("storedView");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("kind");
        QTest::newRow("unrestricted") << "market_confirmation" << QByteArray("{\"restricted\":false}") << "sources"
                                      << QStringList{"confirmation", "sources"} << "multi_source_confirmation";
        // With a single allowed view there is nothing to choose, so the tab row disappears, and
        // the stored "sources" gives way to the one view left.
        QTest::newRow("only confirmation: no row, no sources")
            << "market_confirmation" << QByteArray("{\"restricted\":true,\"sections\":{\"market_confirmation\":[\"confirmation\"]}}")
            << "sources" << QStringList{} << "market_confirmation";
        // The stored "intelligence" is not among the two allowed views, so the first allowed one,
        // "signals", is shown, and the row offers just those two.
        QTest::newRow("scanner with two views")
            << "scanner_intelligence"
            << QByteArray("{\"restricted\":true,\"sections\":{\"scanner_intelligence\":[\"signals\",\"insights\"]}}") << "intelligence"
            << QStringList{"signals", "insights"} << "scanner_signals";
        // An empty list is not the same as a list of one: there is no allowed view to move to, so
        // "macd" stays and its signal history is shown without a tab row.
        QTest::newRow("pulse with none allowed keeps the stored view")
            << "market_pulse" << QByteArray("{\"restricted\":true,\"sections\":{\"market_pulse\":[]}}") << "macd"
            << QStringList{} << "signal_history";
    }
    void tabThinning()
    {
        QFETCH(QString, section);
        QFETCH(QByteArray, policy);
        QFETCH(QString, storedView);
        QFETCH(QStringList, tabs);
        QFETCH(QString, kind);
        // Covers the kinds that the views of the three tested sections can lead to, so that
        // whichever widget is chosen is a recorder.
        registerRecorders(*kinds, {"market_confirmation", "multi_source_confirmation", "scanner_intelligence",
                                   "scanner_signals", "scanner_signal_analysis", "market_pulse", "signal_history"});
        DashboardPageState &state = freshState();
        // The stored name goes to all three sections, because the data row only says which one is
        // opened; the other two are not looked at.
        state.setMarketConfirmationView(storedView);
        state.setScannerView(storedView);
        state.setMarketPulseView(storedView);
        // Applied after the views are stored and before the workspace exists, so the workspace has
        // to find the right widget when it is first built.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply(policy)));
        SectionWorkspace *w = workspace(section);
        QStringList shown;
        // Without a tab row tabs() is null and the list stays empty, which is what the rows with
        // no tabs expect.
        if (w->tabs()) {
            for (ui::SegmentButton *b : w->tabs()->segments())
                shown << b->value().toString();
        }
        QCOMPARE(shown, tabs);
        QCOMPARE(w->shownKind(), kind);
        // The widget behind a forbidden view must not exist in the window at all; it is accepted
        // only where it is the expected one.
        QVERIFY(!findOrNull<QWidget>(f->window.get(), QStringLiteral("recorder:multi_source_confirmation"))
                || kind == QLatin1String("multi_source_confirmation"));
    }

    void choosingTabs()
    {
        registerRecorders(*kinds, {"market_confirmation", "multi_source_confirmation"});
        DashboardPageState &state = freshState();
        SectionWorkspace *w = workspace(QStringLiteral("market_confirmation"));
        // The key is scoped to the signed-in user, so the test asks the state for it instead of
        // writing it out.
        const QString key = state.userScopedPrefKey(QString::fromLatin1(pref::kMarketConfirmationView));
        QVERIFY(!f->prefs().getString(key));
        // The selected tab again: nothing is stored.
        click(w->tabs()->segments().at(0));
        QVERIFY(!f->prefs().getString(key));
        click(w->tabs()->segments().at(1));
        // Read straight after the click: choosing a tab stores its value at once and swaps the
        // hosted widget in the same step.
        QCOMPARE(f->prefs().getString(key).value_or(QString()), QStringLiteral("sources"));
        QCOMPARE(w->shownKind(), QStringLiteral("multi_source_confirmation"));
        // The tab row stays the same widget, so the keyboard focus stays on it.
        QVERIFY(require<ui::SegmentedChoice>(f->window.get(), QString::fromLatin1(SectionWorkspace::kMarketConfirmationTabs)));
    }

    // The strategy card's header carries the list or grid toggle of its cards: shown on a wide
    // window, by Tab and by click, and the choice is kept for the user.
    void strategyCardLayoutToggle()
    {
        registerRecorders(*kinds, {"strategy_signals"});
        freshState();
        workspace(QStringLiteral("strategy_signals"));
        // Lets the first layout run, since a widget that has not been laid out and shown yet would
        // fail the visibility check.
        pump(10);
        const QString key = settings::cardLayoutToggleKey(QStringLiteral("strategy_signals"));
        auto *toggle = require<QToolButton>(f->window.get(), key);
        // Tests the Tab bit alone, so any focus policy that includes Tab will do.
        QVERIFY(toggle->isVisible() && (toggle->focusPolicy() & Qt::TabFocus));
        settings::CardLayoutValue *value = f->cardLayouts.cardLayoutNotifier(QStringLiteral("strategy_signals"));
        // List is where a user without a stored choice begins, so the single click below has to
        // lead to Grid.
        QCOMPARE(value->layout(), settings::CardLayout::List);
        click(toggle);
        QCOMPARE(value->layout(), settings::CardLayout::Grid);
        QCOMPARE(f->prefs().getString(f->cardLayouts.storedKey(QStringLiteral("strategy_signals"))), std::optional<QString>(QStringLiteral("grid")));
        // The tooltip names the layout the next click leads to, not the present one: with the grid
        // shown it offers the list.
        QCOMPARE(toggle->toolTip(), QStringLiteral("List view"));
    }

    void loadingReports()
    {
        registerRecorders(*kinds, {"strategy_signals"});
        DashboardPageState &state = freshState();
        SectionWorkspace *w = workspace(QStringLiteral("strategy_signals"));
        HostRecorder *r = recorderOf(*w);
        QVERIFY(r);
        // Starts counting here, so that changes made while the state and the workspace were set up
        // do not matter.
        QSignalSpy changes(&state, &ui::Notifier::changed);
        r->params.onLoadingChanged(true);
        r->params.onLoadingChanged(true);
        // The second report says what is already known and must not notify again; otherwise a
        // widget that repeats itself would cause needless rebuilding.
        QCOMPARE(changes.size(), 1);
        QVERIFY(state.loadingFlag(Tick::strategySignalsTick));
        // The busy sign and the refresh button take turns: one is shown exactly while the other is
        // not.
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardBusy)));
        QVERIFY(!isShown(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardRefresh)));
        // Open full screen stays available while it loads.
        auto *full = require<QToolButton>(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardFullScreen));
        QVERIFY(full->isVisible() && full->isEnabled());
        r->params.onLoadingChanged(false);
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardRefresh)));
        QVERIFY(!isShown(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardBusy)));
        // The refresh button raises the widget's tick, handed to the same widget.
        click(require<QToolButton>(f->window.get(), QString::fromLatin1(SectionWorkspace::kCardRefresh)));
        // The tick goes from 0 to 1 and reaches the recorder that is already there. The creation
        // count stays at 1, because this tick is not a reason to build a new widget.
        QCOMPARE(state.tick(Tick::strategySignalsTick), 1);
        QCOMPARE(r->ticks.last(), 1);
        QCOMPARE(w->widgetCreations(), 1);
    }

    void loadingReportsWaitOutsideTheBuild()
    {
        DashboardPageState &state = freshState();
        QSignalSpy changes(&state, &ui::Notifier::changed);
        {
            // While this object lives the state counts as being built, and reports are held back.
            // It stands in its own block so that its end marks the end of the build.
            SectionBuildPhase building;
            state.reportLoading(Tick::marketPulseTick, true);
            // Neither the flag nor the signal has moved, so a widget that reports while it is
            // being built cannot change the state that is building it.
            QCOMPARE(changes.size(), 0);
            QVERIFY(!state.loadingFlag(Tick::marketPulseTick));
        }
        // The held report arrives on a later turn of the event loop, hence the wait, and it
        // notifies once.
        QTRY_VERIFY(state.loadingFlag(Tick::marketPulseTick));
        QCOMPARE(changes.size(), 1);
        // A deferred report whose state was disposed meanwhile changes nothing.
        {
            SectionBuildPhase building;
            state.reportLoading(Tick::marketPulseTick, false);
        }
        // Disposes the state after the report was held and before the event loop has had a turn to
        // deliver it.
        state.dispose();
        pump(20);
        // Still true from the first report: the held "false" was dropped.
        QVERIFY(state.loadingFlag(Tick::marketPulseTick));
        // A report made directly to a disposed state is ignored as well, so a widget that outlives
        // the state for a moment does no harm.
        state.reportLoading(Tick::trendTrackerTick, true);
        QVERIFY(!state.loadingFlag(Tick::trendTrackerTick));
    }

    void elementKeysRecreate()
    {
        registerRecorders(*kinds, {"trend_tracker", "market_confirmation"});
        DashboardPageState &state = freshState();
        SectionWorkspace *w = workspace(QStringLiteral("trend_tracker"));
        // The key is the section's name and the widget generation. The workspace keeps its widget
        // as long as the key stays the same.
        QCOMPARE(w->elementKey(), QStringLiteral("trend-tracker-0"));
        HostRecorder *first = recorderOf(*w);
        // A tick does not enter this key, so the recorder must be the same object afterwards and
        // merely get the new number.
        state.raiseWidgetTick(Tick::trendTrackerTick);
        QCOMPARE(recorderOf(*w), first);
        QCOMPARE(first->ticks.last(), 1);
        // Raising the generation changes the key and replaces the widget. The pointer in "first"
        // must not be used after this.
        state.raiseWidgetGeneration();
        QCOMPARE(w->elementKey(), QStringLiteral("trend-tracker-1"));
        QCOMPARE(w->widgetCreations(), 2);
        // The new widget starts with the current tick, 1; it neither begins again at 0 nor sees
        // the earlier handover.
        QCOMPARE(recorderOf(*w)->ticks, QList<int>{1});

        // The confirmation widget's query names it: its full-screen request stores a new one.
        SectionWorkspace *c = workspace(QStringLiteral("market_confirmation"));
        // Built from the query's symbol and its least number of sources, ALL and 3 by default. The
        // generation raised above does not show in it.
        QCOMPARE(c->elementKey(), QStringLiteral("market-confirmation-ALL-3"));
        recorderOf(*c)->params.onOpenFullScreen(QVariantMap{{"symbol", "BTC"}, {"minSources", 4}});
        state.raiseWidgetTick(Tick::marketConfirmationTick);
        QCOMPARE(c->elementKey(), QStringLiteral("market-confirmation-BTC-4"));
        // The first widget for ALL-3 and the second for BTC-4. Each workspace counts its own
        // creations, so the two of the trend tracker are not included.
        QCOMPARE(c->widgetCreations(), 2);
    }

    void heightsHandedToWidgets()
    {
        registerRecorders(*kinds, {"market_confirmation", "price_oi_analysis"});
        freshState(650);
        SectionWorkspace *oi = workspace(QStringLiteral("price_oi_analysis"), 500);
        // This section has no tab row, so its widget gets the full 500.
        QCOMPARE(recorderOf(*oi)->params.availableHeight, 500);
        QVERIFY(!recorderOf(*oi)->params.fullScreen);
        // Under a tab row: 500 - 48, narrower than the minimum, no header on a body card.
        SectionWorkspace *mc = workspace(QStringLiteral("market_confirmation"), 500);
        QCOMPARE(recorderOf(*mc)->params.availableHeight, 452);
        // Every hosted widget reaches the dashboard's linked coin through its host values.
        QCOMPARE(recorderOf(*oi)->params.linkedCoin, static_cast<widget_kit::LinkedCoinSource *>(&f->linkedCoins));
    }

    void widgetActionsReachTheDashboard()
    {
        registerRecorders(*kinds, {"market_pulse", "signal_history"});
        DashboardPageState &state = freshState();
        SectionWorkspace *w = workspace(QStringLiteral("market_pulse"));
        QCOMPARE(w->shownKind(), QStringLiteral("market_pulse"));
        // Acts as a press on a MACD entry of the pulse widget, naming the coin and the timeframe.
        recorderOf(*w)->params.onOpenMacdInsights(QStringLiteral("BTC"), QStringLiteral("4h"));
        QCOMPARE(state.marketPulseView(), QStringLiteral("macd"));
        // The view has changed within the call, so the recorder has to be fetched again below: the
        // first one belonged to the pulse view.
        QCOMPARE(w->shownKind(), QStringLiteral("signal_history"));
        // The extra parentheses keep the commas inside the braces from being read as further
        // arguments of the macro.
        QVERIFY(state.pendingMacdFocus() == (MacdInsightsFocus{QStringLiteral("BTC"), QStringLiteral("4h")}));
        // The MACD insights are handed the focus with their host values.
        QVERIFY(recorderOf(*w)->params.macdFocus == (MacdInsightsFocus{QStringLiteral("BTC"), QStringLiteral("4h")}));
    }

    void unknownSectionIsEmpty()
    {
        freshState();
        SectionWorkspace *w = workspace(QStringLiteral("no_such_section"));
        // An id that no section has gives a workspace with neither widget nor tabs, but it still
        // carries its object name, so it can be found.
        QVERIFY(!w->hostedWidget());
        QVERIFY(!w->tabs());
        QCOMPARE(w->objectName(), QStringLiteral("dashboard-workspace-no_such_section"));
    }

    void accessChangeFallsBack()
    {
        DashboardPageState &state = freshState();
        state.start(false);
        // Picks a section that the policy below does not list, so that access to it is lost while
        // it is open.
        run(state.selectSection(QStringLiteral("trend_tracker")));
        state.setMarketPulseView(QStringLiteral("pulse"));
        state.setTrendsInfoView(QStringLiteral("pnl"));
        // Leaves two sections with one view each, and in both cases it is not the view that was
        // just set.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(
            policyReply("{\"restricted\":true,\"sections\":{\"market_pulse\":[\"macd\"],\"trends_info\":[\"records\"]}}")));
        // Each stored view moves to the view still allowed. No workspace exists in this test, so
        // it is the state itself that corrects them.
        QCOMPARE(state.marketPulseView(), QStringLiteral("macd"));
        QCOMPARE(state.trendsInfoView(), QStringLiteral("records"));
        // A selected section that is no longer allowed gives way to the overview.
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
    }

    void sectionPage()
    {
        registerRecorders(*kinds, {"trend_tracker", "price_oi_analysis"});
        DashboardPageState &state = freshState();
        state.start(false);
        int refreshes = 0;
        // Keeps the first refresh open until the test completes it, so that the second key press
        // surely falls into a running refresh.
        ui::Completer<ui::Done> gate;
        SectionPageHooks hooks;
        // The hook refers to local variables while the page lives on until cleanup(), so nothing
        // may start a refresh after this test returns.
        hooks.refresh = [&refreshes, &gate] { return waitForRelease(&refreshes, &gate); };
        auto *page = new SectionPage(state, *kinds, hooks, f->window.get());
        f->window->layout()->addWidget(page);
        page->show();
        // Selected after the page was made, so the page has to build its workspace in answer to
        // the change.
        run(state.selectSection(QStringLiteral("trend_tracker")));
        pump(20);
        // The scroll area is renamed after the open section, which lets a test or a lookup tell
        // which section is on screen.
        QCOMPARE(page->scrollArea()->objectName(), QStringLiteral("dashboard-trend_tracker"));
        QCOMPARE(page->padding(), 12);
        QVERIFY(page->workspace());
        QCOMPARE(page->workspace()->shownKind(), QStringLiteral("trend_tracker"));

        // F5 refreshes once; again while the refresh runs does nothing.
        activateWindowOf(page);
        // The key goes to the window, not to the page; as a shortcut it is only taken when the
        // window is active, hence the activation before it.
        QTest::keyClick(f->window.get(), Qt::Key_F5);
        QTest::keyClick(f->window.get(), Qt::Key_F5);
        QCOMPARE(refreshes, 1);
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(SectionPage::kRefreshIndicator)));
        gate.complete(ui::Done{});
        // Completing the gate resumes the waiting task; the page may notice on a later turn, so
        // the end of the refresh is waited for.
        QTRY_VERIFY(!page->refreshing());
        QVERIFY(!isShown(f->window.get(), QString::fromLatin1(SectionPage::kRefreshIndicator)));

    }

    // An open detail page takes the body's height: the Today's PnL report (its list scrolls inside
    // the card) fills the body of a tall window and keeps its minimum on a short one.
    void detailPageFillsTheBody_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("tall window") << 1000;
        QTest::newRow("short window") << 560;
    }
    void detailPageFillsTheBody()
    {
        QFETCH(int, height);
        // Changes the user before the state is made, so that the state starts out with this role.
        f->signIn(Role::Admin);
        f->backend.onJson("GET", QStringLiteral("/trading/pnl-report"), 200,
                          FakeBackend::fixture(QStringLiteral("trades/pnl_report_sparse.json")));
        DashboardPageState &state = freshState();
        // Set after freshState(), which always makes the window 720 high and would undo it.
        f->window->resize(1280, height);
        state.start(false);
        auto *page = new SectionPage(state, *kinds, {}, f->window.get());
        f->window->layout()->addWidget(page);
        page->show();
        auto detail = std::make_shared<DashboardDetailPage>();
        detail->kind = QStringLiteral("daily_report");
        const trades::PnlReportServices services{&f->session, &f->client, {}};
        // The services are captured by value because the builder is kept inside the detail page
        // and called later. The session and the client they point to belong to the fixture.
        detail->buildEmbedded = [services](std::function<void()> onBack, std::function<void()> onFull) -> QWidget * {
            return new trades::DailyPnlReportScreen(services, true, std::move(onBack), std::move(onFull));
        };
        state.showDetailPage(detail);
        QTRY_VERIFY(isShown(page, QString::fromLatin1(trades::DailyPnlReportScreen::kScreen)));
        // Waits until the report has asked for its data, then gives the reply a moment to be laid
        // out, so that the heights below are final.
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/trading/pnl-report")));
        pump(30);
        auto *card = require<QWidget>(page, QString::fromLatin1(SectionPage::kDetailCard));
        const int body = page->availableHeight();
        // The card takes the body's height but never less than its minimum, so on the short window
        // the page scrolls instead of squeezing the report. The cast gives std::max two values of
        // the same type.
        QCOMPARE(card->height(), std::max(body, int(SectionPage::kDetailCardMinimum)));
        auto *report = require<trades::DailyPnlReportScreen>(page, QString::fromLatin1(trades::DailyPnlReportScreen::kScreen));
        QCOMPARE(report->height(), card->height());
        saveScreenshot(f->window.get(), QStringLiteral("dashboard_detail_pnl_report_") + QString::number(height));
    }

    void sectionPageKeepsEachScrollPosition()
    {
        registerRecorders(*kinds, {"trend_tracker", "price_oi_analysis"});
        DashboardPageState &state = freshState();
        state.start(false);
        int refreshes = 0;
        SectionPageHooks hooks;
        hooks.refresh = [&refreshes] { return countRefresh(&refreshes); };
        // Low enough that a widget of 2000 px cannot fit.
        f->window->resize(1280, 400);
        auto *page = new SectionPage(state, *kinds, hooks, f->window.get());
        f->window->layout()->addWidget(page);
        page->show();
        run(state.selectSection(QStringLiteral("trend_tracker")));
        pump(20);
        // A tall widget makes the page scroll.
        auto *tall = recorderOf(*page->workspace());
        tall->setMinimumHeight(2000);
        pump(20);
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        // The range grows only with the layout. Setting 300 earlier would be cut to the old
        // maximum, and there would be no position to remember.
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(300);
        run(state.selectSection(QStringLiteral("price_oi_analysis")));
        pump(20);
        QCOMPARE(page->scrollArea()->objectName(), QStringLiteral("dashboard-price_oi_analysis"));
        // A section opened for the first time starts at the top and does not inherit the 300 of
        // the one before.
        QCOMPARE(bar->value(), 0);
        run(state.selectSection(QStringLiteral("trend_tracker")));
        // The remembered position can return only when the page is tall enough again, so the
        // present recorder gets the height as well, and 300 is waited for.
        recorderOf(*page->workspace())->setMinimumHeight(2000);
        QTRY_COMPARE(bar->value(), 300);

        // The wheel at the top pulls; at 80 px it refreshes.
        bar->setValue(0);
        QWidget *viewport = page->scrollArea()->viewport();
        const QPointF at(20, 20);
        // The pixel delta is 50 and the angle delta 150; the expected pull of 50 shows that the
        // pixel delta is what counts.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(0, 50), QPoint(0, 150), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QCOMPARE(page->pullDistance(), 50);
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(SectionPage::kRefreshIndicator)));
        // The same event again makes 100, which is past the threshold of 80, so the refresh starts
        // without any release.
        QApplication::sendEvent(viewport, &wheel);
        QTRY_COMPARE(refreshes, 1);
        // A drag down from the top does the same.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 20));
        // Moves in two steps from 20 to 70 and on to 120, a pull of 100 in all, again past the
        // threshold.
        QTest::mouseMove(viewport, QPoint(20, 70));
        QTest::mouseMove(viewport, QPoint(20, 120));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 120));
        QTRY_COMPARE(refreshes, 2);
        // The pull is back at zero after the refresh, so the next one starts from nothing.
        QCOMPARE(page->pullDistance(), 0);
    }

    void narrowPagePadding()
    {
        freshState(500);
        f->window->resize(500, 720);
        auto *page = new SectionPage(*f->state, *kinds, {}, f->window.get());
        f->window->layout()->addWidget(page);
        pump(20);
        // 500 lies under the border of 600, which gives the narrow padding.
        QCOMPARE(page->padding(), 6);
        // The padding is taken off at the top and at the bottom, 2 x 6 = 12.
        QCOMPARE(page->availableHeight(), page->height() - 12);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("width");
        for (const QString &id : {QStringLiteral("market_confirmation"), QStringLiteral("scanner_intelligence"),
                                  QStringLiteral("market_pulse"), QStringLiteral("strategy_signals"),
                                  QStringLiteral("trend_tracker"), QStringLiteral("price_oi_analysis"),
                                  QStringLiteral("market_forecast"), QStringLiteral("macd_shadow_books"),
                                  QStringLiteral("leverage_flush"), QStringLiteral("trends_info"),
                                  QStringLiteral("price_candlestick")}) {
            // Eleven sections at two widths make 22 pictures. 600 is the narrowest width that
            // still has the wide padding.
            for (int width : {1280, 600})
                QTest::newRow(qPrintable(id + QLatin1Char('_') + QString::number(width))) << id << width;
        }
    }
    // Each section with the real widgets it hosts, registered as the root registers them and fed
    // the test fixtures' replies.
    void screenshots()
    {
        QFETCH(QString, section);
        QFETCH(int, width);
        f.reset();  // the fixture of init() goes first: it takes the platform doubles with it
        // This fixture builds a whole application context, with a registry and session of its own,
        // where the one of init() gives only the dashboard's parts.
        f = std::make_unique<DashboardFixture>(ScreenContext::Build);
        exchange = std::make_unique<FakeExchange>();
        // The server has to run before the exchanges are pointed at it, and the routes have to be
        // in place before the first widget loads.
        QVERIFY(exchange->start());
        pointExchangesAt(*exchange);
        serveRoutes(*exchange, exchangeRoutes());
        serveRoutes(f->backend, allKindRoutes());
        f->backend.onJson("GET", QStringLiteral("/dashboard/price-candles"), 200,
                          FakeBackend::fixture(QStringLiteral("dashboard/price_candles_btc.json")));
        shell::AppContext &context = *f->context;
        shell::RootKindHooks root;
        root.makeChartScreen = [&context](bool workspace, std::function<void(bool)> onLoadingChanged) {
            chart::PriceChartServices services{context.session,  context.backend,          context.priceCandles,
                                               context.fallbackTickers, context.activity, platform::preferences(),
                                               context.drawingChanges};
            chart::PriceChartScreenParams params;
            params.workspace = workspace;
            // The caller may pass no callback; the screen is then given one that does nothing, so
            // it has something to call in either case.
            params.onLoadingChanged = onLoadingChanged ? std::move(onLoadingChanged) : std::function<void(bool)>([](bool) {});
            // Outside a workspace there is no card to give the chart its height, so a fixed one is
            // passed.
            if (!workspace)
                params.hostHeight = 620;
            return new chart::PriceChartScreen(services, params);
        };
        // Registers into the context's registry, which is the one handed to the page below, not
        // the test's own.
        shell::registerFeatureKinds(context, root);
        // Made before the page, so that no reply can finish uncounted; the wait further down
        // compares this count with the requests sent.
        FinishedReplies finished;
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        // The sign-in of init() went with the first fixture, so the new one needs its own.
        f->signIn(Role::Admin);
        DashboardPageState &state = freshState(width);
        state.start(false);
        // Gives the state one generic table, in the form of a decoded list, before the section is
        // opened.
        state.setGenericTables(dashboard::readGenericTables(json::decode("[{\"id\":\"strategy_trades\",\"name\":\"Strategy trades\"}]").as_array()));
        f->window->resize(width, 720);
        auto *page = new SectionPage(state, context.widgetKinds, {}, f->window.get());
        f->window->layout()->addWidget(page);
        run(state.selectSection(section));
        QVERIFY(page->workspace());
        // The hosted widgets start loading when they first show, which the layout does on a later
        // turn: until then there is nothing to wait for, and a picture would show an empty page.
        const auto asked = [&] { return int(f->backend.requests().size() + exchange->requests().size()); };
        // asked() adds up both fake servers each time it is called, so the wait for finished
        // replies also covers requests that an earlier reply set off.
        QTRY_VERIFY_WITH_TIMEOUT(page->workspace()->isVisible(), 10000);
        // (Trends Info asks nothing until a view is picked.)
        (void)QTest::qWaitFor([&] { return asked() > 0; }, 3000);
        // The hosted widgets' first loads answered and shown.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= asked(), 10000);
        // The last replies laid out (a loaded machine runs the layouts late); a fault that stays is
        // reported by the picture's check.
        (void)QTest::qWaitFor([this] { return screenshotFaults(f->window.get()).isEmpty(); }, 3000);
        saveScreenshot(f->window.get(), QStringLiteral("dashboard_section_%1_%2").arg(section).arg(width));
        // The theme is shared by the whole process, so it is set back for the tests that follow.
        ui::theme().setMode(ui::ThemeMode::Light);
    }
};

class FullScreenPageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    std::unique_ptr<WidgetKinds> kinds;
    // A child of the fixture's window, so it goes with the fixture and needs no clean-up of its
    // own.
    ui::Navigator *nav = nullptr;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<DashboardFixture>();
        kinds = std::make_unique<WidgetKinds>();
        f->signIn(Role::Member);
        nav = new ui::Navigator(f->window.get());
        f->window->layout()->addWidget(nav);
        // Gives the navigator one route to return to. In these tests a depth of 1 therefore means
        // that no full-screen page is open.
        nav->push(new QWidget, QStringLiteral("home"));
        f->makeState();
        // The stored preferences are in place before a page opens, since opening one reads from
        // this state.
        run(f->state->loadDashboardPreferences());
    }
    void cleanup()
    {
        // The window and its pages go first, because the pages were given the registry by
        // reference.
        f.reset();
        kinds.reset();
    }

    void startTicks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("tick");
        // The forecast's page keeps its own count from 0, whatever the dashboard has done; the
        // other ids here carry on from the dashboard's tick.
        QTest::newRow("market_forecast always 0") << "market_forecast" << 0;
        QTest::newRow("shadow books") << "macd_shadow_books" << 3;
        QTest::newRow("source agreement") << "multi_source_confirmation" << 3;
        QTest::newRow("va zerud") << "price_candlestick" << 3;
        QTest::newRow("signal history") << "signal_history" << 3;
    }
    void startTicks()
    {
        QFETCH(QString, id);
        QFETCH(int, tick);
        // Raises each of the four ticks to 3, so that an id tied to none of them would stand out
        // with another number.
        for (Tick t : {Tick::shadowBooksTick, Tick::sourceAgreementTick, Tick::priceCandlesTick, Tick::signalHistoryTick}) {
            for (int i = 0; i < 3; ++i)
                f->state->raiseWidgetTick(t);
        }
        QCOMPARE(fullScreenStartTick(*f->state, id), tick);
    }

    void noPageFor_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("daily_report") << "daily_report";
        QTest::newRow("trends_info") << "trends_info";
        QTest::newRow("open_trades") << "open_trades";
    }
    void noPageFor()
    {
        QFETCH(QString, id);
        ui::Future<ui::RouteResult> done = openWidgetFullScreen(*f->state, *kinds, nav, id);
        // The future is already complete, so a caller can wait for the page to close without first
        // asking whether one was opened.
        QVERIFY(done.isReady());
        QCOMPARE(nav->depth(), 1);
    }

    void forecastRefreshRaisesItsOwnTick()
    {
        registerRecorders(*kinds, {"market_forecast"});
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("market_forecast"));
        auto *page = qobject_cast<WidgetFullScreenPage *>(nav->currentPage());
        QVERIFY(page);
        pump(20);
        auto *first = findOrNull<HostRecorder>(page, QStringLiteral("recorder:market_forecast"));
        QVERIFY(first);
        // The widget is told its tick and that it fills the screen in the same handover.
        QCOMPARE(first->params.refreshTick, 0);
        QVERIFY(first->params.fullScreen);
        // The default view state: page 0, page size 10, per-view pages 1, 1, 1.
        const QVariantMap state = first->params.viewState.toMap();
        QCOMPARE(state.value("pageSize").toInt(), 10);
        QCOMPARE(state.value("viewPages").toList(), (QVariantList{1, 1, 1}));
        // Refresh twice at once: busy after the first, one new tick when it completes.
        auto *refresh = require<QToolButton>(page, QString::fromLatin1(WidgetFullScreenPage::kRefresh));
        page->refreshFullScreenWidget();
        QVERIFY(page->busy());
        QVERIFY(isShown(page, QString::fromLatin1(WidgetFullScreenPage::kBusy)));
        // Ignored, because the first refresh is still running; that is why the tick below is 1 and
        // not 2.
        page->refreshFullScreenWidget();
        QTRY_VERIFY(!page->busy());
        QCOMPARE(page->refreshTick(), 1);
        // Looked up again by name, so the check holds whether the page kept its widget or built
        // another.
        auto *second = findOrNull<HostRecorder>(page, QStringLiteral("recorder:market_forecast"));
        QVERIFY(second && second->params.refreshTick == 1);
        // The dashboard's own tick did not move.
        QCOMPARE(fullScreenStartTick(*f->state, QStringLiteral("market_forecast")), 0);
        // The button takes the same way as the direct calls above and brings the page's own count
        // to 2.
        click(refresh);
        QTRY_COMPARE(page->refreshTick(), 2);
        QVERIFY(!page->immersive());
    }

    // The page builds its widget once: every later tick reaches the same widget, whose filter,
    // open tab and scroll stay, and the view state it reported comes back with each tick.
    void widgetKeepsItsStateAcrossTicks()
    {
        // Counts the factory's calls, which tells a kept widget from one that was rebuilt with the
        // same contents.
        int built = 0;
        kinds->registerFactory(QStringLiteral("market_confirmation"),
                               [&built](const WidgetKind &, const HostedWidgetParams &p, QWidget *parent) {
                                   ++built;
                                   return new StatefulWidget(p, parent);
                               });
        f->window->resize(1280, 720);
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("market_confirmation"));
        auto *page = qobject_cast<WidgetFullScreenPage *>(nav->currentPage());
        QVERIFY(page);
        pump(20);
        // A QPointer turns null when its object is deleted, so the check after the ticks would
        // notice a widget that was replaced.
        QPointer<StatefulWidget> w = findOrNull<StatefulWidget>(page, QStringLiteral("stateful"));
        QVERIFY(w);
        // The widget has two bases at different addresses, so it is compared as the base that the
        // page hands out.
        QCOMPARE(page->hostedWidget(), static_cast<HostedWidget *>(w.data()));
        QCOMPARE(w->viewStates.value(0).toMap().value("minSources").toInt(), 3);  // the default view state
        // Setting the text fires the widget's report at once, which the page has stored by the
        // time viewState() is read.
        w->filter->setText(QStringLiteral("ETH"));
        w->tabs->setCurrentIndex(2);
        w->list->verticalScrollBar()->setValue(240);
        QCOMPARE(page->viewState().toMap().value("filter").toString(), QStringLiteral("ETH"));
        for (int tick = 1; tick <= 3; ++tick) {
            page->refreshFullScreenWidget();
            // Each refresh must end before the next begins, since one that is asked for while the
            // page is busy is dropped.
            QTRY_VERIFY(!page->busy());
            QCOMPARE(page->refreshTick(), tick);
        }
        QVERIFY(w);
        QCOMPARE(built, 1);
        // One handover at creation and one for each refresh, with no extra ones between.
        QCOMPARE(w->ticks, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(w->filter->text(), QStringLiteral("ETH"));
        QCOMPARE(w->tabs->currentIndex(), 2);
        QCOMPARE(w->list->verticalScrollBar()->value(), 240);
        // What the widget reported replaces the default view state as a whole: minSources from the
        // first handover is gone.
        QCOMPARE(w->viewStates.last().toMap(), (QVariantMap{{"filter", "ETH"}}));
        QVERIFY(w->params.fullScreen && w->params.sharedSymbol);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("back arrow") << "back";
        QTest::newRow("exit button") << "exit";
    }
    void closing()
    {
        QFETCH(QString, how);
        f->window->resize(1280, 720);
        // No factory is registered for this kind; the page opens all the same, and its frame and
        // buttons are what is tested.
        ui::Future<ui::RouteResult> done = openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("trend_tracker"));
        auto *page = qobject_cast<WidgetFullScreenPage *>(nav->currentPage());
        QVERIFY(page);
        pump(20);
        // Wider than tall counts as landscape, where the header scope has an area for a sticky
        // header.
        QVERIFY(page->isLandscape());
        QVERIFY(page->stickyHeaderScope()->area());
        if (how == QLatin1String("escape")) {
            activateWindowOf(page);
            // Escape is sent to whichever widget has the focus, so the focus must first have moved
            // into the page; otherwise the key could go elsewhere.
            QTRY_VERIFY(page->hasFocus() || page->isAncestorOf(f->window->focusWidget()));
            QTest::keyClick(f->window->focusWidget(), Qt::Key_Escape);
        } else {
            click(require<QToolButton>(page, QString::fromLatin1(how == QLatin1String("back") ? WidgetFullScreenPage::kBack
                                                                                             : WidgetFullScreenPage::kExit)));
        }
        // The three ways end alike: the future given at opening completes and home is the top
        // route again.
        QTRY_VERIFY(done.isReady());
        QCOMPARE(nav->depth(), 1);
    }

    // A page opens only for what the user may see (the section, and for a workspace's widget its
    // view too), and closes itself when the rules take its widget away.
    void onlyWhatMayBeShown()
    {
        registerRecorders(*kinds, {"trend_tracker", "market_pulse", "signal_history"});
        f->state->start(false);
        // Allows the pulse view alone. The trend tracker's section is missing altogether, and the
        // signal history is the pulse section's other view, so each id in the loop is refused for
        // a different reason.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply("{\"restricted\":true,\"sections\":{\"market_pulse\":[\"pulse\"]}}")));
        for (const char *hidden : {"trend_tracker", "signal_history"}) {
            const ui::Future<ui::RouteResult> refused = openWidgetFullScreen(*f->state, *kinds, nav, QString::fromLatin1(hidden));
            // The id is the message on failure, as the loop would otherwise not tell which of the
            // two was let through.
            QVERIFY2(refused.isReady(), hidden);
            QCOMPARE(nav->depth(), 1);
        }
        const ui::Future<ui::RouteResult> done = openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("market_pulse"));
        QVERIFY(qobject_cast<WidgetFullScreenPage *>(nav->currentPage()));
        // Still open: the future stays pending for as long as the page is shown, which is what
        // makes the later completion meaningful.
        QVERIFY(!done.isReady());
        // The new policy no longer mentions the pulse section, so the page that is open loses its
        // right to be shown and has to close itself.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply("{\"restricted\":true,\"sections\":{\"trend_tracker\":[]}}")));
        QTRY_VERIFY(done.isReady());
        QCOMPARE(nav->depth(), 1);
    }

    void portraitHasAnAppBar()
    {
        // Taller than wide, so the page has an app bar with the title. The back arrow of the
        // landscape header is not shown, while the exit button is there in both.
        f->window->resize(500, 900);
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("market_pulse"));
        auto *page = qobject_cast<WidgetFullScreenPage *>(nav->currentPage());
        pump(20);
        QVERIFY(!page->isLandscape());
        QVERIFY(!page->stickyHeaderScope()->area());
        QVERIFY(isShown(page, QString::fromLatin1(WidgetFullScreenPage::kAppBar)));
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(WidgetFullScreenPage::kTitle))->text(), QStringLiteral("Market Pulse"));
        QVERIFY(!isShown(page, QString::fromLatin1(WidgetFullScreenPage::kBack)));
        QVERIFY(isShown(page, QString::fromLatin1(WidgetFullScreenPage::kExit)));
    }

    // A coin pressed on the Source Agreement page closes it, then the dashboard opens the
    // insights, or the locked sheet when the policy does not allow them.
    void sourceAgreementCoin_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<bool>("insights");
        QTest::newRow("insights allowed") << QByteArray("{\"restricted\":false}") << true;
        // The page itself must be able to open, so its own "sources" view stays allowed; the
        // scanner section is listed too, but without "insights".
        QTest::newRow("insights locked")
            << QByteArray("{\"restricted\":true,\"sections\":{\"scanner_intelligence\":[\"intelligence\"],\"market_confirmation\":[\"sources\"]}}")
            << false;
    }
    void sourceAgreementCoin()
    {
        QFETCH(QByteArray, policy);
        QFETCH(bool, insights);
        registerRecorders(*kinds, {"multi_source_confirmation"});
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply(policy)));
        ui::Future<ui::RouteResult> done =
            openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("multi_source_confirmation"));
        auto *page = qobject_cast<WidgetFullScreenPage *>(nav->currentPage());
        auto *r = findOrNull<HostRecorder>(page, QStringLiteral("recorder:multi_source_confirmation"));
        QVERIFY(r && r->params.onOpenInsights);
        // The page leaves this callback empty, so a hosted widget has to check it before calling.
        QVERIFY(!r->params.onLoadingChanged);
        r->params.onOpenInsights(QStringLiteral("ETH/USDT"));
        // The page closes first. The dashboard's answer follows afterwards, so the section and the
        // sheet are waited for separately.
        QTRY_VERIFY(done.isReady());
        if (insights) {
            QTRY_COMPARE(f->state->selectedSection(), QStringLiteral("scanner_intelligence"));
            QCOMPARE(f->state->scannerView(), QStringLiteral("insights"));
            // The coin is kept as pending for the insights, in the form in which the widget gave
            // it.
            QCOMPARE(f->state->pendingInsightsSymbol().value_or(QString()), QStringLiteral("ETH/USDT"));
        } else {
            QTRY_VERIFY(ui::currentModal() != nullptr);
            QVERIFY(f->state->selectedSection() != QLatin1String("scanner_intelligence"));
            // Closes the sheet, so that it does not outlast the test.
            ui::popDialog(ui::currentModal());
        }
    }

    void strategyViewState()
    {
        registerRecorders(*kinds, {"strategy_signals"});
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("strategy_signals"));
        auto *r = findOrNull<HostRecorder>(nav->currentPage(), QStringLiteral("recorder:strategy_signals"));
        // What the widget starts with when no view state is passed. The whole map is compared, so
        // an added or missing filter fails too.
        const QVariantMap defaults{{"tradeReadyOnly", false}, {"minStrength", 0},       {"direction", "ALL"},
                                   {"symbol", "ALL"},         {"category", "upcoming"}, {"sort", "strongest"}};
        QCOMPARE(r->params.viewState.toMap(), defaults);
        // The full-screen copy stands alone: its own guide, layout and legend buttons.
        QVERIFY(!r->params.onToggleLegend);
        // Takes the first page away, so that the recorder found next belongs to the second
        // opening.
        nav->pop();
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("strategy_signals"), QVariantMap{{"category", "active"}});
        r = findOrNull<HostRecorder>(nav->currentPage(), QStringLiteral("recorder:strategy_signals"));
        // A view state passed at opening wins over the default, which would be "upcoming".
        QCOMPARE(r->params.viewState.toMap().value("category").toString(), QStringLiteral("active"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("landscape") << "landscape" << QSize(1280, 720);
        QTest::newRow("portrait") << "portrait" << QSize(520, 900);
    }
    void screenshots()
    {
        QFETCH(QString, orientation);
        QFETCH(QSize, size);
        settings::applyAppThemes();
        // The size is set before the page opens, so it is built in the right orientation from the
        // start.
        f->window->resize(size);
        openWidgetFullScreen(*f->state, *kinds, nav, QStringLiteral("trend_tracker"));
        pump(40);
        PlaceholdersShown placeholders;  // a picture of the full-screen page's frame: the test registers no real widgets
        saveScreenshot(f->window.get(), QStringLiteral("fullscreen_") + orientation);
    }
};

// Both classes are registered here, and their moc output comes from the one include that ends the
// file.
QV_TEST_CLASS(SectionWorkspaceTest)
QV_TEST_CLASS(FullScreenPageTest)
#include "section_workspace_test.moc"
