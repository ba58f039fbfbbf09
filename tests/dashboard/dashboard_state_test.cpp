/*
 * Checks what the dashboard page state decides once a user is signed in: which sections the role
 * and the company policy let through, which tick and loader a selection sets off, and what is
 * stored under the user's keys. Many tests go through loadedState, which signs in, builds the
 * state and finishes loading the preferences; stored values must be seeded before that. None of
 * them calls start. A locked section opens a sheet and its task stays pending until the sheet
 * closes, so those tests keep the task, deal with the sheet and then run the task to its end.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/locked_section_sheet.h"
#include "dashboard/role_gates.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/preference_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPageState;
using dashboard::Tick;

// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(dashboard::Tick)

namespace {

// Lets a test write a company policy as JSON text and pass it through
// readDashboardRestrictionReply, instead of building the restriction by hand.
json::Object policyReply(const QByteArray &text) { return json::decode(text).as_object(); }

// Every tick at 0 except `raised` at `times`.
std::array<int, dashboard::kTickCount> ticksWith(std::optional<Tick> raised, int times)
{
    // The braces set every element to 0; without them the elements of a local array would be
    // indeterminate.
    std::array<int, dashboard::kTickCount> out{};
    if (raised)
        out[size_t(*raised)] = times;
    return out;
}

// Turns the counters into text such as \"name=2\", leaving out those at 0, so a failed comparison
// names the tick instead of showing two arrays. All zeros give an empty string. The loop relies on
// the Tick values running from 0 to kTickCount - 1 without gaps.
QString describe(const std::array<int, dashboard::kTickCount> &ticks)
{
    QStringList parts;
    for (int i = 0; i < dashboard::kTickCount; ++i)
        if (ticks[size_t(i)] != 0)
            parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(dashboard::tickName(Tick(i)))).arg(ticks[size_t(i)]);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Every test function and data row gets its own fixture from init, so policies, preferences and
// hooks set in one do not reach the next.
class DashboardStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // The sign-in comes first because the preference keys depend on the user. run completes the
    // load before the state is handed back, so callers can check it without waiting. The reference
    // must not be used once the fixture is gone.
    DashboardPageState &loadedState(Role role, int width = 1280)
    {
        f->signIn(role);
        DashboardPageState &state = f->makeState(width);
        run(state.loadDashboardPreferences());
        return state;
    }
    // Needs a signed-in session to give the user's key. A test that seeds values before
    // loadedState has to spell the key out or sign in first.
    QString scoped(const char *key) { return widget_kit::userScopedPrefKey(f->session, QString::fromLatin1(key)); }

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup()
    {
        f.reset();
        // The current catalogue is shared by the whole process, so a locale left behind would
        // change the texts that later tests compare.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    void roleGates_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<bool>("shadowBooks");
        QTest::addColumn<bool>("tradeGate");
        QTest::addColumn<bool>("openTrades");
        QTest::addColumn<bool>("marketPulseAllowed");
        QTest::addColumn<bool>("shadowBooksAllowed");

        // An empty text means that no policy is applied at all, which differs from a policy that
        // arrives with restricted set to false.
        const QByteArray none;
        // market_pulse is not listed, so it is hidden while this policy is enforced.
        const QByteArray openTrades = "{\"restricted\": true, \"sections\": {\"trends_info\": [\"open_trades\"]}}";
        // Here market_pulse is listed with an empty array. Being listed is enough to allow the
        // section, so the company member below still gets it.
        const QByteArray recordsOnly = "{\"restricted\": true, \"sections\": {\"trends_info\": [\"records\"], \"market_pulse\": []}}";
        // With restricted false the list has no effect: market_pulse is allowed although it is not
        // listed, and open_trades is not granted although it is.
        const QByteArray notEnforced = "{\"restricted\": false, \"sections\": {\"trends_info\": [\"open_trades\"]}}";
        QTest::newRow("member") << Role::Member << none << false << false << false << true << false;
        QTest::newRow("administrator") << Role::Admin << none << true << true << true << true << true;
        QTest::newRow("sub-administrator") << Role::Subadmin << none << true << true << true << true << true;
        // Owners and company admins pass the trade gate, but unlike the two administrator roles
        // they do not see the shadow books.
        QTest::newRow("company owner") << Role::CompanyOwner << none << false << true << true << true << false;
        QTest::newRow("company admin") << Role::CompanyAdmin << none << false << true << true << true << false;
        // The role alone would not show open trades, as tradeGate is false; the policy grants
        // them. The same policy takes market_pulse away.
        QTest::newRow("company member, open trades allowed")
            << Role::CompanyMember << openTrades << false << false << true << false << false;
        QTest::newRow("company member, records only")
            << Role::CompanyMember << recordsOnly << false << false << false << true << false;
        QTest::newRow("company member, rules not enforced")
            << Role::CompanyMember << notEnforced << false << false << false << true << false;
        // The policy hides a section even from an administrator, but open trades and the shadow
        // books come from the role and stay.
        QTest::newRow("administrator, section hidden by the company")
            << Role::Admin << openTrades << true << true << true << false << true;
    }
    void roleGates()
    {
        QFETCH(Role, role);
        QFETCH(QByteArray, policy);
        f->signIn(role);
        if (!policy.isEmpty())
            f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply(policy)));
        // A short order of two sections, so that the checks below can tell a section that is
        // missing from it from one that a policy hides.
        const QStringList order{QStringLiteral("market_pulse"), QStringLiteral("trends_info")};

        QTEST(dashboard::canSeeShadowBookSections(f->session), "shadowBooks");
        QTEST(dashboard::passesSubadminTradeGate(f->session), "tradeGate");
        QTEST(dashboard::canSeeOpenTrades(f->session, f->policy), "openTrades");
        QTEST(dashboard::isSectionAllowed(QStringLiteral("market_pulse"), order, f->session, f->policy),
              "marketPulseAllowed");
        // Fetched into a variable because two checks depend on it: the gate for one internal
        // section and the list of all of them, which is either complete or empty.
        QFETCH(bool, shadowBooksAllowed);
        QCOMPARE(dashboard::isSectionAllowed(QStringLiteral("macd_shadow_books"), order, f->session, f->policy),
                 shadowBooksAllowed);
        QCOMPARE(dashboard::availableInternalSections(f->session),
                 shadowBooksAllowed ? widget_kit::internalSections() : QStringList());
        // Outside the order only the internal sections are allowed.
        QVERIFY(!dashboard::isSectionAllowed(QStringLiteral("trend_tracker"), order, f->session, f->policy));
    }

    void sectionTitles()
    {
        // Each catalogue is looked up by itself, so the test compares several languages without
        // touching the current locale.
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(QStringLiteral("zh"));
        const l10n::CataloguePtr hant = l10n::lookupAppLocalizations(QStringLiteral("zh_Hant"));
        const l10n::CataloguePtr ms = l10n::lookupAppLocalizations(QStringLiteral("ms"));
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
        QCOMPARE(widget_kit::sectionTitle(*en, QStringLiteral("price_candlestick")), QStringLiteral("Va Zerud"));
        QCOMPARE(widget_kit::sectionTitle(*ms, QStringLiteral("overview")), QStringLiteral("Ringkasan Pasaran"));
        QCOMPARE(widget_kit::sectionTitle(*zh, QStringLiteral("open_trades")), QStringLiteral("未平仓交易（模拟）"));
        QCOMPARE(widget_kit::sectionTitle(*hant, QStringLiteral("me")), QStringLiteral("我的"));
        QCOMPARE(widget_kit::sectionTitle(*hant, QStringLiteral("signal_history")), QStringLiteral("MACD 訊號洞察"));
        // An unknown id comes back as its own title. The loop below depends on this: a title equal
        // to its id means that the translation is missing.
        QCOMPARE(widget_kit::sectionTitle(*en, QStringLiteral("no_such_section")), QStringLiteral("no_such_section"));
        // Every section of the default order and both pseudo-sections have a title of their own.
        for (const QString &id : widget_kit::defaultSectionOrder() + QStringList{QStringLiteral("overview"), QStringLiteral("me")})
            QVERIFY2(widget_kit::sectionTitle(*zh, id) != id, qPrintable(id));
    }

    void selectSectionTicks_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("viewKey");
        QTest::addColumn<QString>("view");
        QTest::addColumn<std::optional<Tick>>("raised");

        // A typed empty optional, since the column holds std::optional<Tick> and a bare
        // std::nullopt has another type.
        const std::optional<Tick> nothing;
        QTest::newRow("market pulse") << "market_pulse" << "" << "" << std::optional(Tick::marketPulseTick);
        // The stored view decides which widget is visible, so the same section raises a different
        // tick than in the row above.
        QTest::newRow("market pulse, macd view")
            << "market_pulse" << "dashboard_market_pulse_workspace_view" << "macd" << std::optional(Tick::signalHistoryTick);
        QTest::newRow("trend tracker") << "trend_tracker" << "" << "" << std::optional(Tick::trendTrackerTick);
        QTest::newRow("shadow books") << "macd_shadow_books" << "" << "" << std::optional(Tick::shadowBooksTick);
        QTest::newRow("leverage flush") << "leverage_flush" << "" << "" << std::optional(Tick::leverageFlushTick);
        QTest::newRow("confirmation") << "market_confirmation" << "" << "" << std::optional(Tick::marketConfirmationTick);
        QTest::newRow("confirmation, sources view") << "market_confirmation"
                                                    << "dashboard_market_confirmation_workspace_view" << "sources"
                                                    << std::optional(Tick::sourceAgreementTick);
        QTest::newRow("scanner") << "scanner_intelligence" << "" << "" << std::optional(Tick::scannerIntelligenceTick);
        QTest::newRow("scanner, signals view") << "scanner_intelligence" << "dashboard_scanner_workspace_view"
                                               << "signals" << std::optional(Tick::scannerSignalsTick);
        QTest::newRow("scanner, insights view") << "scanner_intelligence" << "dashboard_scanner_workspace_view"
                                                << "insights" << std::optional(Tick::scannerAnalysisTick);
        // Selecting any of these four sections raises no tick, so the expected description is
        // empty.
        QTest::newRow("strategy signals") << "strategy_signals" << "" << "" << nothing;
        QTest::newRow("price / oi") << "price_oi_analysis" << "" << "" << nothing;
        QTest::newRow("va zerud") << "price_candlestick" << "" << "" << nothing;
        QTest::newRow("trends info") << "trends_info" << "" << "" << nothing;
    }
    void selectSectionTicks()
    {
        QFETCH(QString, section);
        QFETCH(QString, viewKey);
        QFETCH(QString, view);
        QFETCH(std::optional<Tick>, raised);
        f->signIn(Role::Admin);
        // An empty key means that the row tests the default view, so nothing is stored. The view
        // has to be written before the preferences are loaded, as loading is what picks it up.
        if (!viewKey.isEmpty())
            f->prefs().setString(widget_kit::userScopedPrefKey(f->session, viewKey), view);
        DashboardPageState &state = f->makeState();
        run(state.loadDashboardPreferences());
        // Created after loading, so the notifications of the load itself are not counted.
        QSignalSpy changes(&state, &ui::Notifier::changed);

        // Opening and re-opening: each raises the visible widget's tick once.
        run(state.selectSection(section));
        run(state.selectSection(section));
        QCOMPARE(describe(state.ticks()), describe(ticksWith(raised, 2)));
        QCOMPARE(state.selectedSection(), section);
        // A lower bound: one change for the section, plus one for each of the two raised ticks,
        // which makes 3 when the row expects a tick and 1 when it does not.
        QVERIFY(changes.size() >= 1 + (raised ? 2 : 0));
        QCOMPARE(f->prefs().getString(scoped("dashboard_selected_section")), std::optional(section));
        // The last section of a group is compared with the selection only if the section belongs
        // to that group.
        if (widget_kit::exploreSections().contains(section))
            QCOMPARE(state.lastExploreSection(), section);
        if (widget_kit::analyzeSections().contains(section))
            QCOMPARE(state.lastAnalyzeSection(), section);
        if (widget_kit::internalSections().contains(section))
            QCOMPARE(state.lastInternalSection(), section);
        // Checked for all three groups in every row: the store must agree with the state even for
        // the groups that the selected section is not part of.
        QCOMPARE(f->prefs().getString(scoped("dashboard_last_explore_section")), std::optional(state.lastExploreSection()));
        QCOMPARE(f->prefs().getString(scoped("dashboard_last_analyze_section")), std::optional(state.lastAnalyzeSection()));
        QCOMPARE(f->prefs().getString(scoped("dashboard_last_internal_section")),
                 std::optional(state.lastInternalSection()));
    }

    void selectionLoads()
    {
        int briefs = 0, openTrades = 0, pnl = 0;
        bool lastSilent = false;
        // Captures locals by reference, so the hook must not be called after this function
        // returns.
        f->hooks.loadMarketBrief = [&](bool silent) {
            lastSilent = silent;
            return countCall(&briefs);
        };
        f->hooks.loadOpenTrades = countingHook(&openTrades);
        f->hooks.loadDailyPnlReport = countingHook(&pnl);
        // Seeded before loadedState signs in, so the key is written out with the user's suffix
        // instead of being built by scoped.
        f->prefs().setString(QStringLiteral("dashboard_trends_info_workspace_view_lee@example.com"), QStringLiteral("pnl"));
        DashboardPageState &state = loadedState(Role::Admin);
        run(state.selectSection(QStringLiteral("overview")));
        QCOMPARE(briefs, 1);
        // Returning to the overview refreshes the brief silently, unlike the full load made by the
        // start sequence.
        QVERIFY(lastSilent);
        run(state.selectSection(QStringLiteral("trends_info")));
        QCOMPARE(state.trendsInfoView(), QStringLiteral("pnl"));
        // Only the loader of the visible view runs: with the stored view \"pnl\" the report is
        // loaded once and the open trades are not loaded.
        QCOMPARE(pnl, 1);
        QCOMPARE(openTrades, 0);
    }

    void gatesOnSelection()
    {
        // A member without either flag: the internal section stops without a message.
        DashboardPageState &state = loadedState(Role::Member);
        run(state.selectSection(QStringLiteral("macd_shadow_books")));
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
        QVERIFY(!ui::currentModal(f->window.get()));
        // A refused selection must not be stored either, or the next load would try to restore it.
        QVERIFY(!f->prefs().contains(scoped("dashboard_selected_section")));

        // The company hides everything: "me" and "overview" still open, the others show the sheet.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply("{\"restricted\": true, \"sections\": {}}")));
        run(state.selectSection(QStringLiteral("me")));
        QCOMPARE(state.selectedSection(), QStringLiteral("me"));
        run(state.selectSection(QStringLiteral("overview")));
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
        QVERIFY(!ui::currentModal(f->window.get()));

        // The task is kept instead of being run, because it does not finish while the sheet is
        // open and waiting for it here would block the test.
        auto selecting = state.selectSection(QStringLiteral("market_pulse"));
        QTRY_VERIFY(isShown(f->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        auto *sheet = require<dashboard::LockedSectionSheet>(f->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        QCOMPARE(sheet->lockedKey(), QStringLiteral("market_pulse"));
        QVERIFY(!sheet->findChildren<QLabel *>().isEmpty());
        QStringList texts;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Market Pulse")));
        QVERIFY(texts.contains(QStringLiteral("Not offered on your dashboard.")));
        // The selection stays where it was while the sheet is showing, and closing the sheet does
        // not change it.
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
        click(sheet->findChild<QPushButton *>());
        // Clicking the button has closed the sheet, so the pending selection can now run to its
        // end.
        run(std::move(selecting));
        // Waits, because the modal may leave the window a little after the task has finished.
        QTRY_VERIFY(!ui::currentModal(f->window.get()));
        QCOMPARE(state.tick(Tick::marketPulseTick), 0);
    }

    void lockedSheetScreenshots_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::newRow("light") << ui::ThemeMode::Light;
        QTest::newRow("dark") << ui::ThemeMode::Dark;
    }
    void lockedSheetScreenshots()
    {
        QFETCH(ui::ThemeMode, mode);
        settings::applyAppThemes();
        ui::theme().setMode(mode);
        f->window->resize(480, 360);
        DashboardPageState &state = loadedState(Role::Member);
        // Lists market_pulse alone, so trend_tracker is locked and brings up the sheet to be
        // captured.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(policyReply("{\"restricted\": true, \"sections\": {\"market_pulse\": [\"pulse\"]}}")));
        auto selecting = state.selectSection(QStringLiteral("trend_tracker"));
        QTRY_VERIFY(isShown(f->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        // Gives the sheet time to be laid out and painted before the window is captured.
        pump(30);
        // The row's tag is part of the name, so the light and dark pictures do not overwrite each
        // other.
        saveScreenshot(f->window.get(), QStringLiteral("locked_section_sheet_") + QString::fromLatin1(QTest::currentDataTag()));
        // Closes the sheet directly instead of through its button. The task is then run to its end
        // so that nothing is left pending when the fixture is destroyed.
        ui::popDialog(ui::currentModal(f->window.get()));
        run(std::move(selecting));
    }

    void scopedKeys_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("key");
        // Without an e-mail the key gets no suffix at all, even in a company workspace.
        QTest::newRow("no e-mail") << std::optional<QString>() << true << "dashboard_selected_section";
        // Blanks are trimmed away first, so this counts as having no e-mail.
        QTest::newRow("blank e-mail") << std::optional<QString>(QStringLiteral("  ")) << false << "dashboard_selected_section";
        // The e-mail is trimmed and lower-cased before use, so other spellings of it lead to the
        // same key. The tenant follows as \".workspace.7\".
        QTest::newRow("company tenant 7") << std::optional<QString>(QStringLiteral(" Lee@Example.com "))
                                          << true << "dashboard_selected_section_lee@example.com.workspace.7";
        QTest::newRow("personal") << std::optional<QString>(QStringLiteral("Lee@Example.com")) << false
                                  << "dashboard_selected_section_lee@example.com";
    }
    void scopedKeys()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(bool, company);
        QFETCH(QString, key);
        auth::SessionProfile profile;
        profile.email = email;
        f->session.setProfile(profile);
        auth::Workspace workspace;
        // Set in every row. The personal row shows that the number enters the key only together
        // with the company type.
        workspace.tenantId = 7;
        if (company)
            workspace.tenantType = QString::fromLatin1(auth::kCompany);
        f->session.setWorkspace(workspace);
        DashboardPageState &state = f->makeState();
        QCOMPARE(state.userScopedPrefKey(QStringLiteral("dashboard_selected_section")), key);
        // Works without loading the preferences first, and shows that the state writes under the
        // very key it reports.
        run(state.selectSection(QStringLiteral("overview")));
        QCOMPARE(f->prefs().getString(key), std::optional<QString>(QStringLiteral("overview")));
    }

    void sharedSymbolSelection_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<std::optional<QString>>("symbol");
        QTest::addColumn<std::optional<QString>>("lastConcrete");
        QTest::addColumn<int>("notifications");
        using S = std::optional<QString>;
        // A pick is trimmed and upper-cased but gets no slash: \" btcusdt \" becomes BTCUSDT.
        QTest::newRow("trimmed, upper-cased") << QStringList{QStringLiteral(" btcusdt ")} << S(QStringLiteral("BTCUSDT"))
                                              << S(QStringLiteral("BTCUSDT")) << 1;
        // ALL becomes the symbol but does not replace the last coin. Both picks change the symbol,
        // hence two notifications.
        QTest::newRow("all keeps the last coin") << QStringList{QStringLiteral("eth"), QStringLiteral("ALL")}
                                                 << S(QStringLiteral("ALL")) << S(QStringLiteral("ETH")) << 2;
        QTest::newRow("empty changes nothing") << QStringList{QStringLiteral("   ")} << S() << S() << 0;
        // Compared after trimming and upper-casing: \" sol\" equals the SOL already held, so the
        // second pick sends no notification.
        QTest::newRow("the same coin again") << QStringList{QStringLiteral("SOL"), QStringLiteral(" sol")}
                                             << S(QStringLiteral("SOL")) << S(QStringLiteral("SOL")) << 1;
        // "?" picks through setSharedSymbolIfUnset: a widget's own first choice.
        QTest::newRow("first choice while unset") << QStringList{QStringLiteral("?btc")} << S(QStringLiteral("BTC"))
                                                  << S(QStringLiteral("BTC")) << 1;
        QTest::newRow("first choice keeps a held coin") << QStringList{QStringLiteral("eth"), QStringLiteral("?btc")}
                                                        << S(QStringLiteral("ETH")) << S(QStringLiteral("ETH")) << 1;
    }
    void sharedSymbolSelection()
    {
        QFETCH(QStringList, picks);
        widget_kit::SharedSymbolSelection selection;
        widget_kit::SharedSymbolSource &source = selection;  // what a hosted widget holds
        QSignalSpy spy(&selection, &ui::Notifier::changed);
        for (const QString &pick : picks) {
            // The question mark marks the call to use and is cut off before the symbol is passed
            // on: \"?btc\" picks \"btc\".
            if (pick.startsWith(QLatin1Char('?')))
                source.setSharedSymbolIfUnset(pick.mid(1));
            else
                source.selectSharedSymbol(pick);
        }
        QTEST(selection.symbol(), "symbol");
        QTEST(selection.lastConcreteSymbol(), "lastConcrete");
        // The size is cast because QTEST compares with the type of the column, which is int.
        QTEST(int(spy.size()), "notifications");
        // A disposed selection takes nothing more.
        selection.markDisposed();
        selection.selectSharedSymbol(QStringLiteral("XRP"));
        // Compared with the same column as before, so the XRP pick must have changed nothing.
        QTEST(selection.symbol(), "symbol");
    }

    void vaZerudOnPhones_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<std::optional<bool>>("storedPreference");
        QTest::addColumn<bool>("fullScreen");
        // The limit is exclusive: 599 px still counts as a phone and 600 px does not. With nothing
        // stored, a phone opens the chart in full screen.
        QTest::newRow("599 px, nothing stored") << 599 << std::optional<bool>() << true;
        QTest::newRow("600 px, nothing stored") << 600 << std::optional<bool>() << false;
        // A stored false wins over the width, so the chart stays inside the page even on a phone.
        QTest::newRow("599 px, turned off") << 599 << std::optional<bool>(false) << false;
    }
    void vaZerudOnPhones()
    {
        QFETCH(int, width);
        QFETCH(std::optional<bool>, storedPreference);
        QFETCH(bool, fullScreen);
        // Written only when the row has a value, so that \"nothing stored\" and \"stored as
        // false\" remain two different cases. The key is not scoped to the user.
        if (storedPreference)
            f->prefs().setBool(QStringLiteral("my_chart_open_full_screen_on_phone"), *storedPreference);
        QStringList opened;
        f->hooks.openWidgetFullScreen = [&opened](const QString &widget) { opened << widget; };
        DashboardPageState &state = loadedState(Role::Member, width);
        QSignalSpy changes(&state, &ui::Notifier::changed);

        // One call has to do all of what follows: select the section, link the coin, store symbol
        // and timeframe, and raise the generation to 1. The width decides just whether the full
        // screen opens as well.
        run(state.showSymbolInMyChart(QStringLiteral("ETH/USDT"), QStringLiteral("4h")));
        QCOMPARE(state.selectedSection(), QStringLiteral("price_candlestick"));
        QCOMPARE(state.myChartGeneration(), 1);
        QCOMPARE(f->linkedCoins.linkedSymbol(), std::optional<QString>(QStringLiteral("ETH/USDT")));
        QCOMPARE(f->prefs().getString(scoped("dashboard_price_candles_symbol")), std::optional<QString>(QStringLiteral("ETH/USDT")));
        QCOMPARE(f->prefs().getString(scoped("dashboard_price_candles_timeframe")), std::optional<QString>(QStringLiteral("4h")));
        QCOMPARE(opened, fullScreen ? QStringList{QStringLiteral("price_candlestick")} : QStringList());
        // Holds for the row that is turned off too: at 599 px the preference has to be loaded
        // before it can say no.
        QCOMPARE(f->phone.loaded(), width < 600);
    }

    void vaZerudNeedsItsSection()
    {
        f->prefs().setStringList(QStringLiteral("dashboard_sections"), {QStringLiteral("market_pulse")});
        // With this flag stored, loading leaves the user's list as it is and the chart section
        // stays out, as the check on sectionOrder confirms.
        f->prefs().setBool(QStringLiteral("dashboard_price_candlestick_widget_introduced"), true);
        DashboardPageState &state = loadedState(Role::Member);
        QVERIFY(!state.sectionOrder().contains(QStringLiteral("price_candlestick")));  // the user removed it
        run(state.showSymbolInMyChart(QStringLiteral("ETH/USDT"), std::nullopt));
        QCOMPARE(state.selectedSection(), QStringLiteral("overview"));
        // The missing section is noticed before anything is changed, so neither the generation nor
        // the linked coin moves.
        QCOMPARE(state.myChartGeneration(), 0);
        QVERIFY(!f->linkedCoins.linkedSymbol());
    }

    void scannerInsights()
    {
        DashboardPageState &state = loadedState(Role::Member);
        run(state.openScannerInsightsFor(QStringLiteral("  sol ")));
        QCOMPARE(state.selectedSection(), QStringLiteral("scanner_intelligence"));
        QCOMPARE(state.scannerView(), QStringLiteral("insights"));
        // One input ends up in three forms: the pending symbol is just trimmed to \"sol\", the
        // selection holds \"SOL\", and the linked coin becomes \"SOL/USDT\".
        QCOMPARE(state.pendingInsightsSymbol(), std::optional<QString>(QStringLiteral("sol")));
        QCOMPARE(state.scannerSymbolSelection().symbol(), std::optional<QString>(QStringLiteral("SOL")));
        QCOMPARE(f->linkedCoins.linkedSymbol(), std::optional<QString>(QStringLiteral("SOL/USDT")));
        // Section and view change together, yet the tick of the insights view goes up just once.
        QCOMPARE(state.tick(Tick::scannerAnalysisTick), 1);
        QCOMPARE(f->prefs().getString(scoped("dashboard_scanner_workspace_view")), std::optional<QString>(QStringLiteral("insights")));

        // The company offers the scanner section but not its insights view: the sheet names the view.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(
            policyReply("{\"restricted\": true, \"sections\": {\"scanner_intelligence\": [\"signals\"]}}")));
        auto opening = state.openScannerInsightsFor(QStringLiteral("ETH"));
        QTRY_VERIFY(isShown(f->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        auto *sheet = require<dashboard::LockedSectionSheet>(f->window.get(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        // A locked view is named as section and view joined by a dot, whereas a locked section is
        // named by its id alone.
        QCOMPARE(sheet->lockedKey(), QStringLiteral("scanner_intelligence.insights"));
        QStringList texts;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Scanner Signal Insights")));
        ui::popDialog(sheet);
        run(std::move(opening));
        // Still SOL, not ETH: the gate is checked before the symbol is taken over.
        QCOMPARE(state.scannerSymbolSelection().symbol(), std::optional<QString>(QStringLiteral("SOL")));
    }

    void macdFocus()
    {
        DashboardPageState &state = loadedState(Role::Member);
        // Not a task, so its effects are there as soon as it returns: the focus waits to be picked
        // up, and the market pulse view is switched to \"macd\" and stored.
        state.showMacdInsightsFocus(QStringLiteral("BTC/USDT"), QStringLiteral("1h"));
        QCOMPARE(state.pendingMacdFocus(), std::optional(widget_kit::MacdInsightsFocus{QStringLiteral("BTC/USDT"), QStringLiteral("1h")}));
        QCOMPARE(state.marketPulseView(), QStringLiteral("macd"));
        QCOMPARE(f->prefs().getString(scoped("dashboard_market_pulse_workspace_view")), std::optional<QString>(QStringLiteral("macd")));
    }
};

QV_TEST_CLASS(DashboardStateTest)
#include "dashboard_state_test.moc"
