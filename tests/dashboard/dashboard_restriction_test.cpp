/*
 * Checks how a company's dashboard rules decide which sections and views a member can open. Some
 * tests feed a decoded reply straight into WidgetAccessPolicy; the others script the backend and
 * watch the policy, navigation, search and locked-section sheet of a real page. Timing matters in
 * several of them: gates and delays hold replies back so that rules arrive before, during or after
 * another load. Where a sheet opens, the selecting task is started first, the sheet is checked and
 * closed, and the task is awaited last.
 */
#include "dashboard_page_rig.h"

#include "support/screenshot_checks.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/app_search_index.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/section_page.h"
#include "dashboard/section_workspace.h"
#include "dashboard/side_navigation.h"
#include "ui/dialogs.h"
#include "widget_kit/preference_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::WidgetAccessPolicy;

namespace {

// Shared by the scripted replies and the request counts, so that a test counts the same request it
// answers.
const QString kRestrictionPath = QStringLiteral("/company/dashboard");

// Single quotes keep the rows readable and become double quotes before decoding. An apostrophe
// inside a value would be turned as well and break the JSON.
json::Object restrictionReply(const char *text) { return json::decode(QByteArray(text).replace('\'', '"')).as_object(); }

// The reply is held back until the gate opens. The gate is shared, so the test keeps its own
// handle to open it after the response has been handed to the backend.
FakeResponse gated(int status, const QByteArray &body, const std::shared_ptr<ResponseGate> &gate)
{
    FakeResponse response = FakeResponse::json(status, body);
    response.gate = gate;
    return response;
}

// Keeps the order of the hits, so an index found in the result is also the index of the hit in the
// original list. otherWaysInAskThePolicy() relies on this.
QStringList hitIds(const QList<dashboard::AppSearchHit> &hits)
{
    QStringList ids;
    for (const dashboard::AppSearchHit &hit : hits)
        ids << hit.id;
    return ids;
}

// Takes labels at any depth below the sheet, so the checks do not depend on its layout.
QStringList sheetTexts(QWidget *sheet)
{
    QStringList texts;
    for (QLabel *label : sheet->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

// What the member's group is given, what other groups' sections look like, and how the answer
// follows the workspace.
class DashboardRestrictionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PageRig> r;

private Q_SLOTS:
    // A company member is the usual case here. The test for a personal workspace signs in again
    // with another role before it makes the page.
    void init()
    {
        r = std::make_unique<PageRig>();
        r->signIn(Role::CompanyMember);
    }
    void cleanup() { r.reset(); }

    void lockedSections_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // One text covers both the access and the lock: "open" may be used, "locked" is shown with
        // its group, and "closed" is not offered.
        QTest::addColumn<QString>("trendTracker");  // "open", "locked:<group>" or "closed"
        QTest::addColumn<QString>("marketPulse");

        // trend_tracker is not among the given sections but has a group and show_locked is true,
        // so it is locked. market_pulse is given and therefore open.
        QTest::newRow("locked and shown") << QByteArray("{'restricted':true,'sections':{'market_pulse':['pulse']},"
                                                        "'locked':{'trend_tracker':'Gold'},'show_locked':true}")
                                          << "locked:Gold" << "open";
        // The text 'true' does not count as true. The group named for trend_tracker is then
        // ignored and the section is plainly closed.
        QTest::newRow("show_locked not true") << QByteArray("{'restricted':true,'sections':{},'locked':{'trend_tracker':'Gold'},"
                                                            "'show_locked':'true'}")
                                              << "closed" << "closed";
        // The number 1 is not true either, so there is no restriction. Both sections are open,
        // even the one with a group.
        QTest::newRow("not restricted: nothing is locked")
            << QByteArray("{'restricted':1,'locked':{'trend_tracker':'Gold'},'show_locked':true}") << "open" << "open";
        // An empty list of views still opens the section, and being open wins over being locked.
        // market_pulse is named in neither place and is closed.
        QTest::newRow("a section both open and listed is open")
            << QByteArray("{'restricted':true,'sections':{'trend_tracker':[]},'locked':{'trend_tracker':'Gold'},'show_locked':true}")
            << "open" << "closed";
        // An array where an object is expected must not break the reading of the reply: the
        // sections stay restricted, with no locks.
        QTest::newRow("locked as a list reads as empty")
            << QByteArray("{'restricted':true,'sections':{},'locked':['trend_tracker'],'show_locked':true}") << "closed" << "closed";
        // The number 7 is kept as the text "7", so a group name of the wrong type still gives a
        // locked section.
        QTest::newRow("a group name that is not text")
            << QByteArray("{'restricted':true,'sections':{},'locked':{'market_pulse':7},'show_locked':true}") << "closed" << "locked:7";
    }
    void lockedSections()
    {
        QFETCH(QByteArray, reply);
        WidgetAccessPolicy &policy = r->policy;
        QSignalSpy spy(&policy, &ui::Notifier::changed);
        policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(restrictionReply(reply.constData())));
        // One apply gives one notification, although it changes several values at once.
        QCOMPARE(spy.size(), 1);
        // Access is asked first, then the lock. The last result is a trap: a closed section must
        // not report a group name, and if it did the row would fail with "named but not locked".
        const auto stateOf = [&policy](const QString &section) {
            if (policy.widgetAccessAllowsSection(section))
                return QStringLiteral("open");
            if (policy.isSectionLocked(section))
                return QStringLiteral("locked:") + policy.lockedGroupName(section);
            return policy.lockedGroupName(section).isEmpty() ? QStringLiteral("closed") : QStringLiteral("named but not locked");
        };
        QTEST(stateOf(QStringLiteral("trend_tracker")), "trendTracker");
        QTEST(stateOf(QStringLiteral("market_pulse")), "marketPulse");
        // Every apply replaces both maps whole.
        policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(restrictionReply("{'restricted':true,'show_locked':true}")));
        // The second reply has neither map in it. Nothing from the first may remain, or locks
        // would survive a change of rules.
        QVERIFY(policy.lockedGroupBySection().isEmpty());
        QVERIFY(policy.allowedViewsBySection().isEmpty());
        QVERIFY(!policy.isSectionLocked(QStringLiteral("trend_tracker")));
    }

    // A switch notifies twice (the reset, then the reply); a reply for the old key is dropped.
    void switchNotifiesTwiceAndDropsTheOldReply()
    {
        int served = 0;
        // The first request gets the old rules after 300 ms, later ones get the new rules at once.
        // The replies therefore arrive in the opposite order to the requests.
        r->backend.onHandler("GET", kRestrictionPath, [&served](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(
                200, ++served == 1 ? "{\"restricted\":true,\"locked\":{\"market_pulse\":\"Old\"},\"show_locked\":true}"
                                   : "{\"restricted\":true,\"locked\":{\"trend_tracker\":\"Gold\"},\"show_locked\":true}");
            response.delayMs = served == 1 ? 300 : 0;
            return response;
        });
        QSignalSpy spy(&r->policy, &ui::Notifier::changed);
        // Started but not awaited, so the first request is still open when the key changes from
        // "7:0" to "7:1".
        auto first = r->policy.refreshDashboardRestriction(r->client, false, QStringLiteral("7:0"));
        // The second refresh must not begin before the server has seen the first, otherwise it
        // could receive the slow reply meant for the first.
        QVERIFY(r->backend.waitForRequest(kRestrictionPath, 1));
        // This one notification is the reset; the first reply is still delayed.
        QCOMPARE(spy.size(), 1);
        run(r->policy.refreshDashboardRestriction(r->client, false, QStringLiteral("7:1")));
        // 1 + 2 = 3: the second refresh adds its own reset and its own reply.
        QCOMPARE(spy.size(), 3);
        // Waits for the late reply to arrive. The count stays at 3, so it was neither applied nor
        // announced.
        run(std::move(first));
        QCOMPARE(spy.size(), 3);
        QCOMPARE(r->policy.lockedGroupName(QStringLiteral("trend_tracker")), QStringLiteral("Gold"));
        QVERIFY(!r->policy.isSectionLocked(QStringLiteral("market_pulse")));
    }

    // A locked section stays in the navigation with a lock; choosing it opens the sheet that names
    // the group, and the section does not open.
    void lockedSectionInNavigationOpensTheSheet()
    {
        r->backend.onJson("GET", kRestrictionPath, 200,
                          "{\"restricted\":true,\"sections\":{\"market_pulse\":[\"pulse\"]},"
                          "\"locked\":{\"trend_tracker\":\"Gold <b>tier</b>\"},\"show_locked\":true}");
        dashboard::DashboardPage &page = r->makePage();
        r->settle();
        // The rules come with a request of the page, so the navigation can be judged only after
        // they have been applied.
        QTRY_VERIFY(r->policy.restricted());
        dashboard::SideNavigation *nav = page.sideNavigation();
        // Joins the sections of all groups into one list, read afresh on each call so that the
        // waiting checks see later changes.
        const auto shown = [nav] {
            QStringList ids;
            for (const dashboard::SideNavigationGroup &group : nav->groups())
                ids << group.sections;
            return ids;
        };
        QTRY_VERIFY(shown().contains(QStringLiteral("trend_tracker")));
        QVERIFY(shown().contains(QStringLiteral("market_pulse")));
        // market_forecast is neither given nor locked, so it has no entry at all. This is the
        // difference between closed and locked.
        QVERIFY(!shown().contains(QStringLiteral("market_forecast")));
        QWidget *tile = require<QWidget>(nav, QString::fromLatin1(dashboard::SideNavigation::kItemPrefix) + QStringLiteral("trend_tracker"));
        // The lock is exposed as a property of the tile. The open section beside it is checked as
        // well, so marking all tiles would fail.
        QVERIFY(tile->property("locked").toBool());
        QVERIFY(!require<QWidget>(nav, QString::fromLatin1(dashboard::SideNavigation::kItemPrefix) + QStringLiteral("market_pulse"))
                     ->property("locked")
                     .toBool());

        // The signal is sent directly in place of a click on the tile, so this checks the page's
        // answer to a choice and not the tile's mouse handling.
        Q_EMIT nav->sectionChosen(QStringLiteral("trend_tracker"));
        QTRY_VERIFY(isShown(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        auto *sheet = require<dashboard::LockedSectionSheet>(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        // The group name comes from the server and contains tags. They must appear as typed.
        QVERIFY(sheetTexts(sheet).contains(QStringLiteral("Available in Gold <b>tier</b>.")));
        // The text alone would not show how it is drawn: a QLabel left to detect the format may
        // treat the tags as markup. The format therefore has to be plain text.
        for (QLabel *label : sheet->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Available")))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        pump(30);
        testsupport::PlaceholdersShown placeholders;  // a picture of the locked section's sheet over the frame
        saveScreenshot(r->window.get(), QStringLiteral("locked_section_group"));
        click(sheet->findChild<QPushButton *>());
        QTRY_VERIFY(!ui::currentModal(r->window.get()));
        // Closing the sheet leaves the selection where it was; the locked section was not opened
        // behind it.
        QCOMPARE(r->pageState().selectedSection(), QStringLiteral("overview"));

        // Without show_locked the section leaves the navigation and its sheet keeps the plain text.
        r->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(
            restrictionReply("{'restricted':true,'sections':{'market_pulse':['pulse']},'locked':{'trend_tracker':'Gold'}}")));
        QTRY_VERIFY(!shown().contains(QStringLiteral("trend_tracker")));
        // The task is kept and not awaited yet, because the sheet has to be checked and closed
        // first. It is run to its end below.
        auto selecting = r->pageState().selectSection(QStringLiteral("trend_tracker"));
        QTRY_VERIFY(isShown(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        sheet = require<dashboard::LockedSectionSheet>(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        // Without show_locked the sheet must not give away the group name, so it falls back to the
        // general sentence.
        QVERIFY(sheetTexts(sheet).contains(QStringLiteral("Not offered on your dashboard.")));
        ui::popDialog(sheet);
        run(std::move(selecting));
    }

    // A restored selection asks the rules of now, whenever they come: held before the page opens
    // (after a workspace switch the policy has nothing new to tell), answered before the stored
    // choices are read, or answered after them. The Market Brief shows in its place, loaded.
    void restoredSectionAsksThePolicy_data()
    {
        // The rules and the stored selection load independently, so the three rows fix the three
        // possible orders. The end result must be the same in all of them.
        QTest::addColumn<QString>("rules");
        QTest::newRow("held before the page") << "held";
        QTest::newRow("answered before the restore") << "before";
        QTest::newRow("answered after the restore") << "after";
    }
    void restoredSectionAsksThePolicy()
    {
        QFETCH(QString, rules);
        // Written before the page is made, under the key of the signed-in user, so that the
        // restore finds a section which the rules will forbid.
        r->prefs().setString(widget_kit::userScopedPrefKey(r->session, QStringLiteral("dashboard_selected_section")),
                             QStringLiteral("trends_info"));
        // Two gates let the test decide which reply comes first. The tables gate also holds back
        // the reading of the stored choices.
        auto tablesGate = std::make_shared<ResponseGate>();
        auto rulesGate = std::make_shared<ResponseGate>();
        r->backend.on("GET", QStringLiteral("/generic/tables"), gated(200, "[]", tablesGate));
        // Only market_pulse is given, so the stored trends_info is not allowed once this reply is
        // applied.
        r->backend.on("GET", kRestrictionPath,
                      gated(200, "{\"restricted\":true,\"sections\":{\"market_pulse\":[\"pulse\"]}}", rulesGate));
        int briefs = 0;
        // Counts how often the Market Brief is loaded. It shows whether the overview was filled or
        // merely selected.
        r->hooks.loadMarketBrief = [&briefs](bool) { return countCall(&briefs); };
        // The policy learns the rules before the page exists. If the page waited for a change
        // notification, it might not hear of them, so it must ask the policy itself.
        if (rules == QLatin1String("held")) {
            rulesGate->open();
            run(r->policy.refreshDashboardRestriction(r->client, false, QStringLiteral("7:0")));
            QVERIFY(r->policy.restricted());
        }
        dashboard::DashboardPage &page = r->makePage();
        if (rules == QLatin1String("before")) {
            // The request must have been sent before the gate opens; the test then waits for the
            // rules and only afterwards lets the stored choices be read.
            QVERIFY(r->backend.waitForRequest(kRestrictionPath));
            rulesGate->open();
            QTRY_VERIFY(r->policy.restricted());
        }
        tablesGate->open();
        QTRY_VERIFY(!r->pageState().sectionOrder().isEmpty());  // the stored choices are read
        r->settle();
        if (rules == QLatin1String("after")) {
            // Unrestricted while the workspace's rules load: the stored section shows.
            QCOMPARE(r->pageState().selectedSection(), QStringLiteral("trends_info"));
            // The stored section is on screen at this point, so the brief must not have been
            // loaded yet.
            QCOMPARE(briefs, 0);
            rulesGate->open();
        }
        // Whichever order was used, the forbidden section has to give way to the overview.
        QTRY_COMPARE(r->pageState().selectedSection(), QStringLiteral("overview"));
        QTRY_COMPARE(briefs, 1);  // the Market Brief shown in its place loads
        pump(20);
        // The state alone is not enough: the workspace that showed the forbidden section must be
        // gone too, both from the section page and by its key.
        QVERIFY(!page.sectionPage()->workspace());
        QVERIFY(!findOrNull<QWidget>(&page, QString::fromLatin1(dashboard::SectionWorkspace::kKeyPrefix) + QStringLiteral("trends_info")));
    }

    // The other ways in ask the same rules: a coin for Va Zerud, the search (its section and view
    // hits, and what a hit opens), a trade view of Trends Info.
    void otherWaysInAskThePolicy()
    {
        // Three sections are given with chosen views. price_candlestick is missing, and so are
        // "macd" in market_pulse, "signals" in scanner_intelligence and "pnl" in trends_info.
        r->backend.onJson("GET", kRestrictionPath, 200,
                          "{\"restricted\":true,\"sections\":{\"market_pulse\":[\"pulse\"],"
                          "\"scanner_intelligence\":[\"intelligence\",\"insights\"],\"trends_info\":[\"records\"]}}");
        std::optional<dashboard::AppSearchSetup> search;
        // The hook keeps the setup that the real search page would receive. The test can then read
        // the entries and run one without typing into a search field.
        r->pageHooks.makeAppSearch = [&search](dashboard::AppSearchSetup setup) -> QWidget * {
            search = std::move(setup);
            return new QWidget;
        };
        dashboard::DashboardPage &page = r->makePage();
        r->settle();
        QTRY_VERIFY(r->policy.restricted());
        dashboard::DashboardPageState &state = r->pageState();

        // The chart section is not allowed, so the request must leave the selection alone. The
        // coin must not be linked either, or other widgets could change although nothing opened.
        run(state.showSymbolInMyChart(QStringLiteral("ETH/USDT"), std::nullopt));
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
        QVERIFY(r->linkedCoins.linkedSymbol() != std::optional<QString>(QStringLiteral("ETH/USDT")));

        click(require<QWidget>(&page, dashboard::DashboardPage::kSearch));
        QTRY_VERIFY(search.has_value());
        const QStringList ids = hitIds(search->entries);
        QVERIFY(ids.contains(QStringLiteral("scanner_signal_analysis")));
        // These ids cover both kinds of refusal: price_candlestick is a section that was not
        // given, and scanner_signals is a view left out of a section that was.
        for (const char *hidden : {"signal_history", "scanner_signals", "price_candlestick", "open_trades", "daily_report"})
            QVERIFY2(!ids.contains(QString::fromLatin1(hidden)), hidden);
        // The index can be used on the entries because hitIds() keeps their order. The contains()
        // check above makes sure that it is not -1.
        const qsizetype insights = ids.indexOf(QStringLiteral("scanner_signal_analysis"));
        QCOMPARE(search->entries[insights].subtitle, std::optional<QString>(QStringLiteral("Scanner Intelligence")));
        r->navigator->pop();  // the search page closes before its hit runs
        search->entries[insights].onSelected();
        // The hit has to set both parts, the section and the "insights" view, and not open the
        // section on its default view.
        QTRY_COMPARE(state.selectedSection(), QStringLiteral("scanner_intelligence"));
        QCOMPARE(state.scannerView(), QStringLiteral("insights"));
        QTRY_VERIFY(isShown(r->window.get(), QString::fromLatin1(dashboard::SectionWorkspace::kKeyPrefix) + QStringLiteral("scanner_intelligence")));

        // A view the rules hide (the search no longer lists it) shows the sheet and opens nothing.
        auto selecting = state.selectSectionView(QStringLiteral("market_pulse"), QStringLiteral("macd"));
        // The section market_pulse is allowed, so it is the view alone that causes the sheet here.
        QTRY_VERIFY(isShown(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        auto *sheet = require<dashboard::LockedSectionSheet>(r->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        // A refused view is named by section and view joined with a dot, so the sheet can tell it
        // from a whole section.
        QCOMPARE(sheet->lockedKey(), QStringLiteral("market_pulse.macd"));
        ui::popDialog(sheet);
        run(std::move(selecting));
        QCOMPARE(state.selectedSection(), QStringLiteral("scanner_intelligence"));
        // Neither part of the refused request may stick: the selection and the view of
        // market_pulse are as they were.
        QCOMPARE(state.marketPulseView(), QStringLiteral("pulse"));

        // A member without the trade gate never gets Today's PnL, whatever asks for it.
        state.setTrendsInfoView(QStringLiteral("pnl"));
        QCOMPARE(state.trendsInfoView(), QStringLiteral("records"));
    }

    // A personal workspace has no company rules: the dashboard never asks for them, neither when it
    // opens nor at the minute's refresh, and a company's rules held from before stop applying.
    void personalWorkspaceIsNotAsked()
    {
        // Replaces the company member signed in by init() before a page exists.
        r->signIn(Role::Member);
        r->backend.onJson("GET", kRestrictionPath, 400, "{\"detail\":\"Not a company workspace\"}");
        // Puts a company's rules in place by hand, as if they were left from an earlier workspace.
        // Opening the page has to clear them without asking the server.
        r->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(restrictionReply("{'restricted':true,'sections':{}}")));
        r->makePage();
        r->settle();
        QTRY_VERIFY(!r->policy.restricted());
        // Without this check the zero below could simply mean that the minute timer was not
        // running.
        QVERIFY(r->pageState().accessRefreshTimerActive());
        for (int minute = 1; minute <= 3; ++minute) {
            // The steps go to 60001, 120001 and 180001 ms, one millisecond past each full minute,
            // so the timer is due every time.
            r->advanceTo(minute * 60000 + 1);
            // Gives a request started by the timer the chance to reach the backend, where the
            // count would show it.
            pump(20);
        }
        QCOMPARE(r->backend.countOf(kRestrictionPath), 0);
    }
};

QV_TEST_CLASS(DashboardRestrictionTest)
#include "dashboard_restriction_test.moc"
