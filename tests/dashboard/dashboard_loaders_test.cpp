/*
 * Drives the dashboard's load functions and a few related API calls against a fake backend, then
 * checks the requests sent, the state left behind and the preferences written. Tests that need a
 * backend build a LoaderRig, which signs in, registers replies, creates the state and installs the
 * loaders on it; the loads are then started through the state's hooks. Replies, preferences and
 * the clock are shared through the rig, so a test has to change them before the load that should
 * see them. The quote and helper tests call plain functions and need no rig.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/generic_table_calls.h"
#include "api/price_candles.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/overview_page.h"
#include "platform/preferences.h"

#include <QTest>
#include <QTimeZone>

using namespace testsupport;
using namespace dashboardtest;

namespace {

// The expected timestamps and window lengths are worked out from this instant, for example
// 2026-03-10T12:00:00.000Z after a first load, so moving it means changing them too.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0), QTimeZone::utc());

// `closes` hourly candles closing at 101, 102, ...; with `opens`, each opened 0.5 below its close.
QByteArray candlesReply(const char *symbol, int closes, bool opens = false)
{
    QByteArray data;
    for (int i = 1; i <= closes; ++i) {
        // The comma goes before every candle but the first, which keeps the array valid JSON.
        // Candle i closes at 100 + i, so the newest of 25 closes at 125.
        data += (i > 1 ? "," : "") + QByteArray("{\"close\":") + QByteArray::number(100 + i);
        // With opens, candle 1 opens at 100.5 and candle 6 at 105.5, so an expected price shows
        // both which candle was picked and which of its fields.
        if (opens)
            data += ",\"open\":" + QByteArray::number(100 + i - 0.5);
        data += "}";
    }
    return "{\"symbol\":\"" + QByteArray(symbol) + "\",\"data\":[" + data + "]}";
}

// The list contains 1h, the timeframe a load asks for when none is stored, so this reply does not
// make the loader replace it.
const QByteArray kPulse = R"({"timeframes":["15m","1h","4h"],"last_updated":"12:00",
  "combined_heatmap":[{"timeframe":"1h","scanner_trend":"BULLISH"}]})";
const QByteArray kStatus = R"({"computed_at":"2026-03-10 12:00","data":[{"symbol":"BTC/USDT"}]})";
// Of these four rows, two count as alerts; the blank message and the row with an unknown key drop
// out.
const QByteArray kAlerts = R"({"data":[{"message":"one"},{"message":" "},{"message_code":"x"},{"nothing":1}]})";

// The dashboard state with its loads on the fake backend, and a clock the loads and the candle
// share both read.
struct LoaderRig {
    // Has to stay above `candles`: members are initialised in declaration order, and `candles` is
    // built from this fixture's client.
    DashboardFixture f;
    api::PriceCandlesApi candles{f.client};
    // Assigning to this moves the time for the candle cache and the loaders together, because both
    // lambdas read it at each call instead of keeping a copy.
    QDateTime now = kNow;
    // Collects the texts the loaders hand to their message callback, in the order they arrive.
    QStringList messages;

    LoaderRig(Role role = Role::Member)
    {
        f.signIn(role);
        f.backend.onJson("GET", "/dashboard/market-pulse", 200, kPulse);
        f.backend.onJson("GET", "/dashboard/coin-status", 200, kStatus);
        f.backend.onJson("GET", "/dashboard/common-announcements", 200, kAlerts);
        f.backend.onJson("GET", "/dashboard/price-candles", 200, candlesReply("BTC/USDT", 25));
        // The lambdas here and below hold `this`, so a rig must stay where it was built; a copy or
        // a move would leave them reading the old object.
        candles.setClock([this] { return now.toMSecsSinceEpoch(); });
        // Must come before the install, which dereferences the state.
        f.makeState();
        dashboard::DashboardLoaders::install(
            *f.state, candles, [this] { return now; }, [this](const QString &text) { messages << text; });
    }
    dashboard::DashboardPageState &state() { return *f.state; }
    void loadBrief(bool silent = false) { run(f.state->hooks().loadMarketBrief(silent)); }
    // The preference names depend on the signed-in user, so a test seeding a value has to build
    // its key here to write where the loader reads.
    QString key(const char *k) { return f.state->userScopedPrefKey(QString::fromLatin1(k)); }
    // Gives one entry per announcements request, in the order the backend recorded them. A load
    // that also asks for the time since the last visit adds a second entry.
    QList<int> announcementWindows() const
    {
        QList<int> windows;
        for (const RecordedRequest &r : f.backend.requestsTo(QStringLiteral("/dashboard/common-announcements")))
            windows << r.query.queryItemValue(QStringLiteral("window_minutes")).toInt();
        return windows;
    }
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot named with the suffix _data with the
// slot of the same base name, which then runs once per row. Renaming one of a pair means renaming
// the other.
class DashboardLoadersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marketBriefFillsTheStateAndStoresTheVisit()
    {
        LoaderRig rig;
        rig.loadBrief();
        auto &s = rig.state();
        QVERIFY(s.pulseReply() && s.statusReply());
        QCOMPARE(int(s.recentAlertRows().size()), 2);  // rows without a text are left out
        QVERIFY(s.benchmark());
        QCOMPARE(s.benchmark()->price, 125.0);
        QVERIFY(!s.lastVisit());  // a first visit: nothing stored before
        QVERIFY(s.sinceRows().empty());
        QVERIFY(!s.marketBriefLoading() && !s.marketBriefRefreshing() && !s.marketBriefError());
        // The stored visit is the rig's clock in UTC with milliseconds, not the machine's time.
        QCOMPARE(rig.f.prefs().getString(rig.key(dashboard::pref::kMarketBriefLastVisit)),
                 std::optional<QString>(QStringLiteral("2026-03-10T12:00:00.000Z")));
        // Query orders.
        const RecordedRequest pulse = rig.f.backend.requestsTo(QStringLiteral("/dashboard/market-pulse")).first();
        // The whole query string is compared, so these checks fail when a parameter changes place
        // as well as when its value changes.
        QCOMPARE(pulse.query.toString(), QStringLiteral("window_minutes=120&timezone=UTC"));
        const RecordedRequest status = rig.f.backend.requestsTo(QStringLiteral("/dashboard/coin-status")).first();
        QCOMPARE(status.query.toString(), QStringLiteral("timeframe=1h&timezone=UTC"));
        QCOMPARE(status.header("Authorization"), QByteArray("Bearer tok-dash"));
        const RecordedRequest price = rig.f.backend.requestsTo(QStringLiteral("/dashboard/price-candles")).first();
        QCOMPARE(price.query.toString(), QStringLiteral("limit=25&symbol=BTC%2FUSDT&timeframe=1h&timezone=UTC"));
        // With no earlier visit there is no second window to ask for, so only the 30-minute alert
        // request goes out.
        QCOMPARE(rig.announcementWindows(), QList<int>{30});
    }

    void sinceVisitWindow_data()
    {
        QTest::addColumn<qint64>("agoSeconds");
        QTest::addColumn<QList<int>>("windows");
        QTest::addColumn<bool>("sameRows");
        // The window is the time since the visit in minutes, rounded up: 30 seconds become 1. It
        // differs from the alert window of 30, so two requests are expected.
        QTest::newRow("30 s -> 1") << qint64(30) << QList<int>{1, 30} << false;
        // 25 hours are 1500 minutes, which the cap cuts to 1440.
        QTest::newRow("25 h -> 1440") << qint64(25 * 3600) << QList<int>{1440, 30} << false;
        // Both windows are 30 here, so one request serves the alerts and the rows since the visit.
        QTest::newRow("30 min = the alert window") << qint64(30 * 60) << QList<int>{30} << true;
        // 1741 seconds are a little over 29 minutes; rounding up gives 30, and again a single
        // request is enough.
        QTest::newRow("29 min 1 s rounds up to 30") << qint64(29 * 60 + 1) << QList<int>{30} << true;
    }
    void sinceVisitWindow()
    {
        QFETCH(qint64, agoSeconds);
        QFETCH(QList<int>, windows);
        QFETCH(bool, sameRows);
        LoaderRig rig;
        const QDateTime visit = kNow.addSecs(-agoSeconds);
        rig.f.prefs().setString(rig.key(dashboard::pref::kMarketBriefLastVisit), dashboard::formatIsoDateTime(visit));
        // Each reply carries its own window in the message, so the rows since the visit tell which
        // request they came from: "w30" means they share the alert request's reply.
        rig.f.backend.onHandler("GET", "/dashboard/common-announcements", [](const RecordedRequest &r) {
            const QByteArray window = r.query.queryItemValue(QStringLiteral("window_minutes")).toUtf8();
            return FakeResponse::json(200, "{\"data\":[{\"message\":\"w" + window + "\"}]}");
        });
        rig.loadBrief();
        QList<int> seen = rig.announcementWindows();
        // Both lists are sorted because the test does not depend on which of the two requests
        // arrives first.
        std::sort(seen.begin(), seen.end());
        std::sort(windows.begin(), windows.end());
        QCOMPARE(seen, windows);
        QCOMPARE(rig.state().lastVisit(), std::optional<QDateTime>(visit));
        const QString sinceText = json::stringOr(*rig.state().sinceRows().at(0).record, QStringLiteral("message"));
        QCOMPARE(sinceText == QLatin1String("w30"), sameRows);
    }

    void laterLoadsMeasureFromTheFirstVisit()
    {
        LoaderRig rig;
        const QDateTime visit = kNow.addSecs(-3600);
        rig.f.prefs().setString(rig.key(dashboard::pref::kMarketBriefLastVisit), dashboard::formatIsoDateTime(visit));
        rig.loadBrief();
        rig.now = kNow.addSecs(600);
        // Without this, the windows checked below would include those of the first load.
        rig.f.backend.clearRequests();
        rig.loadBrief(true);
        QCOMPARE(rig.state().lastVisit(), std::optional<QDateTime>(visit));
        // 3600 + 600 seconds are 70 minutes. The first load had already stored 12:00 as the visit,
        // so measuring from the preference again would have given 10.
        QVERIFY(rig.announcementWindows().contains(70));  // 70 minutes after the first visit
        QCOMPARE(rig.f.prefs().getString(rig.key(dashboard::pref::kMarketBriefLastVisit)),
                 std::optional<QString>(QStringLiteral("2026-03-10T12:10:00.000Z")));
    }

    void storedTimeframeIsReadOnce()
    {
        LoaderRig rig;
        rig.f.prefs().setString(rig.key(dashboard::pref::kMarketBriefTimeframe), QStringLiteral("4h"));
        rig.loadBrief();
        QCOMPARE(rig.state().marketBriefTimeframe(), QStringLiteral("4h"));
        // Changing the preference behind the state's back has no effect: the second load keeps the
        // 4h that the first one read.
        rig.f.prefs().setString(rig.key(dashboard::pref::kMarketBriefTimeframe), QStringLiteral("15m"));
        rig.loadBrief(true);
        QCOMPARE(rig.state().marketBriefTimeframe(), QStringLiteral("4h"));
    }

    void timeframeChangeMidLoadReloadsSilently()
    {
        LoaderRig rig;
        FakeResponse slow = FakeResponse::json(200, kStatus);
        // The delay holds the first load open long enough for the timeframe to change while it is
        // running.
        slow.delayMs = 200;
        rig.f.backend.on("GET", "/dashboard/coin-status", slow);
        dashboard::OverviewActions actions(rig.state(), rig.candles);
        // The load is started but not waited for. Its loading flag is already set when the call
        // returns, before any reply has come in.
        auto first = rig.state().hooks().loadMarketBrief(false);
        QVERIFY(rig.state().marketBriefLoading());
        run(actions.setMarketBriefTimeframe(QStringLiteral("4h")));  // the running load keeps it from starting another
        QCOMPARE(rig.f.backend.countOf(QStringLiteral("/dashboard/coin-status")), 0);
        run(std::move(first));
        // The second request belongs to the reload that follows the first load. Running `first` to
        // its end does not cover that reload, hence the waiting here and for the flags below.
        QVERIFY(rig.f.backend.waitForRequest(QStringLiteral("/dashboard/coin-status"), 2));
        QTRY_VERIFY(!rig.state().marketBriefRefreshing() && !rig.state().marketBriefLoading());
        const auto requests = rig.f.backend.requestsTo(QStringLiteral("/dashboard/coin-status"));
        // The running load keeps the timeframe it started with; only the reload uses the new one.
        QCOMPARE(requests.at(0).query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("1h"));
        QCOMPARE(requests.at(1).query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("4h"));
        QCOMPARE(rig.f.prefs().getString(rig.key(dashboard::pref::kMarketBriefTimeframe)), std::optional<QString>("4h"));
    }

    void timeframeNotOfferedIsReplaced()
    {
        LoaderRig rig;
        // The 1h used by default is missing from this list. The replacement is 15m although 4h is
        // listed first, and it is both stored and used for a second status request.
        rig.f.backend.onJson("GET", "/dashboard/market-pulse", 200, R"({"timeframes":["4h","15m"]})");
        rig.loadBrief();
        QCOMPARE(rig.state().marketBriefTimeframe(), QStringLiteral("15m"));
        QCOMPARE(rig.f.prefs().getString(rig.key(dashboard::pref::kMarketBriefTimeframe)), std::optional<QString>("15m"));
        QVERIFY(rig.f.backend.waitForRequest(QStringLiteral("/dashboard/coin-status"), 2));
        QCOMPARE(rig.f.backend.requestsTo(QStringLiteral("/dashboard/coin-status")).at(1).query.queryItemValue(QStringLiteral("timeframe")),
                 QStringLiteral("15m"));
    }

    void failureKeepsEarlierDataAndShowsTheError()
    {
        LoaderRig rig;
        rig.loadBrief();
        rig.f.backend.onJson("GET", "/dashboard/coin-status", 500, R"({"detail":"boom"})");
        rig.f.backend.onJson("GET", "/dashboard/price-candles", 500, R"({"detail":"no price"})");
        // At 20 seconds the cached candles have expired, so the failing price reply is really
        // fetched; within the cache time the old candles would hide it.
        rig.now = kNow.addSecs(20);  // past the candle cache
        rig.loadBrief(true);
        auto &s = rig.state();
        QVERIFY(s.marketBriefError());
        QVERIFY(s.marketBriefError()->contains(QStringLiteral("boom")));
        QVERIFY(s.statusReply());  // the earlier replies stay
        QVERIFY(!s.marketBriefLoading() && !s.marketBriefRefreshing());
        // A failing price alone only drops the benchmark.
        rig.f.backend.onJson("GET", "/dashboard/coin-status", 200, kStatus);
        // The price route still answers 500, so this load succeeds without a price, and the
        // benchmark of 125 from the first load is gone as well.
        rig.loadBrief(true);
        QVERIFY(!s.marketBriefError());
        QVERIFY(!s.benchmark());
    }

    // Without a token the load ends before sending anything and leaves no loading flag set.
    void noTokenNoLoad()
    {
        LoaderRig rig;
        rig.f.session.setToken(QString());
        rig.loadBrief();
        QCOMPARE(int(rig.f.backend.requests().size()), 0);
        QVERIFY(!rig.state().marketBriefLoading());
    }

    void chartAndBriefShareOneCandleRequest()
    {
        LoaderRig rig;
        rig.loadBrief();
        // These values repeat the benchmark's own candle query: symbol, 25 candles, 1h, UTC. If
        // either side changes one of them, the requests no longer match and cannot share a cached
        // reply.
        api::PriceCandleQuery chart;
        chart.symbol = QStringLiteral("BTC/USDT");
        chart.limit = 25;
        chart.timeframe = QStringLiteral("1h");
        chart.timezone = QStringLiteral("UTC");
        // Nine seconds after the fetch the cached candles still serve, so the count stays at 1.
        rig.now = kNow.addSecs(9);
        run(rig.candles.fetchPriceCandles(chart));
        QCOMPARE(rig.f.backend.countOf(QStringLiteral("/dashboard/price-candles")), 1);
        // Eleven seconds after the fetch, but only two after the last read, a new request goes
        // out: the age counts from the fetch, and reading does not extend it.
        rig.now = kNow.addSecs(11);
        run(rig.candles.fetchPriceCandles(chart));
        QCOMPARE(rig.f.backend.countOf(QStringLiteral("/dashboard/price-candles")), 2);
    }

    void benchmarkQuote_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("dayAgo");  // -1: none
        // 24 hours back is the open of the candle 24 before the newest (its close is 23 hours back).
        QTest::newRow("24 candles") << candlesReply("BTC/USDT", 24, true) << true << 124.0 << -1.0;
        // 25 - 24 = 1, so the day-ago price is the open of candle 1, 100.5.
        QTest::newRow("25 candles: the first one's open") << candlesReply("BTC/USDT", 25, true) << true << 125.0 << 100.5;
        // 30 - 24 = 6, and candle 6 opens at 105.5.
        QTest::newRow("30 candles: the sixth one's open") << candlesReply("BTC/USDT", 30, true) << true << 130.0 << 105.5;
        // Candle 1 is the right one but has no open, and no candle before it could lend its close.
        QTest::newRow("25 closes alone: nothing 24 hours back") << candlesReply("BTC/USDT", 25) << true << 125.0 << -1.0;
        // Candle 26 - 24 = 2 has no open, so the close of candle 1, 101, stands in for it.
        QTest::newRow("26 closes alone: the close before") << candlesReply("BTC/USDT", 26) << true << 126.0 << 101.0;
        // A reply for another symbol gives no quote at all, even with enough candles.
        QTest::newRow("ETH reply") << candlesReply("ETH/USDT", 30) << false << 0.0 << -1.0;
        // A newest close of zero rejects the quote; it does not fall back to the 5 before it.
        QTest::newRow("last close 0") << QByteArray(R"({"symbol":"BTC/USDT","data":[{"close":5},{"close":0}]})") << false << 0.0 << -1.0;
        // A close given as text and an entry that is not an object are passed over, which leaves 5
        // as the newest close.
        QTest::newRow("text closes skipped")
            << QByteArray(R"({"symbol":"BTC/USDT","data":[{"close":5},{"close":"7"},3]})") << true << 5.0 << -1.0;
    }
    void benchmarkQuote()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, present);
        const auto quote = dashboard::benchmarkQuoteFromCandles(json::decode(reply).as_object());
        QCOMPARE(quote.has_value(), present);
        // The rows without a quote hold only filler prices, so there is nothing more to compare.
        if (!quote)
            return;
        QTEST(quote->price, "price");
        QFETCH(double, dayAgo);
        QCOMPARE(quote->price24hAgo, dayAgo < 0 ? std::nullopt : std::optional<double>(dayAgo));
    }

    void helpers()
    {
        using namespace std::chrono;
        // Minutes are rounded up and then kept between 1 and 1440: 0 seconds still give 1, 61 give
        // 2, and 25 hours give 1440.
        QCOMPARE(dashboard::minutesSinceClamped(seconds(30)), 1);
        QCOMPARE(dashboard::minutesSinceClamped(seconds(0)), 1);
        QCOMPARE(dashboard::minutesSinceClamped(seconds(61)), 2);
        QCOMPARE(dashboard::minutesSinceClamped(hours(25)), 1440);
        QCOMPARE(dashboard::formatIsoDateTime(QDateTime(QDate(2024, 5, 1), QTime(3, 4, 5, 6), QTimeZone::utc())),
                 QStringLiteral("2024-05-01T03:04:05.006Z"));
        // Years beyond four digits are written with a sign and six digits.
        QCOMPARE(dashboard::formatIsoDateTime(QDateTime(QDate(12345, 1, 2), QTime(0, 0), QTimeZone::utc())),
                 QStringLiteral("+012345-01-02T00:00:00.000Z"));
        // The name is trimmed and upper-cased and the quote currency cut off, with or without a
        // slash. A space inside the name makes it invalid and gives an empty string.
        QCOMPARE(dashboard::baseAssetOf(QStringLiteral(" btc/usdt ")), QStringLiteral("BTC"));
        QCOMPARE(dashboard::baseAssetOf(QStringLiteral("ethusdt")), QStringLiteral("ETH"));
        QCOMPARE(dashboard::baseAssetOf(QStringLiteral("BAD COIN")), QString());
    }

    void genericTableQuery_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("query");
        // Blank values are dropped, and once none is left the search field is dropped with them.
        QTest::newRow("all blank: no search")
            << QStringList{" ", ""} << QStringLiteral("page=1&page_size=50&status=open&timezone=UTC");
        // search_values repeats for each value that is not blank, markers included, while
        // search_value takes the first one that is not a marker, here a&b.
        QTest::newRow("first value not a marker")
            << QStringList{"__SQL_NULL__", " ", "a&b"}
            << QStringLiteral("page=1&page_size=50&search_field=symbol&search_value=a%26b&search_values=__SQL_NULL__"
                              "&search_values=a%26b&status=open&timezone=UTC");
        // With nothing but markers to choose from, search_value falls back to the marker itself.
        QTest::newRow("only markers")
            << QStringList{"__SQL_NULL__"}
            << QStringLiteral("page=1&page_size=50&search_field=symbol&search_value=__SQL_NULL__&search_values=__SQL_NULL__"
                              "&status=open&timezone=UTC");
    }
    void genericTableQuery()
    {
        QFETCH(QStringList, values);
        LoaderRig rig;
        rig.f.backend.onJson("GET", "/generic/data/strategy_trades", 200, R"({"data":[]})");
        api::GenericTableQuery q;
        q.table = QStringLiteral("strategy_trades");
        q.status = QStringLiteral("open");
        q.timezone = QStringLiteral("UTC");
        q.searchField = QStringLiteral("symbol");
        q.searchValues = values;
        run(api::fetchGenericTableData(rig.f.client, q));
        const RecordedRequest request = rig.f.backend.requestsTo(QStringLiteral("/generic/data/strategy_trades")).first();
        // The fully encoded form is compared so that the ampersand inside a value shows as %26 and
        // not as a separator.
        QTEST(request.query.toString(QUrl::FullyEncoded), "query");
    }

    void genericTableGuardsItsInputs()
    {
        LoaderRig rig;
        rig.f.backend.onJson("GET", "/generic/data/*", 200, R"({"data":[]})");
        api::GenericTableQuery q;
        // A table name containing path parts is refused with an ApiError before any request is
        // sent, as the count of 0 shows.
        q.table = QStringLiteral("trades/../users");
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(api::fetchGenericTableData(rig.f.client, q)));
        QCOMPARE(int(rig.f.backend.requests().size()), 0);
        q.table = QStringLiteral("strategy_trades");
        // The ampersand has to be escaped: sort_by must arrive whole, with no separate parameter
        // x.
        q.sortBy = QStringLiteral("pnl&x=1");
        q.sortDir = QStringLiteral("desc");
        // Passing false as the last argument leaves the Authorization header out, although the rig
        // is signed in.
        run(api::fetchGenericTableData(rig.f.client, q, false));
        const RecordedRequest request = rig.f.backend.requests().back();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("sort_by"), QUrl::FullyDecoded), QStringLiteral("pnl&x=1"));
        QVERIFY(!request.query.hasQueryItem(QStringLiteral("x")));
        QVERIFY(request.header("Authorization").isEmpty());
    }

    void authorizedTextOnlyUnderTheBackend()
    {
        LoaderRig rig;
        rig.f.backend.on("GET", "/dashboard/text", FakeResponse::text(200, "hello"));
        const QUrl inside(rig.f.backend.baseUrl() + QStringLiteral("/dashboard/text?a=1"));
        QCOMPARE(run(dashboard::fetchAuthorizedText(rig.f.client, inside)), QStringLiteral("hello"));
        QCOMPARE(rig.f.backend.requests().back().header("Authorization"), QByteArray("Bearer tok-dash"));
        QCOMPARE(rig.f.backend.requests().back().query.toString(), QStringLiteral("a=1"));
        const int before = int(rig.f.backend.requests().size());
        // These addresses leave the backend by host, by port and by scheme in turn. Each must
        // throw without adding a request to the count taken above.
        for (const QString &outside : {QStringLiteral("http://example.com/dashboard/text"),
                                       QStringLiteral("http://127.0.0.1:1/dashboard/text"),
                                       QStringLiteral("https://127.0.0.1:%1/x").arg(rig.f.backend.port())}) {
            QVERIFY_THROWS_EXCEPTION(api::ApiError, run(dashboard::fetchAuthorizedText(rig.f.client, QUrl(outside))));
        }
        QCOMPARE(int(rig.f.backend.requests().size()), before);
    }

    void openTradesKeepTheUsersCoins()
    {
        LoaderRig rig(Role::Admin);
        rig.f.backend.onHandler("GET", "/generic/data/strategy_trades", [](const RecordedRequest &r) {
            // A request with the wrong status or page size gets a 400, so a mistake in the query
            // shows up as missing rows.
            const bool ok = r.query.queryItemValue(QStringLiteral("status")) == QLatin1String("open") &&
                            r.query.queryItemValue(QStringLiteral("page_size")) == QLatin1String("50");
            return FakeResponse::json(ok ? 200 : 400, R"({"data":[{"symbol":"BTCUSDT","id":1},{"symbol":"DOGE/USDT","id":2},"x",
                {"symbol":"eth/usdt","id":3}]})");
        });
        // Coins and trades match however the pair is written: BTCUSDT fits BTC/USDT and eth/usdt
        // fits ETHUSDT. DOGE is not among the coins, and the entry without a symbol is ignored.
        rig.f.backend.onJson("GET", "/user-coins", 200, R"([{"symbol":"BTC/USDT"},{"symbol":"ETHUSDT"},{}])");
        run(rig.state().hooks().loadOpenTrades());
        QStringList ids;
        for (const widget_kit::OpenTradeRow &row : rig.state().openTradeRows())
            ids << QString::number(*row.id);
        QCOMPARE(ids, (QStringList{"1", "3"}));
        QVERIFY(!rig.state().openTradesLoading());
        // A failure keeps the rows.
        rig.f.backend.onJson("GET", "/user-coins", 500, R"({"detail":"down"})");
        run(rig.state().hooks().loadOpenTrades());
        QCOMPARE(int(rig.state().openTradeRows().size()), 2);
    }

    void dailyReportFailureMessage()
    {
        LoaderRig rig(Role::Admin);
        // The successful load comes first so that the failing one has a report to keep.
        rig.f.backend.onJson("GET", "/trading/pnl-report", 200, R"({"total":5})");
        run(rig.state().hooks().loadDailyPnlReport());
        QVERIFY(rig.state().dailyReport());
        const RecordedRequest request = rig.f.backend.requestsTo(QStringLiteral("/trading/pnl-report")).first();
        QCOMPARE(request.query.toString(), QStringLiteral("days=30&timezone=UTC"));
        rig.f.backend.onJson("GET", "/trading/pnl-report", 500, R"({"detail":"Report unavailable"})");
        run(rig.state().hooks().loadDailyPnlReport());
        // Exactly one message is expected: the successful load reports nothing, and the failing
        // one adds the detail from the reply's body to its prefix.
        QCOMPARE(rig.messages, QStringList{QStringLiteral("Error loading daily report: Report unavailable")});
        QVERIFY(rig.state().dailyReport());
        QVERIFY(!rig.state().dailyReportLoading());
    }
};

QV_TEST_CLASS(DashboardLoadersTest)
#include "dashboard_loaders_test.moc"
