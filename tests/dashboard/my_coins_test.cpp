/*
 * Exercises the My Coins screen, its state object and its listing and validation calls against a
 * fake backend, a fake exchange and a clock that the tests move by hand. init() builds these in
 * dependency order, signs in and waits for the home route, and cleanup() takes them down with the
 * app first. Screen tests normally shape `list`, call openScreen() and then waitLoaded() with the
 * running total of listing loads, which is how they stay in step with the asynchronous code. From
 * there they act through widgets or directly on screen->state(), and check the recorded requests,
 * the state and the shown texts. The record and validation tests skip the screen and call the
 * functions directly.
 */
#include "support/fake_coin_list.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/short_time_limits.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "dashboard/my_coins_api.h"
#include "dashboard/my_coins_screen.h"
#include "dashboard/my_coins_state.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using dashboard::MyCoinsScreen;

namespace {

// A missing key and a value that is not a string both read as an empty string, so a comparison
// with "" accepts either.
QString jsonText(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

// Gives -1 for a missing key or a value not stored as a 64-bit integer. A status sent as the text
// "400" would therefore fail a comparison with 400.
int jsonInt(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_int64() ? int(v->get_int64()) : -1;
}

// Only a JSON true counts; a missing key, null or the text "true" reads as false.
bool jsonValid(const json::Object &o)
{
    const json::Value *v = json::find(o, QStringLiteral("valid"));
    return v && v->is_bool() && v->get_bool();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and, for functions with a _data
// partner, around each row, so no row sees the coins, requests or timers of another.
class MyCoinsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeExchange> exchange;
    // Built on f->backend, so it can only be created once f exists.
    std::unique_ptr<FakeCoinList> list;
    // The screen gets its timers from here through the factory in openScreen(), so a 30 s wait
    // costs no real time and happens only when a test calls advance().
    ManualClock clock;
    // Not owned: it refers to what f->showRoot() returned, so it is usable only between init() and
    // the f.reset() in cleanup().
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Pushes a new screen on top of the current route and returns without waiting for its first
    // listing load, so callers follow it with waitLoaded(screen, 1) before they look at coins. The
    // tests use the returned pointer only while its route is open.
    MyCoinsScreen *openScreen()
    {
        auto *screen = new MyCoinsScreen(dashboard::MyCoinsScreenSetup{
            f->context->session, f->context->backend,
            [this](QWidget *) {
                // The member coins page: a plain page the test closes itself.
                auto *page = new QWidget;
                page->setObjectName(QStringLiteral("company-coins-stand-in"));
                // The result of the push goes back to the screen. deleteAfterConfirmation pops
                // this route and expects the list to reload then.
                return root->navigator()->push(page, QStringLiteral("company-coins"));
            },
            [this](QWidget *, const std::optional<QString> &symbol) { requestedCoin = symbol.value_or(QStringLiteral("<none>")); },
            [this] { return clock.makeTimer(); }});
        root->navigator()->push(screen, QStringLiteral("my-coins"));
        return screen;
    }
    // `loads` is the total counted by `list`, not the number of further loads. The count is
    // awaited first because loading() can still be false before the request has gone out; the
    // second wait then covers the time until the reply has been taken in.
    void waitLoaded(MyCoinsScreen *screen, int loads)
    {
        QTRY_COMPARE(list->listingLoads(), loads);
        QTRY_VERIFY(!screen->state().loading());
    }
    // Takes a plain C string so that both the screen's key constants and literal row keys such as
    // "my-coins-delete:2" fit.
    QToolButton *button(const char *key) { return require<QToolButton>(window(), QString::fromLatin1(key)); }
    QString text(const QString &key) { return require<QLabel>(window(), key)->text(); }

public:
    QString requestedCoin;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        exchange = std::make_unique<FakeExchange>();
        // The exchange has to be running before its base URL is read for the override below.
        QVERIFY(exchange->start());
        // Sends futures calls to the local fake; the validation tests count on it when they look
        // at what the exchange was asked.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        list = std::make_unique<FakeCoinList>(f->backend);
        // A fresh clock drops the time and the timers of the previous test, which matters where
        // clock.pending() is compared with 0.
        clock = ManualClock();
        root = &f->showRoot();
        auth::SessionStart start;
        // pagingAndSelection expects this token again as "Bearer tk" on the listing request.
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        // Signing in leads to the home route, possibly after run() has returned. Waiting here
        // ensures that openScreen() pushes on top of home instead of racing with that navigation.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    // The app side goes first, while the coin list and the exchange it may still be talking to
    // exist.
    void cleanup()
    {
        f.reset();
        list.reset();
        exchange.reset();
    }

    // ---- Records and calls ----------------------------------------------------------------------

    void listingReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("removed");
        // An empty object is a valid reply: no coins, a limit of 5 and no custom coins.
        QTest::newRow("defaults") << QByteArray("{}") << 0 << 5 << false << 0;
        // 12.9 must give 12 and not 13, which tells truncation from rounding.
        QTest::newRow("numbers truncated") << QByteArray("{\"total\":12.9,\"coin_limit\":20.5,\"allow_custom_coin\":true}") << 12
                                           << 20 << true << 0;
        // Texts are not parsed as numbers or flags: "9" leaves the limit at its default of 5, and
        // "true" leaves custom coins off.
        QTest::newRow("a text total is 0") << QByteArray("{\"total\":\"7\",\"coin_limit\":\"9\",\"allow_custom_coin\":\"true\"}") << 0
                                           << 5 << false << 0;
        // Of the two removed entries only the object counts, hence 1. The null `data` is read as
        // no coins rather than refused.
        QTest::newRow("a removed text is skipped")
            << QByteArray("{\"removed_coins\":[\"LUNA\",{\"symbol\":\"FTT\",\"source\":\"BINANCE\"}],\"data\":null}") << 0 << 5
            << false << 1;
    }
    void listingReply()
    {
        QFETCH(QByteArray, reply);
        const dashboard::UserCoinListing listing = dashboard::readUserCoinListing(json::decode(reply).as_object());
        QTEST(listing.total, "total");
        QTEST(listing.coinLimit, "limit");
        QTEST(listing.allowCustomCoin, "custom");
        QTEST(int(listing.removedCoins.size()), "removed");
    }

    // One coin and one removed coin: the id only as a JSON number (truncated); texts as the
    // readers show them (a number in its shortest form, null as ""); the flag only as JSON true.
    void coinRecords_data()
    {
        QTest::addColumn<QByteArray>("coin");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("assetClass");
        QTest::addColumn<bool>("filling");
        QTest::newRow("as sent") << QByteArray(R"({"id":4,"symbol":"SOL","asset_class":" crypto ","history_filling":true})") << qint64(4)
                                 << "SOL" << " crypto " << true;
        QTest::newRow("a real id truncated") << QByteArray(R"({"id":7.9,"symbol":7,"asset_class":null})") << qint64(7) << "7" << ""
                                             << false;
        QTest::newRow("a text id is none, a text flag false")
            << QByteArray(R"({"id":"5","symbol":null,"history_filling":"true"})") << qint64(-1) << "" << "" << false;
        QTest::newRow("nothing") << QByteArray("{}") << qint64(-1) << "" << "" << false;
    }
    void coinRecords()
    {
        QFETCH(QByteArray, coin);
        QFETCH(qint64, id);
        // The same record goes into both arrays, so each row checks the coin reader and the
        // removed coin reader together. With {"id":7.9,"symbol":7} both must show the symbol "7",
        // while the coin's id becomes 7.
        const QByteArray reply = "{\"data\":[" + coin + "],\"removed_coins\":[" + coin + "]}";
        const dashboard::UserCoinListing listing = dashboard::readUserCoinListing(json::decode(reply).as_object());
        QCOMPARE(listing.coins.size(), 1);
        const dashboard::UserCoin &read = listing.coins.first();
        // The id is optional; a missing one is turned into -1 to match the column.
        QCOMPARE(read.id.value_or(-1), id);
        QTEST(read.symbol, "symbol");
        QTEST(read.assetClass, "assetClass");
        QTEST(read.historyFilling, "filling");
        QCOMPARE(listing.removedCoins.size(), 1);
        QTEST(listing.removedCoins.first().symbol, "symbol");
        // An item of `data` that is not an object refuses the reply.
        QVERIFY_THROWS_EXCEPTION(std::exception, dashboard::readUserCoinListing(json::decode("{\"data\":[" + coin + ",3]}").as_object()));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("validateStatus");   // 0: no validation route at all
        QTest::addColumn<QByteArray>("validateBody");
        QTest::addColumn<bool>("valid");
        // This is the `_statusCode` of the result, not the backend's own status: the rows with a
        // backend 404 end as 200 or 400, depending on the symbol and the exchange's answer.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("exchangePair");  // the pair asked for; empty: no exchange request
        QTest::newRow("backend says valid") << "btc" << 200 << QByteArray("{\"valid\":true,\"symbol\":\"BTC\"}") << true << 200
                                            << "BTC" << "";
        // A 400 from the backend is final, so the exchange is not asked; only a 404 passes the
        // question on.
        QTest::newRow("backend refuses") << "xyz" << 400 << QByteArray("{\"valid\":false,\"detail\":\"other\"}") << false << 400
                                         << "" << "";
        // The typed pair is upper-cased and its slash dropped for the request, giving ETHUSDT,
        // while the result carries only the coin, ETH.
        QTest::newRow("404 with JSON goes to the exchange") << "eth/usdt" << 404 << QByteArray("{\"detail\":\"Not Found\"}") << true
                                                            << 200 << "ETH" << "ETHUSDT";
        // Without a typed quote, USDT is appended: " sol " is trimmed to SOL and asked for as
        // SOLUSDT. The HTML body must not upset the reading of the reply.
        QTest::newRow("404 with a page goes to the exchange") << " sol " << 404 << QByteArray("<html>missing</html>") << true << 200
                                                              << "SOL" << "SOLUSDT";
        QTest::newRow("not listed on the exchange") << "nope" << 404 << QByteArray("{}") << false << 400 << "" << "NOPEUSDT";
        // Blanks at the ends are trimmed, as in the " sol " row, but one inside is not removed:
        // the input is refused before any request goes out.
        QTest::newRow("a blank inside makes no request") << "BT C" << 404 << QByteArray("{}") << false << 400 << "" << "";
        QTest::newRow("a symbol character makes no request") << "BTC&X" << 404 << QByteArray("{}") << false << 400 << "" << "";
        // Nothing is left to look up once the quote is taken away, so this too ends as a 400
        // without a request.
        QTest::newRow("USDT alone makes no request") << "usdt" << 404 << QByteArray("{}") << false << 400 << "" << "";
    }
    void validation()
    {
        QFETCH(QString, typed);
        QFETCH(int, validateStatus);
        QFETCH(QByteArray, validateBody);
        QFETCH(QString, exchangePair);
        // The first character of the row's body picks the content type, so a row that needs an
        // HTML page only has to start with '<'.
        f->backend.on("GET", QStringLiteral("/user-coin-validate"),
                      validateBody.startsWith('<') ? FakeResponse::text(validateStatus, validateBody, "text/html")
                                                   : FakeResponse::json(validateStatus, validateBody));
        // Knows each pair except NOPEUSDT and echoes the requested symbol, so the reply fits
        // whichever row is running.
        exchange->onHandler("GET", QStringLiteral("/fapi/v2/ticker/price"), [](const RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            if (symbol == u"NOPEUSDT")
                return FakeResponse::json(400, "{\"code\":-1121,\"msg\":\"Invalid symbol.\"}");
            return FakeResponse::json(200, "{\"symbol\":\"" + symbol.toLatin1() + "\",\"price\":\"1.0\",\"time\":1}");
        });
        const json::Object result = run(dashboard::validateUserCoin(f->context->backend, typed));
        QTEST(jsonValid(result), "valid");
        QTEST(jsonInt(result, "_statusCode"), "status");
        QTEST(jsonText(result, "symbol"), "symbol");
        const QList<RecordedRequest> asked = exchange->requestsTo(QStringLiteral("/fapi/v2/ticker/price"));
        // Holds in both directions: rows without a pair must not reach the exchange at all, and
        // the others must ask exactly once.
        QCOMPARE(asked.size(), exchangePair.isEmpty() ? 0 : 1);
        if (!asked.isEmpty()) {
            QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("symbol")), exchangePair);
            // The session's authorization header belongs to the backend and must not travel to the
            // exchange.
            QVERIFY(asked.first().header("authorization").isEmpty());
        }
        // The market fields are expected only when the exchange confirmed the coin; the row in
        // which the backend says valid sends neither of them.
        if (jsonValid(result) && !exchangePair.isEmpty()) {
            QCOMPARE(jsonText(result, "market_symbol"), exchangePair);
            QCOMPARE(jsonText(result, "market_type"), QStringLiteral("USD-M Futures"));
        }
    }

    void exchangeTimeOutIsANetworkFailure()
    {
        // The request is accepted but not answered, so the call can end only through its time
        // limit.
        exchange->on("GET", QStringLiteral("/fapi/v2/ticker/price"), FakeResponse::never());
        // The check's own limit is 8 s of real time; the only request here gets a fraction of it.
        testsupport::ShortTimeLimits shortLimits;
        const json::Object result = run(dashboard::checkCoinOnExchange(QStringLiteral("BTC")));
        QVERIFY(!jsonValid(result));
        QCOMPARE(jsonText(result, "detail"), QStringLiteral("request_timeout"));
        // 503 keeps "could not ask" apart from the 400 for "not listed". The difference reaches
        // the user: here the detail itself is the message, while customCoinIsValidatedThenAdded
        // shows that a 400 gets a fixed text.
        QCOMPARE(jsonInt(result, "_statusCode"), 503);
        QCOMPARE(dashboard::validationFailureMessage(result), QStringLiteral("request_timeout"));
    }

    // ---- Loading, paging and selection ----------------------------------------------------------

    void pagingAndSelection()
    {
        // With 50 coins to a page, 120 coins make pages of 50, 50 and 20.
        list->fill(120);
        list->coinLimit = 200;
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kTotal)), QStringLiteral("Total: 120 / 200"));
        QVERIFY(!button(MyCoinsScreen::kPrevious)->isEnabled());
        // Page 1 ends at coin 50, which is below 120, so there is a next page.
        QVERIFY(button(MyCoinsScreen::kNext)->isEnabled());
        QVERIFY(!isShown(window(), QString::fromLatin1(MyCoinsScreen::kDeleteSelected)));
        click(require<QCheckBox>(window(), QStringLiteral("my-coins-check:1")));
        click(require<QCheckBox>(window(), QStringLiteral("my-coins-check:2")));
        QCOMPARE(screen->state().selectedIds(), (QSet<qint64>{1, 2}));
        QVERIFY(isShown(window(), QString::fromLatin1(MyCoinsScreen::kDeleteSelected)));

        click(button(MyCoinsScreen::kNext));
        waitLoaded(screen, 2);
        // Coins 1 and 2 are not on page 2, so their ticks are dropped and the delete button goes
        // with them.
        QVERIFY(screen->state().selectedIds().isEmpty());
        QVERIFY(!isShown(window(), QString::fromLatin1(MyCoinsScreen::kDeleteSelected)));
        const RecordedRequest second = f->backend.requestsTo(QStringLiteral("/user-coins/listing")).last();
        QCOMPARE(second.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(second.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("50"));
        // An empty search is left out of the query instead of being sent as an empty value.
        QVERIFY(!second.query.hasQueryItem(QStringLiteral("search")));
        QCOMPARE(second.header("authorization"), QByteArray("Bearer tk"));

        click(button(MyCoinsScreen::kNext));
        waitLoaded(screen, 3);
        QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kPage)), QStringLiteral("Page 3"));
        QVERIFY(!button(MyCoinsScreen::kNext)->isEnabled());  // 150 is not below 120
        QVERIFY(button(MyCoinsScreen::kPrevious)->isEnabled());

        // Select All ticks every row of the page, and unticks them all when all are ticked.
        click(require<QCheckBox>(window(), QStringLiteral("my-coins-check:101")));
        click(require<QPushButton>(window(), QString::fromLatin1(MyCoinsScreen::kSelectAll)));
        QCOMPARE(screen->state().selectedIds().size(), 20);
        click(require<QPushButton>(window(), QString::fromLatin1(MyCoinsScreen::kSelectAll)));
        QVERIFY(screen->state().selectedIds().isEmpty());

        // Searching sends the trimmed text from page 1; typing alone does not.
        auto *search = require<QLineEdit>(window(), QString::fromLatin1(MyCoinsScreen::kSearch));
        search->setFocus();
        typeText(search, QStringLiteral(" c11 "));
        // Gives an unwanted request time to show up before the load count is compared.
        pump(50);
        QCOMPARE(list->listingLoads(), 3);
        // The search starts from page 3, so the page=1 checked below proves that the page was
        // reset.
        QTest::keyClick(search, Qt::Key_Return);
        waitLoaded(screen, 4);
        const RecordedRequest searched = f->backend.requestsTo(QStringLiteral("/user-coins/listing")).last();
        QCOMPARE(searched.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), QStringLiteral("c11"));
        QCOMPARE(searched.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    }

    void deletingTheLastPageStepsBack()
    {
        list->fill(101);
        list->coinLimit = 200;
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        // Page 3 holds only coin 101. Once it is deleted, 100 coins fill exactly two pages, so
        // staying on page 3 would show an empty list.
        run(screen->state().goToPage(3));
        QCOMPARE(screen->state().coins().size(), 1);
        run(screen->state().deleteCoins({101}));
        QCOMPARE(list->deletions(), (QList<QList<qint64>>{{101}}));
        QTRY_COMPARE(screen->state().page(), 2);
        QTRY_VERIFY(!screen->state().loading());
        QCOMPARE(screen->state().coins().size(), 50);
        QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kPage)), QStringLiteral("Page 2"));
    }

    void selectionKeepsOnlyIdsOfTheNewPage()
    {
        list->fill(3);
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        screen->state().setSelected(2, true);
        screen->state().setSelected(3, true);
        // Takes coin 3 out behind the screen's back. The reload must then drop 3 from the
        // selection but keep 2, which is still on the page.
        list->coins.removeLast();
        run(screen->state().loadMyCoins());
        QCOMPARE(screen->state().selectedIds(), QSet<qint64>{2});
    }

    void historyFillingReloadsEvery30s()
    {
        list->fill(2);
        list->coins[1].fillingLoads = 2;  // the first two loads report it
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(MyCoinsScreen::kHistoryFilling)));
        QVERIFY(screen->state().historyTimerActive());
        // One millisecond short of the interval nothing may load; the single step below completes
        // the 30000 ms.
        clock.advance(29999);
        pump(20);
        QCOMPARE(list->listingLoads(), 1);
        clock.advance(1);
        waitLoaded(screen, 2);
        // The second load still reports filling, so the timer must have been started again. The
        // third load does not, which ends the cycle.
        QVERIFY(screen->state().historyTimerActive());
        clock.advance(30000);
        waitLoaded(screen, 3);
        QVERIFY(!screen->state().historyTimerActive());
        // The notice may be either hidden or gone altogether; both count as not shown.
        QVERIFY(!findOrNull(window(), QString::fromLatin1(MyCoinsScreen::kHistoryFilling)) ||
                !isShown(window(), QString::fromLatin1(MyCoinsScreen::kHistoryFilling)));
    }

    void failedReloadStopsTheCycleAndClosingCancelsIt()
    {
        list->fill(1);
        list->coins[0].fillingLoads = 5;
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        QVERIFY(screen->state().historyTimerActive());
        // Takes over the listing route, so the reload triggered by the timer fails.
        f->backend.onJson("GET", QStringLiteral("/user-coins/listing"), 500, "{\"detail\":\"down\"}");
        clock.advance(30000);
        QTRY_VERIFY(root->messenger()->isShowing());
        QVERIFY(root->messenger()->currentText().startsWith(QStringLiteral("Error fetching coins: ")));
        QTRY_VERIFY(!screen->state().loading());
        QVERIFY(!screen->state().historyTimerActive());
        QCOMPARE(screen->state().coins().size(), 1);  // the shown page stays

        // A new fake puts a working listing back on the same backend in place of the 500. It
        // starts without coins, hence the fill() that follows.
        list = std::make_unique<FakeCoinList>(f->backend);
        list->fill(1);
        list->coins[0].fillingLoads = 5;
        run(screen->state().loadMyCoins());
        QVERIFY(screen->state().historyTimerActive());
        root->navigator()->pop();
        // Popping the route must take the running timer with it; a timer left behind would still
        // be pending on the clock.
        QTRY_COMPARE(clock.pending(), 0);
    }

    void overlappingLoadsKeepTheNewest()
    {
        list->fill(60);
        list->coinLimit = 100;
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        // Page 1 answers after 400 ms and other pages at once, so the reply to the earlier request
        // arrives last.
        f->backend.onHandler("GET", QStringLiteral("/user-coins/listing"), [](const RecordedRequest &r) {
            const bool first = r.query.queryItemValue(QStringLiteral("page")) == u"1";
            FakeResponse response = FakeResponse::json(
                200, first ? "{\"data\":[{\"id\":1,\"symbol\":\"OLD\"}],\"total\":60}" : "{\"data\":[{\"id\":51,\"symbol\":\"NEW\"}],\"total\":60}");
            response.delayMs = first ? 400 : 0;
            return response;
        });
        // Started without waiting, so that goToPage(2) can overtake it.
        ui::startDetached(screen, screen->state().loadMyCoins(), "test: ");  // page 1, slow
        run(screen->state().goToPage(2));
        // Longer than the 400 ms delay: the late page 1 reply must have arrived before the checks,
        // or they would pass without testing anything.
        pump(600);
        QCOMPARE(screen->state().coins().size(), 1);
        QCOMPARE(screen->state().coins().first().symbol, QStringLiteral("NEW"));
        QVERIFY(!screen->state().loading());
    }

    // ---- Adding and deleting --------------------------------------------------------------------

    void catalogAddsStopAtTheFirstFailure()
    {
        list->coinLimit = 10;
        list->refusedSymbols = {QStringLiteral("BBB")};
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        bool closed = false;
        run(screen->state().addSelectedCatalogCoins({QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("BBB")},
                                                    [&closed] { closed = true; }));
        // The coins are added in alphabetical order, not in the order given: AAA succeeds, BBB is
        // refused, and CCC is never tried. The fake records the refused attempt too.
        QCOMPARE(list->addedSymbols(), (QStringList{"AAA", "BBB"}));
        // Even with the failure the callback runs, and the list reloads below, since AAA was added
        // before the stop.
        QVERIFY(closed);
        QCOMPARE(screen->state().page(), 1);
        QTRY_COMPARE(list->listingLoads(), 2);
        QTRY_VERIFY(root->messenger()->isShowing());
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("The BBB coin is not available in this company catalog."));
    }

    void customCoinIsValidatedThenAdded()
    {
        list->addsFillHistory = true;
        f->backend.onJson("GET", QStringLiteral("/user-coin-validate"), 404, "{\"detail\":\"Not Found\"}");
        exchange->onJson("GET", QStringLiteral("/fapi/v2/ticker/price"), 200, "{\"symbol\":\"ETHUSDT\",\"price\":\"3000\"}");
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        QVERIFY(run(screen->state().saveCustomCoin(QStringLiteral(" eth/usdt "))));
        QCOMPARE(list->addedSymbols(), QStringList{"ETH"});
        // The backend is asked with the trimmed, upper-cased text, slash included, while the add
        // above sends only the coin, ETH.
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/user-coin-validate")).first().query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded),
                 QStringLiteral("ETH/USDT"));
        QTRY_VERIFY(root->messenger()->isShowing());
        QVERIFY(root->messenger()->currentText().startsWith(QStringLiteral("ETH/USDT added. Its recent history is being filled")));
        QTRY_COMPARE(list->listingLoads(), 2);

        // A 400 shows the not-listed text whatever the detail says, and adds nothing.
        root->messenger()->clearSnackBars();
        f->backend.onJson("GET", QStringLiteral("/user-coin-validate"), 400, "{\"valid\":false,\"detail\":\"weird\"}");
        QVERIFY(!run(screen->state().saveCustomCoin(QStringLiteral("xyz"))));
        QCOMPARE(list->addedSymbols(), QStringList{"ETH"});
        QTRY_VERIFY(root->messenger()->isShowing());
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("This coin is either new or not listed in the Binance Exchange"));
    }

    void deleteAfterConfirmation()
    {
        list->fill(2);
        list->manageCompanyCoins = true;
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        click(button("my-coins-delete:2"));
        // The dialog's parts are looked up with a null root here and below, not under window().
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(MyCoinsScreen::kDeleteDialog)));
        QCOMPARE(require<QLabel>(nullptr, QString::fromLatin1(MyCoinsScreen::kDeleteText))->text(),
                 QStringLiteral("Delete 1 selected coin(s)?"));
        QVERIFY(isShown(nullptr, QString::fromLatin1(MyCoinsScreen::kOwnListNote)));
        click(require<QPushButton>(nullptr, QString::fromLatin1(MyCoinsScreen::kConfirmDelete)));
        QTRY_COMPARE(list->deletions(), (QList<QList<qint64>>{{2}}));
        waitLoaded(screen, 2);
        QCOMPARE(screen->state().coins().size(), 1);

        // The member coins link deletes nothing, and the list reloads when that page closes.
        click(button("my-coins-delete:1"));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(MyCoinsScreen::kMemberCoinsLink)));
        click(require<QPushButton>(nullptr, QString::fromLatin1(MyCoinsScreen::kMemberCoinsLink)));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("company-coins"));
        QCOMPARE(list->deletions().size(), 1);
        // Opening the member coins page does not reload by itself; the count moves to 3 only after
        // the pop.
        QCOMPARE(list->listingLoads(), 2);
        root->navigator()->pop();
        waitLoaded(screen, 3);
        QCOMPARE(list->deletions().size(), 1);
    }

    // ---- What shows -----------------------------------------------------------------------------

    void titleBannerAssetClassesAndRemovedCoins()
    {
        list->fill(2);
        list->coins[0].assetClass = QStringLiteral("crypto");
        list->coins[1].assetClass.clear();
        list->privateWatchlist = true;
        list->removedCoinsJson = "[{\"symbol\":\"LUNA\",\"source\":\"BINANCE\",\"reason\":\"delisted\"},"
                                 "{\"symbol\":\"ACME\",\"source\":\"COMPANY\"},"
                                 "{\"symbol\":\"OLD\",\"source\":\"X\",\"reason\":\"  gone  \"},\"TEXT\","
                                 "{\"symbol\":7,\"source\":null}]";
        MyCoinsScreen *screen = openScreen();
        // Has to be checked before waitLoaded(): the private title and banner depend on a flag
        // that arrives with the first listing.
        QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kTitle)), QStringLiteral("My Coins"));
        QVERIFY(!isShown(window(), QString::fromLatin1(MyCoinsScreen::kPrivateBanner)));
        waitLoaded(screen, 1);
        QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kTitle)), QStringLiteral("My private watchlist"));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(MyCoinsScreen::kPrivateBanner)));
        QCOMPARE(text(QStringLiteral("my-coins-asset:1")), QStringLiteral("Crypto"));
        // An empty asset class shows a dash rather than a blank cell.
        QCOMPARE(text(QStringLiteral("my-coins-asset:2")), QStringLiteral("—"));
        const QStringList lines{QStringLiteral("LUNA: no longer traded on Binance"), QStringLiteral("ACME: removed by your company"),
                                QStringLiteral("OLD: no longer offered (gone)"), QStringLiteral("7: no longer offered")};
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(text(QString::fromLatin1(MyCoinsScreen::kRemovedLinePrefix) + QString::number(i)), lines.at(i));
        QVERIFY(!findOrNull(window(), QString::fromLatin1(MyCoinsScreen::kRemovedLinePrefix) + QStringLiteral("4")));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        // Three states at two widths make six rows, and each row saves a light and a dark picture.
        for (const char *state : {"plain", "private", "empty"})
            for (int width : {400, 1280})
                QTest::addRow("%s_%d", state, width) << QString::fromLatin1(state) << width;
    }
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(int, width);
        if (state != u"empty")
            list->fill(6);
        // Nine filling loads are more than the single load made here, so the picture shows a coin
        // whose history is still being filled.
        if (state == u"plain")
            list->coins[2].fillingLoads = 9;
        if (state == u"private") {
            list->privateWatchlist = true;
            list->removedCoinsJson = "[{\"symbol\":\"LUNA\",\"source\":\"BINANCE\"},{\"symbol\":\"ACME\",\"source\":\"COMPANY\"}]";
        }
        window()->resize(width, 720);
        MyCoinsScreen *screen = openScreen();
        waitLoaded(screen, 1);
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Lets the window repaint in the new theme before it is captured; the same open screen
            // serves both modes.
            pump(30);
            saveScreenshot(window(), QStringLiteral("my_coins_%1_%2_%3")
                                         .arg(state)
                                         .arg(width)
                                         .arg(mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file rather than in a header.
QV_TEST_CLASS(MyCoinsTest)
#include "my_coins_test.moc"
