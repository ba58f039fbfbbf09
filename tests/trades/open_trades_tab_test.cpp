/*
 * Qt tests of the dashboard's open trades tab, from its plain helpers (who may manage, box height,
 * row colours, the row reader) up to whole screens driven by clicks and keys. Most widget tests
 * build a CardRig: it signs a role in, cans the backend's answers and creates the card through the
 * widget registry on top of a FakeTradesTab. A test pushes rows in with set(), acts on the table
 * or the buttons, then reads the fake's counters and the backend's request log. The last test
 * swaps the fake for the dashboard's own state and loaders, so filtering and sorting are real
 * there. Requests and closing dialogs finish in the event loop, hence the waiting QTRY checks, and
 * a short pump before checking that nothing more happened.
 */
#include "../dashboard/dashboard_fixture.h"

#include "support/fake_backend.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/price_candles.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/my_coins_api.h"
#include "dashboard/record_details_view.h"
#include "dashboard/trends_info_card.h"
#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "trades/book/new_trade_form_page.h"
#include "trades/book/open_trades_card.h"
#include "trades/book/open_trades_table.h"
#include "trades/book/trade_book_kinds.h"
#include "trades/book/trade_editor_dialog.h"
#include "trades/book/trades_api.h"
#include "trades/book/trade_listing_screen.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "widget_kit/role_gates.h"
#include "widget_kit/trades_tab.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;
using dashboardtest::DashboardFixture;
using dashboardtest::Role;

namespace {

// The dashboard loads its rows from this path, and a trade's record is read from it with the row's
// id appended, as in "/41".
const QString kOpenRowsPath = QStringLiteral("/generic/data/strategy_trades");
// One path serves the lookup and the listing (GET), a close (PUT with the id appended) and a new
// trade (POST); the fake backend tells them apart by method.
const QString kTradesPath = QStringLiteral("/trading/strategy-trades");
// DOGE is left out on purpose: the fixture holds five rows, and the dashboard test expects the
// four whose coins are listed here, whether written as a bare coin or as a pair.
const QByteArray kUserCoins = R"([{"symbol":"BTCUSDT"},{"symbol":"ETH"},{"symbol":"SOLUSDT"}])";

// Decoded afresh on each call, so a test may take the rows apart or repeat them without touching
// another test's data.
json::Array openRows()
{
    return json::decode(FakeBackend::fixture(QStringLiteral("trades/open_trades_page.json"))).as_object().at("data").as_array();
}

// The dashboard as the open trades tab sees it, with its reloads and sorts counted.
class FakeTradesTab : public widget_kit::TradesTab {
public:
    // The card follows this signal. A test that changes a field directly, not through set(), has
    // to emit it itself before the card can notice.
    ui::Notifier notifier;
    QList<widget_kit::OpenTradeRow> rows;
    bool loading = false;
    QString sortColumn = QStringLiteral("id");
    bool ascending = false;
    int reloads = 0;
    // Requests to sort are only recorded. The fake leaves its rows in the order given, so tests on
    // it check what was asked for and not a resulting order.
    QStringList sorts;
    QString pageKind;
    // The two builders are kept uncalled until a test runs them, which lets it supply its own back
    // callback and own the widget it gets.
    EmbeddedBuilder embedded;
    std::function<QWidget *()> fullScreen;
    std::optional<widget_kit::PnlReport> report;
    // Runs when a page is shown (the dashboard replaces its body, the tab included).
    std::function<void()> onPageShown;

    // Rows and flag are both stored before the signal goes out, so a listener that reads them back
    // during the emit sees one matching state. Going through the JSON reader also drops entries
    // that are not maps, as the dashboard's rows would be.
    void set(const json::Array &next, bool nowLoading)
    {
        rows = widget_kit::readOpenTradeRows(next);
        loading = nowLoading;
        Q_EMIT notifier.changed();
    }

    ui::Notifier &changes() override { return notifier; }
    const QList<widget_kit::OpenTradeRow> &openTrades() const override { return rows; }
    bool openTradesLoading() const override { return loading; }
    QString openTradesSortColumn() const override { return sortColumn; }
    bool openTradesSortAscending() const override { return ascending; }
    void sortOpenTradesBy(const QString &column) override { sorts << column; }
    void reloadOpenTrades() override { ++reloads; }
    const std::optional<widget_kit::PnlReport> &dailyReport() const override { return report; }
    bool dailyReportLoading() const override { return false; }
    bool showTotalPnl() const override { return true; }
    void setShowTotalPnl(bool) override {}
    // The hook runs last because it may delete the card that made this call. What was stored
    // before it belongs to the fake, so it stays readable once the card is gone.
    void showDetailPage(const QString &kind, EmbeddedBuilder buildEmbedded, std::function<QWidget *()> buildFullScreen) override
    {
        pageKind = kind;
        embedded = std::move(buildEmbedded);
        fullScreen = std::move(buildFullScreen);
        if (onPageShown)
            onPageShown();
    }
};

// The tab on a fake dashboard, in the fixture's window (with a messenger for its snack bars).
struct CardRig {
    // Declared first, so it is built before the members that use its session, client and window,
    // and destroyed after them.
    DashboardFixture f;
    testsupport::ManualClock clock;
    FakeTradesTab tab;
    widget_kit::WidgetKinds kinds;
    // Neither pointer owns its object: the messenger is a child of the window, and adding the card
    // to the window's layout makes it a child too, so the window deletes both.
    ui::Messenger *messenger = nullptr;
    trades::OpenTradesCard *card = nullptr;

    // The role and the window's size are set before the card is created, so its first layout and
    // its choice of buttons already start from them.
    explicit CardRig(Role role, QSize window = QSize(1280, 720))
    {
        f.signIn(role);
        f.window->resize(window);
        messenger = new ui::Messenger(f.window.get());
        // Price requests for the futures service go to the fake backend as well, so the ticker
        // answer below is used and no test depends on the network.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, f.backend.baseUrl());
        f.backend.onJson("GET", QStringLiteral("/user-coins"), 200, kUserCoins);
        f.backend.onJson("GET", QStringLiteral("/fapi/v2/ticker/price"), 200, R"({"symbol":"BTCUSDT","price":"67000"})");
        api::ApiClient *client = &f.client;
        // The callbacks hold a pointer to the fixture's client and to this rig, so the rig has to
        // stay where it is for as long as the services are in use.
        trades::TradeBookServices services{&f.session, &f.client, [client] { return dashboard::fetchUserCoins(*client); },
                                           [this] { return clock.makeTimer(); }};
        trades::registerTradeBookKinds(kinds, services);
        dashboard::registerRecordDetailsKinds(kinds, dashboard::RecordDetailsServices{f.session});
        widget_kit::HostedWidgetParams params;
        params.tradesTab = &tab;
        widget_kit::HostedWidget *hosted = kinds.create(QString::fromLatin1(widget_kit::kind::kOpenTradesCard), params);
        // The cast gives null when the registry returns nothing or a widget of another type. The
        // card then stays unset and is not added to the window, which tabStates checks first.
        card = dynamic_cast<trades::OpenTradesCard *>(hosted);
        if (card) {
            f.window->layout()->addWidget(card);
            card->show();
        }
    }
    QWidget *window() { return f.window.get(); }
    // Needs a card: not to be called after a test has deleted it.
    trades::OpenTradesTable *table() { return card->table(); }
    // Clicks the cell of a row and column.
    void clickCell(int row, int column)
    {
        // The rectangle is in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the table. The point lies 4 px inside the cell's left padding, on
        // the start of its content, because a click in the empty middle of a wide cell might miss
        // it.
        const QRect rect = table()->cellRect(row, column);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + trades::kOpenTradeHorizontalMargin + 4, rect.center().y()));
    }
    // Passes a null modal on as a null panel, so a dialog that did not open shows up as a failed
    // check in the caller instead of a crash here.
    QWidget *panelOf(QWidget *modal) { return modal ? modal->findChild<QWidget *>(QStringLiteral("bottom-sheet-panel")) : nullptr; }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, with cleanup() after every one.
class OpenTradesTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Theme and locale are shared by the whole process: without this, the dark theme of
        // onTheDashboard or the last language of headerTitle would leak into the next test.
        useBasicTheme();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Who may manage simulated trades: the company role decides in a company workspace, the
    // platform flags in the personal one.
    void canManageTrades_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<bool>("manages");
        QTest::newRow("company owner") << true << "OWNER" << false << false << true;
        QTest::newRow("company admin") << true << "ADMIN" << false << false << true;
        // Both platform flags are set and the answer is still no: inside a company they must not
        // make up for a weak role.
        QTest::newRow("company member, platform admin") << true << "MEMBER" << true << true << false;
        QTest::newRow("company viewer") << true << "VIEWER" << false << false << false;
        QTest::newRow("company, no role") << true << "" << false << false << false;
        QTest::newRow("personal admin") << false << "" << true << false << true;
        QTest::newRow("personal sub-admin") << false << "" << false << true << true;
        // A role left over from a company workspace counts for nothing once the workspace is
        // personal; here neither platform flag is set, so the answer is no.
        QTest::newRow("personal, a stale owner role") << false << "OWNER" << false << false << false;
        QTest::newRow("personal member") << false << "" << false << false << false;
    }
    void canManageTrades()
    {
        QFETCH(bool, company);
        QFETCH(QString, role);
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        QFETCH(bool, manages);
        // Each case is checked twice, first with plain values and then through a session carrying
        // the same values, so the session overload cannot drift from the rule.
        QCOMPARE(widget_kit::canManageTrades(company, role, admin, subadmin), manages);
        auth::SessionState session;
        auth::SessionProfile profile;
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantType = company ? QString::fromLatin1(auth::kCompany) : QString::fromLatin1(auth::kPersonal);
        // An empty role stands for no role at all, so the field keeps its default instead of being
        // set to an empty string.
        if (!role.isEmpty())
            workspace.tenantRole = role;
        session.setWorkspace(workspace);
        QCOMPARE(widget_kit::canManageTrades(session), manages);
    }

    // The table's box: 42 px a row plus 58, the lower bound by the window's width, the upper one
    // by its height; a window too low for both takes the lower bound.
    void boxHeight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("height");
        // One row needs 42 + 58 = 100 px, which is under both lower bounds: 104 px below a window
        // width of 600, 118 px from there on.
        QTest::newRow("1 row, narrow") << 1 << QSize(599, 720) << 104;
        QTest::newRow("1 row, wide") << 1 << QSize(600, 720) << 118;
        QTest::newRow("3 rows") << 3 << QSize(1280, 720) << 184;
        // Ten rows would need 10 * 42 + 58 = 478 px, so the upper bound of 380 px applies and the
        // rest is reached by scrolling.
        QTest::newRow("10 rows at 720 px high") << 10 << QSize(1280, 720) << 380;
        // Half of 599 is 299.5, cut down to 299 whole pixels.
        QTest::newRow("10 rows at 599 px high: half the window") << 10 << QSize(1280, 599) << 299;
        // Half of 200 px is 100, less than the lower bound of 118, so the bounds cross. The lower
        // one has to be applied last; std::clamp is undefined when its low bound exceeds its high
        // one.
        QTest::newRow("200 px window, wide: the lower bound") << 10 << QSize(1280, 200) << 118;
        QTest::newRow("200 px window, narrow: the lower bound") << 1 << QSize(500, 200) << 104;
    }
    void boxHeight()
    {
        QFETCH(int, rows);
        QFETCH(QSize, window);
        QFETCH(int, height);
        QCOMPARE(trades::openTradesBoxHeight(rows, window), height);
    }

    // Rows by market regime: ranging in amber (any case), high volatility in the falling colour of
    // the colour scheme, nothing else tinted.
    void rowColors_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("redUp");
        QTest::addColumn<QString>("color");
        QTest::newRow("ranging, light") << QByteArray(R"({"market_regime":"RANGING"})") << false << false << "#fef87f";
        // Spaces around the word and its case are both ignored, so " ranging " gets the same tint
        // as "RANGING", here in its dark shade.
        QTest::newRow("ranging in lower case, dark") << QByteArray(R"({"market_regime":" ranging "})") << true << false << "#5c4f12";
        QTest::newRow("high volatility, light") << QByteArray(R"({"market_regime":"HIGH_VOLATILITY"})") << false << false << "#ffcece";
        QTest::newRow("high volatility, dark") << QByteArray(R"({"market_regime":"high_volatility"})") << true << false << "#5a2530";
        // With red for rising prices the falling colour is green, so the same regime turns from a
        // red tint to a green one.
        QTest::newRow("high volatility, light, red up") << QByteArray(R"({"market_regime":"HIGH_VOLATILITY"})") << false << true << "#cdefd2";
        QTest::newRow("high volatility, dark, red up") << QByteArray(R"({"market_regime":"HIGH_VOLATILITY"})") << true << true << "#1f4a2c";
        QTest::newRow("trending") << QByteArray(R"({"market_regime":"TRENDING"})") << false << false << "";
        QTest::newRow("no regime") << QByteArray(R"({"market_regime":null})") << true << false << "";
        // Valid JSON, but a string and not a map, even though its text is a known regime: the
        // reader skips it and no colour is asked for.
        QTest::newRow("not a map") << QByteArray(R"("RANGING")") << false << false << "";
    }
    void rowColors()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, dark);
        QFETCH(bool, redUp);
        QFETCH(QString, color);
        // Has to exist before the colour scheme is built and outlive its use.
        DashboardFixture f;  // the preferences the scheme reads
        const settings::MarketColorScheme scheme(redUp ? settings::RisingColor::Red : settings::RisingColor::Green);
        // A row that is not a map is no trade: the table has no row to tint.
        const QList<widget_kit::OpenTradeRow> read = widget_kit::readOpenTradeRows(json::Array{json::decode(row)});
        // Blue matches none of the expected colours, so a row that wrongly took its fill from this
        // argument would fail the comparison.
        const std::optional<QColor> fill =
            read.isEmpty() ? std::nullopt : trades::openTradeRowColor(read.first(), dark, scheme, QColor(Qt::blue));
        // No fill becomes a null string, which Qt compares as equal to the empty one in the table.
        QCOMPARE(fill ? fill->name() : QString(), color);
    }

    // The rows' reader: the id as shown and as a whole number, a hand-placed trade by its missing
    // or null signal time, a missing or null cell as absent, and what a sort compares (numbers
    // numerically, reals and lists by their plain text).
    void openTradeRowReader_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("sizeAbsent");
        QTest::addColumn<bool>("sizeNumber");
        QTest::addColumn<QString>("sizeSortText");
        // The signal time is any non-null value, here just "t": its presence alone makes this a
        // signal trade, and the text is not read as a time.
        QTest::newRow("whole id, signal trade") << QByteArray(R"({"id":7,"symbol":"BTC/USDT","signal_candle_time":"t","position_size":10})")
                                                << "7" << qint64(7) << "BTC/USDT" << false << false << true << "10";
        // An id sent as text still yields the number 12. An empty signal time is present, so the
        // trade is not manual, and "1.50" stays text with its trailing zero because it did not
        // arrive as a number.
        QTest::newRow("id text, empty signal time") << QByteArray(R"({"id":"12","signal_candle_time":"","position_size":"1.50"})")
                                                    << "12" << qint64(12) << "" << false << false << false << "1.50";
        // Reals with no fraction lose it: 7.0 becomes the id 7 and 1.0 sorts as "1". There is no
        // signal time at all, so the trade counts as manual.
        QTest::newRow("real id and size") << QByteArray(R"({"id":7.0,"position_size":1.0})") << "7" << qint64(7) << "" << true
                                          << false << true << "1";
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"symbol":null,"signal_candle_time":null,"position_size":null})")
                               << "" << qint64(-1) << "" << true << true << false << "";
        // A word is kept as the id's text but gives no number, so anything that needs the numeric
        // id has to cope with its absence.
        QTest::newRow("word id, list size") << QByteArray(R"({"id":"abc","position_size":[1]})") << "abc" << qint64(-1) << ""
                                            << true << false << false << "[1]";
    }
    void openTradeRowReader()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, idText);
        QFETCH(qint64, id);
        QFETCH(QString, symbol);
        QFETCH(bool, manual);
        QFETCH(bool, sizeAbsent);
        QFETCH(bool, sizeNumber);
        QFETCH(QString, sizeSortText);
        const widget_kit::OpenTradeRow read = widget_kit::readOpenTradeRow(json::decode(row).as_object());
        QCOMPARE(read.idText, idText);
        QCOMPARE(read.id.value_or(-1), id);
        QCOMPARE(read.symbol, symbol);
        QCOMPARE(read.manual, manual);
        // A null position_size still gives a cell, one whose value is absent, while a field that
        // is in none of these rows, such as pnl, gives a null pointer. Callers have to tell the
        // two apart.
        const widget_kit::OpenTradeCell *size = read.cell(QStringLiteral("position_size"));
        QVERIFY(size);
        QCOMPARE(size->value.isAbsent(), sizeAbsent);
        QCOMPARE(size->number, sizeNumber);
        QCOMPARE(size->sortText, sizeSortText);
        QVERIFY(!read.cell(QStringLiteral("pnl")));
    }

    // What the tab shows by the dashboard's state: a ring while the first load runs, the empty
    // card, then the table, which stays while a reload runs; managers get the two screens and
    // the edit action, members neither.
    void tabStates_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<bool>("manages");
        QTest::newRow("platform admin") << Role::Admin << true;
        QTest::newRow("company owner") << Role::CompanyOwner << true;
        QTest::newRow("company member") << Role::CompanyMember << false;
    }
    void tabStates()
    {
        QFETCH(Role, role);
        QFETCH(bool, manages);
        CardRig rig(role);
        QVERIFY(rig.card);
        QWidget *w = rig.window();
        // No rows while loading counts as the first load: the big ring replaces the body and the
        // small one takes the place of the refresh button.
        rig.tab.set({}, true);
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kLoading)));
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kRefreshing)));
        QVERIFY(!isShown(w, QString::fromLatin1(trades::OpenTradesCard::kRefresh)));
        QVERIFY(!isShown(w, QString::fromLatin1(trades::OpenTradesCard::kTableCard)));
        rig.tab.set({}, false);
        QVERIFY(!isShown(w, QString::fromLatin1(trades::OpenTradesCard::kLoading)));
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kEmpty)));
        // The notice is compared word for word, since it tells users that no real orders are sent;
        // fromUtf8 is needed for the dash in it.
        QCOMPARE(require<QLabel>(w, QString::fromLatin1(trades::OpenTradesCard::kNotice))->text(),
                 QString::fromUtf8("Simulated trades only — no orders are sent to any exchange. Not financial advice; trade at your own risk."));
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kRefresh)));

        rig.tab.set(openRows(), false);
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kTableCard)));
        // Loading again with rows present is a reload, so the table must not give way to the big
        // ring.
        rig.tab.set(openRows(), true);
        QVERIFY(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kTableCard)));
        QVERIFY(!isShown(w, QString::fromLatin1(trades::OpenTradesCard::kLoading)));
        QCOMPARE(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kTradeListing)), manages);
        QCOMPARE(isShown(w, QString::fromLatin1(trades::OpenTradesCard::kPlaceTrade)), manages);
        const trades::OpenTradesModel *model = rig.table()->tradesModel();
        // All five rows appear, DOGE included: keeping only the user's coins is the dashboard's
        // job, not the table's, as onTheDashboard shows with four.
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->columnCount(), 14);
        QCOMPARE(model->index(0, 0).data(trades::OpenTradesModel::EditableRole).toBool(), manages);
        // Ten rows in a window 720 px high: the upper bound, and the vertical bar always shown.
        json::Array ten;
        // The modulo runs through the five fixture rows twice, so ids repeat; only the number of
        // rows matters here.
        for (int i = 0; i < 10; ++i)
            ten.push_back(openRows().at(size_t(i % 5)));
        rig.tab.set(ten, false);
        // 10 * 42 + 58 = 478 px is cut to the 380 px allowed in a window 720 px high, the same
        // case as in boxHeight_data.
        QCOMPARE(rig.table()->height(), 380);
        QCOMPARE(rig.table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(rig.table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Refresh asks the dashboard.
        rig.tab.set(openRows(), false);
        click(require<QPushButton>(w, QString::fromLatin1(trades::OpenTradesCard::kRefresh)));
        QCOMPARE(rig.tab.reloads, 1);
        // A click on a member's trade number looks nothing up.
        // The company scope puts "/company" first.
        const QString lookup = role == Role::CompanyOwner ? QStringLiteral("/company") + kTradesPath : kTradesPath;
        // The lookup is given an answer for members too, so an unwanted request would be counted
        // below instead of failing in some other way.
        rig.f.backend.onJson("GET", lookup, 200, R"({"trades":[]})");
        rig.clickCell(0, 0);
        if (manages)
            QVERIFY(rig.f.backend.waitForRequest(lookup));
        // Gives a wrong or second request time to arrive; without the wait a member's count of 0
        // would pass at once and prove nothing.
        pump(50);
        QCOMPARE(rig.f.backend.countOf(lookup), manages ? 1 : 0);
    }

    // Cells, headings and the sort: the vocabulary's words, "Not set" for a missing value, the
    // arrow at the sorted column; a heading click or S on a cell asks the dashboard to sort.
    void cellsAndSorting()
    {
        CardRig rig(Role::Admin);
        QWidget *w = rig.window();
        // The sort state is set before the rows, so the single signal from set() brings the table
        // both.
        rig.tab.sortColumn = QStringLiteral("entry_price");
        rig.tab.ascending = true;
        rig.tab.set(openRows(), false);
        const trades::OpenTradesModel *model = rig.table()->tradesModel();
        const QStringList &columns = trades::openTradeColumns();
        // Columns are found by name, so the checks survive a reordering of the columns; the name
        // has to be one of openTradeColumns(), as indexOf gives -1 for others.
        auto cell = [&](int row, const char *column) { return model->cellText(row, int(columns.indexOf(QLatin1String(column)))); };
        QCOMPARE(cell(0, "id"), QStringLiteral("44"));
        QCOMPARE(cell(0, "symbol"), QStringLiteral("BTC/USDT"));
        QCOMPARE(cell(0, "direction"), QStringLiteral("Long"));
        QCOMPARE(cell(1, "leverage"), QStringLiteral("12x"));
        QCOMPARE(cell(0, "entry_price"), QStringLiteral("67,000.50"));
        QCOMPARE(cell(1, "market_regime"), QStringLiteral("High volatility"));
        QCOMPARE(cell(4, "timeframe"), QStringLiteral("Not set"));
        QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Entry Price"));
        // Section 6 is where entry_price stands in the table, so the arrow follows the dashboard's
        // sort column and not the last heading clicked.
        QCOMPARE(model->sortSection(), std::optional<int>(6));
        QVERIFY(model->sortAscending());
        // The regime colours and the manual trade's badge tip.
        QCOMPARE(model->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFE, 0xF8, 0x7F));
        QVERIFY(!model->index(3, 3).data(Qt::BackgroundRole).isValid());
        // Row 1 is the hand-placed trade, so its badge has its own tip where the other row
        // explains the edit action.
        QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Premium Trade"));
        QCOMPARE(model->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Edit or close this trade"));

        // The click lands 8 px into section 2, which holds the timeframe: far enough from the edge
        // that it does not grab the handle for resizing columns.
        QTest::mouseClick(rig.table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(rig.table()->horizontalHeader()->sectionViewportPosition(2) + 8, trades::kOpenTradeHeadingHeight / 2));
        QCOMPARE(rig.tab.sorts, QStringList{QStringLiteral("timeframe")});
        // Focus takes effect only in an active window, and the key press below needs the table to
        // have it.
        QVERIFY(activateWindowOf(rig.table()));
        rig.table()->setFocus();
        // Column 3 is the direction; S takes the sort column from the current cell, whatever its
        // row.
        rig.table()->setCurrentIndex(model->index(0, 3));
        QTest::keyClick(rig.table(), Qt::Key_S);
        QCOMPARE(rig.tab.sorts.last(), QStringLiteral("direction"));
        // A sort column outside the table shows no arrow.
        rig.tab.sortColumn = QStringLiteral("pnl");
        Q_EMIT rig.tab.notifier.changed();
        QCOMPARE(model->sortSection(), std::nullopt);
        QVERIFY(w);
    }

    // The symbol opens the trade's record over the dashboard body (embedded with back and full
    // screen, or as a page), by mouse or Enter.
    void symbolOpensRecord()
    {
        CardRig rig(Role::CompanyMember);
        // Row 1 is trade 41. Just this record is answered, so the request proves that the row's id
        // is used and not its symbol, which row 0 shares.
        rig.f.backend.onJson("GET", kOpenRowsPath + QStringLiteral("/41"), 200, R"({"id":41,"symbol":"BTC/USDT"})");
        rig.tab.set(openRows(), false);
        QVERIFY(activateWindowOf(rig.table()));
        rig.table()->setFocus();
        // Column 1 holds the symbol; Return acts on the current cell, so the same key in another
        // column would not open the record.
        rig.table()->setCurrentIndex(rig.table()->tradesModel()->index(1, 1));
        QTest::keyClick(rig.table(), Qt::Key_Return);
        QTRY_COMPARE(rig.tab.pageKind, QStringLiteral("record_details"));
        bool back = false;
        // The test plays the dashboard: it passes in the callbacks for back and full screen and
        // owns the widget it gets, having no parent to delete it.
        std::unique_ptr<QWidget> embedded(rig.tab.embedded([&back] { back = true; }, [] {}));
        QVERIFY(embedded);
        embedded->show();
        QVERIFY(rig.f.backend.waitForRequest(kOpenRowsPath + QStringLiteral("/41")));
        std::unique_ptr<QWidget> page(rig.tab.fullScreen());
        QVERIFY(page);
        // A click whose page replaces the dashboard's body, the tab and its table included.
        rig.tab.pageKind.clear();
        // Deletes the card while it is still handling its own click, so nothing on that path may
        // touch the card or its table after showDetailPage() returns. The null pointer lets the
        // last check prove that the hook ran.
        rig.tab.onPageShown = [&rig] {
            delete rig.card;
            rig.card = nullptr;
        };
        rig.clickCell(2, 1);
        QTRY_COMPARE(rig.tab.pageKind, QStringLiteral("record_details"));
        QVERIFY(!rig.card);
    }

    // The edit action works on the row's own trade, looked up among the symbol's open trades: with
    // two open trades of one coin, each row's pencil edits its row's trade; a close reloads, a
    // dismissal does not.
    void editOpensTheRowsOwnTrade()
    {
        CardRig rig(Role::Admin);
        QWidget *w = rig.window();
        // The list is laid out to catch wrong matches: another contract comes first, the trade of
        // the other row second, and the id 41 arrives as text. Taking the first entry, or matching
        // by symbol, would open the wrong trade.
        rig.f.backend.onJson("GET", kTradesPath, 200, R"({"trades":[
            {"id":57,"symbol":"BTC/USDT:PERP","status":"open"},
            {"id":44,"symbol":"BTC/USDT","direction":"LONG","entry_price":"67000","sl":65000,"tp":70000,"status":"open"},
            {"id":"41","symbol":"BTC/USDT","direction":"SHORT","entry_price":"68000","sl":70000,"tp":65000,"status":"open"}]})");
        // Both trades accept a close, so one sent to the wrong trade is caught by the request
        // counts and not hidden behind an error.
        rig.f.backend.onJson("PUT", kTradesPath + QStringLiteral("/41"), 200, "{}");
        rig.f.backend.onJson("PUT", kTradesPath + QStringLiteral("/44"), 200, "{}");
        rig.tab.set(openRows(), false);
        // Rows 0 and 1 are the open trades 44 and 41 of BTC/USDT.
        for (int row : {1, 0}) {
            // Starts each pass with an empty log, so the query read below belongs to this click.
            rig.f.backend.clearRequests();
            rig.clickCell(row, 0);
            QTRY_VERIFY(isShown(w, QString::fromLatin1(trades::TradeEditorDialog::kExitPrice)));
            const QUrlQuery query = rig.f.backend.requestsTo(kTradesPath).last().query;
            QCOMPARE(query.queryItemValue(QStringLiteral("trade_status")), QStringLiteral("open"));
            QCOMPARE(query.queryItemValue(QStringLiteral("limit")), QString::number(trades::kTradeListLimit));
            // Fully decoded, because the slash of the symbol may travel percent-encoded in the
            // query.
            QCOMPARE(query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("BTC/USDT"));
            if (row == 1) {
                require<QLineEdit>(w, trades::TradeEditorDialog::kExitPrice)->setText(QStringLiteral("67500"));
                click(require<QPushButton>(w, trades::TradeEditorDialog::kCloseButton));
                QTRY_COMPARE(rig.tab.reloads, 1);
                // Row 1 is trade 41, so the close must go there and leave 44, the other open trade
                // of the same coin, alone.
                QCOMPARE(rig.f.backend.countOf(kTradesPath + QStringLiteral("/41")), 1);
                QCOMPARE(rig.f.backend.countOf(kTradesPath + QStringLiteral("/44")), 0);
            } else {
                QTRY_VERIFY(ui::currentModal(w));
                QTest::keyClick(ui::currentModal(w), Qt::Key_Escape);
                QTRY_VERIFY(!isShown(w, QString::fromLatin1(trades::TradeEditorDialog::kExitPrice)));
                // A reload wrongly started by the dismissal gets its chance to run here; the count
                // must still be the 1 from the close in the first pass.
                pump();
                QCOMPARE(rig.tab.reloads, 1);
            }
        }
        // The row's trade no longer open (the other trade of the coin still is): the row's message.
        rig.f.backend.onJson("GET", kTradesPath, 200, R"({"trades":[{"id":44,"symbol":"BTC/USDT","status":"open"}]})");
        // Removes what is left of earlier messages, so the text waited for can only come from this
        // click.
        rig.messenger->clearSnackBars();
        rig.clickCell(1, 0);
        QTRY_COMPARE(rig.messenger->currentText(), QStringLiteral("BTC/USDT has no open trade any more."));
        QCOMPARE(rig.tab.reloads, 2);
        QVERIFY(!ui::currentModal(w));
    }

    // A trade closed elsewhere: the symbol's message, then a reload; a failed lookup shows the
    // error and reloads nothing.
    void vanishedAndFailedLookups()
    {
        CardRig rig(Role::Admin);
        rig.tab.set(openRows(), false);
        // The answer holds a trade of the right coin, its symbol ending in a stray space, but with
        // another id. It must not stand in for the row's trade.
        rig.f.backend.onJson("GET", kTradesPath, 200, R"({"trades":[{"id":3,"symbol":"ETHUSDT "}]})");
        rig.messenger->clearSnackBars();
        rig.clickCell(2, 0);
        QTRY_COMPARE(rig.messenger->currentText(), QStringLiteral("ETHUSDT has no open trade any more."));
        QCOMPARE(rig.tab.reloads, 1);
        QVERIFY(!ui::currentModal(rig.window()));

        // The message shown is the server's own detail text. The rows stay as they are, because a
        // failed request says nothing about whether the trade is still open.
        rig.f.backend.onJson("GET", kTradesPath, 500, R"({"detail":"Trades are resting"})");
        rig.messenger->clearSnackBars();
        rig.clickCell(2, 0);
        QTRY_COMPARE(rig.messenger->currentText(), QStringLiteral("Trades are resting"));
        // Still the one reload from the first half of the test.
        QCOMPARE(rig.tab.reloads, 1);
    }

    // The title stays whole on its line: narrow, the buttons show only their icons (their words
    // as tooltips); wide, they keep their words.
    void headerTitle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("words");
        for (const char *language : {"en", "ms", "zh"})
            QTest::addRow("1280_%s", language) << 1280 << QString::fromLatin1(language) << true;
        QTest::newRow("480_en") << 480 << "en" << false;
        QTest::newRow("480_ms") << 480 << "ms" << false;
        // What decides is whether the words fit, not a fixed width: at 480 px the shorter Chinese
        // text keeps its words while English and Malay fall back to icons.
        QTest::newRow("480_zh: room for the words too") << 480 << "zh" << true;
        QTest::newRow("360_zh") << 360 << "zh" << false;
    }
    void headerTitle()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(bool, words);
        // Set before the card is built, so its texts and their widths are in this language from
        // the start; cleanup() puts English back.
        l10n::CurrentCatalogue::instance().setLocale(language);
        CardRig rig(Role::Admin, QSize(width, 720));
        rig.tab.set(openRows(), false);
        QTRY_COMPARE(rig.window()->width(), width);
        // Lets the layout settle at the final width, since the choice between words and icons
        // depends on it.
        pump(20);
        const l10n::AppLocalizations &l = l10n::catalogueOf(rig.card);
        saveScreenshot(rig.window(), QStringLiteral("open_trades_header_%1_%2").arg(width).arg(language));
        auto *title = require<QLabel>(rig.card, QString::fromLatin1(trades::OpenTradesCard::kTitle));
        QCOMPARE(title->text(), l.sectionOpenTrades());
        // The text's width in its own font must fit the label's inner width, so the title is
        // neither clipped nor dependent on wrapping. On failure both numbers are printed.
        QVERIFY2(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(title->fontMetrics().horizontalAdvance(title->text())).arg(title->contentsRect().width())));
        auto *listing = require<QPushButton>(rig.card, QString::fromLatin1(trades::OpenTradesCard::kTradeListing));
        QCOMPARE(listing->text().isEmpty(), !words);
        // The tooltip is there in both forms, so a button reduced to its icon still tells what it
        // does; refresh likewise keeps its name for screen readers.
        QCOMPARE(listing->toolTip(), l.tradeListingTitle());
        QCOMPARE(require<QPushButton>(rig.card, QString::fromLatin1(trades::OpenTradesCard::kRefresh))->accessibleName(), l.tradeListingRefresh());
    }

    // The Trade Listing and the new-trade form: a dialog from 700 px, else the whole window;
    // closing the listing reloads, a created trade closes the form and reloads, a dismissed form
    // reloads nothing.
    void tradeScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("699 px: full screen") << 699 << false;
        QTest::newRow("700 px: a dialog") << 700 << true;
    }
    void tradeScreens()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        CardRig rig(Role::Admin, QSize(width, 720));
        QWidget *w = rig.window();
        rig.f.backend.onJson("GET", kTradesPath, 200, FakeBackend::fixture(QStringLiteral("trades/strategy_trades.json")));
        rig.tab.set(openRows(), false);
        QTRY_COMPARE(w->width(), width);
        // A failed check in here returns from the lambda alone: the failure is recorded, but the
        // test goes on after the call.
        auto expectPlacement = [&](QWidget *panel) {
            QVERIFY(panel);
            if (wide) {
                QCOMPARE(panel->width(), 620);
                // At most nine tenths of the window's 720 px, that is 648 px, so some of the
                // dashboard stays visible around the dialog.
                QVERIFY(panel->height() <= 720 * 9 / 10);
                QCOMPARE(panel->geometry().center().x(), QRect(QPoint(), w->size()).center().x());
            } else {
                QCOMPARE(panel->geometry(), QRect(QPoint(), w->size()));
            }
        };

        auto *listingButton = require<QPushButton>(w, QString::fromLatin1(trades::OpenTradesCard::kTradeListing));
        QVERIFY(activateWindowOf(listingButton));
        // Opened from the keyboard with the button focused, so that the return of the focus can be
        // checked after closing.
        listingButton->setFocus();
        QTest::keyClick(listingButton, Qt::Key_Space);
        QTRY_VERIFY(isShown(w, QString::fromLatin1(trades::TradeListingScreen::kScreen)));
        QWidget *listing = ui::currentModal(w);
        expectPlacement(rig.panelOf(listing));
        // Decided once: the window growing past the threshold keeps the way it opened.
        w->resize(wide ? 699 : 900, 720);
        QTRY_COMPARE(w->width(), wide ? 699 : 900);
        // One comparison for both ways: a full-screen panel must still follow the window's width
        // after the resize, and a dialog must still differ from it.
        QCOMPARE(rig.panelOf(listing)->width() == w->width(), !wide);
        if (!wide)
            saveScreenshotAndMalay(w, QStringLiteral("open_trades_listing_full_screen"));
        // Back to the first width, as the form opened later chooses its placement from the width
        // at that moment.
        w->resize(width, 720);
        QTRY_COMPARE(w->width(), width);
        QTRY_VERIFY(require<trades::TradeListingScreen>(w, QString::fromLatin1(trades::TradeListingScreen::kScreen))->trades().size() == 2);
        // Closing the listing reloads even though nothing was changed in it, unlike the form
        // dismissed below.
        QTest::keyClick(listing, Qt::Key_Escape);
        QTRY_COMPARE(rig.tab.reloads, 1);
        // The keyboard goes on from the button that opened it.
        QTRY_COMPARE(QApplication::focusWidget(), listingButton);

        click(require<QPushButton>(w, QString::fromLatin1(trades::OpenTradesCard::kPlaceTrade)));
        QTRY_VERIFY(isShown(w, QString::fromLatin1(trades::SimulatedTradeForm::kScreen)));
        expectPlacement(rig.panelOf(ui::currentModal(w)));
        if (wide)
            saveScreenshotAndMalay(w, QStringLiteral("open_trades_new_trade_dialog"));
        QTest::keyClick(ui::currentModal(w), Qt::Key_Escape);
        QTRY_VERIFY(!isShown(w, QString::fromLatin1(trades::SimulatedTradeForm::kScreen)));
        // Time for a wrong reload to show up before the count is compared with the 1 left by the
        // listing.
        pump();
        QCOMPARE(rig.tab.reloads, 1);

        click(require<QPushButton>(w, QString::fromLatin1(trades::OpenTradesCard::kPlaceTrade)));
        QTRY_VERIFY(isShown(w, QString::fromLatin1(trades::SimulatedTradeForm::kScreen)));
        auto *form = require<trades::SimulatedTradeForm>(w, QString::fromLatin1(trades::SimulatedTradeForm::kScreen));
        // The form loads its symbols in the background, so the test waits for them before choosing
        // one.
        QTRY_VERIFY(!form->symbolsLoading());
        form->selectTradeSymbol(QStringLiteral("BTC/USDT"));
        // Stop 95, entry 100 and target 105 lie in the order a long trade needs, so the form has
        // valid levels to send.
        require<QLineEdit>(w, trades::SimulatedTradeForm::kEntryPrice)->setText(QStringLiteral("100"));
        require<QLineEdit>(w, trades::SimulatedTradeForm::kStopLoss)->setText(QStringLiteral("95"));
        require<QLineEdit>(w, trades::SimulatedTradeForm::kTakeProfit)->setText(QStringLiteral("105"));
        rig.f.backend.onJson("POST", kTradesPath, 200, R"({"id":78,"symbol":"BTC/USDT"})");
        click(require<QPushButton>(w, trades::SimulatedTradeForm::kPlaceTrade));
        // One more than after the listing: a created trade reloads exactly once, and the form
        // closes by itself.
        QTRY_COMPARE(rig.tab.reloads, 2);
        QTRY_VERIFY(!isShown(w, QString::fromLatin1(trades::SimulatedTradeForm::kScreen)));
        QVERIFY(!ui::currentModal(w));
    }

    // On the dashboard: the registry's tab inside Trends Info over the dashboard's own load, its
    // rows kept by the user's coins and sorted by the headings; a reload keeps the rows shown.
    void onTheDashboard()
    {
        DashboardFixture f;
        f.signIn(Role::Admin);
        new ui::Messenger(f.window.get());
        f.backend.onJson("GET", QStringLiteral("/user-coins"), 200, kUserCoins);
        f.backend.onJson("GET", kOpenRowsPath, 200, FakeBackend::fixture(QStringLiteral("trades/open_trades_page.json")));
        api::PriceCandlesApi candles{f.client};
        widget_kit::WidgetKinds kinds;
        // The last two services are left empty, the user's coins and the timers, because this test
        // opens no form or editor that would need them.
        trades::registerTradeBookKinds(kinds, trades::TradeBookServices{&f.session, &f.client, {}, {}});
        dashboard::DashboardPageState &state = f.makeState();
        // Installed before the view is chosen and the card built, so a load started by either
        // finds its loader in place.
        dashboard::DashboardLoaders::install(state, candles);
        state.setTrendsInfoView(QStringLiteral("open_trades"));
        QWidget *window = f.window.get();
        auto *host = new dashboard::TrendsInfoCard(state, kinds, {}, window);
        f.window->layout()->addWidget(host);
        host->show();
        QTRY_VERIFY(isShown(window, QString::fromLatin1(trades::OpenTradesCard::kTableCard)));
        auto *card = require<trades::OpenTradesCard>(window, QString::fromLatin1(trades::OpenTradesCard::kSection));
        const trades::OpenTradesModel *model = card->table()->tradesModel();
        QCOMPARE(model->rowCount(), 4);  // DOGE is not among the user's coins
        // Four rows give 42 * 4 + 58 = 226 px, between the bounds for this window, so all rows
        // fit; the wait covers the layout that follows the load.
        QTRY_COMPARE(card->table()->height(), 42 * 4 + 58);

        // Reads the id column from top to bottom, which makes the order on screen comparable as
        // one list.
        auto ids = [&] {
            QStringList out;
            for (int r = 0; r < model->rowCount(); ++r)
                out << model->cellText(r, 0);
            return out;
        };
        QCOMPARE(ids(), (QStringList{"44", "41", "39", "37"}));
        // Loaded rows read as sorted by id, descending: the id heading reverses that.
        QHeaderView *header = card->table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 8, 10));
        QCOMPARE(ids(), (QStringList{"37", "39", "41", "44"}));
        QCOMPARE(state.openTrades().sortKey(), QStringLiteral("id"));
        QVERIFY(state.openTrades().sortAscending());
        // Section 6 is the entry price. Here the rows really move, so the top cell is checked
        // along with the arrow.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(6) + 8, 10));
        QCOMPARE(model->cellText(0, 6), QStringLiteral("150.25"));
        QCOMPARE(model->sortSection(), std::optional<int>(6));
        saveScreenshotAndMalay(window, QStringLiteral("open_trades_table_light"));
        useBasicTheme(ui::ThemeMode::Dark);
        // Row 1 in the current order is a ranging trade; its tint must change to the dark amber of
        // rowColors_data without the rows being loaded again.
        QTRY_COMPARE(model->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0x5C, 0x4F, 0x12));
        saveScreenshot(window, QStringLiteral("open_trades_table_dark"));
        QCOMPARE(card->table()->rowHeight(0), trades::kOpenTradeRowHeight);
        QCOMPARE(card->table()->horizontalHeader()->height(), trades::kOpenTradeHeadingHeight);

        // A slow reload keeps the table and shows the small ring.
        FakeResponse slow = FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("trades/open_trades_page.json")));
        // Holds the answer back for 400 ms, long enough to see the loading state with the old rows
        // still in place.
        slow.delayMs = 400;
        f.backend.on("GET", kOpenRowsPath, slow);
        click(require<QPushButton>(window, QString::fromLatin1(trades::OpenTradesCard::kRefresh)));
        QTRY_VERIFY(state.openTradesLoading());
        QVERIFY(isShown(window, QString::fromLatin1(trades::OpenTradesCard::kTableCard)));
        QVERIFY(isShown(window, QString::fromLatin1(trades::OpenTradesCard::kRefreshing)));
        QVERIFY(!isShown(window, QString::fromLatin1(trades::OpenTradesCard::kLoading)));
        QTRY_VERIFY_WITH_TIMEOUT(!state.openTradesLoading(), 10000);
        // The rows had been sorted by entry price; fresh ones come in the loaded order again, by
        // id and descending, so a reload does not keep the chosen sort.
        QCOMPARE(ids(), (QStringList{"44", "41", "39", "37"}));
        // Deleted by hand because kinds and candles, declared after the fixture, are destroyed
        // before its window; left to the window, the card would outlive the registry it was made
        // from.
        delete host;
    }
};

// The class with its Q_OBJECT is declared in a source file, so the generated moc code has to be
// included after it for the slots to be found.
QV_TEST_CLASS(OpenTradesTabTest)
#include "open_trades_tab_test.moc"
