/*
 * Runs the dashboard's actions against a signed-in state and checks what they leave behind: the
 * selected section, stored preferences, symbol selections, the linked coin and a generation
 * counter. LinkRig builds that state and the actions on top of it, and records the calls that
 * would open a sheet, so a locked source shows up as a text in a list. A test awaits an action
 * through run() and then reads the state and the preference store separately, because an action
 * can change one without the other. The later tests hand the same state and actions to an overview
 * page and count how often it builds its card.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/price_candles.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/overview_page.h"
#include "platform/preferences.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "widget_kit/shared_symbol_selection.h"
#include "widget_kit/widget_kinds.h"
#include "widget_kit/widget_preference_keys.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPageState;

namespace {

// The order of the members matters: candles is built from f->client, and actions keeps references
// into the fixture, so the fixture has to be created first and destroyed last. The sheet callback
// captures this, so a rig has to stay at the address where it was built.
struct LinkRig {
    std::unique_ptr<DashboardFixture> f = std::make_unique<DashboardFixture>();
    api::PriceCandlesApi candles{f->client};
    QStringList sheets;
    // Held by pointer because it needs *f->state, which exists only once the constructor body has
    // called makeState().
    std::unique_ptr<dashboard::OverviewActions> actions;

    // An empty policy skips the restriction step altogether, so a default rig differs from a
    // restricted one by that one call.
    explicit LinkRig(const QByteArray &policy = {})
    {
        f->signIn(Role::Admin);
        // Applied between the sign-in and makeState(), so the restriction is already in place when
        // the state is created and its preferences are loaded.
        if (!policy.isEmpty())
            f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(json::decode(policy).as_object()));
        f->makeState();
        run(f->state->loadDashboardPreferences());
        // The alerts opener stays empty because no test here opens the recent alerts. The sheet
        // callback takes key and title by value: a coroutine copies such parameters into its
        // frame, so they don't depend on the caller's strings.
        actions = std::make_unique<dashboard::OverviewActions>(
            *f->state, candles, dashboard::OverviewActions::RecentAlertsOpener{}, [this](QString key, QString title) -> QCoro::Task<void> {
                // Key and title become one text, for example "price_oi_analysis|Price / OI
                // Insights", so a single comparison covers both.
                sheets << key + QLatin1Char('|') + title;
                co_return;
            });
    }
    DashboardPageState &state() { return *f->state; }
    // Reads under the user's own key. An empty optional means nothing was stored, which lets a
    // test tell a preference left alone from one written with a default.
    std::optional<QString> pref(const char *key) { return f->prefs().getString(f->state->userScopedPrefKey(QString::fromLatin1(key))); }
};

} // namespace

class BriefLinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A policy lists the sections that stay open and, for each, its open views. The expected sheet
    // key shows how far the lock reaches: "section.view" when only the view is closed, the bare
    // section when all of it is.
    void lockedSources_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sheet");
        // market_confirmation is open, but with its confirmation view alone. source_agreement
        // needs the sources view, so the key carries ".sources".
        QTest::newRow("view locked, section allowed")
            << QByteArray(R"({"restricted":true,"sections":{"market_confirmation":["confirmation"]}})") << "source_agreement"
            << "market_confirmation.sources|Source Agreement";
        QTest::newRow("whole section locked")
            << QByteArray(R"({"restricted":true,"sections":{"market_pulse":["pulse"]}})") << "source_agreement"
            << "market_confirmation|Source Agreement";
        // The source price_oi leads to the section price_oi_analysis, and with no view involved
        // the key has no part after a dot.
        QTest::newRow("price / oi without a view")
            << QByteArray(R"({"restricted":true,"sections":{"market_pulse":["pulse"]}})") << "price_oi"
            << "price_oi_analysis|Price / OI Insights";
    }
    // A locked source must open one sheet and change nothing else. Section and linked coin are
    // read before the call and compared with themselves, so the test doesn't depend on their
    // defaults.
    void lockedSources()
    {
        QFETCH(QByteArray, policy);
        QFETCH(QString, source);
        LinkRig rig(policy);
        const QString sectionBefore = rig.state().selectedSection();
        const auto linkedBefore = rig.f->linkedCoins.linkedSymbol();
        run(rig.actions->openBriefSource(source, QStringLiteral("ETHUSDT")));
        // value(0) yields an empty string for an empty list, so a sheet that was not opened fails
        // the comparison instead of reading out of range.
        QTEST(rig.sheets.value(0), "sheet");
        QCOMPARE(rig.sheets.size(), 1);
        QCOMPARE(rig.state().selectedSection(), sectionBefore);
        QCOMPARE(rig.f->linkedCoins.linkedSymbol(), linkedBefore);  // not even the linked coin changes
        QCOMPARE(rig.state().widgetGeneration(), 0);
    }

    void priceOiOpensOnTheCoinAndTimeframe()
    {
        LinkRig rig;
        run(rig.actions->setMarketBriefTimeframe(QStringLiteral("4h")));
        QCOMPARE(rig.state().marketBriefTimeframe(), QStringLiteral("4h"));
        // The call passes no timeframe: the 4h expected below comes from the brief's timeframe set
        // just before. The blanks around the symbol are there to show that it is trimmed before it
        // is stored.
        run(rig.actions->openBriefSource(QStringLiteral("price_oi"), QStringLiteral("  SOLUSDT ")));
        QCOMPARE(rig.pref(widget_kit::pref::kPriceOiSymbol), std::optional<QString>("SOLUSDT"));
        QCOMPARE(rig.pref(widget_kit::pref::kPriceOiTimeframe), std::optional<QString>("4h"));
        QCOMPARE(rig.pref(widget_kit::pref::kPriceOiView), std::optional<QString>("OVERVIEW"));
        QCOMPARE(rig.f->prefs().getBool(rig.state().userScopedPrefKey(QString::fromLatin1(widget_kit::pref::kPriceOiSummaryIntroduced))),
                 std::optional<bool>(true));
        // Four preferences are written but the generation moves by one, so the widgets are renewed
        // once for the whole set.
        QCOMPARE(rig.state().widgetGeneration(), 1);
        QCOMPARE(rig.state().selectedSection(), QStringLiteral("price_oi_analysis"));
        // Compares the beginning alone, so the test accepts the linked coin with or without a
        // slash.
        QVERIFY(rig.f->linkedCoins.linkedSymbol().value_or(QString()).startsWith(QStringLiteral("SOL")));
    }

    // The generation column tells whether opening the source renews the widgets. Trend tracker,
    // market pulse and scanner do so when a coin is given; the two confirmation sources pass the
    // coin on with the generation still at 0.
    void sourcesWithAndWithoutCoin_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("generation");
        QTest::newRow("trend tracker, no coin") << "trend_tracker" << "" << "trend_tracker" << 0;
        QTest::newRow("trend tracker, coin") << "trend_tracker" << "ETHUSDT" << "trend_tracker" << 1;
        QTest::newRow("market pulse, coin") << "market_pulse" << "ETHUSDT" << "market_pulse" << 1;
        QTest::newRow("market pulse, no coin") << "market_pulse" << "" << "market_pulse" << 0;
        QTest::newRow("scanner, coin") << "scanner_breakout" << "ETHUSDT" << "scanner_intelligence" << 1;
        QTest::newRow("agreement, coin") << "source_agreement" << "ETHUSDT" << "market_confirmation" << 0;
        QTest::newRow("confirmation, coin") << "market_confirmation" << "ETHUSDT" << "market_confirmation" << 0;
        // A key that names no brief source still ends on the overview, and its coin is still
        // linked, as the last check of the test shows.
        QTest::newRow("unknown key") << "overview" << "ETHUSDT" << "overview" << 0;
    }
    void sourcesWithAndWithoutCoin()
    {
        QFETCH(QString, source);
        QFETCH(QString, coin);
        LinkRig rig;
        run(rig.actions->openBriefSource(source, coin));
        QTEST(rig.state().selectedSection(), "section");
        QTEST(rig.state().widgetGeneration(), "generation");
        QVERIFY(rig.sheets.isEmpty());
        const bool c = !coin.isEmpty();
        if (source == QLatin1String("trend_tracker")) {
            // Without a coin the stored symbol must stay absent, not become an empty string.
            QCOMPARE(rig.pref(widget_kit::pref::kTrendTrackerSymbol).has_value(), c);
            if (c) {
                QCOMPARE(rig.pref(widget_kit::pref::kTrendTrackerView), std::optional<QString>("coins"));
                QCOMPARE(rig.f->prefs().getInt(rig.state().userScopedPrefKey(QString::fromLatin1(widget_kit::pref::kTrendTrackerChangedWithin))),
                         std::optional<qint64>(0));
            }
        } else if (source == QLatin1String("market_pulse")) {
            // The view is pulse in both rows, but it is written to the preferences only along with
            // a coin.
            QCOMPARE(rig.pref(widget_kit::pref::kMarketPulseViewPref).has_value(), c);
            QCOMPARE(rig.state().marketPulseView(), QStringLiteral("pulse"));
            // ETHUSDT arrives here as ETH/USDT, whereas the scanner selection below keeps the form
            // without a slash.
            if (c)
                QCOMPARE(rig.state().pulseSymbolSelection().symbol(), std::optional<QString>("ETH/USDT"));
        } else if (source == QLatin1String("scanner_breakout")) {
            // The scanner keeps its settings as one JSON text under a key that is not scoped to
            // the user, hence the direct read instead of pref().
            const auto stored = rig.f->prefs().getString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences));
            QVERIFY(stored);
            const json::Value value = json::decode(stored->toUtf8());
            QCOMPARE(json::stringOr(value, QStringLiteral("view")), QStringLiteral("replay"));
            // This test sets no timeframe, so 1h is what a fresh rig hands on.
            QCOMPARE(json::stringOr(value, QStringLiteral("timeframe")), QStringLiteral("1h"));
            QCOMPARE(rig.state().scannerSymbolSelection().symbol(), std::optional<QString>("ETHUSDT"));
        } else if (source == QLatin1String("source_agreement")) {
            QCOMPARE(rig.state().marketConfirmationView(), QStringLiteral("sources"));
            QCOMPARE(rig.state().confirmationSymbolSelection().symbol(), std::optional<QString>("ETH/USDT"));
        } else if (source == QLatin1String("market_confirmation")) {
            // The section's view and the query's view are separate values: the section shows
            // confirmation while the query asks for candidates.
            QCOMPARE(rig.state().marketConfirmationView(), QStringLiteral("confirmation"));
            // QVERIFY leaves the test on failure, so the lines below don't dereference an empty
            // query.
            QVERIFY(rig.state().marketConfirmationQuery());
            QCOMPARE(rig.state().marketConfirmationQuery()->symbol, QStringLiteral("ETHUSDT"));
            QCOMPARE(rig.state().marketConfirmationQuery()->view, std::optional(widget_kit::MarketConfirmationView::candidates));
        }
        if (c)
            QVERIFY(rig.f->linkedCoins.linkedSymbol().value_or(QString()).startsWith(QStringLiteral("ETH")));
    }

    // An empty symbol means the whole market: both the selection and the query must say ALL, and
    // the query sets no minimum number of sources.
    void confirmationWithoutSymbol()
    {
        LinkRig rig;
        run(rig.actions->showMarketConfirmationFor(QString()));
        QCOMPARE(rig.state().confirmationSymbolSelection().symbol(), std::optional<QString>("ALL"));
        QVERIFY(rig.state().marketConfirmationQuery());
        QCOMPARE(rig.state().marketConfirmationQuery()->symbol, QStringLiteral("ALL"));
        QCOMPARE(rig.state().marketConfirmationQuery()->minimumSources, 0);
        QCOMPARE(rig.state().selectedSection(), QStringLiteral("market_confirmation"));
    }

    void exploreMarketPulseSuspendsTheLinkedCoin()
    {
        LinkRig rig;
        // Fixes the fixture's clock, so the end of the suspension can be compared exactly: 1000000
        // + 5000 = 1005000 milliseconds.
        rig.f->now = 1000000;
        // Starts from a linked coin, so the ALL expected below has to come from the action and not
        // from an untouched selection.
        rig.state().pulseSymbolSelection().applyLinkedSymbol(QStringLiteral("BTCUSDT"));
        run(rig.actions->exploreMarketPulse());
        QCOMPARE(rig.f->linkedCoins.suspendUntil(), std::optional<qint64>(1005000));
        QCOMPARE(rig.state().pulseSymbolSelection().symbol(), std::optional<QString>("ALL"));
        QCOMPARE(rig.state().widgetGeneration(), 1);
        QCOMPARE(rig.state().selectedSection(), QStringLiteral("market_pulse"));
        QCOMPARE(rig.pref(widget_kit::pref::kMarketPulseViewPref), std::optional<QString>("heatmap"));
    }

    void applyLinkedSymbolRules()
    {
        widget_kit::SharedSymbolSelection selection;
        // Connected before the first call, so the count covers every change made through
        // applyLinkedSymbol here.
        QSignalSpy spy(&selection, &ui::Notifier::changed);
        dashboard::applyLinkedSymbol(selection, QStringLiteral("BTCUSDT"));
        QCOMPARE(selection.symbol(), std::optional<QString>("BTC/USDT"));
        // A coin that arrives through the link is not remembered as the last concrete symbol.
        QVERIFY(!selection.lastConcreteSymbol());
        // The same coin in its other spelling, and then an empty symbol, must both pass without a
        // signal, so the count stays at 1.
        dashboard::applyLinkedSymbol(selection, QStringLiteral("BTC/USDT"));
        dashboard::applyLinkedSymbol(selection, QString());
        QCOMPARE(spy.size(), 1);
        // A link can still arrive after the selection is disposed. It must then neither change the
        // symbol nor notify.
        selection.markDisposed();
        dashboard::applyLinkedSymbol(selection, QStringLiteral("ETHUSDT"));
        QCOMPARE(selection.symbol(), std::optional<QString>("BTC/USDT"));
        QCOMPARE(spy.size(), 1);
    }

    // The member lists are compared in order. Text that doesn't parse, or parses to something
    // other than an object, is replaced by the four preset members; an object keeps its own
    // members, and view stays in its old place with a new value.
    void scannerPresetKeepsOtherMembers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("not JSON") << "{oops" << QStringList{"view", "symbol", "rotation_symbol_filter", "timeframe"};
        QTest::newRow("a list") << "[1]" << QStringList{"view", "symbol", "rotation_symbol_filter", "timeframe"};
        QTest::newRow("object") << R"({"legend":true,"view":"signals"})"
                                << QStringList{"legend", "view", "symbol", "rotation_symbol_filter", "timeframe"};
    }
    void scannerPresetKeepsOtherMembers()
    {
        QFETCH(QString, stored);
        LinkRig rig;
        const QString key = QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences);
        rig.f->prefs().setString(key, stored);
        rig.actions->presetScannerReplay(QStringLiteral("SOLUSDT"), QStringLiteral("15m"));
        const json::Value value = json::decode(rig.f->prefs().getString(key)->toUtf8());
        // Gathers the keys in the order the object yields them, passing the size along with the
        // data instead of relying on a terminating zero.
        QStringList members;
        for (const auto &member : value.as_object())
            members << QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        QTEST(members, "members");
        QCOMPARE(json::stringOr(value, QStringLiteral("view")), QStringLiteral("replay"));
    }

    void alertWindowAndTimeframeOnlyOnChange()
    {
        LinkRig rig;
        int loads = 0;
        // Replaces the brief's loader with a counter, so the test sees when a reload is asked for
        // without any request.
        rig.state().hooks().loadMarketBrief = [&loads](bool) { return countCall(&loads); };
        // 30 minutes and 1h are the values a fresh rig already has, so setting them again must not
        // reload the brief.
        rig.actions->setAlertWindowMinutes(30);
        run(rig.actions->setMarketBriefTimeframe(QStringLiteral("1h")));
        QCOMPARE(loads, 0);
        rig.actions->setAlertWindowMinutes(360);
        // setAlertWindowMinutes returns without a task to await, so the load is waited for. The
        // timeframe change below is run to its end, and a plain comparison is enough.
        QTRY_COMPARE(loads, 1);
        QCOMPARE(rig.state().alertWindowMinutes(), 360);
        run(rig.actions->setMarketBriefTimeframe(QStringLiteral("15m")));
        QCOMPARE(loads, 2);
        QCOMPARE(rig.pref(dashboard::pref::kMarketBriefTimeframe), std::optional<QString>("15m"));
    }

    void briefCandlesNeedAToken()
    {
        LinkRig rig;
        rig.f->backend.onJson("GET", "/dashboard/price-candles", 200, R"({"symbol":"ETH/USDT","data":[]})");
        const json::Object reply = run(rig.actions->loadBriefCandles(QStringLiteral("ETH/USDT"), QStringLiteral("4h")));
        QCOMPARE(json::stringOr(json::Value(reply), QStringLiteral("symbol")), QStringLiteral("ETH/USDT"));
        QCOMPARE(rig.f->backend.requestsTo(QStringLiteral("/dashboard/price-candles")).first().query.queryItemValue(QStringLiteral("limit")),
                 QStringLiteral("300"));
        // With the token gone the call must give an empty object without asking the backend: the
        // request count stays at the 1 from the first call.
        rig.f->session.setToken(QString());
        QVERIFY(run(rig.actions->loadBriefCandles(QStringLiteral("ETH/USDT"), QStringLiteral("4h"))).empty());
        QCOMPARE(rig.f->backend.countOf(QStringLiteral("/dashboard/price-candles")), 1);
    }

    // The card is built again for what it shows, never for a notice that changes nothing shown.
    void overviewRebuildsForWhatItShows()
    {
        LinkRig rig;
        ui::Notifier monitor;
        QList<alerts::PriceAlert> list;
        // The feed reads the list through a function at the time it needs it, so an alert appended
        // later is seen without building a new feed. The monitor merely says when to look.
        dashboard::BriefAlertFeed feed{&monitor, nullptr, [&list] { return list; }, {}};
        dashboard::OverviewPage page(rig.state(), *rig.actions, feed);
        page.resize(1280, 900);
        page.show();
        // Taken after show(), so the builds made while opening the page don't count in the
        // comparisons below.
        const int builds = page.cardBuilds();
        QVERIFY(page.card());
        Q_EMIT monitor.changed();  // a price check with the same alerts
        QCOMPARE(page.cardBuilds(), builds);
        rig.state().update({});
        QCOMPARE(page.cardBuilds(), builds);
        alerts::PriceAlert fired;
        fired.id = 4;
        fired.symbol = QStringLiteral("BTC");
        list.append(fired);
        Q_EMIT monitor.changed();  // the alerts changed: the since-last-visit card may show them
        QCOMPARE(page.cardBuilds(), builds + 1);
        rig.actions->setAlertWindowMinutes(360);  // a shown value of the state changed
        // A lower bound: one build for the alert plus at least one for the window. Further builds
        // from the reload that follows don't fail the test.
        QVERIFY(page.cardBuilds() >= builds + 2);
    }

    void pinnedStrip()
    {
        LinkRig rig;
        rig.f->prefs().setStringList(rig.state().userScopedPrefKey(QStringLiteral("dashboard_pinned_widgets")),
                                     {QStringLiteral("overview"), QStringLiteral("me"), QStringLiteral("unknown_section")});
        // The preferences were written behind the state's back, so it has to read them again
        // before the page can show them.
        rig.state().loadPinnedSections();
        dashboard::OverviewPage page(rig.state(), *rig.actions);
        page.show();
        QVERIFY(isShown(&page, QString::fromLatin1(dashboard::kPinnedWidgetsHint)));
        rig.f->prefs().setStringList(rig.state().userScopedPrefKey(QStringLiteral("dashboard_pinned_widgets")),
                                     {QStringLiteral("market_pulse"), QStringLiteral("trend_tracker")});
        rig.state().loadPinnedSections();
        pump();
        QVERIFY(isShown(&page, QString::fromLatin1(dashboard::kPinnedWidgets)));
        // A chip is found by "pinned-widget:" followed by its section key, the same key that a
        // click then selects.
        QWidget *chip = require(&page, QStringLiteral("pinned-widget:trend_tracker"));
        click(chip);
        QTRY_COMPARE(rig.state().selectedSection(), QStringLiteral("trend_tracker"));
    }
};

QV_TEST_CLASS(BriefLinksTest)
#include "brief_links_test.moc"
