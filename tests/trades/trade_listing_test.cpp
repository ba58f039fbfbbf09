/*
 * Runs the trade listing against a fake backend and checks both the requests it sends and what it
 * shows. Before each test, init builds a new application, signs in, waits for the home route,
 * registers the replies and clears the request log, so request counts start at zero. Most tests
 * then push a listing screen, let the event loop finish its load with QTRY checks, and find
 * widgets by object name under the window. Replies are swapped during a test to bring about slow,
 * empty or failed loads, and the log is cleared before a step whose requests are counted.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/book/trade_list_row.h"
#include "trades/book/trade_listing_screen.h"
#include "trades/book/trades_api.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

// The workspace and role decide which of the two paths is asked. Both get the same reply in init,
// so only the request log can tell them apart.
const QString kListingTradesPath = QStringLiteral("/trading/strategy-trades");
const QString kCompanyTradesPath = QStringLiteral("/company/trading/strategy-trades");

// The tests rely on this content: trades 41 and 42, one text element that is no trade, and a total
// of 3.
QByteArray listingFixture() { return FakeBackend::fixture(QStringLiteral("trades/strategy_trades.json")); }

} // namespace

class TradeListingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Comes from the fixture in f, so init must set it again for each test.
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Needs init to have run. The screen is handed to the navigator, and the returned pointer is
    // only for inspection. Tests that open no trade leave the callback empty.
    trades::TradeListingScreen *openListing(trades::TradeListingScreen::OpenTrade openTrade = {})
    {
        auto *screen = new trades::TradeListingScreen(f->context->session, f->context->backend, std::move(openTrade));
        root->navigator()->push(screen, QStringLiteral("trade-listing"));
        return screen;
    }
    // Every row uses the same label keys, so the row is found by its id first and the label inside
    // it. Looking both up on each call avoids holding a widget across a reload.
    QString rowText(int id, const char *key)
    {
        QWidget *row = require(window(), QString::fromLatin1(trades::TradeListRow::kKeyPrefix) + QString::number(id));
        return require<QLabel>(row, QString::fromLatin1(key))->text();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        // Signing in brings up the home route through the event loop. Without this wait a test
        // could push its screen before home has arrived.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        f->backend.onJson("GET", kListingTradesPath, 200, listingFixture());
        f->backend.onJson("GET", kCompanyTradesPath, 200, listingFixture());
        // Drops the requests made while signing in, so the counts hold only what the test itself
        // causes.
        f->backend.clearRequests();
    }
    // Qt Test calls this after each test, also a failed one, so no window or backend carries over
    // into the next.
    void cleanup() { f.reset(); }

    // The list request by role, and the symbol as typed (trimmed, case kept).
    void queryPerRole_data()
    {
        QTest::addColumn<QString>("tenantType");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        const QString personal = QString::fromLatin1(auth::kPersonal), company = QString::fromLatin1(auth::kCompany);
        QTest::newRow("personal") << personal << "" << "" << kListingTradesPath << "trade_status=all&limit=50&offset=0";
        // The spaces around the symbol go, its case stays, and the slash is sent as %2F.
        QTest::newRow("owner") << company << "OWNER" << " btc/usdt " << kCompanyTradesPath
                               << "trade_status=all&limit=50&offset=0&symbol=btc%2Fusdt";
        // A bare + in a query is commonly read as a space, so it has to travel as %2B.
        QTest::newRow("admin") << company << "ADMIN" << "a+b" << kCompanyTradesPath
                               << "trade_status=all&limit=50&offset=0&symbol=a%2Bb";
        // A company member without the owner or admin role uses the personal path. A symbol of
        // spaces only is left out of the query, not sent empty.
        QTest::newRow("member") << company << "MEMBER" << "   " << kListingTradesPath << "trade_status=all&limit=50&offset=0";
    }
    void queryPerRole()
    {
        QFETCH(QString, tenantType);
        QFETCH(QString, role);
        QFETCH(QString, symbol);
        QFETCH(QString, path);
        QFETCH(QString, query);
        auth::Workspace workspace;
        workspace.tenantId = 7;
        workspace.tenantType = tenantType;
        // An empty column means that the role stays unset, which is not the same as a role with
        // empty text.
        if (!role.isEmpty())
            workspace.tenantRole = role;
        // The workspace must be in the session before tradesCompanyScope reads it below.
        f->context->session.setWorkspace(workspace);
        trades::TradesApi api(f->context->backend);
        trades::TradeListQuery q;
        q.companyScope = trades::tradesCompanyScope(f->context->session);
        q.symbol = symbol;
        const json::Object reply = run(api.fetchStrategyTrades(q));
        // The total is the backend's own count and is passed on untouched: 3, although the listing
        // shows two rows.
        QCOMPARE(reply.at("total").to_number<int>(), 3);
        const QList<RecordedRequest> sent = f->backend.requestsTo(path);
        QCOMPARE(sent.size(), 1);
        // The other path must stay unused, or trades of the wrong scope would be asked for as
        // well.
        QCOMPARE(f->backend.countOf(path == kListingTradesPath ? kCompanyTradesPath : kListingTradesPath), 0);
        const RecordedRequest request = sent.first();
        // Compares the encoded form, so both the order of the parameters and their escaping are
        // fixed.
        QCOMPARE(request.query.toString(QUrl::FullyEncoded), query);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tk"));
        // "a+b" reaches the server as the text a+b.
        if (symbol == QLatin1String("a+b"))
            QCOMPARE(request.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("a+b"));
    }

    void rowsAndFilters()
    {
        trades::TradeListingScreen *screen = openListing();
        QTRY_COMPARE(screen->trades().size(), 2);  // the text element is skipped
        QCOMPARE(rowText(41, trades::TradeListRow::kTitle), QString::fromUtf8("BTC/USDT · LONG · 20x Isolated"));
        QCOMPARE(rowText(41, trades::TradeListRow::kSubtitle), QStringLiteral("SL 65000  TP 70000"));
        QCOMPARE(rowText(41, trades::TradeListRow::kStatus), QStringLiteral("Open"));
        QCOMPARE(rowText(41, trades::TradeListRow::kPnl), QStringLiteral("12.50"));
        QCOMPARE(rowText(42, trades::TradeListRow::kTitle), QString::fromUtf8("ETH/USDT · SHORT · 12x Cross"));
        // A trailing stop of 0 still gets its TSL part, while trade 41 shows none.
        QCOMPARE(rowText(42, trades::TradeListRow::kSubtitle), QStringLiteral("SL 3200  TP 2900.5  TSL 0"));
        QCOMPARE(rowText(42, trades::TradeListRow::kStatus), QStringLiteral("Closed"));
        QCOMPARE(rowText(42, trades::TradeListRow::kPnl), QStringLiteral("-3.46"));
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Gives the event loop time to repaint in the new theme before the picture is taken.
            pump(20);
            saveScreenshotAndMalay(window(), QStringLiteral("trade_listing_")
                                         + (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }

        // A status change reloads with the new status and shows the progress ring meanwhile.
        FakeResponse slow = FakeResponse::json(200, "{\"trades\":[]}");
        // Keeps the load running long enough for the loading state to be seen.
        slow.delayMs = 300;
        f->backend.on("GET", kListingTradesPath, slow);
        f->backend.clearRequests();
        auto *status = require<QComboBox>(window(), trades::TradeListingScreen::kStatus);
        status->setCurrentIndex(2);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand. Index 2 is the "closed" entry, as the query below shows.
        Q_EMIT status->activated(2);
        // No event has been processed since the signal, so the loading state must be set at once
        // and not when the request goes out.
        QVERIFY(screen->isLoading());
        QVERIFY(f->backend.waitForRequest(kListingTradesPath));
        QCOMPARE(f->backend.requestsTo(kListingTradesPath).last().query.queryItemValue(QStringLiteral("trade_status")), QStringLiteral("closed"));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(screen->trades().isEmpty());
        QVERIFY(require<QLabel>(window(), trades::TradeListingScreen::kEmpty)->isVisible());
        QCOMPARE(require<QLabel>(window(), trades::TradeListingScreen::kEmpty)->text(), QStringLiteral("No trades found"));

        // Typing alone does not reload; Enter does, and F5 too.
        auto *symbol = require<QLineEdit>(window(), trades::TradeListingScreen::kSymbol);
        f->backend.clearRequests();
        QTest::keyClicks(symbol, QStringLiteral("eth"));
        // An unwanted request would need the event loop to show up; the pause gives it that chance
        // before the count is checked.
        pump(50);
        QCOMPARE(f->backend.countOf(kListingTradesPath), 0);
        QTest::keyClick(symbol, Qt::Key_Return);
        QVERIFY(f->backend.waitForRequest(kListingTradesPath));
        QCOMPARE(f->backend.requestsTo(kListingTradesPath).last().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("eth"));
        // Enter's load must be over first, so that F5 starts from an idle screen.
        QTRY_VERIFY(!screen->isLoading());
        // Qt shortcuts work only in the active window, so the window is activated before F5 is
        // pressed.
        QVERIFY(testsupport::activateWindowOf(screen));
        QTest::keyClick(screen, Qt::Key_F5);
        // The log was last cleared before typing: Enter made the first request, so F5 must make
        // the second.
        QVERIFY(f->backend.waitForRequest(kListingTradesPath, 2));
    }

    void latestLoadWinsAndFailureKeepsRows()
    {
        trades::TradeListingScreen *screen = openListing();
        QTRY_COMPARE(screen->trades().size(), 2);
        // The first load is slow and answers with nothing; the second is quick: the second decides.
        f->backend.onHandler("GET", kListingTradesPath, [](const RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("trade_status")) == QLatin1String("open")) {
                FakeResponse late = FakeResponse::json(200, "{\"trades\":[]}");
                late.delayMs = 500;
                return late;
            }
            return FakeResponse::json(200, "{\"trades\":[{\"id\":9,\"symbol\":\"SOL/USDT\",\"status\":\"closed\"}]}");
        });
        // Both calls run without returning to the event loop, so the "open" load is still under
        // way when the "closed" one starts.
        screen->setStatusFilter(QStringLiteral("open"));
        screen->setStatusFilter(QStringLiteral("closed"));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->trades().size(), 1);
        // The wait of 800 ms outlasts the 500 ms delay, so the late empty reply has had time to
        // arrive. Had it been applied, the count would fall from 1 to 0.
        pump(800);
        QCOMPARE(screen->trades().size(), 1);

        // A failed load keeps the rows and says why.
        f->backend.onJson("GET", kListingTradesPath, 500, "{\"detail\":\"boom\"}");
        require<QToolButton>(window(), trades::TradeListingScreen::kRefresh)->click();
        QTRY_VERIFY(ui::messengerOf(screen)->currentText().startsWith(QStringLiteral("Error loading trades: ")));
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->trades().size(), 1);
        // The row widget must survive too, not just the entry in the screen's list.
        QVERIFY(findOrNull(window(), QStringLiteral("trade-list-row-9")));
    }

    void savedEditReloads()
    {
        int opened = 0;
        bool answer = false;
        // The callback's result tells the screen whether to reload. It captures answer by
        // reference, so changing the variable later decides the next opening.
        trades::TradeListingScreen *screen = openListing([&](QWidget *, trades::StrategyTrade trade) -> QCoro::Task<bool> {
            ++opened;
            // QCOMPARE leaves its function with a plain return, which a coroutine does not allow,
            // so it sits in a lambda of its own. A mismatch is still recorded, but the coroutine
            // goes on.
            [&] { QCOMPARE(trade.id, std::optional<qint64>(41)); }();
            co_return answer;
        });
        QTRY_COMPARE(screen->trades().size(), 2);
        f->backend.clearRequests();
        QWidget *row = require(window(), QStringLiteral("trade-list-row-41"));
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(opened, 1);
        pump(100);
        // The callback answered false, so after 100 ms there must still be no new list request.
        QCOMPARE(f->backend.countOf(kListingTradesPath), 0);
        answer = true;
        // The row is looked up again instead of trusting the earlier pointer. This time the
        // keyboard opens it, and the answer true must lead to a reload.
        row = require(window(), QStringLiteral("trade-list-row-41"));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        QTRY_COMPARE(opened, 2);
        QVERIFY(f->backend.waitForRequest(kListingTradesPath));
    }
};

// As this Q_OBJECT class also lives in a .cpp file, the .moc include has to stay below it.
QV_TEST_CLASS(TradeListingTest)
#include "trade_listing_test.moc"
