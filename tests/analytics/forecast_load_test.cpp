// The market forecast loads against the loopback backend: the query of each sub-view in the
// documented order with book keys kept whole, a refused full view failing, and the view's loads:
// what each mode asks and shows, paging on the device and on the server, failures hiding the
// forecasts, stale filters cleared by a reply, filter changes during a load, and the screenshots.
#include "analytics/forecasts/forecast_api.h"
#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "forecast_rig.h"

#include "api/api_error.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/pagination_bar.h"
#include "support/test_registry.h"
#include "ui/theme.h"
#include "ui/widgets/segmented_choice.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace analytics;
using namespace forecasttest;
using namespace testsupport;

// QtTest calls init and cleanup around each row as well as each plain test, so every row starts
// with a new rig, a new backend and request counts at zero.
class ForecastLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ForecastRig> rig;
    // Points into the rig and is valid from init to cleanup; it owns nothing.
    FakeBackend *backend = nullptr;

    // The label is looked up on each call, so a test may ask again after a page change or a reload
    // without holding a pointer across a rebuild.
    QString summaryText(QWidget *view) const
    {
        return require<QLabel>(view, QString::fromLatin1(kForecastPageSummaryKey))->text();
    }
    QToolButton *button(QWidget *view, const char *key) const { return require<QToolButton>(view, QString::fromLatin1(key)); }

private slots:
    // Themes and mode are set before the rig exists, so that the widgets it makes start out in the
    // light theme.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        rig = std::make_unique<ForecastRig>();
        backend = &rig->backend;
    }

    // The rig goes first, so no view has to react to the changes after it. Theme mode and language
    // are shared by the whole process; putting them back keeps a dark or Chinese row from leaking
    // into the next test.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The key lists pin which filters belong to which sub-view as well as their order. Trade risk
    // sends the book but not readiness or direction, and validation sends its metric, although the
    // test sets all of these in every row.
    void recordedQueries_data()
    {
        QTest::addColumn<int>("viewIndex");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("summary") << 0 << false << "/dashboard/market-forecast/summary"
                                 << QStringList{"symbol", "readiness", "direction", "page", "page_size"};
        QTest::newRow("forecast") << 0 << true << "/dashboard/market-forecast"
                                  << QStringList{"symbol", "readiness", "direction", "view", "page", "page_size"};
        QTest::newRow("trade risk") << 1 << true << "/dashboard/market-forecast"
                                    << QStringList{"symbol", "book", "view", "page", "page_size"};
        QTest::newRow("validation") << 2 << true << "/dashboard/market-forecast"
                                    << QStringList{"symbol", "validation_metric", "view", "page", "page_size"};
    }
    // Calls the fetch functions directly, without a view, so the request seen by the backend
    // depends on the choices and paging arguments alone.
    void recordedQueries()
    {
        QFETCH(int, viewIndex);
        QFETCH(bool, fullMode);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        // Only the path of the row is given an answer, and the body is the least that lets the
        // check for "horizons" show that the reply was handed back.
        backend->onJson("GET", path, 200, R"({"data":[],"horizons":[30,60]})");
        ForecastViewState c;
        c.viewIndex = viewIndex;
        c.symbol = QStringLiteral("BTCUSDT");
        c.direction = QStringLiteral("UP");
        // ":", "&" and "+" are the characters that a careless encoding would split or turn into a
        // space.
        c.book = QStringLiteral("macd:1h&long+x");
        c.validationMetric = QStringLiteral("mae");
        c.readinessByView = {QStringLiteral("ready"), QStringLiteral("ready"), QString()};
        api::ApiClient client([] { return QStringLiteral("tok"); });
        // The same mode has to be passed here and used to pick the fetch below, since the filters
        // differ between the summary and the full view.
        const ForecastQuery filters = forecastQueryFilters(c, fullMode);
        const json::Object reply = fullMode ? run(fetchForecastView(client, filters, 2, 25, viewIndex))
                                            : run(fetchForecastSummary(client, filters, 2, 25));
        QVERIFY(reply.contains("horizons"));
        QVERIFY(!backend->requests().empty());
        const RecordedRequest &r = backend->requests().back();
        QCOMPARE(r.path, path);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        // The book key's ":" "&" "+" arrive as sent.
        if (viewIndex == 1)
            QCOMPARE(r.query.queryItemValue(QStringLiteral("book"), QUrl::FullyDecoded), QStringLiteral("macd:1h&long+x"));
        // The keys are compared as an ordered list, so a missing, an extra and a swapped key all
        // fail.
        QStringList sent;
        for (const auto &[key, value] : r.query.queryItems(QUrl::FullyDecoded))
            sent.append(key);
        QCOMPARE(sent, keys);
        QCOMPARE(r.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    }

    // A 403 has to come out as an exception. An empty result would look like a view without
    // forecasts and hide the refusal from the caller.
    void refusedViewFails()
    {
        backend->onJson("GET", QStringLiteral("/dashboard/market-forecast"), 403, R"({"detail":"Forbidden"})");
        api::ApiClient client([] { return QStringLiteral("tok"); });
        bool failed = false;
        try {
            run(fetchForecastView(client, {}, 1, 10, 0));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // Members: the summary path with the page of the first sub-view, no sub-view selector and no
    // quality filter; administrators: the full view with both.
    void modes_data()
    {
        // The single flag drives everything that the test expects: path, sub-view selector,
        // quality filter and query.
        QTest::addColumn<bool>("admin");
        QTest::newRow("member") << false;
        QTest::newRow("administrator") << true;
    }
    void modes()
    {
        QFETCH(bool, admin);
        rig->signIn(admin);
        const QString path = admin ? kViewPath : kSummaryPath;
        rig->serve(path, ForecastRig::fixture("forecast_device_23.json"));
        MarketForecastView *view = rig->show(rig->params());
        // Showing the view loads once by itself; the counts further down build on this one
        // request.
        QCOMPARE(backend->countOf(path), 1);
        QCOMPARE(bool(view->findChild<ui::SegmentedChoice *>(QString::fromLatin1(kForecastSubViewsKey))), admin);
        QCOMPARE(bool(view->findChild<QWidget *>(QStringLiteral("forecast-filter-quality"))), admin);
        const QUrlQuery q = rig->lastQuery(path);
        QCOMPARE(q.hasQueryItem(QStringLiteral("view")), admin);
        QCOMPARE(q.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(q.queryItemValue(QStringLiteral("page_size")), QStringLiteral("10"));
        // Administrators send view, page and page_size, members the last two. Filters left at
        // their defaults are therefore not sent at all.
        QCOMPARE(q.queryItems().size(), admin ? 3 : 2);
        if (admin) {
            // On a device-paged reply a sub-view choice filters the held data again, unasked.
            view->state().applyFilterChange([](ForecastViewState &s) { s.viewIndex = 1; }, false);
            QCOMPARE(backend->countOf(path), 1);
        }
    }

    // Device paging: 23 symbols at 10 a page; a stored page past the end shows the last page and
    // stays stored; the range and the buttons follow.
    void devicePaging()
    {
        // A member's summary reply is paged on the device: the view holds all 23 records and cuts
        // the pages itself.
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        ForecastViewState stored;
        // Page 7 does not exist: 23 records at 10 a page make three pages, and the last one holds
        // records 21 to 23. The symbols count from zero, so these are S20 to S22.
        stored.pageByView = {7, 1, 1};
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        MarketForecastView *view = rig->show(p);
        // The stored page is left as it was; the limit applies to what is shown, not to the
        // choice.
        QCOMPARE(view->state().choices().pageByView[0], 7);
        QCOMPARE(view->shownSymbols(), (QStringList{"S20USDT", "S21USDT", "S22USDT"}));
        QCOMPARE(summaryText(view), QStringLiteral("21–23 of 23"));
        QVERIFY(!button(view, kForecastNextPageKey)->isEnabled());
        QVERIFY(button(view, kForecastPreviousPageKey)->isEnabled());
        // Previous counts from the page shown and not from the stored one: from page 3 it goes to
        // page 2, records 11 to 20. Counting from 7 would give page 6 and show the last page
        // again.
        QTest::mouseClick(button(view, kForecastPreviousPageKey), Qt::LeftButton);
        QCOMPARE(view->shownSymbols().first(), QStringLiteral("S10USDT"));
        QCOMPARE(summaryText(view), QStringLiteral("11–20 of 23"));
        // Paging on the device asks nothing.
        QCOMPARE(backend->countOf(kSummaryPath), 1);
        // A filter change goes back to page 1 for every sub-view.
        view->state().applyFilterChange([](ForecastViewState &s) { s.direction = QStringLiteral("DOWN"); });
        QCOMPARE(view->state().choices().pageByView, (std::array<int, 3>{1, 1, 1}));
        // Eleven of the records have the direction DOWN, so the first page is full and one record
        // is left for a second.
        QCOMPARE(view->shownSymbols().size(), 10);
        QCOMPARE(summaryText(view), QStringLiteral("1–10 of 11"));
    }

    // Only the cards near the view are built; scrolling builds those it reaches, down to the last.
    void cardsBuiltNearTheView()
    {
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        // The window is kept low so that 23 cards cannot all be near the visible part.
        rig->window->resize(1280, 420);
        ForecastViewState stored;
        // With 25 a page all 23 records are on one page, so a smaller number of cards comes from
        // lazy building and not from paging.
        stored.pageSize = 25;
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        MarketForecastView *view = rig->show(p);
        QCOMPARE(view->shownSymbols().size(), 23);
        const int first = view->builtCardCount();
        QVERIFY2(first > 0 && first < 23, qPrintable(QString::number(first)));
        // Counts the card widgets that really exist, as a check on builtCardCount that does not
        // depend on the view's own bookkeeping.
        const auto built = [view] {
            QStringList symbols;
            for (const ForecastDetailsCard *card : view->findChildren<ForecastDetailsCard *>())
                symbols << card->symbol();
            return symbols;
        };
        QVERIFY(built().contains(QStringLiteral("S00USDT")));
        QScrollBar *bar = require<QScrollArea>(view, QString::fromLatin1(kForecastScrollKey))->verticalScrollBar();
        // The cards built on the way change the content's height: keep going to the end.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // The maximum is read again on each try, because it grows as
                                     // cards are built; a single jump to the first maximum could
                                     // stop short of the last card.
                                     bar->setValue(bar->maximum());
                                     return built().contains(QStringLiteral("S22USDT"));
                                 }()),
                                 10000);
        QVERIFY(view->builtCardCount() > first);
        // The view's own count has to agree with the card widgets found under it.
        QCOMPARE(view->builtCardCount(), int(built().size()));
    }

    // The cards not built yet are reached by the keyboard (Tab builds the next card, scrolls to it
    // and moves on to its first control), and a language change builds the cards in view again
    // in the new language.
    void lazyCardsKeyboardAndLanguage()
    {
        // The same low window and large page as in the scrolling test, so that there are cards
        // left to build when the focus moves.
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        rig->window->resize(1280, 420);
        ForecastViewState stored;
        stored.pageSize = 25;
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        MarketForecastView *view = rig->show(p);
        const auto cards = [view] {
            QList<ForecastDetailsCard *> out;
            for (ForecastDetailsCard *card : view->findChildren<ForecastDetailsCard *>())
                out << card;
            return out;
        };
        pump();
        const int first = view->builtCardCount();
        QVERIFY(first > 0 && first < 23);
        // Symbols are remembered rather than pointers: a card counts as new when its symbol was
        // not built at the start.
        QStringList before;
        for (const ForecastDetailsCard *card : cards())
            before << card->symbol();
        QCOMPARE(before.size(), first);
        // Tab from the first card's table on: the focus leaves the built cards for a new one.
        auto *table = cards().first()->findChild<ForecastMetricsTable *>();
        QVERIFY(table);
        // Key events and focus need an active window; without one hasFocus below would not become
        // true.
        activateWindowOf(table);
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        // Climbs from a widget through its parents to the card around it, and gives null for a
        // focus outside the cards or for no focus at all.
        const auto cardOf = [](QWidget *w) -> ForecastDetailsCard * {
            for (; w; w = w->parentWidget()) {
                if (auto *card = qobject_cast<ForecastDetailsCard *>(w))
                    return card;
            }
            return nullptr;
        };
        ForecastDetailsCard *reached = nullptr;
        // The limit of 200 turns a focus that circles among the built cards into a failure instead
        // of an endless loop.
        for (int i = 0; i < 200 && !reached; ++i) {
            // The key goes to whatever has the focus at that moment, so each Tab starts where the
            // previous one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ForecastDetailsCard *card = cardOf(QApplication::focusWidget());
            if (card && !before.contains(card->symbol()))
                reached = card;
        }
        QVERIFY2(reached, "Tab never reached a card that was not built");
        QVERIFY(view->builtCardCount() > first);
        // The focus must be on a control inside the new card. Stopping at the card itself would
        // leave the user one step short, so both conditions are needed.
        QVERIFY(QApplication::focusWidget() != reached && reached->isAncestorOf(QApplication::focusWidget()));
        QScrollArea *scroll = require<QScrollArea>(view, QString::fromLatin1(kForecastScrollKey));
        // The card's rectangle is moved into viewport coordinates before the comparison.
        // Overlapping is enough, since a card may be taller than the low window.
        const QRect shown = QRect(reached->mapTo(scroll->viewport(), QPoint(0, 0)), reached->size());
        QVERIFY(shown.intersects(scroll->viewport()->rect()));

        // The language changes: the cards are made again, in Chinese.
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
        l10n::CurrentCatalogue::instance().setLocale(u"zh");
        // The cards are fetched again on every try, because those held from before the switch may
        // be gone. The tests for an empty list and a missing table come first, as the header is
        // read through both.
        QTRY_VERIFY(!cards().isEmpty() && cards().first()->findChild<ForecastMetricsTable *>()
                    && cards().first()->findChild<ForecastMetricsTable *>()->model().firstColumnHeader == zh->forecastCardMetric());
        QVERIFY(view->builtCardCount() > 0);
        // Old cards still hanging under the view would be counted by cards() and make the two
        // numbers differ.
        QCOMPARE(view->builtCardCount(), int(cards().size()));
        // Building the cards again must not lose records: all 23 stay on the page, built or not.
        QCOMPARE(view->shownSymbols().size(), 23);
    }

    // Server paging: 120 symbols at 50 a page are three pages, and every page change asks again.
    void serverPaging()
    {
        // 120 records at 50 a page are spread as 50, 50 and 20. The view holds one page at a time
        // and takes the total from the reply.
        rig->signIn(true);
        rig->serve(kViewPath, ForecastRig::fixture("forecast_server_paged.json"));
        ForecastViewState stored;
        stored.pageSize = 50;
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        MarketForecastView *view = rig->show(p);
        QVERIFY(view->state().isServerPaginated());
        QCOMPARE(view->shownSymbols().size(), 50);
        QCOMPARE(summaryText(view), QStringLiteral("1–50 of 120"));
        QVERIFY(view->findChild<QWidget *>(QString::fromLatin1(kForecastLazyListKey)));
        QTest::mouseClick(button(view, kForecastNextPageKey), Qt::LeftButton);
        QVERIFY(backend->waitForRequest(kViewPath, 2));
        QCOMPARE(rig->lastQuery(kViewPath).queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        // The same fixture answers the second request and still names page 1. The state follows
        // the reply, so the page goes back from the requested 2 to 1.
        QTRY_VERIFY(!view->state().loading());
        // The reply says which page it served.
        QCOMPARE(view->state().choices().pageByView[0], 1);
    }

    // A server-paged filter change during a load makes the running load stale: its reply is
    // ignored and the new one is applied.
    void serverPagedChangeDuringLoad()
    {
        // Three requests matter here: the first load, a slow one that becomes stale, and the one
        // sent by the filter change. The backend takes a new answer before each of the last two.
        rig->signIn(true);
        rig->serve(kViewPath, ForecastRig::fixture("forecast_server_paged.json"));
        MarketForecastView *view = rig->show(rig->params());
        // The second answer is held back 600 ms, so that the filter changes while it is still
        // under way.
        rig->serve(kViewPath, ForecastRig::fixture("forecast_server_paged.json"), 600);
        view->state().loadMarketForecast(true);
        QVERIFY(backend->waitForRequest(kViewPath, 2));
        // A different fixture for the third request makes the two replies easy to tell apart: the
        // slow one has a total of 120, this one has 10.
        rig->serve(kViewPath, ForecastRig::fixture("forecast_timeframe_dropped.json"));
        view->state().applyFilterChange([](ForecastViewState &s) { s.symbol = QStringLiteral("P002USDT"); });
        // The third request goes out without waiting for the second to be answered.
        QVERIFY(backend->waitForRequest(kViewPath, 3));
        QCOMPARE(rig->lastQuery(kViewPath).queryItemValue(QStringLiteral("symbol")), QStringLiteral("P002USDT"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().reply(), 10000);
        // 800 ms is longer than the 600 ms delay, so the checks below run after the stale reply
        // has had its chance to overwrite the state. A shorter wait could pass without testing
        // anything.
        QTest::qWait(800); // the stale reply arrives meanwhile and changes nothing
        QCOMPARE(view->state().pageModel().total, 10);
        QCOMPARE(view->shownSymbols(), (QStringList{"P002USDT"}));
    }

    // A server-paged reply that no longer offers the chosen trade timeframe clears it and asks
    // again from page 1.
    void staleTimeframeRefetches()
    {
        // One fixture answers both requests. Once the timeframe is cleared the second reply has
        // nothing left to drop, and loading comes to an end.
        rig->signIn(true);
        rig->serve(kViewPath, ForecastRig::fixture("forecast_timeframe_dropped.json"));
        ForecastViewState stored;
        stored.viewIndex = 1;
        stored.tradeTimeframe = QStringLiteral("15m");
        // The 4 belongs to sub-view 1, the one chosen above; the other two start at page 1.
        stored.pageByView = {1, 4, 1};
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        MarketForecastView *view = rig->show(p);
        // The test does nothing between the requests: the second is sent by the view itself after
        // reading the first reply.
        QVERIFY(backend->waitForRequest(kViewPath, 2));
        const QList<RecordedRequest> sent = backend->requestsTo(kViewPath);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("trade_timeframe")), QStringLiteral("15m"));
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("page")), QStringLiteral("4"));
        // The key is left out altogether and not sent with an empty value. The page has to go back
        // to 1 as well, since page 4 was counted under the dropped filter.
        QVERIFY(!sent[1].query.hasQueryItem(QStringLiteral("trade_timeframe")));
        QCOMPARE(sent[1].query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QTRY_VERIFY(!view->state().loading());
        QCOMPARE(view->state().choices().tradeTimeframe, QString());
    }

    // The status lines: disabled, nothing yet, nothing passing the filters, and a failure that
    // hides the forecasts until a later load succeeds.
    void statusLines_data()
    {
        // The key column names the label in which the text must appear: plain states and failures
        // use different ones. The failing rows carry the same body as the empty row, so the HTTP
        // status alone makes the difference.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("disabled") << "forecast_disabled.json" << 200 << kForecastStatusKey
                                  << "Disabled — deployment and model review required";
        QTest::newRow("empty") << "forecast_empty.json" << 200 << kForecastStatusKey << "Not ready / insufficient evidence";
        QTest::newRow("refused") << "forecast_empty.json" << 403 << kForecastErrorKey << "Unable to refresh. Forecasts have been hidden.";
        QTest::newRow("server error") << "forecast_empty.json" << 500 << kForecastErrorKey
                                      << "Unable to refresh. Forecasts have been hidden.";
    }
    // For the rows with status 400 and above the test goes on after the text and checks that a
    // good reply brings the forecasts back.
    void statusLines()
    {
        QFETCH(QString, fixture);
        QFETCH(int, status);
        QFETCH(QString, key);
        QFETCH(QString, text);
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture(fixture.toLatin1().constData()), 0, status);
        MarketForecastView *view = rig->show(rig->params());
        QCOMPARE(require<QLabel>(view, key)->text(), text);
        QVERIFY(view->shownSymbols().isEmpty());
        if (status >= 400) {
            // The reply is dropped on failure, not merely covered up, so old forecasts cannot be
            // read from the state either.
            QVERIFY(!view->state().reply());
            rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
            view->state().loadMarketForecast();
            QTRY_VERIFY(view->state().reply() && !view->state().loading());
            // The error label must be gone after the successful load and not just be empty.
            QVERIFY(!view->findChild<QLabel *>(key));
            QCOMPARE(view->shownSymbols().size(), 10);
        }
    }

    // Records exist but the filter leaves none, which has its own label and text, apart from the
    // one for a reply without records. The range reads 0–0 and not 1–0.
    void noMatches()
    {
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        MarketForecastView *view = rig->show(rig->params());
        view->state().applyFilterChange([](ForecastViewState &s) { s.direction = QStringLiteral("MIXED"); });
        QCOMPARE(require<QLabel>(view, QString::fromLatin1(kForecastEmptyKey))->text(), QStringLiteral("No records match these filters."));
        QVERIFY(view->shownSymbols().isEmpty());
        QCOMPARE(summaryText(view), QStringLiteral("0–0 of 0"));
    }

    // The how-to-read section opens collapsed and stays open across the rebuild of a refresh.
    void howToReadStaysOpen()
    {
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        MarketForecastView *view = rig->show(rig->params());
        // The clickable header is found under the section's key with ":tile" added.
        const QString tileKey = QString::fromLatin1(kForecastHowToReadKey) + QStringLiteral(":tile");
        QVERIFY(!require<QToolButton>(view, tileKey)->isChecked());
        QTest::mouseClick(require<QToolButton>(view, tileKey), Qt::LeftButton);
        // The open state is kept in the view's state and not just in the button, which is what
        // lets it outlast a rebuild.
        QTRY_VERIFY(view->state().howToReadOpen());
        view->state().loadMarketForecast();
        QTRY_VERIFY(!view->state().loading());
        // The button is looked up again, because the refresh may have replaced the one that was
        // clicked.
        QVERIFY(require<QToolButton>(view, tileKey)->isChecked());
    }

    // Members have one sub-view and administrators three, so there are 4 views x 2 widths x 2
    // themes x 2 languages, 32 rows in all.
    void screenshots_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("subView");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const bool admin : {false, true}) {
            for (int sub = 0; sub < (admin ? 3 : 1); ++sub) {
                for (const int width : {1280, 420}) {
                    for (const char *theme : {"light", "dark"}) {
                        for (const char *language : {"en", "zh_Hans"}) {
                            // The name is both the row's tag and the name of the picture, so it
                            // has to include every value that varies; two rows with one name would
                            // write to the same picture.
                            const QString name = QStringLiteral("forecast_view_%1_%2_%3_%4_%5")
                                                     .arg(admin ? QStringLiteral("admin") : QStringLiteral("member"))
                                                     .arg(forecastViewRequestValue(sub))
                                                     .arg(width)
                                                     .arg(QLatin1String(theme), QLatin1String(language));
                            QTest::newRow(qPrintable(name)) << admin << sub << width << QString::fromLatin1(theme)
                                                            << QString::fromLatin1(language);
                        }
                    }
                }
            }
        }
    }
    // Theme, language and window size are set before the view is shown, so the picture does not
    // depend on a later rebuild.
    void screenshots()
    {
        QFETCH(bool, admin);
        QFETCH(int, subView);
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // "zh_Hans" serves the picture's name; the catalogue itself is selected as "zh".
        l10n::CurrentCatalogue::instance().setLocale(language == u"en" ? u"en" : u"zh");
        rig->window->resize(width, 900);
        rig->signIn(admin);
        rig->serve(admin ? kViewPath : kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        ForecastViewState stored;
        stored.viewIndex = subView;
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = forecastViewStateToVariant(stored);
        // An empty handler is enough, as the test supplies the callback but does not open the full
        // screen.
        p.onOpenFullScreen = [](const QVariant &) {};
        MarketForecastView *view = rig->show(p);
        // Makes sure that the picture shows the sub-view in its name, for instance if a stored
        // choice were not taken over.
        QCOMPARE(view->state().choices().viewIndex, subView);
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    // The tags repeat for the two themes, so the name column and not the tag identifies the
    // picture. Running one tag from the command line gives both themes.
    void stateScreenshots_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *theme : {"light", "dark"}) {
            QTest::newRow("error") << QStringLiteral("forecast_view_error_%1").arg(QLatin1String(theme));
            QTest::newRow("disabled") << QStringLiteral("forecast_view_disabled_%1").arg(QLatin1String(theme));
            QTest::newRow("fullscreen") << QStringLiteral("forecast_fullscreen_landscape_%1").arg(QLatin1String(theme));
        }
    }
    // The name decides everything: its ending selects the theme, and the word in the middle
    // selects the account, the reply and the full-screen flag. A new row has to keep to this
    // pattern, as names without "error" or "disabled" are treated as full screen.
    void stateScreenshots()
    {
        QFETCH(QString, name);
        ui::theme().setMode(name.endsWith(u"dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The full-screen row signs in as administrator and is therefore served on the full view's
        // path; the other two load the summary.
        rig->signIn(name.contains(u"fullscreen"));
        widget_kit::HostedWidgetParams p = rig->params();
        if (name.contains(u"error")) {
            rig->serve(kSummaryPath, ForecastRig::fixture("forecast_empty.json"), 0, 500);
        } else if (name.contains(u"disabled")) {
            rig->serve(kSummaryPath, ForecastRig::fixture("forecast_disabled.json"));
        } else {
            rig->serve(kViewPath, ForecastRig::fixture("forecast_device_23.json"));
            p.fullScreen = true;
        }
        MarketForecastView *view = rig->show(p);
        QTest::qWait(30);
        // Catches a mismatch between the name and the view before the picture is saved.
        QCOMPARE(view->isFullScreenCopy(), name.contains(u"fullscreen"));
        saveScreenshot(rig->window.get(), name);
    }
};

QV_TEST_CLASS(ForecastLoadTest)
#include "forecast_load_test.moc"
