/*
 * Opens the recent alerts page against a fake backend and checks what it requests, how it filters
 * and pages the rows, and what stays on screen after a failed or overtaken load. Setup signs in,
 * waits for the home to settle, moves to a blank route and empties the request log, so that later
 * counts belong to the page alone. A test that needs data installs its first reply before opening
 * the page, because opening it starts the first load. Results are read both from the page's state
 * object and from widgets looked up by object name in the window.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/recent_alerts_page.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/symbol_options.h"
#include "widget_kit/widget_kinds.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using dashboard::RecentAlertsPage;

namespace {

// Builds the objects without the surrounding brackets, so two calls can be joined with a comma
// before reply() wraps them. A call with no rows and no blanks gives an empty array of bytes, and
// joining that with a comma would not be valid JSON.
QByteArray alertRows(int count, const QString &symbol = QStringLiteral("BTCUSDT"), int blanks = 0)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i) {
        if (!rows.isEmpty())
            rows += ',';
        // The minute is i % 60 padded to two digits: row 7 carries 07:07:00Z, and row 61 comes
        // round to 07:01:00Z. Times therefore repeat after 60 rows, while the index in the message
        // keeps the rows distinct.
        rows += QStringLiteral("{\"message\":\"Alert %1\",\"symbol\":\"%2\",\"timestamp\":\"2026-12-17T07:%3:00Z\"}")
                    .arg(i)
                    .arg(symbol)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    // A blank row has only spaces in both its message and its code, yet it does name a symbol. It
    // has to be dropped for its missing text, not for a missing symbol.
    for (int i = 0; i < blanks; ++i)
        rows += QByteArray(rows.isEmpty() ? "" : ",") + "{\"message\":\"  \",\"message_code\":\" \",\"symbol\":\"BLANK\"}";
    return rows;
}

// Adds the envelope the page reads: a list under "data". With no rows it is a valid empty list.
QByteArray reply(const QByteArray &rows) { return "{\"data\":[" + rows + "]}"; }

} // namespace

class RecentAlertsPageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Borrowed from the fixture and set again by init(); it must not be used once cleanup() has
    // dropped the fixture.
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // The minutes go to the page as given, also when the page does not offer them, which is what
    // the 720 row of initialWindow relies on.
    RecentAlertsPage *openPage(int minutes = 30)
    {
        auto *page = new RecentAlertsPage(dashboard::RecentAlertsSetup{f->context->session, f->context->backend,
                                                                       &f->context->linkedCoins, &f->context->router, minutes});
        root->navigator()->push(page, QStringLiteral("recent-alerts"));
        // Waits up to five seconds for the first load to end. The result is not checked here, so a
        // load that hangs shows up as a failed comparison in the calling test.
        QTest::qWaitFor([page] { return !page->state().loading(); }, 5000);
        return page;
    }
    QString count() { return require<QLabel>(window(), QString::fromLatin1(RecentAlertsPage::kCount))->text(); }
    QToolButton *button(const char *key) { return require<QToolButton>(window(), QString::fromLatin1(key)); }
    // The dropdown's object name ends in the symbol it shows at the moment, so a caller has to
    // name the current choice, and finding the widget already proves that choice.
    ui::QuickPickDropdown *symbolPick(const QString &shown)
    {
        return require<ui::QuickPickDropdown>(window(), QString::fromLatin1(RecentAlertsPage::kSymbolPrefix) + shown);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        run(auth::establishSession(f->context->session, start));
        // The home must have arrived before it can be replaced; otherwise its own navigation could
        // land on top of the blank route.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        // The home's Market Brief and ticker ask for the recent alerts too: the page is tested on a
        // route of its own, and only its own requests count.
        QTRY_VERIFY(f->backend.countOf(QStringLiteral("/dashboard/common-announcements")) > 0);
        root->navigator()->replace(new QWidget, QStringLiteral("blank"));
        // Waits until the dashboard page is really gone from the window, so that it cannot send
        // further requests into the log.
        QTRY_VERIFY(!findOrNull(window(), QString::fromLatin1(dashboard::DashboardPage::kPage)));
        // Gives requests that were already on their way time to be recorded before the log is
        // emptied.
        QTest::qWait(100);
        // From here countOf() starts at zero: a count of 2 in a test means the page's first load
        // and one refresh.
        f->backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void initialWindow_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("window");
        QTest::newRow("30") << 30 << 30;
        QTest::newRow("360") << 360 << 360;
        QTest::newRow("1440") << 1440 << 1440;
        // A window outside the offered ones falls back to 30; it is not moved to a neighbour such
        // as 360 or 1440.
        QTest::newRow("720 is not offered") << 720 << 30;
    }
    void initialWindow()
    {
        QFETCH(int, initial);
        f->backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, reply(alertRows(1)));
        RecentAlertsPage *page = openPage(initial);
        QTEST(page->state().windowMinutes(), "window");
        // The first recorded request is the page's own opening load, since init() emptied the log.
        const RecordedRequest asked = f->backend.requestsTo(QStringLiteral("/dashboard/common-announcements")).first();
        QTEST(asked.query.queryItemValue(QStringLiteral("window_minutes")).toInt(), "window");
        // The same number goes out under two query names, and both have to follow the window that
        // was really chosen, so 720 is sent as 30 in both.
        QTEST(asked.query.queryItemValue(QStringLiteral("announcement_minutes")).toInt(), "window");
        // Decoded fully, because the slash in the zone name may travel percent-encoded.
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QTEST(require<ui::SegmentedChoice>(window(), QString::fromLatin1(RecentAlertsPage::kWindow))->selected().toInt(), "window");
    }

    void pagesOf50AndBlankRowsNeverCount()
    {
        // Sends 113 + 7 + 3 = 123 rows, of which the 3 blank ones must vanish, leaving 120 to
        // count and to page.
        f->backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                          reply(alertRows(113) + "," + alertRows(7, QStringLiteral("ETHUSDT"), 3)));
        RecentAlertsPage *page = openPage();
        QCOMPARE(page->state().rows().size(), 120);
        QCOMPARE(count(), QStringLiteral("Total: 120"));
        QVERIFY(!button(RecentAlertsPage::kPrevious)->isEnabled());
        // Two steps lead from page 1 to page 3. With 50 rows a page, 120 rows give pages of 50, 50
        // and 20, so the third is the last and Next goes dead there.
        click(button(RecentAlertsPage::kNext));
        click(button(RecentAlertsPage::kNext));
        QCOMPARE(require<QLabel>(window(), QString::fromLatin1(RecentAlertsPage::kPage))->text(), QStringLiteral("Page 3"));
        QCOMPARE(page->state().pageRows().size(), 20);
        QVERIFY(!button(RecentAlertsPage::kNext)->isEnabled());
        QVERIFY(button(RecentAlertsPage::kPrevious)->isEnabled());
        saveScreenshotsOf(page);

        // A symbol with 7 rows chosen on page 3 shows page 1 of those 7.
        page->state().changeSymbol(QStringLiteral("ETHUSDT"));
        QCOMPARE(count(), QStringLiteral("Total: 7"));
        QCOMPARE(page->state().shownPage(), 1);
        QVERIFY(!button(RecentAlertsPage::kNext)->isEnabled());
        // The count and the page number follow the change at once, while the renamed dropdown is
        // waited for.
        QTRY_VERIFY(isShown(window(), QStringLiteral("recent-alerts-symbol:ETHUSDT")));
        // The choice also reaches the linked coin store, where ETHUSDT is kept as the pair
        // ETH/USDT and stands first. value(0) gives an empty string on an empty list, so a missing
        // entry fails the comparison instead of crashing.
        QCOMPARE(f->context->linkedCoins.recentSymbols().value(0), QStringLiteral("ETH/USDT"));
    }

    void symbolOptionsAreTrimmedDistinctAndSorted()
    {
        // Six entries with one trap each: spaces around a symbol, the same symbol in another case,
        // a code instead of a message, no symbol at all, and two entries that are not objects.
        f->backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                          "{\"data\":[{\"message\":\"a\",\"symbol\":\" btcusdt \"},{\"message\":\"b\",\"symbol\":\"BTCUSDT\"},"
                          "{\"message_code\":\"c\",\"symbol\":\"btcusdt\"},{\"message\":\"d\"},7,null]}");
        RecentAlertsPage *page = openPage();
        // " btcusdt " trims to the same text as the third row's symbol and is listed once, but
        // BTCUSDT stays separate. Capitals sort before small letters.
        QCOMPARE(page->state().recentAlertSymbols(), (QStringList{"BTCUSDT", "btcusdt"}));
        // The number 7 and the null are dropped, while the row without a symbol is kept, which
        // leaves 4.
        QCOMPARE(page->state().rows().size(), 4);
        const QList<ui::QuickPickOption> options = symbolPick(QStringLiteral("ALL"))->spec().options;
        // The two symbols follow a fixed first entry whose value is ALL, the value that also
        // stands for no filter.
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(0).value.toString(), QStringLiteral("ALL"));
        QCOMPARE(options.at(0).label, QStringLiteral("All"));
        QCOMPARE(options.at(1).value.toString(), QStringLiteral("BTCUSDT"));
        QCOMPARE(options.at(2).value.toString(), QStringLiteral("btcusdt"));
        page->state().changeSymbol(QStringLiteral("btcusdt"));
        QCOMPARE(page->state().filteredRecentAlerts().size(), 2);  // trimmed, case kept
    }

    void onlyTheLastWindowIsShown()
    {
        f->backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, reply(alertRows(1)));
        RecentAlertsPage *page = openPage();
        // Replaces the reply only after the page has opened, so the first load is answered with
        // one row and the slower answers apply to the two clicks below.
        f->backend.onHandler("GET", QStringLiteral("/dashboard/common-announcements"), [](const RecordedRequest &r) {
            const int minutes = r.query.queryItemValue(QStringLiteral("window_minutes")).toInt();
            FakeResponse response = FakeResponse::json(200, reply(alertRows(minutes == 360 ? 6 : 24)));
            // The window asked first answers last: 360 takes 400 ms with 6 rows, 1440 takes 50 ms
            // with 24 rows.
            response.delayMs = minutes == 360 ? 400 : 50;
            return response;
        });
        auto *choice = require<ui::SegmentedChoice>(window(), QString::fromLatin1(RecentAlertsPage::kWindow));
        click(choice->segments().at(1));
        click(choice->segments().at(2));
        QTRY_VERIFY(!page->state().loading());
        // Waits past the 400 ms of the overtaken request, so that its 6 rows have had their chance
        // to overwrite the 24.
        pump(500);
        QCOMPARE(page->state().rows().size(), 24);
        QCOMPARE(page->state().windowMinutes(), 1440);
        QCOMPARE(count(), QStringLiteral("Total: 24"));
    }

    void aVanishedCoinReturnsToAll()
    {
        // The first reply holds 3 BTCUSDT and 2 SOLUSDT rows; the second has no SOLUSDT left,
        // which takes away the symbol chosen in between.
        f->backend.onSequence("GET", QStringLiteral("/dashboard/common-announcements"),
                              {FakeResponse::json(200, reply(alertRows(3) + "," + alertRows(2, QStringLiteral("SOLUSDT")))),
                               FakeResponse::json(200, reply(alertRows(4)))});
        RecentAlertsPage *page = openPage();
        page->state().changeSymbol(QStringLiteral("SOLUSDT"));
        QCOMPARE(count(), QStringLiteral("Total: 2"));
        click(button(RecentAlertsPage::kRefresh));
        // Waits for the second request before looking at loading(), because loading() could still
        // be false from the first load.
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/dashboard/common-announcements")), 2);
        QTRY_VERIFY(!page->state().loading());
        // Keeping the vanished symbol would filter the new rows down to none; going back to ALL
        // shows the 4 that came.
        QCOMPARE(page->state().symbol(), QStringLiteral("ALL"));
        QCOMPARE(count(), QStringLiteral("Total: 4"));
        QTRY_VERIFY(isShown(window(), QStringLiteral("recent-alerts-symbol:ALL")));
    }

    void failureKeepsTheRowsAndShowsTheText()
    {
        // One good load, then a server error with a readable detail, then a reply that succeeds
        // but holds an object where the list belongs.
        f->backend.onSequence("GET", QStringLiteral("/dashboard/common-announcements"),
                              {FakeResponse::json(200, reply(alertRows(5))), FakeResponse::json(500, "{\"detail\":\"Server down\"}"),
                               FakeResponse::json(200, "{\"data\":{\"not\":\"a list\"}}")});
        RecentAlertsPage *page = openPage();
        click(button(RecentAlertsPage::kRefresh));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(RecentAlertsPage::kError)));
        QCOMPARE(require<QLabel>(window(), QString::fromLatin1(RecentAlertsPage::kError))->text(), QStringLiteral("Server down"));
        // The failed refresh leaves the 5 rows of the first load in place, and Refresh has to stay
        // usable for another try.
        QCOMPARE(count(), QStringLiteral("Total: 5"));
        QVERIFY(button(RecentAlertsPage::kRefresh)->isEnabled());
        click(button(RecentAlertsPage::kRefresh));
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/dashboard/common-announcements")), 3);
        QTRY_VERIFY(!page->state().loading());
        // A reply of the wrong shape ends like a failed load: an error is set and the old rows
        // stay.
        QVERIFY(page->state().error().has_value());
        QCOMPARE(page->state().rows().size(), 5);
    }

    void noTokenSendsNothing()
    {
        // Signs out before the page is made, so its first load finds no token. The page also gets
        // no coin store and no router here, and has to open without them.
        run(f->context->session.signOut());
        auto *page = new RecentAlertsPage(dashboard::RecentAlertsSetup{f->context->session, f->context->backend, nullptr, nullptr, 30});
        root->navigator()->push(page, QStringLiteral("recent-alerts"));
        QTRY_VERIFY(!page->state().loading());
        // Loading must end although nothing was asked, otherwise the page would stay busy and not
        // show its empty text.
        QCOMPARE(f->backend.countOf(QStringLiteral("/dashboard/common-announcements")), 0);
        QVERIFY(isShown(window(), QString::fromLatin1(RecentAlertsPage::kEmpty)));
    }

    void registeredAsAKind()
    {
        f->backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, reply(alertRows(2)));
        QVERIFY(!f->context->widgetKinds.isPlaceholder(QString::fromLatin1(widget_kit::kind::kRecentAlerts)));
        QVERIFY(!f->context->widgetKinds.isPlaceholder(QString::fromLatin1(widget_kit::kind::kMyCoins)));
        widget_kit::HostedWidgetParams params;
        // The hosted page takes its first window from the view state, here a bare number of
        // minutes.
        params.viewState = 360;
        widget_kit::HostedWidget *hosted = f->context->widgetKinds.create(QString::fromLatin1(widget_kit::kind::kRecentAlerts), params);
        // The cast gives null for another widget class, so it proves that the kind really builds
        // this page.
        auto *page = qobject_cast<RecentAlertsPage *>(hosted->widget());
        QVERIFY(page);
        QCOMPARE(page->state().windowMinutes(), 360);
        // The page was never pushed on a route, so the test deletes it itself, while the fixture
        // is still there.
        delete page;
    }

private:
    // Captures the whole window in both themes, which is why the page argument is unnamed. The
    // dark mode stays set afterwards; the caller's later checks read text and state, not colours.
    void saveScreenshotsOf(RecentAlertsPage *)
    {
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(30);
            saveScreenshot(window(), QStringLiteral("recent_alerts_") +
                                         (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included in that same file, after the
// class.
QV_TEST_CLASS(RecentAlertsPageTest)
#include "recent_alerts_page_test.moc"
