// The section choice page ("Dashboard widgets"), the Trends Info section and the record details
// of one backend row.
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_error.h"
#include "dashboard/dashboard_widgets_screen.h"
#include "dashboard/record_details_view.h"
#include "dashboard/trends_info_card.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace dashboardtest;
using namespace dashboard;
using namespace widget_kit;


namespace screenstest {
// Both helpers turn literal JSON text into the value the dashboard readers take, so a case can be
// written as the backend would send it. The text must hold the matching top-level kind: an object
// here, an array in list().
json::Object reply(const QByteArray &text) { return json::decode(text).as_object(); }
json::Array list(const QByteArray &text) { return json::decode(text).as_array(); }
} // namespace screenstest

using namespace screenstest;

// Each test gets a fixture of its own from init(), and the tests rely on its preferences starting
// empty. marketForecastOncePerDevice(), for example, needs the introduced flag unset although the
// test before it ends with that flag true.
class DashboardWidgetsScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // Sign-in, policy and stored preferences have to be in place before this call, because the
    // page works out its sections while it loads. The window is the page's parent and owns it
    // unless a test deletes the page first.
    DashboardWidgetsScreen *openScreen()
    {
        auto *screen = new DashboardWidgetsScreen(f->session, f->policy, f->window.get());
        f->window->layout()->addWidget(screen);
        screen->show();
        // A timeout only prints a warning and the page is returned all the same, so a failed load
        // shows up in the checks of the calling test.
        if (!QTest::qWaitFor([screen] { return !screen->loading(); }))
            qWarning("The section list did not load");
        return screen;
    }
    // A missing list and a stored empty list both come back as an empty list, so a comparison with
    // saved() cannot tell the two apart.
    QStringList saved() { return f->prefs().getStringList(QString::fromLatin1(kDashboardSectionsPref)).value_or(QStringList{}); }

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup() { f.reset(); }

    void missingListTicksEveryOfferedSection()
    {
        f->signIn(Role::Member);
        DashboardWidgetsScreen *screen = openScreen();
        // The expected sections are worked out from the same session and policy the page was
        // given. The check that follows pins down that a member's list lacks macd_shadow_books,
        // which the missing checkbox further down depends on.
        const QStringList offered = dashboardSectionsFiltered(f->session, f->policy);
        QVERIFY(!offered.contains(QStringLiteral("macd_shadow_books")));
        for (const QString &id : offered)
            QVERIFY2(require<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(id))->isChecked(), qPrintable(id));
        QVERIFY(!findOrNull<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("macd_shadow_books"))));
        // Opening the page is enough to write the preference: no box has been clicked, yet the
        // full offered list is now stored.
        QCOMPARE(saved(), offered);
        // The introduced flag is set even when there was no list to add the forecast to. Without
        // it, a user who unticks the forecast would get it back at the next opening.
        QCOMPARE(f->prefs().getBool(QString::fromLatin1(kMarketForecastIntroducedPref)), std::optional<bool>(true));
    }

    void marketForecastOncePerDevice()
    {
        f->signIn(Role::Member);
        const QString key = QString::fromLatin1(kDashboardSectionsPref);
        // The list leaves out market_forecast while the introduced flag is still unset, which is
        // the one state in which opening the page adds the section.
        f->prefs().setStringList(key, {QStringLiteral("market_pulse"), QStringLiteral("trends_info")});
        DashboardWidgetsScreen *screen = openScreen();
        QVERIFY(screen->visibleSections().contains(QStringLiteral("market_forecast")));
        // Adding a section rewrites the list in another order: market_pulse was stored first and
        // is now last.
        QCOMPARE(saved(), (QStringList{"market_forecast", "trends_info", "market_pulse"}));
        // The first page has to go before the second is opened, so that lookups and saves come
        // from one page. The introduced flag stays behind in the preferences.
        delete screen;
        // Removed later, it stays removed.
        f->prefs().setStringList(key, {QStringLiteral("market_pulse"), QStringLiteral("trends_info")});
        screen = openScreen();
        QVERIFY(!screen->visibleSections().contains(QStringLiteral("market_forecast")));
        // With nothing to add, the stored list keeps the order it was written in, unlike after the
        // first opening.
        QCOMPARE(saved(), (QStringList{"market_pulse", "trends_info"}));
    }

    void hiddenSectionsSurviveSaves()
    {
        f->signIn(Role::CompanyMember);
        // With the flag already set, market_forecast is not added, so the lists expected below
        // come from the stored ids, the locked section and the clicks alone.
        f->prefs().setBool(QString::fromLatin1(kMarketForecastIntroducedPref), true);
        // Legacy ids are read as today's sections.
        f->prefs().setStringList(QString::fromLatin1(kDashboardSectionsPref),
                                 {QStringLiteral("price_oi_analysis"), QStringLiteral("signal_history"),
                                  QStringLiteral("scanner_signals")});
        // The policy names four sections and leaves out price_oi_analysis, so that one gets no
        // checkbox. trend_tracker is named with an empty list and still gets one: being named is
        // what counts, not having entries.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(
            reply("{\"restricted\":true,\"sections\":{\"market_pulse\":[\"pulse\"],\"trend_tracker\":[],\"trends_info\":[\"records\"],"
                  "\"scanner_intelligence\":[\"intelligence\"]}}")));
        DashboardWidgetsScreen *screen = openScreen();
        QVERIFY(!findOrNull<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("price_oi_analysis"))));
        // A stored section the user may not see is set aside here instead of being dropped, and
        // each save puts it back. Otherwise one click under a restricted policy would erase a
        // choice the user made earlier.
        QCOMPARE(screen->preservedSections(), (QSet<QString>{"price_oi_analysis"}));
        auto *tracker = require<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("trend_tracker")));
        QVERIFY(!tracker->isChecked());
        // One click saves at once. The unticked trend_tracker joins the list, and the hidden
        // price_oi_analysis is written along with it.
        click(tracker);
        QCOMPARE(saved(), (QStringList{"trends_info", "price_oi_analysis", "market_pulse", "trend_tracker",
                                       "scanner_intelligence"}));
        // Unticking takes out market_pulse alone; the other four ids keep their order, the hidden
        // one included.
        click(require<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("market_pulse"))));
        QCOMPARE(saved(), (QStringList{"trends_info", "price_oi_analysis", "trend_tracker", "scanner_intelligence"}));
    }

    void lockedOnRows_data()
    {
        QTest::addColumn<Role>("role");
        // Tells whether the role is offered the macd_shadow_books row at all.
        QTest::addColumn<bool>("shadowBooks");
        QTest::newRow("member") << Role::Member << false;
        QTest::newRow("sub-administrator") << Role::Subadmin << true;
        QTest::newRow("administrator") << Role::Admin << true;
    }
    void lockedOnRows()
    {
        QFETCH(Role, role);
        QFETCH(bool, shadowBooks);
        f->signIn(role);
        // The stored list names neither trends_info nor macd_shadow_books, so their ticks below
        // cannot come from the preference.
        f->prefs().setStringList(QString::fromLatin1(kDashboardSectionsPref), {QStringLiteral("market_pulse")});
        DashboardWidgetsScreen *screen = openScreen();
        auto *trends = require<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("trends_info")));
        QVERIFY(trends->isChecked() && !trends->isEnabled());
        // A disabled checkbox takes no clicks, so the method is called directly to show that the
        // page itself refuses to hide a locked section.
        screen->toggleDashboardSection(QStringLiteral("trends_info"), false);
        QVERIFY(screen->visibleSections().contains(QStringLiteral("trends_info")));
        auto *shadow = findOrNull<QCheckBox>(screen, DashboardWidgetsScreen::toggleKey(QStringLiteral("macd_shadow_books")));
        // The row has to be present for exactly the roles marked true: a missing row for an
        // administrator fails here just as an extra one for a member does.
        QCOMPARE(shadow != nullptr, shadowBooks);
        if (shadow)
            QVERIFY(shadow->isChecked() && !shadow->isEnabled());
    }

    void screenshot()
    {
        // The themes are applied before the page is built, and events are pumped before the
        // picture is taken so that it shows the page laid out.
        settings::applyAppThemes();
        f->signIn(Role::Admin);
        f->window->resize(600, 720);
        openScreen();
        pump(30);
        saveScreenshot(f->window.get(), QStringLiteral("dashboard_widgets"));
    }
};

class TrendsInfoTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    // This belongs to the test object and not to the fixture, so init() does not renew it. A
    // factory registered in one test is still there in the tests that run after it.
    WidgetKinds kinds;
    // A member and not a local, because the factory that fills it stays in `kinds` after its test
    // has returned and would otherwise write to a dead variable.
    QStringList openedTables;  // the tables the browser was opened on

    // Needs f->makeState() to have run, since the card works on *f->state. Without an `open`
    // callback the card opens the picked table itself through the page state, which
    // pickingATableInTheMenuOpensIt() relies on.
    TrendsInfoCard *card(std::function<void(const QString &)> open = {})
    {
        auto *c = new TrendsInfoCard(*f->state, kinds, std::move(open), f->window.get());
        f->window->layout()->addWidget(c);
        c->show();
        return c;
    }
    // The card has no tab control at all when the user may see no trade views. That case gives an
    // empty list, which gates() compares directly with the member's expected tabs.
    QStringList tabIds(TrendsInfoCard *c)
    {
        QStringList ids;
        if (c->tabs()) {
            for (ui::SegmentButton *b : c->tabs()->segments())
                ids << b->value().toString();
        }
        return ids;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup() { f.reset(); }

    // The table list's reader: objects only, in order; `id` and `name` only as strings.
    void tableListReader_data()
    {
        QTest::addColumn<QByteArray>("tables");
        QTest::addColumn<QString>("read");  // "id=name" per entry
        QTest::newRow("empty") << QByteArray("[]") << "";
        QTest::newRow("in order") << QByteArray(R"([{"id":"b","name":"B"},{"id":"a","name":"A"}])") << "b=B,a=A";
        QTest::newRow("no objects") << QByteArray(R"([1,"x",null,[]])") << "";
        // A value of the wrong type reads as an empty text and its entry is kept:
        // {"id":7,"name":null} gives "=" and {"name":"N"} gives "=N".
        QTest::newRow("texts only") << QByteArray(R"([{"id":7,"name":null},{"name":"N"}])") << "=,=N";
    }
    void tableListReader()
    {
        QFETCH(QByteArray, tables);
        QStringList read;
        // The "=" is written even when both texts are empty, so an entry that was kept but is
        // blank stays distinct from one that was skipped.
        for (const dashboard::GenericTableEntry &entry : dashboard::readGenericTables(list(tables)))
            read << entry.id + QLatin1Char('=') + entry.name;
        QTEST(read.join(QLatin1Char(',')), "read");
    }

    // The tabs follow the trade gates; the access policy does not thin them.
    void gates_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("member") << Role::Member << QByteArray("{\"restricted\":false}") << QStringList{};
        QTest::newRow("administrator") << Role::Admin << QByteArray("{\"restricted\":false}")
                                       << QStringList{"records", "open_trades", "pnl"};
        QTest::newRow("administrator under a policy of records only")
            << Role::Admin << QByteArray("{\"restricted\":true,\"sections\":{\"trends_info\":[\"records\"]}}")
            << QStringList{"records", "open_trades", "pnl"};
        // For this role the policy is what opens the trade views: it names records and
        // open_trades, so those two tabs appear and pnl does not.
        QTest::newRow("company member let in by the policy")
            << Role::CompanyMember
            << QByteArray("{\"restricted\":true,\"sections\":{\"trends_info\":[\"records\",\"open_trades\"]}}")
            << QStringList{"records", "open_trades"};
    }
    void gates()
    {
        QFETCH(Role, role);
        QFETCH(QByteArray, policy);
        QFETCH(QStringList, tabs);
        f->signIn(role);
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(reply(policy)));
        DashboardPageState &state = f->makeState();
        run(state.loadDashboardPreferences());
        // The view is chosen after the preferences have loaded, so this choice is the last one
        // made before the card is built.
        state.setTrendsInfoView(QStringLiteral("open_trades"));
        TrendsInfoCard *c = card();
        QCOMPARE(tabIds(c), tabs);
        // Each row asks for open_trades. A user without tabs falls back to records, so the records
        // widget exists in exactly that case, as the next check confirms.
        QCOMPARE(c->shownView(), tabs.isEmpty() ? QStringLiteral("records") : QStringLiteral("open_trades"));
        QCOMPARE(findOrNull<QWidget>(f->window.get(), QString::fromLatin1(TrendsInfoCard::kRecords)) != nullptr, tabs.isEmpty());
    }

    void viewChangesLoadTheirData()
    {
        f->signIn(Role::Admin);
        int openTrades = 0, pnl = 0;
        // The hooks stand in for the real loaders and only count calls. They are set before
        // makeState() so that the state works with them from the start.
        f->hooks.loadOpenTrades = countingHook(&openTrades);
        f->hooks.loadDailyPnlReport = countingHook(&pnl);
        DashboardPageState &state = f->makeState();
        run(state.loadDashboardPreferences());
        TrendsInfoCard *c = card();
        // For an administrator the segments are 0 records, 1 open_trades and 2 pnl, as gates()
        // lists them.
        click(c->tabs()->segments().at(1));
        QCOMPARE(openTrades, 1);
        QCOMPARE(c->shownView(), QStringLiteral("open_trades"));
        // The click also stores the view, under a key that belongs to the signed-in user, so
        // another account on the same device does not inherit it.
        QCOMPARE(f->prefs().getString(state.userScopedPrefKey(QString::fromLatin1(dashboard::pref::kTrendsInfoView))).value_or(QString()),
                 QStringLiteral("open_trades"));
        click(c->tabs()->segments().at(2));
        click(c->tabs()->segments().at(1));
        // Returning to a tab loads again instead of reusing the earlier result: the clicks on 1, 2
        // and 1 give two loads of open trades and one of the report.
        QCOMPARE(openTrades, 2);
        QCOMPARE(pnl, 1);
        // No factory is registered for this kind, so the card hosts a placeholder, which is found
        // by a key made from the kind.
        QVERIFY(findOrNull<QWidget>(f->window.get(), WidgetPlaceholder::keyOf(QString::fromLatin1(kind::kOpenTradesCard))));
    }

    void tableLabels()
    {
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        TrendsInfoCard *c = card([](const QString &) {});
        // Until the list arrives the row shows the progress bar.
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(TrendsInfoCard::kTablesLoading)));
        // Four entries give two menu items. The numeric id reads as empty and the last entry has
        // none, so both are left out. The known table strategy_trades shows its own label and not
        // the "st" that was sent.
        state.setGenericTables(dashboard::readGenericTables(list("[{\"id\":\"strategy_trades\",\"name\":\"st\"},{\"id\":\"my_table\",\"name\":\"My Table\"},"
                                    "{\"id\":5,\"name\":\"odd\"},{\"name\":\"no id\"}]")));
        QVERIFY(!isShown(f->window.get(), QString::fromLatin1(TrendsInfoCard::kTablesLoading)));
        ui::CompactDropdown *selector = c->tableSelector();
        QStringList texts;
        for (const ui::MenuEntry &e : selector->items())
            texts << e.text;
        QCOMPARE(texts, (QStringList{"Strategy Trades", "My Table"}));
        // The drop-down never holds a value: it shows its hint, and a table chosen twice opens twice.
        QVERIFY(!selector->value().isValid());
        state.setGenericTables(dashboard::readGenericTables(list("[]")));
        QVERIFY(selector->items().isEmpty());
    }

    // A table picked in the menu as a user picks it, by keyboard and by mouse, opens the table
    // browser of that table over the section.
    void pickingATableInTheMenuOpensIt()
    {
        QStringList &opened = openedTables;
        // The factory notes which table the browser was asked for, taken from the view state, and
        // returns a placeholder, so no real table browser is needed.
        kinds.registerFactory(QString::fromLatin1(kind::kSignalTables),
                              [this](const WidgetKind &k, const HostedWidgetParams &params, QWidget *parent) -> HostedWidget * {
                                  openedTables << params.viewState.toMap().value(QStringLiteral("table")).toString();
                                  return new WidgetPlaceholder(k, params, parent);
                              });
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        TrendsInfoCard *c = card();
        state.setGenericTables(dashboard::readGenericTables(list("[{\"id\":\"strategy_trades\",\"name\":\"st\"},{\"id\":\"my_table\",\"name\":\"My Table\"}]")));
        pump(10);
        ui::CompactDropdown *selector = c->tableSelector();
        // The state only holds a page description, so the page is built here to make the factory
        // run, then deleted at once. QTRY_COMPARE calls this repeatedly: the list is cleared each
        // time, and an empty text means that no page is open yet.
        const auto openedTable = [&] {
            opened.clear();
            if (!state.detailPage())
                return QString();
            delete state.detailPage()->buildEmbedded([] {}, [] {});
            return opened.value(0);
        };

        // The menu is a top-level window and not a child of the card, so it is searched for among
        // all of them. Only a visible one counts, as a closed menu may still exist. After three
        // seconds without one the result is null, which the callers check.
        const auto openMenu = [] {
            QWidget *menu = nullptr;
            QTest::qWaitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String(ui::kAnchoredMenuKey) && w->isVisible())
                        menu = w;
                return menu != nullptr;
            }, 3000);
            return menu;
        };
        // By keyboard: Space opens the menu on the focused picker, Down walks to the second
        // table, Space takes it.
        f->window->activateWindow();
        // Key focus goes to widgets of the active window, so the keyboard part has to wait for
        // activation first.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        selector->setFocus(Qt::TabFocusReason);
        QTest::keyClick(selector, Qt::Key_Space);
        QWidget *menu = openMenu();
        QVERIFY(menu);
        auto *first = require<QWidget>(menu, QStringLiteral("trends-info-table:strategy_trades"));
        QTest::keyClick(first, Qt::Key_Down);
        auto *second = require<QWidget>(menu, QStringLiteral("trends-info-table:my_table"));
        // The second Space has to reach the item that Down moved to, so the test waits for the
        // focus before sending it.
        QTRY_VERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Space);
        QTRY_COMPARE(openedTable(), QStringLiteral("my_table"));

        // By mouse: a click opens it, a click on the first table takes that one.
        click(selector);
        menu = openMenu();
        QVERIFY(menu);
        click(require<QWidget>(menu, QStringLiteral("trends-info-table:strategy_trades")));
        // The page of my_table is still open from the keyboard part, so this waits until the click
        // has replaced it.
        QTRY_COMPARE(openedTable(), QStringLiteral("strategy_trades"));
    }

    void openingATableShowsTheDetailPage()
    {
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        state.setGenericTables(dashboard::readGenericTables(list("[{\"id\":\"strategy_trades\",\"name\":\"st\"},{\"id\":\"my_table\",\"name\":\"My Table\"}]")));
        openGenericTable(state, kinds, f->window.get(), QStringLiteral("my_table"));
        QVERIFY(state.detailPage());
        // Kept for the comparison below: opening the same table a second time has to give a new
        // page, not the one already shown.
        const auto first = state.detailPage();
        QWidget *embedded = first->buildEmbedded([] {}, [] {});
        QVERIFY(embedded);
        // The test deletes the widget that buildEmbedded() gave it, while the page description
        // stays usable.
        delete embedded;
        openGenericTable(state, kinds, f->window.get(), QStringLiteral("my_table"));
        QVERIFY(state.detailPage() != first);
        // An empty table name must not leave the user without a detail page.
        openGenericTable(state, kinds, f->window.get(), QString());
        QVERIFY(state.detailPage());
    }

    void screenshot()
    {
        settings::applyAppThemes();
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        // The tables are set before the card is built, so the picture shows the filled picker and
        // not the progress bar.
        state.setGenericTables(dashboard::readGenericTables(list("[{\"id\":\"strategy_trades\",\"name\":\"st\"}]")));
        f->window->resize(900, 300);
        card();
        pump(30);
        saveScreenshot(f->window.get(), QStringLiteral("trends_info"));
    }
};

class RecordDetailsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    // Created by init() as a child of the fixture's window, so it goes away with the fixture and
    // must not be used after cleanup().
    ui::Messenger *messenger = nullptr;

    // The view starts its own load unless it is given a row, so backend replies have to be
    // registered before this call.
    RecordDetailsView *view(RecordDetailsParams params)
    {
        auto *v = new RecordDetailsView(f->session, std::move(params), f->window.get());
        f->window->layout()->addWidget(v);
        v->show();
        return v;
    }
    // A backend that keeps the administrator-only column from everybody else.
    void serveTrade()
    {
        // The role is read when the request arrives, not when the handler is registered.
        // planned_risk goes to everybody, yet columnsByRole() expects it for nobody, so the view
        // has to drop that column itself.
        f->backend.onHandler("GET", QStringLiteral("/generic/data/strategy_trades/*"), [this](const RecordedRequest &) {
            QByteArray body = "{\"id\":7,\"symbol\":\"BTCUSDT\",\"planned_risk\":1.5";
            if (f->session.isAdmin())
                body += ",\"entry_context_json\":\"{}\"";
            body += ",\"pnl\":null}";
            return FakeResponse::json(200, body);
        });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<DashboardFixture>();
        messenger = new ui::Messenger(f->window.get());
    }
    void cleanup() { f.reset(); }

    void fetchAddress()
    {
        f->signIn(Role::Member);
        f->backend.onJson("GET", QStringLiteral("/generic/data/*"), 200, "{\"id\":1}");
        run(fetchGenericRecord(f->client, QStringLiteral("strategy_trades"), QStringLiteral("7"), QStringLiteral("Asia/Kuala_Lumpur")));
        // A copy of the newest request, since the same variable is filled again after the second
        // fetch.
        RecordedRequest r = f->backend.requests().back();
        QCOMPARE(r.path, QStringLiteral("/generic/data/strategy_trades/7"));
        // Full decoding is asked for because the slash in the zone name may travel
        // percent-encoded.
        QCOMPARE(r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-dash"));
        // An empty time zone: no query; an id from data stays one segment.
        run(fetchGenericRecord(f->client, QStringLiteral("strategy_trades"), QStringLiteral("../x"), QString()));
        r = f->backend.requests().back();
        QVERIFY(!r.query.hasQueryItem(QStringLiteral("timezone")));
        // Sent as it was, "../x" would have been resolved away from the table's path.
        QCOMPARE(r.path, QStringLiteral("/generic/data/strategy_trades/../x"));
    }

    void tableNamesOutsideTheRuleSendNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("slash") << "strategy_trades/../users";
        QTest::newRow("upper case") << "Strategy_Trades";
        QTest::newRow("query") << "t?x=1";
        QTest::newRow("empty") << "";
    }
    void tableNamesOutsideTheRuleSendNothing()
    {
        QFETCH(QString, table);
        f->signIn(Role::Member);
        // A request would succeed if one were sent, so the exception below can only come from the
        // check of the table name.
        f->backend.onJson("GET", QStringLiteral("/generic/data/*"), 200, "{\"id\":1}");
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(fetchGenericRecord(f->client, table, QStringLiteral("1"), QString())));
        // Gives a request sent late the time to arrive, so that the count of zero means something.
        pump(20);
        QCOMPARE(f->backend.requests().size(), size_t(0));
    }

    void columnsByRole_data()
    {
        QTest::addColumn<Role>("role");
        // When true, the backend sends the administrator-only column to a member as well, which
        // shows that the view filters by role and does not lean on the backend.
        QTest::addColumn<bool>("sendAnyway");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("member") << Role::Member << false << QStringList{"id", "symbol", "pnl"};
        QTest::newRow("sub-administrator") << Role::Subadmin << false << QStringList{"id", "symbol", "pnl"};
        QTest::newRow("administrator") << Role::Admin << false << QStringList{"id", "symbol", "entry_context_json", "pnl"};
        QTest::newRow("member, column sent anyway") << Role::Member << true << QStringList{"id", "symbol", "pnl"};
    }
    void columnsByRole()
    {
        QFETCH(Role, role);
        QFETCH(bool, sendAnyway);
        QFETCH(QStringList, columns);
        f->signIn(role);
        if (sendAnyway) {
            f->backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades/*"), 200,
                              "{\"id\":7,\"symbol\":\"BTCUSDT\",\"entry_context_json\":\"{}\",\"pnl\":null}");
        } else {
            serveTrade();
        }
        RecordDetailsView *v = view({QStringLiteral("strategy_trades"), QStringLiteral("7")});
        QTRY_VERIFY(!v->loading());
        // The columns keep the order of the reply. An administrator gets id, symbol,
        // entry_context_json and pnl; the others get the same without the third.
        QCOMPARE(v->visibleColumns(), columns);
        QCOMPARE(require<QLabel>(v, RecordDetailsView::labelKey(QStringLiteral("symbol")))->text(), QStringLiteral("Symbol"));
        auto *value = require<QLabel>(v, RecordDetailsView::valueKey(QStringLiteral("symbol")));
        QCOMPARE(value->text(), QStringLiteral("BTCUSDT"));
        QVERIFY(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A null cell still has its row, with a text in place of the value, so pnl counts as a
        // visible column.
        QCOMPARE(require<QLabel>(v, RecordDetailsView::valueKey(QStringLiteral("pnl")))->text(), QStringLiteral("Not set"));
        QCOMPARE(require<QLabel>(v, QString::fromLatin1(RecordDetailsView::kTitle))->text(), QStringLiteral("Strategy Trades Details"));
    }

    void initialRowNeverFetches()
    {
        f->signIn(Role::Member);
        serveTrade();
        RecordDetailsParams params{QStringLiteral("scanner_signal_history"), QStringLiteral("3")};
        // With a row handed in, the view has all it needs and is not loading even right after it
        // is built.
        params.initialRow = dashboard::readRecordDetailsRow(reply("{\"symbol\":\"ETHUSDT\"}"));
        RecordDetailsView *v = view(params);
        QVERIFY(!v->loading());
        // Three ways to reload are tried in turn: the button, the F5 key and a direct call. None
        // of them may replace the given row by a fetch.
        click(require<QToolButton>(v, QString::fromLatin1(RecordDetailsView::kRefresh)));
        activateWindowOf(v);
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // view itself if none has it.
        QTest::keyClick(f->window->focusWidget() ? f->window->focusWidget() : v, Qt::Key_F5);
        run(v->loadRecordDetails(false));
        pump(50);
        QCOMPARE(f->backend.requests().size(), size_t(0));
        QCOMPARE(v->visibleColumns(), QStringList{"symbol"});
    }

    void valuesReadAsLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("direction code") << "strategy_trades" << "direction" << QByteArray("{\"direction\":\"SHORT\"}") << "Short";
        // The text "null" and a real JSON null differ: the text reads as the margin mode "Cross",
        // while the null cell in the next row reads "Not set".
        QTest::newRow("margin mode text null") << "strategy_trades" << "margin_mode" << QByteArray("{\"margin_mode\":\"null\"}") << "Cross";
        QTest::newRow("null cell") << "strategy_trades" << "margin_mode" << QByteArray("{\"margin_mode\":null}") << "Not set";
        QTest::newRow("flag") << "strategy_trades" << "is_enabled" << QByteArray("{\"is_enabled\":true}") << "Yes";
        QTest::newRow("table rule") << "macd_states" << "direction" << QByteArray("{\"direction\":\"\"}") << "Not set";
        // A status without a known label is shown unchanged, with its surrounding spaces.
        QTest::newRow("unknown status as given") << "strategy_trades" << "status" << QByteArray("{\"status\":\" foo \"}") << " foo ";
        QTest::newRow("real never in E notation") << "strategy_trades" << "notes" << QByteArray("{\"notes\":37.5}") << "37.5";
    }
    void valuesReadAsLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        // An administrator is signed in so that hiding columns by role plays no part in these
        // cases.
        f->signIn(Role::Admin);
        RecordDetailsParams params{table, QStringLiteral("3")};
        params.initialRow = dashboard::readRecordDetailsRow(reply(row));
        RecordDetailsView *v = view(params);
        QCOMPARE(require<QLabel>(v, RecordDetailsView::valueKey(column))->text(), expected);
    }

    void failureKeepsTheRow()
    {
        f->signIn(Role::Member);
        // Replies are used up in order: the first load succeeds and the refresh gets the 500.
        f->backend.onSequence("GET", QStringLiteral("/generic/data/strategy_trades/*"),
                              {FakeResponse::json(200, "{\"symbol\":\"BTCUSDT\"}"),
                               FakeResponse::json(500, "{\"detail\":\"boom\"}")});
        RecordDetailsView *v = view({QStringLiteral("strategy_trades"), QStringLiteral("7")});
        QTRY_VERIFY(!v->loading());
        click(require<QToolButton>(v, QString::fromLatin1(RecordDetailsView::kRefresh)));
        // The wait is for the message and not for loading() to turn false, because loading() may
        // still be false just after the click, before the refresh has begun.
        QTRY_VERIFY(messenger->currentText().startsWith(QStringLiteral("Error fetching details: ")));
        QVERIFY(!v->loading());
        QCOMPARE(v->visibleColumns(), QStringList{"symbol"});
    }

    void everyColumnHidden()
    {
        f->signIn(Role::Member);
        RecordDetailsParams params{QStringLiteral("strategy_trades"), QStringLiteral("3")};
        // Both columns are hidden from a member. A row that has cells but none to show is treated
        // like a missing one, so the no-data notice appears instead of a blank page.
        params.initialRow = dashboard::readRecordDetailsRow(reply("{\"planned_risk\":1,\"strategy_version\":\"v2\"}"));
        RecordDetailsView *v = view(params);
        QVERIFY(isShown(v, QString::fromLatin1(RecordDetailsView::kNoData)));
    }

    void openedThroughTheRegistry()
    {
        f->signIn(Role::Member);
        WidgetKinds kinds;
        registerRecordDetailsKinds(kinds, RecordDetailsServices{f->session});
        QVERIFY(!kinds.isPlaceholder(QString::fromLatin1(kind::kRecordDetails)));
        int back = 0;
        HostedWidgetParams host;
        // Through the registry the row travels as JSON text in the view state, not as a parsed row
        // as in the other tests. It serves the same purpose: the view shows it and sends no
        // request.
        host.viewState = QVariantMap{{"table", "scanner_signal_history"}, {"recordId", "9"},
                                     {"row", "{\"symbol\":\"SOLUSDT\"}"}, {"embedded", true}};
        host.onBack = [&back] { ++back; };
        HostedWidget *w = kinds.create(QString::fromLatin1(kind::kRecordDetails), host, f->window.get());
        auto *v = dynamic_cast<RecordDetailsView *>(w->widget());
        QVERIFY(v);
        f->window->layout()->addWidget(v);
        v->show();
        pump(20);
        QCOMPARE(v->visibleColumns(), QStringList{"symbol"});
        click(require<QPushButton>(v, QString::fromLatin1(RecordDetailsView::kBack)));
        QCOMPARE(back, 1);
        // The host gave onBack but no handler for the full screen, so only the back button is
        // offered.
        QVERIFY(!findOrNull<QPushButton>(v, QString::fromLatin1(RecordDetailsView::kOpenFullScreen)));
        QCOMPARE(f->backend.requests().size(), size_t(0));
    }

    void embeddedHeader()
    {
        f->signIn(Role::Member);
        int back = 0, full = 0;
        RecordDetailsParams params{QStringLiteral("strategy_trades"), QStringLiteral("3")};
        params.initialRow = dashboard::readRecordDetailsRow(reply("{\"symbol\":\"BTCUSDT\",\"side\":\"LONG\",\"entry_price\":97000.5}"));
        params.embedded = true;
        // Both handlers only count and leave the view in place, so the second button can still be
        // clicked after the first.
        params.onBack = [&back] { ++back; };
        params.onOpenFullScreen = [&full] { ++full; };
        f->window->resize(700, 420);
        RecordDetailsView *v = view(params);
        click(require<QPushButton>(v, QString::fromLatin1(RecordDetailsView::kBack)));
        click(require<QPushButton>(v, QString::fromLatin1(RecordDetailsView::kOpenFullScreen)));
        QCOMPARE(back, 1);
        QCOMPARE(full, 1);
        settings::applyAppThemes();
        pump(30);
        saveScreenshot(f->window.get(), QStringLiteral("record_details"));
    }
};

// Registers the classes with the test runner. The moc file is included at the end because these
// Q_OBJECT classes are declared in a source file and not in a header.
QV_TEST_CLASS(DashboardWidgetsScreenTest)
QV_TEST_CLASS(TrendsInfoTest)
QV_TEST_CLASS(RecordDetailsTest)
#include "dashboard_screens_test.moc"
