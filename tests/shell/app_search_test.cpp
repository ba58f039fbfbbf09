/*
 * Checks the search page as a user drives it, and the functions under it on their own: building
 * entries, ranking them, normalising text and reading coins. Page tests go through a helper that
 * builds the setup from the dashboard's sections and a canned coin list, then pushes the page
 * above a home route. The actions open nothing real: they append a tagged string to one shared
 * list, which tests compare whole, so an extra action fails too. Window and navigator are made
 * anew for each test, and the process-wide language goes back to English afterwards.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "dashboard/app_search_index.h"
#include "dashboard/dashboard_navigation.h"
#include "l10n/catalogue.h"
#include "shell/app_search_screen.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "widget_kit/dashboard_sections.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using dashboard::AppSearchHit;
using shell::AppSearchScreen;

namespace {

// The list is taken by value so that the coroutine holds its own copy and does not depend on the
// caller's.
QCoro::Task<QStringList> coinsOf(QStringList coins) { co_return coins; }
// The unreachable co_return is what makes this a coroutine. The exception is therefore kept in the
// task and thrown to whoever awaits it; without the co_return it would leave the call itself.
QCoro::Task<QStringList> failingCoins() { throw std::runtime_error("no coins"); co_return {}; }

// Every section available except those named.
QList<dashboard::SideNavigationGroup> groupsWithout(const l10n::AppLocalizations &texts, QStringList unavailable = {})
{
    // The predicate holds its own copy of the list. With the default empty list it accepts each
    // id.
    return dashboard::dashboardNavigationGroups(texts, [unavailable](const QString &id) { return !unavailable.contains(id); });
}

// Keeps the order of the hits, so comparing the result checks the ranking as well as the
// membership.
QStringList idsOf(const QList<AppSearchHit> &hits)
{
    QStringList ids;
    for (const AppSearchHit &hit : hits)
        ids << hit.id;
    return ids;
}

// The sections a user may open, arriving after the page has opened.
class ArrivingSections : public ui::Notifier {
public:
    QStringList unavailable;
    // Notifies even when the list is the same as before, which the test of kept rows relies on.
    void arrive(QStringList stillUnavailable)
    {
        // Stored before the notification, because a listener that rebuilds its entries reads this
        // field again and would otherwise get the old list.
        unavailable = std::move(stillUnavailable);
        notifyListeners();
    }
};

} // namespace

class AppSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Owned by the window, whose layout takes it as a child in init(); this is only a borrowed
    // pointer.
    ui::Navigator *navigator = nullptr;
    // What the actions did, in order, as a kind and its argument, for example "chart:ETH/USDT".
    QStringList opened;

    QWidget *window() { return f->window.get(); }

    // The page as the dashboard opens it, on a navigator above a home route.
    AppSearchScreen *openSearch(QStringList coins = {QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}, bool chart = true,
                                bool failLoad = false)
    {
        // Two catalogues go into the entries: the current language for what is shown, and English
        // so that English words find entries in any language.
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
        dashboard::AppSearchActions actions;
        actions.selectSection = [this](const QString &id) { opened << QStringLiteral("section:") + id; };
        actions.openColourPreferences = [this] { opened << QStringLiteral("colours"); };
        dashboard::AppSearchSetup setup;
        setup.entries = dashboard::buildAppSearchEntries(groupsWithout(l), l, *en, actions);
        // One branch is spelled out as std::function because a function and a lambda have no
        // common type for the conditional. The lambda copies the coins, as it may run after this
        // parameter is gone.
        setup.loadCoins = failLoad ? std::function<QCoro::Task<QStringList>()>(failingCoins)
                                   : [coins] { return coinsOf(coins); };
        // Without a chart handler, coins fall back to their price alerts. With one, depth 1 means
        // that only the home route is left; at any other depth the entry gets a suffix, so a plain
        // "chart:ETH/USDT" also proves the order of closing and acting.
        if (chart)
            setup.onOpenChart = [this](const QString &symbol) {
                // The page has closed before the action runs.
                opened << QStringLiteral("chart:") + symbol + (navigator->depth() == 1 ? QString() : QStringLiteral(" (page open)"));
            };
        setup.onOpenPriceAlerts = [this](const QString &symbol) { opened << QStringLiteral("alerts:") + symbol; };
        setup.onOpenMyCoins = [this] { opened << QStringLiteral("my-coins"); };
        auto *page = new AppSearchScreen(std::move(setup));
        navigator->push(page, QStringLiteral("app-search"));
        // The coins take part in the ranking, so a query is typed only after their load has had
        // time to end.
        QTest::qWaitFor([page] { return !page->coinsLoading(); });
        return page;
    }

    // Replaces the whole query instead of adding to it, so one page can be searched several times
    // in a test. The short pump lets the page react before the caller looks at its rows.
    void typeQuery(AppSearchScreen *page, const QString &query)
    {
        auto *field = require<QLineEdit>(page, AppSearchScreen::kField);
        field->setText(query);
        pump(10);
    }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first because the window belongs to it. The home route goes below the
        // page under test, so that a closed page leaves a depth of 1.
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
        // Qt Test uses one object for all tests and data rows, so entries from the last run would
        // still be here.
        opened.clear();
    }
    void cleanup()
    {
        // The catalogue is a singleton that outlives the fixture. This also runs after a failed
        // check, so a test that stops in Chinese or Malay does not affect the next one.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        // Cleared before the fixture goes, since destroying the window deletes the navigator with
        // it.
        navigator = nullptr;
        f.reset();
    }

    void normalising_data()
    {
        // Letters are lowered and everything but letters and digits is dropped, not turned into
        // spaces: "Price / OI (Insights)" becomes one word. The middle dot shows that separators
        // outside ASCII go too, and a text of punctuation alone becomes empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("pair") << QStringLiteral("BTC/USDT") << QStringLiteral("btcusdt");
        QTest::newRow("punctuation runs") << QStringLiteral("Price / OI (Insights)") << QStringLiteral("priceoiinsights");
        QTest::newRow("dots and dashes") << QStringLiteral("follow-through_v1.2·x") << QStringLiteral("followthroughv12x");
        QTest::newRow("only punctuation") << QStringLiteral(" /.-[] ") << QString();
    }
    void normalising()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        QCOMPARE(shell::normalizeSearchText(text), normalised);
    }

    // The ranking: title start 0, title 1, keyword start 2, keyword 3; ties in list order; the
    // add offer for a coin the user does not have.
    void ranking_data()
    {
        // "first" holds only the leading ids, and an empty "offer" means that no add button may
        // show.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("offer");
        QTest::newRow("btc") << QStringLiteral("btc") << QStringList{QStringLiteral("coin:BTC/USDT")} << QString();
        // Both coins contain "usdt" at the same place, so they tie and stay in the order in which
        // they were loaded.
        QTest::newRow("usdt") << QStringLiteral("usdt") << QStringList{QStringLiteral("coin:BTC/USDT"), QStringLiteral("coin:ETH/USDT")}
                              << QString();
        QTest::newRow("PEPE") << QStringLiteral("PEPE") << QStringList{} << QStringLiteral("PEPE");
        // Only the base of a pair is offered, in capitals: "pepe/usdt" and "PEPE USDT" both give
        // "PEPE".
        QTest::newRow("pepe/usdt") << QStringLiteral("pepe/usdt") << QStringList{} << QStringLiteral("PEPE");
        QTest::newRow("PEPE USDT") << QStringLiteral("PEPE USDT") << QStringList{} << QStringLiteral("PEPE");
        // A single letter is too short for an offer, although "PEPE" starts with it.
        QTest::newRow("one letter") << QStringLiteral("p") << QStringList{} << QString();
        // The offer does not depend on an empty result: a setting is found here and the word is
        // still offered as a coin.
        QTest::newRow("colour by title") << QStringLiteral("colour") << QStringList{QStringLiteral("color_preferences")} << QStringLiteral("COLOUR");
        QTest::newRow("color by keyword") << QStringLiteral("color") << QStringList{QStringLiteral("color_preferences")} << QStringLiteral("COLOR");
        // The expected order is not alphabetical: market_forecast comes before
        // market_confirmation, so a sort by name among equal hits would fail here.
        QTest::newRow("ties keep the dashboard's order")
            << QStringLiteral("market")
            << QStringList{QStringLiteral("overview"), QStringLiteral("market_pulse"), QStringLiteral("market_forecast"),
                           QStringLiteral("market_confirmation")}
            << QStringLiteral("MARKET");
        QTest::newRow("eth") << QStringLiteral("eth") << QStringList{QStringLiteral("coin:ETH/USDT")} << QString();
    }
    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        QFETCH(QString, offer);
        AppSearchScreen *page = openSearch();
        typeQuery(page, query);
        const QStringList ids = idsOf(page->rankedHits());
        // Only as many hits as the row names are compared, so lower hits may change freely; a row
        // with no ids tests the offer alone.
        QCOMPARE(ids.mid(0, first.size()), first);
        QCOMPARE(isShown(page, AppSearchScreen::kAddCoin), !offer.isEmpty());
        if (!offer.isEmpty()) {
            // Asks the function directly as well, so a wrong name can be told apart from a wrong
            // button. The button's accessible name must carry the coin and not the raw query:
            // "pepe/usdt" reads "Add PEPE in My Coins".
            QCOMPARE(shell::coinToOffer(query, {QStringLiteral("BTC/USDT")}), std::optional(offer));
            QCOMPARE(require(page, AppSearchScreen::kAddCoin)->accessibleName(), QStringLiteral("Add %1 in My Coins").arg(offer));
        }
        // The ranked list is data; this makes sure that each expected hit also has a visible row,
        // found by the prefix plus its id.
        for (const QString &id : first)
            QVERIFY2(isShown(page, QString::fromLatin1(AppSearchScreen::kResultPrefix) + id), qPrintable(id));
    }

    void enterRunsTheFirstRankedHit_data()
    {
        // The query and the coins decide which hit is first; "action" is the single entry that
        // Enter must leave in the list.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QString>("action");
        QTest::newRow("coin") << QStringLiteral("eth") << QStringList{QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}
                              << QStringLiteral("chart:ETH/USDT");
        // With nothing typed the coins come before the sections, so Enter opens BTC/USDT; the next
        // row has no coins and falls through to the overview section.
        QTest::newRow("empty query: the first coin") << QString() << QStringList{QStringLiteral("BTC/USDT")}
                                                     << QStringLiteral("chart:BTC/USDT");
        QTest::newRow("empty query, no coins: the first widget") << QString() << QStringList{} << QStringLiteral("section:overview");
        QTest::newRow("a setting ranks above the coins") << QStringLiteral("colour") << QStringList{QStringLiteral("BTC/USDT")}
                                                         << QStringLiteral("colours");
    }
    void enterRunsTheFirstRankedHit()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, coins);
        QFETCH(QString, action);
        AppSearchScreen *page = openSearch(coins);
        typeQuery(page, query);
        auto *field = require<QLineEdit>(page, AppSearchScreen::kField);
        // The key must go to a field that really has the focus, so the window is activated and the
        // focus awaited before Return is sent.
        QVERIFY(activateWindowOf(field));
        QTRY_COMPARE(window()->focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(opened, QStringList{action});
        // The page has closed itself, leaving the home route only.
        QCOMPARE(navigator->depth(), 1);
    }

    void nothingFoundAndFailedCoinLoad()
    {
        // An empty list, a chart handler and a failing load: the error must not stop the search
        // from finding sections.
        AppSearchScreen *page = openSearch({}, true, true);
        typeQuery(page, QStringLiteral("zzzq"));
        QCOMPARE(require<QLabel>(page, AppSearchScreen::kEmpty)->text(), QStringLiteral("Nothing found for \u201Czzzq\u201D"));
        // The same page is searched again, so the message for the last query has to go once there
        // is a hit.
        typeQuery(page, QStringLiteral("trend"));
        QVERIFY(isShown(page, QStringLiteral("app-search-result:trend_tracker")));
        QVERIFY(!findOrNull(page, AppSearchScreen::kEmpty));
    }

    // A search typed before the dashboard knows its sections finds them once they arrive, and
    // Enter opens the hit; a change that leaves the hits as they are keeps the rows shown.
    void hitsFollowTheSectionsThatArrive()
    {
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
        ArrivingSections sections;
        const QString pulse = QString::fromLatin1(widget_kit::section::kMarketPulse);
        // Set directly and not through arrive(), as no page is listening yet.
        sections.unavailable = {pulse};
        dashboard::AppSearchActions actions;
        actions.selectSection = [this](const QString &id) { opened << QStringLiteral("section:") + id; };
        dashboard::AppSearchSetup setup;
        // The sections are captured by reference so that each call sees the list as it is then; a
        // copy would keep Market Pulse missing for good. The actions are copied.
        setup.currentEntries = [&sections, &l, en, actions] {
            return dashboard::buildAppSearchEntries(groupsWithout(l, sections.unavailable), l, *en, actions);
        };
        // The first entries come from the same function that later rebuilds them, so both are made
        // by one rule. It must be set before this call.
        setup.entries = setup.currentEntries();
        setup.entriesSource = &sections;
        setup.loadCoins = [] { return coinsOf({}); };
        auto *page = new AppSearchScreen(std::move(setup));
        navigator->push(page, QStringLiteral("app-search"));
        QTRY_VERIFY(!page->coinsLoading());
        auto *field = require<QLineEdit>(page, AppSearchScreen::kField);
        QVERIFY(activateWindowOf(field));
        // Typed key by key, as the focus matters in this test, unlike the setText of typeQuery().
        QTest::keyClicks(field, QStringLiteral("Market Pulse"));
        QTRY_VERIFY(isShown(page, AppSearchScreen::kEmpty));

        sections.arrive({});
        const QString hit = QStringLiteral("app-search-result:") + pulse;
        QTRY_VERIFY(isShown(page, hit));
        QVERIFY(!findOrNull(page, AppSearchScreen::kEmpty));
        // A QPointer turns null when its widget is deleted. If the second, unchanged arrival
        // rebuilt the rows, this one would be gone and the check below would fail, even with an
        // identical new row in its place.
        const QPointer<QWidget> row = require<QWidget>(page, hit);
        sections.arrive({});
        pump(10);
        QVERIFY(row);

        // The rows that arrived must not have taken the focus from the field, or Return would not
        // reach it.
        QTRY_COMPARE(window()->focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("section:") + pulse});
    }

    // Va Zerud unavailable: coins open their price alerts and carry no bell.
    void withoutVaZerud()
    {
        // The second argument leaves out the chart handler, which is how the page learns that
        // charts cannot be opened.
        AppSearchScreen *page = openSearch({QStringLiteral("BTC/USDT")}, false);
        typeQuery(page, QStringLiteral("btc"));
        QVERIFY(!findOrNull(page, QStringLiteral("app-search-alerts:BTC/USDT")));
        QCOMPARE(page->rankedHits().first().subtitle, std::optional<QString>(QStringLiteral("Price alerts")));
        click(require(page, QStringLiteral("app-search-result:coin:BTC/USDT")));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("alerts:BTC/USDT")});
    }

    void bellOpensPriceAlerts()
    {
        AppSearchScreen *page = openSearch({QStringLiteral("BTC/USDT")});
        typeQuery(page, QStringLiteral("btc"));
        // With both handlers set, the row names the chart as its target while the bell beside it
        // goes to the alerts, so one coin has two separate actions.
        QCOMPARE(page->rankedHits().first().subtitle, std::optional<QString>(QStringLiteral("Open in Va Zerud")));
        click(require<QToolButton>(page, QStringLiteral("app-search-alerts:BTC/USDT")));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("alerts:BTC/USDT")});
        QCOMPARE(navigator->depth(), 1);
    }

    // English keywords find entries whatever the language; a section the user may not see is not
    // in the index.
    void englishKeywordsFromAChineseInterface()
    {
        // The language is set first, since the catalogue fetched below is the current one.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh"));
        const l10n::AppLocalizations &zh = l10n::CurrentCatalogue::instance().catalogue();
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
        // The actions are empty because this test reads ids only and runs no hit.
        const QList<AppSearchHit> entries = dashboard::buildAppSearchEntries(groupsWithout(zh), zh, *en, {});
        const QStringList funding = idsOf(shell::rankAppSearchHits(entries, QStringLiteral("funding")));
        QCOMPARE(funding, (QStringList{QStringLiteral("price_candlestick"), QStringLiteral("price_oi_analysis")}));
        QVERIFY(idsOf(shell::rankAppSearchHits(entries, QStringLiteral("Va Zerud"))).contains(QStringLiteral("price_candlestick")));

        // The section is left out of the navigation groups, and its entry goes with it. "funding"
        // then finds only the other hit, price_oi_analysis.
        const QList<AppSearchHit> withoutChart =
            dashboard::buildAppSearchEntries(groupsWithout(zh, {QStringLiteral("price_candlestick")}), zh, *en, {});
        QVERIFY(!idsOf(withoutChart).contains(QStringLiteral("price_candlestick")));
        QCOMPARE(idsOf(shell::rankAppSearchHits(withoutChart, QStringLiteral("funding"))), QStringList{QStringLiteral("price_oi_analysis")});
        // leverage_flush has no keywords: only its titles find it.
        const QList<AppSearchHit> leverage = shell::rankAppSearchHits(entries, QStringLiteral("leverage flush"));
        QCOMPARE(idsOf(leverage), QStringList{QStringLiteral("leverage_flush")});
    }

    // A section's tabs are found as well, by their own names in either language, listed below the
    // section and opening it on that tab; a tab the user may not see is not listed.
    void findsTheTabsOfSections()
    {
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
        dashboard::AppSearchActions actions;
        // A tab is opened by two ids, its section and its view, and neither is the id of the
        // entry: scanner_signal_analysis opens scanner_intelligence/insights.
        actions.selectSectionView = [this](const QString &section, const QString &view) {
            opened << QStringLiteral("view:") + section + QLatin1Char('/') + view;
        };
        // The last argument decides for each section and view whether the tab is listed. Refusing
        // the view "pnl" removes the entry daily_report, while open_trades stays.
        const QList<AppSearchHit> entries = dashboard::buildAppSearchEntries(
            groupsWithout(l), l, *en, actions, [](const QString &, const QString &view) { return view != QLatin1String("pnl"); });
        const QList<AppSearchHit> insights = shell::rankAppSearchHits(entries, QStringLiteral("Scanner Signal Insights"));
        // value(0) gives an empty string when nothing was found, so a miss fails here, and the
        // calls to first() below are not reached.
        QCOMPARE(idsOf(insights).value(0), QStringLiteral("scanner_signal_analysis"));
        QCOMPARE(insights.first().title, QStringLiteral("Scanner Signal Insights"));
        // A tab shows its section as the subtitle.
        QCOMPARE(insights.first().subtitle, std::optional<QString>(QStringLiteral("Scanner Intelligence")));
        insights.first().onSelected();
        QCOMPARE(opened, QStringList{QStringLiteral("view:scanner_intelligence/insights")});
        // Each tab right after its section; the first tab is the section itself.
        const QStringList ids = idsOf(entries);
        QCOMPARE(ids.mid(ids.indexOf(QStringLiteral("scanner_intelligence")), 3),
                 (QStringList{QStringLiteral("scanner_intelligence"), QStringLiteral("scanner_signals"), QStringLiteral("scanner_signal_analysis")}));
        QVERIFY(ids.contains(QStringLiteral("open_trades")));
        QVERIFY(!ids.contains(QStringLiteral("daily_report")));
        // The first tab must not add a second entry next to its section.
        QCOMPARE(ids.count(QStringLiteral("market_pulse")), 1);
        // Without the filter the index lists sections only.
        QVERIFY(!idsOf(dashboard::buildAppSearchEntries(groupsWithout(l), l, *en, actions)).contains(QStringLiteral("signal_history")));

        // The tab's English name finds it from a Malay interface.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms"));
        const l10n::AppLocalizations &ms = l10n::CurrentCatalogue::instance().catalogue();
        const QList<AppSearchHit> malay =
            dashboard::buildAppSearchEntries(groupsWithout(ms), ms, *en, actions, [](const QString &, const QString &) { return true; });
        QCOMPARE(idsOf(shell::rankAppSearchHits(malay, QStringLiteral("Scanner Signal Insights"))).value(0),
                 QStringLiteral("scanner_signal_analysis"));
    }

    void keywordsAndCoins()
    {
        // Splits at the ASCII comma and at the two Chinese ones, U+3001 and U+FF0C, trims each
        // part and drops the empty part between two commas.
        QCOMPARE(dashboard::splitSearchKeywords(QStringLiteral(" a, b ,,c\u3001d\uFF0C e ")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
        // Eight items give four coins. "BTCUSDT" and "BTC" both become BTC/USDT and count once, "
        // eth " is trimmed and put in capitals, and the number 5 is read as text. The bare string,
        // "ALL" and the object without a symbol are skipped, and SOL/BTC keeps its own quote.
        const json::Array reply = json::decode(QByteArray("[{\"symbol\":\"BTCUSDT\"},{\"symbol\":\"BTC\"},{\"symbol\":\" eth \"},\"x\","
                                                          "{\"symbol\":\"ALL\"},{\"symbol\":5},{},{\"symbol\":\"SOL/BTC\"}]"))
                                      .as_array();
        QCOMPARE(dashboard::searchCoinsFromReply(reply),
                 (QStringList{QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("5/USDT"), QStringLiteral("SOL/BTC")}));
        QCOMPARE(dashboard::settingSearchIds(),
                 (QStringList{QStringLiteral("settings"), QStringLiteral("color_preferences"), QStringLiteral("widget_settings"),
                              QStringLiteral("my_coins"), QStringLiteral("price_alerts"), QStringLiteral("profiles")}));
    }

    void loadsCoinsFromTheBackend()
    {
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 200, "[{\"symbol\":\"BTCUSDT\"},{\"symbol\":\"BTC\"}]");
        QString token = QStringLiteral("tok-s");
        // The client gets a function, not a token, so clearing the variable signs this same client
        // out.
        api::ApiClient client([&token] { return token; });
        QCOMPARE(run(dashboard::loadSearchCoins(client)), QStringList{QStringLiteral("BTC/USDT")});
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/user-coins")).first().header("Authorization"), QByteArray("Bearer tok-s"));
        token.clear();  // signed out
        QVERIFY(run(dashboard::loadSearchCoins(client)).isEmpty());
        // Still one request: without a token the empty list is given without asking the backend.
        QCOMPARE(f->backend.countOf(QStringLiteral("/user-coins")), 1);
    }

    void screenshots()
    {
        for (const char *language : {"en", "ms"}) {
            // Set before the page opens, since its entries are built from the current catalogue.
            l10n::CurrentCatalogue::instance().setLocale(QString::fromLatin1(language));
            AppSearchScreen *page = openSearch();
            typeQuery(page, QStringLiteral("pe"));
            pump(30);
            saveScreenshot(window(), QStringLiteral("app_search_") + QString::fromLatin1(language));
            // Takes the page off again, so the next language starts from the home route.
            navigator->pop();
        }
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QV_TEST_CLASS(AppSearchTest)
#include "app_search_test.moc"
