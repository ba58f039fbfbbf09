/*
 * Checks how a dashboard's stored preferences become its page state, and which keys the load
 * writes back. Two tests call the section order helpers directly. The others sign in through the
 * fixture, usually seed the preference store with storeRow(), build a DashboardPageState and run
 * loadDashboardPreferences() on it. Signing in has to come first, because user-owned keys are
 * built from the session. The load() table states the expected order, selection, remembered
 * sections, views and writes for one stored row, and a second load then has to write nothing.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/section_order.h"
#include "platform/preferences.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/preference_scope.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPageState;


namespace {

// The order of these names matters: load_data() appends the list to the expected writes, and that
// comparison is between ordered lists. A new flag belongs at the place where the load writes it.
const QStringList kIntroductionFlags{
    "dashboard_signal_history_widget_introduced",       "dashboard_price_oi_analysis_widget_introduced",
    "dashboard_scanner_signal_analysis_widget_introduced", "dashboard_price_candlestick_widget_introduced",
    "dashboard_scanner_signals_widget_introduced",      "dashboard_strategy_signals_widget_introduced",
    "dashboard_market_confirmation_widget_introduced",  "dashboard_trend_tracker_widget_introduced",
    "dashboard_multi_source_confirmation_widget_introduced",
};

// The stored values of a row: a JSON object whose keys ending in "@" are the user's own; "$done"
// stands for every introduction flag, the forecast flag and layout version 15 already stored.
void storeRow(platform::PreferenceStore &prefs, const auth::SessionState &session, QByteArray text)
{
    // Each flag is appended with a trailing comma, and the last two members close the list without
    // one, so the text put in place of "$done" stays valid inside the surrounding object.
    QByteArray done;
    for (const QString &flag : kIntroductionFlags)
        done += "\"" + flag.toLatin1() + "\": true, ";
    done += "\"market_forecast_summary_introduced\": true, \"dashboard_layout_version\": 15";
    // The flags go in where "$done" stood. A row can name a key again further on, as the layout 14
    // rows do with the version, and then counts on the decoder keeping the later of the two
    // values.
    text.replace("\"$done\": true", done);
    const json::Object stored = json::decode(text).as_object();
    for (const auto &entry : stored) {
        QString key = json::toQString(entry.key());
        // The session supplies the user part of the key, so the caller must have signed in before
        // this. For example, "dashboard_selected_section@" loses its last character and is then
        // scoped to the signed-in user.
        if (key.endsWith(QLatin1Char('@')))
            key = widget_kit::userScopedPrefKey(session, key.chopped(1));
        prefs.setValue(key, entry.value());
    }
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a row starts
// with a new fixture and sees no preferences from the row before.
class DashboardPreferencesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup() { f.reset(); }

    void canonicalOrder_data()
    {
        // The flag is handed to allowedSectionOrder() and decides whether internal sections such
        // as macd_shadow_books may stay in the order.
        QTest::addColumn<bool>("shadowBooks");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("normalized");
        // The repeat and the unknown id drop out, leaving two sections. The missing trends_info
        // then goes in at index 1, its place in the member order, between scanner_intelligence and
        // price_candlestick.
        QTest::newRow("repeats, unknown ids, trends info at its default index")
            << false << QStringList{"scanner_intelligence", "price_candlestick", "price_candlestick", "no_such_section"}
            << QStringList{"scanner_intelligence", "trends_info", "price_candlestick"};
        QTest::newRow("internal sections only for those who may see them")
            << false << QStringList{"macd_shadow_books", "market_pulse"} << QStringList{"market_pulse", "trends_info"};
        // With the internal sections allowed, trends_info has a default index beyond this
        // two-entry list, so it lands at the end, at index 2.
        QTest::newRow("administrator: trends info clamped to the end")
            << true << QStringList{"macd_shadow_books", "market_pulse"}
            << QStringList{"macd_shadow_books", "market_pulse", "trends_info"};
        // Index 1 does not exist in an empty list, so trends_info becomes the sole entry. A
        // normalized order is therefore not empty even when the input is.
        QTest::newRow("empty") << false << QStringList{} << QStringList{"trends_info"};
    }
    void canonicalOrder()
    {
        QFETCH(bool, shadowBooks);
        QFETCH(QStringList, ids);
        QTEST(dashboard::normalizeSectionOrder(ids, dashboard::allowedSectionOrder(shadowBooks)), "normalized");
    }

    void canonicalPosition()
    {
        const QStringList member = dashboard::allowedSectionOrder(false);
        // The positions below depend on the member list, so a change in its size shows up here
        // first. market_confirmation has index 5 in it, scanner_intelligence 7 and
        // price_candlestick 8.
        QCOMPARE(member.size(), 9);
        QStringList order{"price_candlestick", "market_pulse"};
        // The new section goes before the first entry that comes later in the canonical order.
        // price_candlestick (8) comes after market_confirmation (5), so the insertion happens at
        // the front, although market_pulse (3) then follows it.
        dashboard::insertAtCanonicalPosition(order, QStringLiteral("market_confirmation"), member);
        QCOMPARE(order, (QStringList{"market_confirmation", "price_candlestick", "market_pulse"}));
        QStringList tail{"market_forecast", "trends_info"};
        // Neither market_forecast (0) nor trends_info (1) comes after scanner_intelligence (7), so
        // there is no entry to insert before and the section is appended.
        dashboard::insertAtCanonicalPosition(tail, QStringLiteral("scanner_intelligence"), member);
        QCOMPARE(tail, (QStringList{"market_forecast", "trends_info", "scanner_intelligence"}));
    }

    void load_data()
    {
        // The first three columns are input, the rest is what the state must report after one
        // load. The remembered sections and the views are packed into lists in the order given
        // beside them.
        QTest::addColumn<Role>("role");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("memories");  // explore, analyze, internal
        QTest::addColumn<QStringList>("views");     // confirmation, pulse, scanner, trends info
        // Keys in the order in which the store reports them changed. An empty list means that the
        // load may adjust values in memory but must leave the store alone.
        QTest::addColumn<QStringList>("writes");

        const QStringList memberOrder{"market_forecast", "trends_info", "price_oi_analysis", "market_pulse",
                                      "trend_tracker", "market_confirmation", "strategy_signals",
                                      "scanner_intelligence", "price_candlestick"};
        // On a first load the migration marks are written even though there is no order to
        // migrate. dashboard_sections is absent here: the default order is used without being
        // stored.
        const QStringList firstWrites = QStringList{"market_forecast_summary_introduced", "dashboard_layout_version"} +
                                        kIntroductionFlags;
        // The third entry is the remembered internal section. It reads "overview" for a user who
        // may not see internal sections, and macd_shadow_books by default for one who may.
        const QStringList defaultMemories{"market_pulse", "price_candlestick", "overview"};
        const QStringList defaultViews{"confirmation", "pulse", "intelligence", "records"};

        QTest::newRow("nothing stored, member") << Role::Member << QByteArray("{}") << 1280 << memberOrder << "overview"
                                                << defaultMemories << defaultViews << firstWrites;
        QTest::newRow("nothing stored, administrator")
            << Role::Admin << QByteArray("{}") << 1280 << widget_kit::defaultSectionOrder() << "overview"
            << QStringList{"market_pulse", "price_candlestick", "macd_shadow_books"} << defaultViews << firstWrites;
        // scanner_signals is a widget id and turns into its section, scanner_intelligence. The
        // cleaned order stays in memory, as the empty write list shows. The explore memory follows
        // it, since market_pulse is not in this order.
        QTest::newRow("repaired order, nothing written")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_sections\": [\"scanner_signals\", \"price_candlestick\", \"price_candlestick\", \"no_such_section\"]}")
            << 1280 << QStringList{"scanner_intelligence", "trends_info", "price_candlestick"} << "overview"
            << QStringList{"scanner_intelligence", "price_candlestick", "overview"} << defaultViews << QStringList{};
        // trends_info goes in at index 1 first, giving market_pulse, trends_info,
        // price_candlestick, trend_tracker. market_confirmation (5) is then placed before
        // price_candlestick (8), the first later section. The new order is stored before the
        // version.
        QTest::newRow("layout 14 brings market confirmation to a member")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_layout_version\": 14, \"dashboard_sections\": [\"market_pulse\", \"price_candlestick\", \"trend_tracker\"]}")
            << 1280 << QStringList{"market_pulse", "trends_info", "market_confirmation", "price_candlestick", "trend_tracker"}
            << "overview" << defaultMemories << defaultViews << QStringList{"dashboard_sections", "dashboard_layout_version"};
        // The same stored order as in the row above, but the version is already 15, so
        // market_confirmation is not added. A user who removed the section does not get it back.
        QTest::newRow("layout 15 keeps the order")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_sections\": [\"market_pulse\", \"price_candlestick\", \"trend_tracker\"]}")
            << 1280 << QStringList{"market_pulse", "trends_info", "price_candlestick", "trend_tracker"} << "overview"
            << defaultMemories << defaultViews << QStringList{};
        // For this role the migration raises the version and leaves the sections as they were.
        // trends_info ends up last because its default index with internal sections included lies
        // beyond three entries.
        QTest::newRow("layout 14, sub-administrator: only the version")
            << Role::Subadmin
            << QByteArray("{\"$done\": true, \"dashboard_layout_version\": 14, \"dashboard_sections\": [\"market_pulse\", \"price_candlestick\", \"trend_tracker\"]}")
            << 1280 << QStringList{"market_pulse", "price_candlestick", "trend_tracker", "trends_info"} << "overview"
            << QStringList{"market_pulse", "price_candlestick", "macd_shadow_books"} << defaultViews
            << QStringList{"dashboard_layout_version"};
        // Shows that trends_info is placed before the introduction runs: price_candlestick,
        // trends_info, market_pulse comes first, and strategy_signals (6) then goes in ahead of
        // price_candlestick (8). The other sequence would put trends_info second.
        QTest::newRow("an introduction lands before the first later section")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_strategy_signals_widget_introduced\": false, \"dashboard_sections\": [\"price_candlestick\", \"market_pulse\"]}")
            << 1280 << QStringList{"strategy_signals", "price_candlestick", "trends_info", "market_pulse"} << "overview"
            << defaultMemories << defaultViews
            << QStringList{"dashboard_sections", "dashboard_strategy_signals_widget_introduced"};
        // market_forecast is first in the canonical order, so it goes to the front of
        // market_pulse, trends_info. Its flag is written before the sections, the reverse of the
        // other introductions. With price_candlestick absent, the analyze memory becomes
        // market_forecast.
        QTest::newRow("the forecast comes once")
            << Role::Member
            << QByteArray("{\"$done\": true, \"market_forecast_summary_introduced\": false, \"dashboard_sections\": [\"market_pulse\"]}")
            << 1280 << QStringList{"market_forecast", "market_pulse", "trends_info"} << "overview"
            << QStringList{"market_pulse", "market_forecast", "overview"} << defaultViews << QStringList{"market_forecast_summary_introduced", "dashboard_sections"};
        // The internal section drops out of the order, and the stored internal memory gives way to
        // "overview". Nothing is written, so the administrator's choices remain in the store.
        QTest::newRow("an administrator's order after the roles went")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_sections\": [\"macd_shadow_books\", \"market_pulse\"], \"dashboard_last_internal_section@\": \"leverage_flush\"}")
            << 1280 << QStringList{"market_pulse", "trends_info"} << "overview"
            << QStringList{"market_pulse", "trends_info", "overview"} << defaultViews << QStringList{};
        // daily_report is stored as a selection but is shown as the "pnl" view of trends_info, so
        // one stored id sets both the section and its view.
        QTest::newRow("daily report, trade gate passes")
            << Role::CompanyOwner << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"daily_report\"}")
            << 1280 << memberOrder << "trends_info" << defaultMemories
            << QStringList{"confirmation", "pulse", "intelligence", "pnl"} << QStringList{};
        // Without the trade gate the section still opens but its view is "records". The row asks
        // for "pnl" in two ways, through the selection and through the stored view, and neither
        // gets it.
        QTest::newRow("daily report, member")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"daily_report\", \"dashboard_trends_info_workspace_view@\": \"pnl\"}")
            << 1280 << memberOrder << "trends_info" << defaultMemories << defaultViews << QStringList{};
        // 699 and 700 are the two sides of the width limit: "me" can be restored at 699 and falls
        // back to "overview" at 700.
        QTest::newRow("me on a compact window") << Role::Member
                                                << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"me\"}")
                                                << 699 << memberOrder << "me" << defaultMemories << defaultViews << QStringList{};
        QTest::newRow("me on a wide window") << Role::Member
                                             << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"me\"}")
                                             << 700 << memberOrder << "overview" << defaultMemories << defaultViews
                                             << QStringList{};
        QTest::newRow("leverage flush for a member")
            << Role::Member << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"leverage_flush\"}") << 1280
            << memberOrder << "overview" << defaultMemories << defaultViews << QStringList{};
        QTest::newRow("leverage flush for a sub-administrator")
            << Role::Subadmin
            << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"leverage_flush\", \"dashboard_last_internal_section@\": \"leverage_flush\"}")
            << 1280 << widget_kit::defaultSectionOrder() << "leverage_flush"
            << QStringList{"market_pulse", "price_candlestick", "leverage_flush"} << defaultViews << QStringList{};
        // Widget ids in the memories turn into the sections that hold them. The views keep their
        // defaults, so a remembered widget does not choose a view the way a selected one does.
        QTest::newRow("widget ids in the memories")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_last_explore_section@\": \"scanner_signals\", \"dashboard_last_analyze_section@\": \"multi_source_confirmation\"}")
            << 1280 << memberOrder << "overview"
            << QStringList{"scanner_intelligence", "market_confirmation", "overview"} << defaultViews << QStringList{};
        // The selected widget decides the view of its own section, so "sources" replaces the
        // unknown value "bogus". The stored views of the other sections, "macd" and "signals", are
        // kept.
        QTest::newRow("a stored widget opens its view")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"multi_source_confirmation\", \"dashboard_scanner_workspace_view@\": \"signals\", \"dashboard_market_pulse_workspace_view@\": \"macd\", \"dashboard_market_confirmation_workspace_view@\": \"bogus\"}")
            << 1280 << memberOrder << "market_confirmation" << defaultMemories
            << QStringList{"sources", "macd", "signals", "records"} << QStringList{};
        // Here the stored view is valid, yet the selected widget still wins:
        // scanner_signal_analysis gives "insights" and not the stored "signals".
        QTest::newRow("scanner insights stored as the selection")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_selected_section@\": \"scanner_signal_analysis\", \"dashboard_scanner_workspace_view@\": \"signals\"}")
            << 1280 << memberOrder << "scanner_intelligence" << defaultMemories
            << QStringList{"confirmation", "pulse", "insights", "records"} << QStringList{};
        // Neither another user's key nor the key without a user part may select a section. This
        // differs from dashboard_show_total_pnl, whose device-wide value does count.
        QTest::newRow("another user's choices stay theirs")
            << Role::Member
            << QByteArray("{\"$done\": true, \"dashboard_selected_section_mei@example.com\": \"market_pulse\", \"dashboard_selected_section\": \"market_pulse\"}")
            << 1280 << memberOrder << "overview" << defaultMemories << defaultViews << QStringList{};
    }
    void load()
    {
        QFETCH(Role, role);
        QFETCH(QByteArray, stored);
        QFETCH(int, width);
        QFETCH(QStringList, memories);
        QFETCH(QStringList, views);
        f->signIn(role);
        storeRow(f->prefs(), f->session, stored);
        DashboardPageState &state = f->makeState(width);
        // Both spies start after storeRow(), so the writes that seed the row are not counted as
        // writes of the load.
        QSignalSpy changes(&state, &ui::Notifier::changed);
        QSignalSpy writes(&f->prefs(), &platform::PreferenceStore::changed);
        run(state.loadDashboardPreferences());

        QTEST(state.sectionOrder(), "order");
        QTEST(state.selectedSection(), "selected");
        QCOMPARE((QStringList{state.lastExploreSection(), state.lastAnalyzeSection(), state.lastInternalSection()}), memories);
        QCOMPARE((QStringList{state.marketConfirmationView(), state.marketPulseView(), state.scannerView(), state.trendsInfoView()}),
                 views);
        QStringList written;
        // The first argument of the store's changed signal is the key, so this gives the written
        // keys in order, with a repeated write showing up twice.
        for (const QList<QVariant> &w : writes)
            written << w.at(0).toString();
        QTEST(written, "writes");
        // Listeners hear about the whole load once, not once per value that it sets.
        QCOMPARE(changes.size(), 1);

        // Again: the migrations are done, nothing is written and the result is the same.
        writes.clear();
        // The second load reads what the first one left in the store. A migration that forgot to
        // store its mark would run again here and show up as a write.
        run(state.loadDashboardPreferences());
        QCOMPARE(writes.size(), 0);
        QTEST(state.sectionOrder(), "order");
        QCOMPARE(changes.size(), 2);
    }

    void repairsReachTheFile()
    {
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        run(state.loadDashboardPreferences());
        // The values have to be on disk before a second store opens the same file, hence the
        // explicit flush.
        f->prefs().flush();
        platform::JsonFilePreferenceStore reread(f->dir.filePath(QStringLiteral("preferences.json")));
        // Comparing with a filled optional makes an absent key fail as well as a wrong number.
        QCOMPARE(reread.getInt(QStringLiteral("dashboard_layout_version")), std::optional<qint64>(15));
        for (const QString &flag : kIntroductionFlags + QStringList{"market_forecast_summary_introduced"})
            QVERIFY2(reread.getBool(flag) == std::optional(true), qPrintable(flag));
    }

    void displayFlags()
    {
        f->signIn(Role::Member);
        // Mixes one device-wide key with keys of the signed-in user. The values differ from one
        // another, so a flag read from the wrong key is likely to be noticed.
        storeRow(f->prefs(), f->session, "{\"dashboard_show_total_pnl\": false, \"dashboard_announcements_visible@\": false, "
                             "\"dashboard_mobile_announcements_visible@\": true, \"dashboard_navigation_expanded@\": true, "
                             "\"dashboard_scanner_signals_show_legend@\": false}");
        DashboardPageState &state = f->makeState();
        run(state.loadDashboardPreferences());
        QVERIFY(!state.showTotalPnl());  // the device-wide value while the user has none
        QVERIFY(!state.announcementsVisible());
        QVERIFY(state.mobileAnnouncementsVisible());
        QVERIFY(state.navigationExpanded());
        QVERIFY(!state.scannerSignalsShowLegend());
        // These two legends have nothing stored and read as true. Hiding the scanner legend must
        // not hide them too.
        QVERIFY(state.strategySignalsShowLegend());
        QVERIFY(state.signalHistoryShowLegend());
        // Adds the user's own value beside the device-wide false. The second load must then return
        // true, which shows that the user's value comes first.
        storeRow(f->prefs(), f->session, "{\"dashboard_show_total_pnl@\": true}");
        run(state.loadDashboardPreferences());
        QVERIFY(state.showTotalPnl());
    }

    void aGonePageReadsAndWritesNothing()
    {
        f->signIn(Role::Member);
        DashboardPageState &state = f->makeState();
        QSignalSpy writes(&f->prefs(), &platform::PreferenceStore::changed);
        // Disposing comes before the load starts. The task must still finish, or run() would not
        // return, but without writing the first-load marks or filling the section order.
        state.dispose();
        run(state.loadDashboardPreferences());
        QCOMPARE(writes.size(), 0);
        QVERIFY(state.sectionOrder().isEmpty());
    }
};

// The generated moc source is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QV_TEST_CLASS(DashboardPreferencesTest)
#include "dashboard_preferences_test.moc"
