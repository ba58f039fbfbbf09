/*
 * Drives a real dashboard page in a shown window and checks the frame around its sections: app
 * bar, bottom and side navigation, section switcher, pins, announcement bar and scrolling. A test
 * signs in, prepares backend replies or page hooks, makes the page, lets it settle, then acts
 * through clicks, the page state or the session and reads the result from widgets found by object
 * name. Page, state, router, preferences and fake backend all hang off one PageRig, so a change
 * made through any of them can reach the page under test. Replies and hooks are therefore put in
 * place before the step that uses them. Effects that arrive through the event loop are awaited
 * with the QTRY macros, while direct checks cover what must already hold.
 */
#include "dashboard_page_rig.h"

#include "support/screenshot_checks.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/account_page.h"
#include "dashboard/dashboard_navigation.h"
#include "dashboard/side_navigation.h"
#include "ui/after_frame.h"
#include "ui/theme.h"
#include "widget_kit/dashboard_sections.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPage;
using dashboard::SideNavigation;

namespace {

QString userKey(const QString &key) { return key + QStringLiteral("_lee@example.com"); }

// Lets the tests write JSON without escaped quotes: every single quote becomes a double quote
// before decoding. The text therefore can't hold an apostrophe inside a value, and its top level
// must be an object.
json::Object frameJson(const char *text) { return json::decode(QByteArray(text).replace('\'', '"')).as_object(); }

} // namespace

// Covers the frame as a whole, in both its compact and its wide form, along with the pure
// navigation functions that decide where a tap leads and what the switcher lists.
class DashboardFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageRig> r;

private Q_SLOTS:
    // Qt Test runs this before every test function and before every row of a table, so no row sees
    // the session, preferences or page of the one before.
    void init() { r = std::make_unique<PageRig>(); }
    // Runs after a failed check too, so the window and page of a failing row are gone before the
    // next rig is built.
    void cleanup() { r.reset(); }

    // A null QString() means that the profile field is left unset, which differs from a field set
    // to blanks: the third row needs that difference.
    void greeting_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("title");
        // The name wins over the e-mail. Blanks at the ends go and each inner run becomes one: "
        // Mei    Tan  " gives "Mei Tan".
        QTest::newRow("name, blanks collapsed") << QStringLiteral("   Mei    Tan  ") << QStringLiteral("mei@example.com")
                                                << QStringLiteral("Hi Mei Tan");
        QTest::newRow("e-mail before @") << QString() << QStringLiteral(" trader.one@example.com") << QStringLiteral("Hi Trader.one");
        QTest::newRow("blank name falls to e-mail") << QStringLiteral("   ") << QStringLiteral("ann@x.io") << QStringLiteral("Hi Ann");
        // With nothing to greet, the title is the plain page name without "Hi".
        QTest::newRow("neither") << QString() << QString() << QStringLiteral("Dashboard");
    }
    void greeting()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(QString, title);
        // Signing in sets a profile with the fixture's own e-mail. The new profile below replaces
        // it whole, otherwise the "neither" row would greet Lee.
        r->signIn(Role::Member);
        auth::SessionProfile profile;
        // Tests for null, not for empty, so that the blank name of the third row really reaches
        // the profile.
        if (!displayName.isNull())
            profile.displayName = displayName;
        if (!email.isNull())
            profile.email = email;
        r->session.setProfile(profile);
        DashboardPage &page = r->makePage();
        QCOMPARE(require<QPushButton>(&page, DashboardPage::kTitle)->text(), title);
    }

    // Below 700 px of window width the frame is compact: bottom bar, announcement toggle, no
    // Contact Us / Settings / Logout; from 700 px the side navigation instead.
    void compactBelow700_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The two widths sit on either side of the limit: 699 is the last compact width and 700
        // the first wide one.
        QTest::newRow("699") << 699 << true;
        QTest::newRow("700") << 700 << false;
    }
    void compactBelow700()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage(width);
        r->settle();
        QCOMPARE(page.compact(), compact);
        QCOMPARE(isShown(&page, DashboardPage::kBottomNavigation), compact);
        QCOMPARE(isShown(&page, DashboardPage::kAnnouncementsToggle), compact);
        QCOMPARE(isShown(&page, DashboardPage::kContactUs), !compact);
        QCOMPARE(isShown(&page, DashboardPage::kSettings), !compact);
        QCOMPARE(isShown(&page, DashboardPage::kLogout), !compact);
        QCOMPARE(isShown(&page, SideNavigation::kPanel), !compact);
        // Search is the one app bar button checked here that both layouts keep.
        QVERIFY(isShown(&page, DashboardPage::kSearch));
        // The compact switcher follows a section of a group.
        run(r->pageState().selectSection(QStringLiteral("trend_tracker")));
        // trend_tracker belongs to a navigation group, so the compact frame offers a switcher for
        // its neighbours. The wide frame has the side navigation for that and must not show one.
        QTRY_COMPARE(isShown(&page, DashboardPage::kSectionSwitcher), compact);
    }

    // The home rebuilds on every change of its state (each reply of its start): a change that
    // leaves the app bar as it was, landing between a button's press and its release, keeps the
    // button and so the click.
    void appBarClickAcrossAChange()
    {
        // Counts how often the page asks for its search widget, which is the visible proof that a
        // press and release became one click.
        int opened = 0;
        r->pageHooks.makeAppSearch = [&opened](dashboard::AppSearchSetup) -> QWidget * {
            ++opened;
            return new QWidget;
        };
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        // The mouse events go to the native window, not straight to the button. Qt then finds the
        // receiver itself, as with a real mouse, so a button replaced in between would lose the
        // click. Sending them to the widget would hide that.
        QWindow *window = page.window()->windowHandle();
        QVERIFY(window);
        auto *search = require<QToolButton>(&page, DashboardPage::kSearch);
        // The point is taken once, before the press, and used again for the release.
        const QPoint at = search->mapTo(page.window(), search->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        // Both signals are emitted with nothing changed behind them, which is the case of a reply
        // that leaves the app bar as it was.
        Q_EMIT r->pageState().changed();
        Q_EMIT r->session.changed();
        // Carries out pending deleteLater calls now. A button that the page had swapped for a new
        // one would be destroyed here, before the release, and not survive by luck of timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testsupport::pump(20);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(opened, 1);
    }

    // The same for the frame's other buttons: a change of the home's state and of the session
    // between the press and the release leaves the button in place, so the release is one click.
    void frameClickAcrossAChange_data()
    {
        // Each row names the state to set up (width, section, hidden bar), the object name of the
        // button to press and a label for the expected effect. The test function maps that label
        // to a check, so a new label needs a new branch there.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("announcementsHidden");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("hide announcements") << 1280 << QString() << false << QString::fromLatin1(DashboardPage::kHideAnnouncements)
                                            << QStringLiteral("announcements hidden");
        QTest::newRow("show announcements") << 1280 << QString() << true << QString::fromLatin1(DashboardPage::kShowAnnouncements)
                                            << QStringLiteral("announcements shown");
        QTest::newRow("side navigation item") << 1280 << QString() << false << QStringLiteral("side-navigation-item:trend_tracker")
                                              << QStringLiteral("trend_tracker opened");
        QTest::newRow("side navigation toggle") << 1280 << QString() << false << QString::fromLatin1(SideNavigation::kToggle)
                                                << QStringLiteral("navigation expanded");
        // The bottom bar is only there in compact width, hence 600. For a member, index 3 is the
        // "me" group.
        QTest::newRow("bottom navigation item") << 600 << QString() << false << QStringLiteral("dashboard-bottom-item:3")
                                                << QStringLiteral("me opened");
        // In compact width the pin sits beside the section switcher, so a section of a group has
        // to be selected before there is anything to press.
        QTest::newRow("switcher pin") << 600 << QStringLiteral("trend_tracker") << false << QStringLiteral("pin-widget:trend_tracker")
                                      << QStringLiteral("trend_tracker pinned");
        QTest::newRow("section switcher") << 600 << QStringLiteral("trend_tracker") << false
                                          << QString::fromLatin1(DashboardPage::kSectionSwitcher) << QStringLiteral("switcher list open");
        QTest::newRow("account page row") << 1280 << QStringLiteral("me") << false << QString::fromLatin1(dashboard::AccountPage::kContactUs)
                                          << QStringLiteral("contact us opened");
    }
    void frameClickAcrossAChange()
    {
        QFETCH(int, width);
        QFETCH(QString, section);
        QFETCH(bool, announcementsHidden);
        QFETCH(QString, key);
        QFETCH(QString, effect);
        // Counts the contact widgets made, for the account page row. The other rows leave it at 0.
        int contacted = 0;
        r->pageHooks.makeContactUs = [&contacted]() -> QWidget * {
            ++contacted;
            return new QWidget;
        };
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage(width);
        r->settle();
        dashboard::DashboardPageState &state = r->pageState();
        // The pin, the switcher and the account page's rows exist only once their section is
        // selected, so this comes before the button is looked up.
        if (!section.isEmpty())
            run(state.selectSection(section));
        // Hiding the bar first is what brings up the show button that this row presses.
        if (announcementsHidden)
            state.toggleAnnouncementBar(false);
        // The button may appear only after the event loop has run. The extra pump lets the layout
        // come to rest, so that the point computed below still lies on the button when it is
        // pressed.
        QTRY_VERIFY(isShown(&page, key));
        pump(20);
        QWindow *window = page.window()->windowHandle();
        QVERIFY(window);
        // A QPointer turns null when its widget is destroyed, which is how the test notices that
        // the button was built again.
        const QPointer<QWidget> target = require(&page, key);
        const QPoint at = target->mapTo(page.window(), target->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        Q_EMIT state.changed();
        Q_EMIT r->session.changed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(20);
        // Checked before the release, so that a rebuilt button is reported as such and not as a
        // missing effect.
        QVERIFY2(target, "the button was built again between its press and its release");
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        // Turns the row's label into a check on the state, or on the popup or counter where the
        // state doesn't show the effect. The last branch fails on an unknown label, so a mistyped
        // row can't pass unchecked.
        if (effect == QLatin1String("announcements hidden"))
            QTRY_VERIFY(!state.announcementsVisible());
        else if (effect == QLatin1String("announcements shown"))
            QTRY_VERIFY(state.announcementsVisible());
        else if (effect == QLatin1String("trend_tracker opened"))
            QTRY_COMPARE(state.selectedSection(), QStringLiteral("trend_tracker"));
        else if (effect == QLatin1String("me opened"))
            QTRY_COMPARE(state.selectedSection(), QStringLiteral("me"));
        else if (effect == QLatin1String("navigation expanded"))
            QTRY_VERIFY(state.navigationExpanded());
        else if (effect == QLatin1String("trend_tracker pinned"))
            QTRY_COMPARE(state.pinnedSections(), QStringList{QStringLiteral("trend_tracker")});
        else if (effect == QLatin1String("switcher list open")) {
            // The active popup belongs to the whole application, so the list is closed here and
            // doesn't stay open into the next row.
            QTRY_VERIFY(QApplication::activePopupWidget());
            QApplication::activePopupWidget()->close();
        } else if (effect == QLatin1String("contact us opened"))
            QTRY_COMPARE(contacted, 1);
        else
            QFAIL("unknown effect");
    }

    // The selector appears only when there is a second workspace to go to, and a refused switch
    // reports the error and leaves the session where it was.
    void workspaceSwitcher()
    {
        r->signIn(Role::Member);
        // The fixture signs in to tenant 7, so this single membership is the current workspace and
        // leaves nothing to switch to.
        r->backend.onJson("GET", QStringLiteral("/tenants"), 200, "[{\"id\":7,\"name\":\"Lee\",\"tenant_type\":\"PERSONAL\"}]");
        run(r->session.loadTenantMemberships());
        DashboardPage &page = r->makePage();
        r->settle();
        QVERIFY(!findOrNull(&page, DashboardPage::kWorkspaceSelector));

        // The same page now learns of a second workspace through the session. Its name holds
        // markup on purpose: the menu must show the tags as text and not format them.
        r->backend.onJson("GET", QStringLiteral("/tenants"), 200,
                          "[{\"id\":7,\"name\":\"Lee\",\"tenant_type\":\"PERSONAL\"},"
                          "{\"id\":9,\"name\":\"<b>Acme</b>\",\"tenant_type\":\"COMPANY\"}]");
        run(r->session.loadTenantMemberships());
        QTRY_VERIFY(isShown(&page, DashboardPage::kWorkspaceSelector));
        // The refusal has to be in place before the menu item is triggered, because triggering it
        // sends the request.
        r->backend.onJson("POST", QStringLiteral("/auth/select-company"), 500, "{\"message\":\"Switch refused\"}");
        click(require(&page, DashboardPage::kWorkspaceSelector));
        QMenu *menu = nullptr;
        // The assignment sits inside the polled condition, so each try looks again until the popup
        // is a QMenu. The inner parentheses mark it as intended.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *current = menu->findChild<QAction *>(QStringLiteral("workspace-item:7"));
        QAction *other = menu->findChild<QAction *>(QStringLiteral("workspace-item:9"));
        QVERIFY(current && other);
        QVERIFY(current->isChecked());
        QVERIFY(!other->isChecked());
        QVERIFY(other->text().startsWith(QStringLiteral("<b>Acme</b>")));
        saveScreenshot(menu, QStringLiteral("dashboard_workspace_menu"));
        // Triggering the action directly starts the switch but doesn't close the menu as a mouse
        // click would, so the menu is closed by hand.
        other->trigger();
        menu->close();
        // Only the fixed start of the message is compared, and what follows it is left open.
        QTRY_VERIFY(r->messenger->currentText().startsWith(QStringLiteral("Unable to switch workspace: ")));
        QCOMPARE(r->session.tenantId(), std::optional<qint64>(7));
    }

    // Bottom bar positions depend on the role, so the selected index must be worked out from the
    // selected section and not remembered as a number.
    void bottomNavigation()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage(600);
        r->settle();
        // A member has four groups, at indexes 0 to 3, so item 4 must not exist yet.
        QCOMPARE(page.navigationGroups().size(), 4);
        QVERIFY(findOrNull(&page, QStringLiteral("dashboard-bottom-item:3")));
        QVERIFY(!findOrNull(&page, QStringLiteral("dashboard-bottom-item:4")));
        run(page.onBottomNavigationSelected(3));
        QTRY_COMPARE(r->pageState().selectedSection(), QStringLiteral("me"));
        QCOMPARE(page.bottomNavigationIndex(), 3);
        QTRY_VERIFY(isShown(&page, dashboard::AccountPage::kPage));
        // "me" has no sibling sections to switch between, so the whole switcher row goes.
        QVERIFY(!isShown(&page, DashboardPage::kSwitcherRow));

        // An administrator gets a fifth group, placed before "me". The selection stays on "me"
        // while its index moves from 3 to 4.
        r->session.setIsAdmin(true);
        QTRY_VERIFY(findOrNull(&page, QStringLiteral("dashboard-bottom-item:4")));
        QCOMPARE(page.bottomNavigationIndex(), 4);
    }

    // Table for the choice of section when a bottom item is tapped, with the stress on the explore
    // group at index 1, which returns to the section last used there.
    void bottomNavigationTarget_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("lastExplore");
        QTest::addColumn<QString>("expected");
        const QStringList all = widget_kit::defaultSectionOrder();
        QStringList withoutPulse = all;
        withoutPulse.removeAll(QStringLiteral("market_pulse"));
        QStringList noSignals = all;
        // Takes every explore section out of the order, which leaves index 1 with no section of
        // its own to open.
        for (const QString &id : widget_kit::exploreSections())
            noSignals.removeAll(id);
        QTest::newRow("remembered") << 1 << all << QStringLiteral("strategy_signals") << QStringLiteral("strategy_signals");
        // A remembered section counts only while it is still in the user's order. With
        // market_pulse gone, the tap goes to trend_tracker, which is still there.
        QTest::newRow("remembered was removed") << 1 << withoutPulse << QStringLiteral("market_pulse") << QStringLiteral("trend_tracker");
        QTest::newRow("all four removed") << 1 << noSignals << QStringLiteral("market_pulse") << QStringLiteral("overview");
        QTest::newRow("home") << 0 << all << QString() << QStringLiteral("overview");
        // An index beyond the last group leads home and must not read past the end of the groups.
        QTest::newRow("past the end") << 9 << all << QString() << QStringLiteral("overview");
        QTest::newRow("me for a member") << 3 << all << QString() << QStringLiteral("me");
    }
    void bottomNavigationTarget()
    {
        QFETCH(int, index);
        QFETCH(QStringList, order);
        QFETCH(QString, lastExplore);
        QFETCH(QString, expected);
        // The function works from this context alone, so no sign-in and no page are needed. The
        // fields are filled by position: a change to their order in the struct would shift these
        // values.
        dashboard::NavigationContext context{QStringLiteral("overview"), order, {}, lastExplore,
                                             QStringLiteral("price_candlestick"), QStringLiteral("macd_shadow_books")};
        QCOMPARE(dashboard::bottomNavigationTarget(index, context), expected);
    }

    // A group reduced to one section still gets its switcher, while sections without siblings,
    // "me" and "overview", get none.
    void compactSwitcherWithOneSection()
    {
        // The order holds one section from each of two groups. Only trends_info shares the
        // selected section's group, so market_pulse must not be listed.
        dashboard::NavigationContext context{QStringLiteral("trends_info"),
                                             {QStringLiteral("market_pulse"), QStringLiteral("trends_info")}, {}, {}, {}, {}};
        QCOMPARE(dashboard::compactSwitcherSections(context), QStringList{QStringLiteral("trends_info")});
        context.selected = QStringLiteral("me");
        QVERIFY(dashboard::compactSwitcherSections(context).isEmpty());
        context.selected = QStringLiteral("overview");
        QVERIFY(dashboard::compactSwitcherSections(context).isEmpty());

        r->signIn(Role::Member);
        DashboardPage &page = r->makePage(600);
        r->settle();
        run(r->pageState().selectSection(QStringLiteral("trends_info")));
        auto *box = require<QComboBox>(&page, DashboardPage::kSectionSwitcher);
        QTRY_COMPARE(box->currentData().toString(), QStringLiteral("trends_info"));
        // With the default order nothing is removed, so the box lists the whole analyze group.
        QCOMPARE(box->count(), widget_kit::analyzeSections().size());
        QVERIFY(isShown(&page, QStringLiteral("pin-widget:trends_info")));
    }

    // Pins keep their pin order: A, B, -A, +A gives [B, A], stored under the user's key.
    void pins()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        dashboard::DashboardPageState &state = r->pageState();
        run(state.selectSection(QStringLiteral("trend_tracker")));
        QToolButton *pin = nullptr;
        QTRY_VERIFY((pin = findOrNull<QToolButton>(&page, QStringLiteral("pin-widget:trend_tracker"))));
        QCOMPARE(pin->toolTip(), QStringLiteral("Pin to Home"));
        click(pin);
        QTRY_COMPARE(state.pinnedSections(), QStringList{QStringLiteral("trend_tracker")});
        // Traced from the click, which gave [trend_tracker]: adding market_pulse makes
        // [trend_tracker, market_pulse], the next toggle leaves [market_pulse], and the last one
        // appends trend_tracker at the end, not at its old place.
        state.togglePinnedSection(QStringLiteral("market_pulse"));
        state.togglePinnedSection(QStringLiteral("trend_tracker"));
        state.togglePinnedSection(QStringLiteral("trend_tracker"));
        const QStringList expected{QStringLiteral("market_pulse"), QStringLiteral("trend_tracker")};
        QCOMPARE(state.pinnedSections(), expected);
        QCOMPARE(r->prefs().getStringList(userKey(QStringLiteral("dashboard_pinned_widgets"))), std::optional(expected));
        // The button is looked up afresh on each try, so the check holds whether the page updates
        // the pin or builds another.
        QTRY_COMPARE(require<QToolButton>(&page, QStringLiteral("pin-widget:trend_tracker"))->toolTip(),
                     QStringLiteral("Unpin from Home"));
        // Home itself and the account page can't be pinned to Home.
        QVERIFY(!dashboard::canPinSection(QStringLiteral("overview")));
        QVERIFY(!dashboard::canPinSection(QStringLiteral("me")));
    }

    // The page attaches Va Zerud to the router after its frame and detaches only its own handler.
    void myChartLink()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        // Registration comes after the page's frame, so it is awaited and not expected straight
        // after makePage.
        QTRY_VERIFY(r->router.myChartAvailable());
        // The router knows a registration by the address of the page's state. This lets a page
        // that goes away tell its own handler from a later one.
        QVERIFY(r->router.holdsMyChartHandler(&page.state()));
        QCOMPARE(r->router.dashboardRoute(), static_cast<QWidget *>(&page));

        // The restriction allows only trend_tracker, so the chart section is closed to this user
        // and the page must withdraw its handler while it stays open.
        r->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(frameJson("{'restricted':true,'sections':{'trend_tracker':[]}}")));
        QTRY_VERIFY(!r->router.myChartAvailable());

        // A replaced page does not clear its successor's registration.
        r->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(frameJson("{'restricted':false}")));
        QTRY_VERIFY(r->router.myChartAvailable());
        // The successor shares the rig's services, and with them the one router, so both pages
        // deal with the same registration slot.
        auto *second = new DashboardPage(dashboard::DashboardPageSetup{r->services(), r->kinds, {}, false, std::nullopt, r->timerFactory(), r->hooks});
        // Watches the old page, so that the test can wait for its real destruction further down.
        const QPointer<DashboardPage> first = r->page;
        r->navigator->pushAndRemoveUntil(second, QStringLiteral("second"), nullptr);
        r->page = second;
        // The successor's handler is put in the slot before the old page is known to be gone. That
        // is the order in which a careless detach would wipe it out.
        r->router.attachDashboard(dashboard::DashboardRouter::Handler{&second->state(), second->state().myChartHandler()}, second);
        // Until its own access rules have loaded the successor lets the link go, then takes it
        // again: its registration is settled once it may show Va Zerud and no link sync is pending.
        const QString myChart = widget_kit::sectionId(widget_kit::section::kPriceCandlestick);
        QTRY_VERIFY(second->state().isSectionAllowed(myChart) && ui::pendingAfterFrameCallbacks() == 0
                    && r->router.holdsMyChartHandler(&second->state()));
        // The last check means something only after the old page has been destroyed, since its
        // teardown is the moment when it could clear the slot. The pump then lets any work queued
        // by it run.
        QTRY_VERIFY(!first);
        pump(20);
        QVERIFY(r->router.holdsMyChartHandler(&second->state()));
    }

    // The compact and the wide frame each keep their own visibility flag under their own
    // preference key, with different defaults: hidden when compact, shown when wide.
    void announcementBar()
    {
        r->signIn(Role::Member);
        r->pageHooks.makeTickerBar = [](std::function<bool()>) {
            auto *ticker = new QWidget;
            ticker->setObjectName(QStringLiteral("test-ticker"));
            ticker->setMinimumHeight(24);
            return ticker;
        };
        DashboardPage &page = r->makePage(600);
        r->settle();
        // Compact, flag off at first start: no bar at all.
        QVERIFY(!isShown(&page, DashboardPage::kAnnouncementBar));
        auto *toggle = require<QToolButton>(&page, DashboardPage::kAnnouncementsToggle);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show announcements"));
        click(toggle);
        QTRY_VERIFY(isShown(&page, QStringLiteral("test-ticker")));
        // In compact width the app bar toggle does the hiding, so the bar carries no hide button
        // of its own.
        QVERIFY(!findOrNull(&page, DashboardPage::kHideAnnouncements));
        QCOMPARE(r->prefs().getBool(userKey(QStringLiteral("dashboard_mobile_announcements_visible"))), std::optional(true));
        QTRY_COMPARE(require<QToolButton>(&page, DashboardPage::kAnnouncementsToggle)->toolTip(), QStringLiteral("Hide announcements"));

        // Wide: shown with its hide button; hidden leaves the show button.
        r->width = 1280;
        r->window->resize(1280, 720);
        // The wide flag hasn't been written yet in this test, so the bar is shown here by its
        // default and not because of the compact toggle.
        QTRY_VERIFY(isShown(&page, DashboardPage::kHideAnnouncements));
        click(require(&page, DashboardPage::kHideAnnouncements));
        QTRY_VERIFY(isShown(&page, DashboardPage::kShowAnnouncements));
        QVERIFY(!isShown(&page, QStringLiteral("test-ticker")));
        QCOMPARE(r->prefs().getBool(userKey(QStringLiteral("dashboard_announcements_visible"))), std::optional(false));
    }

    // The page counts as hidden while another route covers it; the refreshers read it.
    void visibilityScope()
    {
        r->signIn(Role::Member);
        bool tickerVisible = false;
        // Keeps the visibility callback that the page hands to its ticker, so that the test can
        // ask the same question as a refresher would.
        std::function<bool()> query;
        r->pageHooks.makeTickerBar = [&query](std::function<bool()> visible) {
            query = visible;
            return new QWidget;
        };
        DashboardPage &page = r->makePage();
        r->settle();
        QVERIFY(query);
        QVERIFY(query());
        QVERIFY(!page.dashboardHidden());
        r->navigator->push(new QWidget, QStringLiteral("cover"));
        QTRY_VERIFY(page.dashboardHidden());
        // The callback must give a live answer: the same copy returned true before the cover and
        // has to return true again after the pop.
        tickerVisible = query();
        QVERIFY(!tickerVisible);
        r->navigator->pop();
        QTRY_VERIFY(!page.dashboardHidden());
        QVERIFY(query());
    }

    // The button appears from a scroll offset of 600 px, so 599 and 600 are the two values to try.
    void backToTop()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        // The page starts without enough content to scroll. The layout takes ownership of the
        // added widget.
        auto *tall = new QWidget;
        tall->setMinimumHeight(4000);
        page.sectionBody()->layout()->addWidget(tall);
        QScrollBar *bar = page.bodyScroll()->verticalScrollBar();
        // A scroll bar clamps its value to its range, so setting 600 before the layout has grown
        // would leave it lower and test nothing.
        QTRY_VERIFY(bar->maximum() > 1000);
        bar->setValue(599);
        // No waiting here: the scroll bar signals its new value synchronously, and the state must
        // have followed by the time setValue returns.
        QVERIFY(!r->pageState().backToTopVisible());
        bar->setValue(600);
        QVERIFY(r->pageState().backToTopVisible());
        QTRY_VERIFY(isShown(&page, DashboardPage::kBackToTop));
        click(require(&page, DashboardPage::kBackToTop));
        QTRY_COMPARE(bar->value(), 0);
        QVERIFY(!r->pageState().backToTopVisible());
    }

    void screenshots()
    {
        r->signIn(Role::Admin);
        // Replacing the profile drops the role that signIn set, so the admin flag is given again
        // along with the name for the greeting.
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.displayName = QStringLiteral("Lee Wong");
        profile.isAdmin = true;
        r->session.setProfile(profile);
        r->backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
        // Two memberships bring the workspace selector into the pictures.
        r->backend.onJson("GET", QStringLiteral("/tenants"), 200,
                          "[{\"id\":7,\"name\":\"Lee\",\"tenant_type\":\"PERSONAL\"},"
                          "{\"id\":9,\"name\":\"Acme Trading\",\"tenant_type\":\"COMPANY\"}]");
        run(r->session.loadTenantMemberships());
        // One width on each side of the 700 px limit, each in both themes, makes four pictures.
        for (const int width : {1280, 600}) {
            r->makePage(width);
            r->settle();
            for (const auto &[mode, name] : {std::pair{ui::ThemeMode::Light, "light"}, std::pair{ui::ThemeMode::Dark, "dark"}}) {
                ui::theme().setMode(mode);
                pump(30);
                testsupport::PlaceholdersShown placeholders;  // a picture of the frame: the rig registers no real widgets
                saveScreenshot(r->window.get(), QStringLiteral("dashboard_%1_%2").arg(width).arg(QString::fromLatin1(name)));
            }
            // The theme is shared by the whole process and outlives the rig, so it is put back to
            // dark. The blank route then removes this page before the next width makes its own.
            ui::theme().setMode(ui::ThemeMode::Dark);
            r->navigator->pushAndRemoveUntil(new QWidget, QStringLiteral("blank"), nullptr);
            pump(10);
        }
    }
};

// Covers the wide frame's side panel: which groups it offers, how it expands and how it follows
// the selection without building its tiles again.
class SideNavigationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageRig> r;

    // Flattens the groups into one list in display order, so that a comparison covers both which
    // sections are shown and their order.
    QStringList shownSections(SideNavigation *nav)
    {
        QStringList ids;
        for (const dashboard::SideNavigationGroup &group : nav->groups())
            ids << group.sections;
        return ids;
    }

private Q_SLOTS:
    void init() { r = std::make_unique<PageRig>(); }
    void cleanup() { r.reset(); }

    // Groups keep the sections the user may see; a group left empty is dropped. Administrators
    // always get the internal tools.
    void groupsFollowAvailability()
    {
        r->signIn(Role::CompanyMember);
        // The restriction is applied to the policy directly and also given as the backend's reply,
        // so a load by the page brings the same rules and doesn't undo them.
        r->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(frameJson("{'restricted':true,'sections':{}}")));
        r->backend.onJson("GET", QStringLiteral("/company/dashboard"), 200, "{\"restricted\":true,\"sections\":{}}");
        DashboardPage &page = r->makePage();
        r->settle();
        SideNavigation *nav = page.sideNavigation();
        // With no section granted, overview is still offered: Home doesn't depend on the grant.
        QTRY_COMPARE(shownSections(nav), QStringList{QStringLiteral("overview")});
        QCOMPARE(nav->groups().size(), 1);
        QCOMPARE(nav->groups().first().title, QStringLiteral("Home"));

        // The backend has to agree before the flag changes, or a reply fetched afterwards could
        // take the role away again.
        r->backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
        r->session.setIsAdmin(true);
        // The company restriction still grants nothing, so the second group comes from the
        // administrator role alone.
        QTRY_COMPARE(nav->groups().size(), 2);
        QCOMPARE(nav->groups().last().title, QStringLiteral("Internal tools"));
        QCOMPARE(nav->groups().last().sections, (QStringList{QStringLiteral("macd_shadow_books"), QStringLiteral("leverage_flush")}));
    }

    // Follows the panel from its narrow icon form to the wide one, and checks that the choice is
    // remembered.
    void expandAndCollapse()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        SideNavigation *nav = page.sideNavigation();
        QCOMPARE(nav->width(), SideNavigation::kCollapsedWidth);
        // Header and group titles don't exist at all while collapsed, rather than being hidden.
        // The tooltip checked below carries the section's name instead.
        QVERIFY(!findOrNull(nav, SideNavigation::kHeader));
        QVERIFY(!findOrNull(nav, QStringLiteral("side-navigation-group:0")));
        QVERIFY(!nav->showsTitle(QStringLiteral("market_pulse")));
        auto *toggle = require<QToolButton>(nav, SideNavigation::kToggle);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Expand sidebar navigation"));
        QCOMPARE(require(nav, QStringLiteral("side-navigation-item:market_pulse"))->toolTip(), QStringLiteral("Market Pulse"));
        {
            testsupport::PlaceholdersShown placeholders;  // a picture of the navigation: the rig registers no real widgets
            saveScreenshot(r->window.get(), QStringLiteral("side_navigation_collapsed"));
        }

        click(toggle);
        // The state flips with the click itself, while the width needs time, so only the width is
        // awaited.
        QVERIFY(r->pageState().navigationExpanded());
        // The width animates: part of the way after a moment, all of it at the end.
        QTRY_COMPARE(nav->width(), SideNavigation::kExpandedWidth);
        QVERIFY(isShown(nav, SideNavigation::kHeader));
        // Group 0 is Home, so index 1 is the signals group. Its label is in capitals.
        QCOMPARE(require<QLabel>(nav, QStringLiteral("side-navigation-group:1"))->text(), QStringLiteral("SIGNALS"));
        QTRY_VERIFY(nav->showsTitle(QStringLiteral("market_pulse")));
        QCOMPARE(require<QToolButton>(nav, SideNavigation::kToggle)->toolTip(), QStringLiteral("Collapse sidebar navigation"));
        // Stored for this user on this device only.
        QCOMPARE(r->prefs().getBool(userKey(QStringLiteral("dashboard_navigation_expanded"))), std::optional(true));
        // A count of zero: expanding the panel must not send the widget settings to the server.
        QVERIFY(!r->backend.countOf(QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings")));
        pump(30);
        {
            testsupport::PlaceholdersShown placeholders;  // a picture of the navigation: the rig registers no real widgets
            saveScreenshot(r->window.get(), QStringLiteral("side_navigation_expanded"));
        }

        // Choosing an item opens its section; the pin shows on the selected one.
        click(require(nav, QStringLiteral("side-navigation-item:trend_tracker")));
        QTRY_COMPARE(r->pageState().selectedSection(), QStringLiteral("trend_tracker"));
        QTRY_VERIFY(isShown(nav, QStringLiteral("pin-widget:trend_tracker")));
        QVERIFY(!findOrNull(nav, QStringLiteral("pin-widget:market_pulse")));
    }

    // A new selection changes the tiles in place (a press on one survives it) and its pin sits
    // right after it in the Tab order, as when the tiles are built.
    void selectionKeepsTheTiles()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        SideNavigation *nav = page.sideNavigation();
        click(require(nav, SideNavigation::kToggle));
        QTRY_VERIFY(nav->showsTitle(QStringLiteral("market_pulse")));
        // Remembers the tile's identity before the selection changes, to compare it with the one
        // found afterwards.
        const QPointer<QWidget> pulse = require(nav, QStringLiteral("side-navigation-item:market_pulse"));
        run(r->pageState().selectSection(QStringLiteral("trend_tracker")));
        QToolButton *pin = nullptr;
        QTRY_VERIFY((pin = findOrNull<QToolButton>(nav, QStringLiteral("pin-widget:trend_tracker"))));
        // The same address means that the tile was updated in place. A rebuilt panel would give
        // another widget under the same name.
        QCOMPARE(require(nav, QStringLiteral("side-navigation-item:market_pulse")), pulse.data());
        auto *tile = require<QAbstractButton>(nav, QStringLiteral("side-navigation-item:trend_tracker"));
        QVERIFY(tile->isChecked());
        QVERIFY(!qobject_cast<QAbstractButton *>(pulse.data())->isChecked());
        // Qt gives keyboard focus only inside the active window, so the Tab checks below would
        // fail without this wait.
        r->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(r->window.get()));
        tile->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile));
        QTest::keyClick(tile, Qt::Key_Tab);
        // The pin is created later than the tiles, and a new widget joins the end of the Tab
        // order. It must have been moved to right behind its tile: tile, pin, then the
        // strategy_signals tile.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pin));
        QTest::keyClick(pin, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), require(nav, QStringLiteral("side-navigation-item:strategy_signals")));

        run(r->pageState().selectSection(QStringLiteral("market_pulse")));
        QTRY_VERIFY(!findOrNull(nav, QStringLiteral("pin-widget:trend_tracker")));
        // The pointer taken before this selection is still used, which relies on the tile being
        // kept. Only its checked mark goes, and the pin moves to the new section.
        QVERIFY(!tile->isChecked());
        QVERIFY(isShown(nav, QStringLiteral("pin-widget:market_pulse")));
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so the generated .moc file has to be included
// here, after their definitions.
QV_TEST_CLASS(DashboardFrameTest)
QV_TEST_CLASS(SideNavigationTest)
#include "dashboard_frame_test.moc"
