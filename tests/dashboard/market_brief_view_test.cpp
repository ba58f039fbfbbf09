// The Market Brief's "Your coin" and "Where to look next": the coin chosen, its widget counts,
// other coins and alerts, the levels read from a 300-candle fixture, and the ranking of the coins
// of one side.
#include "analytics/structure/market_brief_rules.h"
#include "analytics/structure/market_brief_summary.h"
#include "analytics/structure/market_brief_view.h"
#include "dashboard_fixture.h"
#include "alerts/price_alert_monitor.h"
#include "api/price_candles.h"
#include "core/endpoints.h"
#include "core/number_format.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/overview_page.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "support/fake_exchange.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "analytics/structure/structure_kinds.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/theme.h"
#include "widget_kit/widget_kinds.h"
#include "core/json.h"
#include "widget_kit/brief_sources.h"

#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <QTest>

#include <cmath>

using namespace analytics;

namespace {

// A coin row: `sides` holds one letter per source in the fixed order: L, S or "-" (no side).
json::Object lookRow(const QString &symbol, const QString &sides)
{
    // The row has the two fields the reader is tested on, `symbol` and `sides`. An empty symbol is
    // written as it is, so a spec such as " LLL" yields a row that the rules under test must skip.
    json::Object row;
    row["symbol"] = json::str(symbol);
    json::Object bySource;
    const QStringList &sources = widget_kit::briefSourceKeys();
    // The loop stops at the shorter of the spec and the source list. A short spec such as "LL"
    // therefore fills the first two sources and leaves the rest out, which reads the same as "-":
    // a source without a key has no side.
    for (int i = 0; i < sides.size() && i < sources.size(); ++i) {
        // The buffer is passed to json::sv together with the source name and lives to the end of
        // the iteration, so it is still there when the assignment below uses the result as the
        // key.
        QByteArray key;
        if (sides[i] == QLatin1Char('L'))
            bySource[json::sv(sources[i], key)] = "LONG";
        else if (sides[i] == QLatin1Char('S'))
            bySource[json::sv(sources[i], key)] = "SHORT";
    }
    row["sides"] = bySource;
    return row;
}

// The rows of "<symbol> <sides>" specs as sent, and as read.
std::vector<json::Object> lookObjects(const QStringList &specs)
{
    std::vector<json::Object> rows;
    for (const QString &spec : specs) {
        // A spec without a space, such as "ETH/USDT", splits into one part, and value(1) then
        // gives an empty string: a coin with no sides. A spec that starts with a space, such as "
        // L", gives an empty symbol.
        const QStringList parts = spec.split(QLatin1Char(' '));
        rows.push_back(lookRow(parts.value(0), parts.value(1)));
    }
    return rows;
}

// The rows go through readBriefRow rather than being filled in by hand, so the tests of the rules
// also depend on how the JSON is read, including the counts that the reader derives from the
// sides.
std::vector<BriefRow> lookRows(const QStringList &specs)
{
    std::vector<BriefRow> rows;
    for (const json::Object &row : lookObjects(specs))
        rows.push_back(readBriefRow(row));
    return rows;
}

// Just the symbol and the enabled flag are set, the two things the coin rules are tested on; the
// other fields keep their defaults. The symbol is stored as spelled by the test, so "ethusdt" and
// "SOL" reach the pair matching unchanged.
alerts::PriceAlert lookAlert(const QString &symbol, bool enabled)
{
    alerts::PriceAlert alert;
    alert.symbol = symbol;
    alert.enabled = enabled;
    return alert;
}

// Builds a candle reply from {high, low, close} triples. The order of the list is the order in
// time, so the close of the last triple is the one expected as the last close. A value left out of
// a triple becomes 0.
json::Object lookCandles(const QString &symbol, const QList<QList<double>> &candles)
{
    json::Object reply;
    reply["symbol"] = json::str(symbol);
    json::Array data;
    for (const QList<double> &c : candles) {
        json::Object candle;
        candle["high"] = c.value(0);
        candle["low"] = c.value(1);
        candle["close"] = c.value(2);
        data.push_back(candle);
    }
    reply["data"] = data;
    return reply;
}

// The fixture is decoded anew on each call and returned by value, so a caller may overwrite its
// symbol, as the candle server does, without changing what the next caller gets.
json::Object lookFixture()
{
    return json::decode(testsupport::FakeBackend::fixture(QStringLiteral("dashboard/price_candles_brief_300.json"))).as_object();
}

// Each of the seven has two sources for LONG; G also has one for SHORT. As 2 beats 1, G still
// ranks as bullish, 2/1 against the others' 2/0, and the bearish side stays empty.
QStringList sevenBullishSpecs()
{
    return {"A/USDT LL", "B/USDT LL", "C/USDT LL", "D/USDT LL", "E/USDT LL", "F/USDT LL", "G/USDT LLS"};
}

std::vector<BriefRow> sevenBullish() { return lookRows(sevenBullishSpecs()); }

// A summary shown at a width, with the taps it reported.
struct LookNextRig {
    // The memory lives in the rig and not in the view, so it outlasts each show() and carries the
    // expanded sides from one build to the next. The view is declared last and is thus destroyed
    // first, before the memory and the tap list its links point to.
    widget_kit::BriefCardMemory memory;
    QStringList opened;
    std::unique_ptr<MarketBriefSummary> view;

    void show(std::vector<BriefRow> rows, int topLimit, int width, bool stale = false)
    {
        auto links = std::make_shared<widget_kit::BriefCardLinks>();
        links->memory = &memory;
        links->onOpenSource = [this](const QString &source, const QString &symbol) { opened << source + QLatin1Char(' ') + symbol; };
        // The old view is destroyed before the new one is built, so two cards never share the
        // memory at once. The rebuild then copies what the overview does: a new card on an old
        // memory.
        view.reset();
        view = std::make_unique<MarketBriefSummary>(
            MarketBriefSummaryInputs{std::move(rows), stale, QStringLiteral("1h"), topLimit, std::move(links)});
        view->resize(width, 600);
        view->show();
        testsupport::pump();
    }
    int rowsShown(const char *side) const
    {
        // A coin's row is a button named "market-brief-coin-<side>-<symbol>". The bar cells start
        // with "market-brief-coin-bar:" and so are not counted. isVisible() needs the view to be
        // shown, which show() has done before any count.
        int n = 0;
        for (QAbstractButton *b : view->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QStringLiteral("market-brief-coin-%1-").arg(QLatin1String(side))) && b->isVisible())
                ++n;
        return n;
    }
    QString heading(const char *side) const
    {
        // The heading is taken as the first label under the side's column. If the column is not
        // there the result is an empty string, which fails the comparison instead of stopping the
        // test.
        QWidget *column = view->findChild<QWidget *>(QStringLiteral("market-brief-side-") + QLatin1String(side));
        return column ? column->findChildren<QLabel *>().value(0)->text() : QString();
    }
};

// The fixture's 300 candles answered for any coin, a bare series for the coins in `series`, and a
// failure for the coins in `failing`; every request counted by coin.
struct CandleServer {
    // Counted when the request arrives, before the reply is chosen, so failed reads count as well.
    // A test that expects one request therefore also proves that a failure is not tried again.
    std::map<QString, int> hits;
    std::map<QString, int> series;  // coin -> number of candles of a plain rise and fall
    QSet<QString> failing;
    // While null, replies carry no gate. Once set it is attached to each successful reply made
    // from then on, which lets a test look at the card while a read is pending; replies for
    // failing coins are sent without it.
    std::shared_ptr<testsupport::ResponseGate> gate;

    void serve(testsupport::FakeBackend &backend)
    {
        // The handler holds a pointer to this server and reads its maps on every request, so a
        // test may add a series, a failing coin or a gate after serve() and the next request
        // follows it.
        backend.onHandler("GET", "/dashboard/price-candles", [this](const testsupport::RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
            ++hits[symbol];
            if (failing.contains(symbol))
                return testsupport::FakeResponse::json(500, R"({"detail":"candles unavailable"})");
            json::Object reply;
            if (const auto found = series.find(symbol); found != series.end()) {
                QList<QList<double>> candles;
                for (int i = 0; i < found->second; ++i) {
                    // The closes form a tent. For 29 candles half is 14: closes run 100 to 113,
                    // jump to 115 at index 14 (29 - 14 = 15), then fall to 101. The peak's high,
                    // 116, is therefore well above the last close, as a swing high needs.
                    const double close = 100 + (i < found->second / 2 ? i : found->second - i);
                    candles.append({close + 1, close - 1, close});
                }
                reply = lookCandles(symbol, candles);
            } else {
                reply = lookFixture();
                // The fixture has its own symbol, and analyzeBriefCandles gives no levels for a
                // reply about another coin. Writing the requested symbol into the reply lets the
                // same 300 candles serve every coin.
                reply["symbol"] = json::str(symbol);
            }
            testsupport::FakeResponse response = testsupport::FakeResponse::json(200, json::encode(json::Value(reply)));
            response.gate = gate;
            return response;
        });
    }
    int total() const
    {
        int n = 0;
        for (const auto &[_, count] : hits)
            n += count;
        return n;
    }
};

// "Your coin" over a dashboard state whose candle reads go to the fake backend.
struct YourCoinRig {
    // The order of the members matters: `candles` is built from f->client, so the fixture must
    // come first, and the view comes last so that it is destroyed before the actions, the server
    // and the fixture it uses.
    std::unique_ptr<dashboardtest::DashboardFixture> f = std::make_unique<dashboardtest::DashboardFixture>();
    api::PriceCandlesApi candles{f->client};
    // Held by pointer because it needs the dashboard state, which does not exist until makeState()
    // has run in the constructor.
    std::unique_ptr<dashboard::OverviewActions> actions;
    CandleServer server;
    qint64 clockMs = 1'700'000'000'000;  // the candle reads' sharing window runs on it
    QList<widget_kit::BriefAlert> alerts;
    // Empty in most tests; the card then has no engine price and shows the last close of the
    // candles instead.
    std::function<std::optional<double>(const QString &)> lastPriceOf;
    widget_kit::AlertWatchTarget *monitor = nullptr;
    QStringList opened;
    std::unique_ptr<MarketBriefView> view;

    YourCoinRig()
    {
        // Sign-in and makeState() come first because the actions are built on *f->state. The
        // backend handler is in place before the first show(), which is what starts the candle
        // reads.
        f->signIn(dashboardtest::Role::Member);
        f->makeState();
        actions = std::make_unique<dashboard::OverviewActions>(*f->state, candles);
        // The lambda reads clockMs at each call, so adding to that field moves the clock of the
        // candle reads at once and no test has to sleep.
        candles.setClock([this] { return clockMs; });
        server.serve(f->backend);
    }
    widget_kit::BriefCardMemory &memory() { return actions->briefMemory(); }
    MarketBriefView &show(const std::vector<BriefRow> &rows, const QString &timeframe = QStringLiteral("1h"))
    {
        // The links are made anew for each build and take the alerts, the monitor and the price
        // function as they are now. A change to those fields of the rig has no effect on a card
        // already shown; set them first, then call show().
        auto links = std::make_shared<widget_kit::BriefCardLinks>();
        links->memory = &memory();
        links->onOpenSource = [this](const QString &source, const QString &symbol) { opened << source + QLatin1Char(' ') + symbol; };
        dashboard::OverviewActions *a = actions.get();
        // The reads go through the same OverviewActions that owns the memory, so the levels found
        // for a coin are kept there and are still known after the card is replaced.
        links->loadCandles = [a](QString symbol, QString tf) { return a->loadBriefCandles(symbol, tf); };
        links->priceAlerts = alerts;
        links->monitor = monitor;
        links->lastPriceOf = lastPriceOf;
        // The fixture's linkedCoins object is given for both coin arguments, so a coin chosen in
        // the card and the linked coin it follows come from the same state.
        MarketBriefViewInputs inputs{rows, timeframe, std::move(links), &f->linkedCoins, &f->linkedCoins, {}};
        view.reset();
        view = std::make_unique<MarketBriefView>(std::move(inputs));
        view->resize(420, 500);
        view->show();
        testsupport::pump();
        return *view;
    }
    QString text(const QString &key) const
    {
        QWidget *w = view->findChild<QWidget *>(key);
        if (!w)
            return QStringLiteral("<none>");
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        QStringList texts;
        for (QLabel *label : w->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(QLatin1Char('|'));
    }
    QStringList others() const
    {
        // Each chip for another coin has the coin in its object name after a fixed prefix. Cutting
        // the prefix and adding the label gives entries such as "SOL/USDT=SOL ▼", in the order the
        // chips are found, so one comparison checks coin, order and side mark.
        QStringList out;
        for (ui::InfoChip *chip : view->findChildren<ui::InfoChip *>())
            if (chip->objectName().startsWith(QLatin1String(your_coin_key::kOtherPrefix)))
                out << chip->objectName().mid(int(qstrlen(your_coin_key::kOtherPrefix))) + QLatin1Char('=') + chip->label();
        return out;
    }
    // Waits until the coin's levels are in (the zone boxes have left their first state).
    bool levelsIn(const QString &coin, const QString &timeframe = QStringLiteral("1h"))
    {
        // Polls the memory for up to ten seconds. There may be no memo yet, or no entry for the
        // key; both mean keep waiting. `done` says that the read has ended, not that it found
        // levels: it also becomes true for a failed read, which zoneBoxes relies on.
        return QTest::qWaitFor([&] {
            const auto &memo = memory().levels;
            if (!memo)
                return false;
            const auto found = memo->entries.find(briefLevelsKey(coin, timeframe));
            return found != memo->entries.end() && found->second.done;
        }, 10000);
    }
};

void useBriefTheme(ui::ThemeMode mode)
{
    // This sets the theme of the whole test program, not of one widget, and nothing here puts it
    // back. A test that depends on the theme should call it before building its view.
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

} // namespace

// The first slots test the plain rules on rows, alerts and candles without any widget; the later
// ones build the card on YourCoinRig. Qt Test pairs each slot with the slot of the same name plus
// "_data", so the two must be renamed together.
class MarketBriefViewTest : public QObject {
    Q_OBJECT
private slots:
    void currentCoin_data()
    {
        // The order tested is: the preferred coin if it has a row, then BTC/USDT, then the
        // smallest symbol in text order, and no coin when there are no rows. The position of a row
        // plays no part: ADA/USDT wins although XRP/USDT is listed first.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("coin");
        QTest::newRow("preferred present") << QStringList{"BTC/USDT L", "ETH/USDT S"} << "ETH/USDT" << "ETH/USDT";
        QTest::newRow("preferred missing, BTC") << QStringList{"ETH/USDT S", "BTC/USDT L"} << "SOL/USDT" << "BTC/USDT";
        QTest::newRow("no BTC: smallest key") << QStringList{"XRP/USDT S", "ADA/USDT L", "ETH/USDT"} << "SOL/USDT" << "ADA/USDT";
        QTest::newRow("no preference") << QStringList{"XRP/USDT S", "DOGE/USDT"} << QString() << "DOGE/USDT";
        QTest::newRow("no rows") << QStringList{} << "BTC/USDT" << QString();
        QTest::newRow("empty symbols skipped") << QStringList{" L", "ZEC/USDT"} << QString() << "ZEC/USDT";
    }
    void currentCoin()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, preferred);
        QFETCH(QString, coin);
        const BriefRowIndex index = indexRowsBySymbol(lookRows(rows));
        // An empty text in the table stands for no preference and is passed as nullopt. In the
        // same way a result without a coin is compared as an empty string.
        const std::optional<QString> chosen =
            currentBriefCoin(index, preferred.isEmpty() ? std::nullopt : std::optional<QString>(preferred));
        QCOMPARE(chosen.value_or(QString()), coin);
    }

    void laterRowReplacesInPlace()
    {
        // The second BTC/USDT row takes over the place of the first, so the index keeps two
        // entries and BTC/USDT stays at position 0. Its counts are those of "SS" alone, 0 long and
        // 2 short; the earlier "L" is dropped, not added.
        const BriefRowIndex index = indexRowsBySymbol(lookRows({"BTC/USDT L", "ETH/USDT S", "BTC/USDT SS"}));
        QCOMPARE(index.size(), size_t(2));
        QCOMPARE(index[0].first, QStringLiteral("BTC/USDT"));
        QCOMPARE(index[0].second.counts, (BriefSideCounts{0, 2}));
    }

    void sideCounts_data()
    {
        QTest::addColumn<QString>("sides");
        QTest::addColumn<int>("longs");
        QTest::addColumn<int>("shorts");
        // Sources without a side count for neither direction, so the two numbers need not add up
        // to six: "LS-L--" gives 2 and 1.
        QTest::newRow("3 and 3") << "LLLSSS" << 3 << 3;
        QTest::newRow("2 long, 1 short, 3 without") << "LS-L--" << 2 << 1;
        QTest::newRow("none") << "------" << 0 << 0;
    }
    void sideCounts()
    {
        QFETCH(QString, sides);
        QFETCH(int, longs);
        QFETCH(int, shorts);
        QCOMPARE(readBriefRow(lookRow(QStringLiteral("BTC/USDT"), sides)).counts, (BriefSideCounts{longs, shorts}));
    }

    // The rows as read from the card's list: what a missing, mistyped or differently spelled value reads as.
    void readsRows_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("expected"); // per row: symbol=sides, one letter per source (L, S or -)
        QTest::newRow("not a list") << QByteArray(R"({"symbol":"BTC/USDT"})") << "";
        QTest::newRow("entries that are not objects left out")
            << QByteArray(R"([3,null,{"symbol":"ETH/USDT","sides":{"market_confirmation":"LONG","price_oi":"SHORT"}}])")
            << "ETH/USDT=L--S--";
        // Sides are matched exactly: lower case, a trailing space and a non-text value each read
        // as no side, and the row itself is kept.
        QTest::newRow("sides exactly LONG or SHORT")
            << QByteArray(R"([{"symbol":"BTC/USDT","sides":{"market_confirmation":"long","market_pulse":"SHORT ","trend_tracker":true}}])")
            << "BTC/USDT=------";
        // Neither row is dropped. A numeric symbol reads as its text, "7", and a missing one as an
        // empty string; sides given as a list read as no sides at all. Skipping rows with an empty
        // symbol is left to the rules that use them.
        QTest::newRow("sides not an object, symbol a number")
            << QByteArray(R"([{"symbol":7,"sides":["LONG"]},{"sides":{"market_pulse":"LONG"}}])") << "7=------,=-L----";
    }

    void readsRows()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, expected);
        QStringList read;
        for (const BriefRow &row : readBriefRows(json::decode(rows))) {
            QString sides;
            for (const std::optional<QString> &side : row.sides)
                sides += !side ? QLatin1Char('-') : *side == u"LONG" ? QLatin1Char('L') : QLatin1Char('S');
            // The counts are worked out once by the reader and used by the rules later, so they
            // must agree with the sides stored in the same row.
            QCOMPARE(row.counts, (BriefSideCounts{int(sides.count(QLatin1Char('L'))), int(sides.count(QLatin1Char('S')))}));
            read << row.symbol + QLatin1Char('=') + sides;
        }
        QCOMPARE(read.join(QLatin1Char(',')), expected);
    }

    void alertsAndOtherCoins_data()
    {
        QTest::addColumn<QStringList>("alertSymbols");  // "!" first: disabled
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("coin");
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("others");
        const QStringList rows{"BTC/USDT", "ETH/USDT", "SOL/USDT", "ADA/USDT", "XRP/USDT", "DOGE/USDT", "LINK/USDT"};
        // Alerts may spell a coin as "ethusdt", "btc" or "BTCUSDT" while the rows use "ETH/USDT";
        // both functions must match them as pairs, and the coins offered are spelled as in the
        // rows.
        QTest::newRow("ethusdt matches ETH/USDT") << QStringList{"ethusdt"} << QStringList{} << "ETH/USDT" << 1 << QStringList{};
        QTest::newRow("alert coin offered by its key") << QStringList{"ethusdt"} << QStringList{} << "BTC/USDT" << 0 << QStringList{"ETH/USDT"};
        // Two alerts are for BTC, but the one marked "!" is disabled, so the count is 1. A
        // disabled alert is still a reason to offer its coin, hence SOL/USDT, while BTC/USDT is
        // left out as the current coin.
        QTest::newRow("disabled alerts offered, not counted")
            << QStringList{"!btc", "btc/usdt", "!SOL"} << QStringList{} << "BTC/USDT" << 1 << QStringList{"SOL/USDT"};
        QTest::newRow("alert and recent coin once")
            << QStringList{"ADA"} << QStringList{"ADA/USDT", "XRP/USDT"} << "BTC/USDT" << 0 << QStringList{"ADA/USDT", "XRP/USDT"};
        QTest::newRow("never the current coin")
            << QStringList{"BTCUSDT"} << QStringList{"BTC/USDT", "ETH/USDT"} << "BTC/USDT" << 1 << QStringList{"ETH/USDT"};
        QTest::newRow("unknown coins skipped") << QStringList{"PEPE"} << QStringList{"WIF/USDT"} << "BTC/USDT" << 0 << QStringList{};
        // Alert coins come first and recent coins after them. Three of each make six, and the
        // sixth, LINK/USDT, is cut.
        QTest::newRow("at most five")
            << QStringList{"ETH", "SOL", "ADA"} << QStringList{"XRP/USDT", "DOGE/USDT", "LINK/USDT"} << "BTC/USDT" << 0
            << QStringList{"ETH/USDT", "SOL/USDT", "ADA/USDT", "XRP/USDT", "DOGE/USDT"};
        Q_UNUSED(rows);
    }
    void alertsAndOtherCoins()
    {
        QFETCH(QStringList, alertSymbols);
        QFETCH(QStringList, recent);
        QFETCH(QString, coin);
        QFETCH(int, active);
        QFETCH(QStringList, others);
        QStringList specs;
        for (const char *s : {"BTC/USDT", "ETH/USDT", "SOL/USDT", "ADA/USDT", "XRP/USDT", "DOGE/USDT", "LINK/USDT"})
            specs << QString::fromLatin1(s);
        const BriefRowIndex index = indexRowsBySymbol(lookRows(specs));
        QList<alerts::PriceAlert> alertList;
        // A leading "!" marks a disabled alert and is removed before the symbol is used.
        for (const QString &s : alertSymbols)
            alertList.append(s.startsWith(QLatin1Char('!')) ? lookAlert(s.mid(1), false) : lookAlert(s, true));
        QCOMPARE(activeBriefAlerts(alertList, coin), active);
        QCOMPARE(otherBriefCoins(index, coin, alertList, recent), others);
    }

    void candleEdges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("levels");
        QTest::addColumn<bool>("swings");
        // Seven candles still give a result, since the last close is known; it just has no swings
        // and no zones. The caller must therefore check each level by itself and not take a result
        // to mean that zones exist.
        QTest::newRow("7 candles: no swings") << 7 << true << false;
        QTest::newRow("29 candles: swings, no zones") << 29 << true << true;
    }
    void candleEdges()
    {
        QFETCH(int, count);
        QFETCH(bool, levels);
        QFETCH(bool, swings);
        // A tent: up then down, so a swing high is found above the last close once there are 8.
        QList<QList<double>> candles;
        for (int i = 0; i < count; ++i) {
            // For 7 candles the closes are 100, 101, 102, 104, 103, 102, 101. For 29 they peak at
            // 115 and end at 101, so the swing high of 116 lies above the last close and is kept.
            const double close = 100 + (i < count / 2 ? i : count - i) * 1.0;
            candles.append({close + 1, close - 1, close});
        }
        const std::optional<BriefLevels> result = analyzeBriefCandles(lookCandles(QStringLiteral("ETH/USDT"), candles), QStringLiteral("ETH/USDT"));
        QCOMPARE(result.has_value(), levels);
        QVERIFY(!result->resistance && !result->support);
        QCOMPARE(result->swingHigh.has_value(), swings);
    }

    void candleReplies()
    {
        const QString eth = QStringLiteral("ETH/USDT");
        // Another symbol, or none usable: no levels.
        QVERIFY(!analyzeBriefCandles(lookCandles(QStringLiteral("ETHUSDT"), {{2, 1, 1.5}}), eth));
        // An empty reply has no symbol to match, so the result is nullopt rather than an
        // exception.
        QVERIFY(!analyzeBriefCandles(json::Object{}, eth));
        // A text close skips that candle.
        json::Object reply = lookCandles(eth, {{2, 1, 1.5}, {3, 2, 2.5}});
        // The last candle now has its close as text. It is passed over and the last close becomes
        // that of the candle before it, 1.5, instead of 2.5 or a failure.
        reply["data"].as_array()[1].as_object()["close"] = "2.5";
        QCOMPARE(analyzeBriefCandles(reply, eth)->lastClose, 1.5);
        // A `data` that is not a list fails the load.
        json::Object broken;
        // The symbol matches here, so the reply is not turned away as another coin's and the
        // reading gets as far as `data`. Bad data throws, while another coin's reply gives
        // nullopt; the two outcomes are kept apart.
        broken["symbol"] = "ETH/USDT";
        broken["data"] = "none";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, analyzeBriefCandles(broken, eth));
        // A swing high equal to the last close is not kept.
        QList<QList<double>> plateau;
        // Eight candles with one peak at index 3, high 110, and a last close of 110. A swing high
        // has to be strictly above the last close to serve as a level over the price, so this one
        // is dropped.
        for (int i = 0; i < 8; ++i)
            plateau.append({i == 3 ? 110.0 : 100.0, 90, i == 7 ? 110.0 : 95.0});
        QVERIFY(!analyzeBriefCandles(lookCandles(eth, plateau), eth)->swingHigh);
    }

    // The card's coin, its summary, its alert line and other coins.
    void yourCoinCard_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("linking");
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("alerts");  // "<symbol> on|off"
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("alertLine");
        QTest::addColumn<QStringList>("others");
        // SOL has 2 against 2 and ADA 3 against 3, so neither has a clear side. ETH has 3 short
        // against 1 long and reads "3 of 6 bearish": the total is all six sources, not the four
        // that have a side.
        const QStringList rows{"SOL/USDT LLSS--", "ETH/USDT SSS-L-", "ADA/USDT LLLSSS"};
        // With linking on, the linked coin is the preference and the selected ETH/USDT is ignored.
        // DOGE/USDT has no row and there is no BTC/USDT, so the choice falls to ADA/USDT.
        QTest::newRow("linked coin missing, no BTC: first in text order")
            << rows << true << "DOGE/USDT" << "ETH/USDT" << QStringList{} << QStringList{} << "ADA/USDT" << "No clear side"
            << "No price alerts" << QStringList{};
        QTest::newRow("linking off: the chosen coin")
            << rows << false << "DOGE/USDT" << "ETH/USDT" << QStringList{} << QStringList{} << "ETH/USDT" << "3 of 6 bearish"
            << "No price alerts" << QStringList{};
        QTest::newRow("linking on: the linked coin") << rows << true << "SOL/USDT" << "ETH/USDT" << QStringList{} << QStringList{}
                                                   << "SOL/USDT" << "No clear side" << "No price alerts" << QStringList{};
        QTest::newRow("two of six bullish") << QStringList{"BTC/USDT LLS---", "ETH/USDT SS----"} << false << "" << "" << QStringList{}
                                           << QStringList{} << "BTC/USDT" << "2 of 6 bullish" << "No price alerts" << QStringList{};
        // "btc on" and "BTCUSDT on" both count for BTC/USDT, giving 2. Of the others, ETH comes
        // from its alert and is not repeated from the recent list, SOL comes from a disabled
        // alert, XRP has no row, and ADA is added as a recent coin.
        QTest::newRow("alerts by pair, other coins once, never the coin")
            << QStringList{"BTC/USDT L-----", "ETH/USDT LL----", "SOL/USDT SS----", "ADA/USDT ------"} << false << "" << ""
            << QStringList{"ethusdt on", "btc on", "BTCUSDT on", "SOL off", "XRP on"} << QStringList{"ETH/USDT", "ADA/USDT", "BTC/USDT"}
            << "BTC/USDT" << "1 of 6 bullish" << "2 price alerts active" << QStringList{"ETH/USDT=ETH ▲", "SOL/USDT=SOL ▼", "ADA/USDT=ADA –"};
        QTest::newRow("one alert") << QStringList{"ETH/USDT ------"} << false << "" << "" << QStringList{"ETH on", "ETH off"}
                                   << QStringList{} << "ETH/USDT" << "No clear side" << "1 price alert active" << QStringList{};
        // The recent coins are offered latest first, so with six of them the oldest, A/USDT, is
        // the one left out.
        QTest::newRow("at most five")
            << QStringList{"BTC/USDT", "A/USDT", "B/USDT", "C/USDT", "D/USDT", "E/USDT", "F/USDT"} << false << "" << ""
            << QStringList{} << QStringList{"F/USDT", "E/USDT", "D/USDT", "C/USDT", "B/USDT", "A/USDT"} << "BTC/USDT" << "No clear side"
            << "No price alerts" << QStringList{"F/USDT=F –", "E/USDT=E –", "D/USDT=D –", "C/USDT=C –", "B/USDT=B –"};
    }
    void yourCoinCard()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, linking);
        QFETCH(QString, linked);
        QFETCH(QString, selected);
        QFETCH(QStringList, alerts);
        QFETCH(QStringList, recent);
        YourCoinRig rig;
        // Each coin set goes to the front of the recent list, so the table's list, latest first,
        // has to be entered from its end.
        for (auto it = recent.crbegin(); it != recent.crend(); ++it)
            rig.f->linkedCoins.setLinkedCoin(*it);
        // Linking is switched on while the linked coin is set and then put to the value of the
        // case. Setting that coin also makes it recent, but this adds nothing to the expected
        // others: it is either the current coin or one without a row.
        rig.f->linkedCoins.setLinkingEnabled(true, std::nullopt);
        if (!linked.isEmpty())
            rig.f->linkedCoins.setLinkedCoin(linked);
        rig.f->linkedCoins.setLinkingEnabled(linking, std::nullopt);
        if (!selected.isEmpty())
            rig.memory().selectedCoin = selected;
        // The entry is split at its space: the first part is the symbol as the user spelled it,
        // and the ending " on" makes the alert enabled.
        for (const QString &alert : alerts)
            rig.alerts.append({alert.section(QLatin1Char(' '), 0, 0), alert.endsWith(QLatin1String(" on"))});
        rig.show(lookRows(rows));
        QTEST(rig.view->currentCoin().value_or(QString()), "coin");
        QTEST(rig.text(QString::fromLatin1(your_coin_key::kSummary)), "summary");
        QTEST(rig.text(QString::fromLatin1(your_coin_key::kAlerts)), "alertLine");
        QTEST(rig.others(), "others");
        // The coin picker lists every coin in text order, the coin selected.
        auto *picker = rig.view->findChild<ui::QuickPickButton *>();
        QVERIFY(picker);
        QCOMPARE(picker->spec().value.toString(), rig.view->currentCoin().value_or(QString()));
        QStringList offered;
        for (const ui::QuickPickOption &option : picker->spec().options)
            offered << option.value.toString();
        // Comparing the offered list with a sorted copy checks the order without naming the coins.
        // The size is checked against the index rather than the rows, because repeated symbols
        // share one entry there.
        QStringList sorted = offered;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(offered, sorted);
        QCOMPARE(int(offered.size()), int(indexRowsBySymbol(lookRows(rows)).size()));
    }

    // No rows: an empty box of no size; a strip tap opens that widget on the coin.
    void emptyAndTaps()
    {
        YourCoinRig rig;
        // Without a coin there is nothing to ask candles for, so the server must see no request,
        // and the card widget itself must not exist.
        rig.show({});
        QVERIFY(!rig.view->currentCoin());
        QVERIFY(!rig.view->findChild<QWidget *>(QString::fromLatin1(your_coin_key::kCard)));
        QCOMPARE(rig.view->sizeHint().height() <= 0 || rig.view->sizeHint().isEmpty(), true);
        QCOMPARE(rig.server.total(), 0);
        rig.show(lookRows({"ETH/USDT LL----"}));
        // The click reaches onOpenSource with the source of the tapped strip part and the coin on
        // the card, which the rig joins as "<source> <coin>".
        testsupport::click(rig.view->findChild<QWidget *>(QStringLiteral("market-brief-your-coin-widget:trend_tracker")));
        QCOMPARE(rig.opened, QStringList{"trend_tracker ETH/USDT"});
    }

    // The zones from 300 candles, the swing fallback below 30 candles, nothing below 8, and a
    // failed read: the boxes as the levels allow, the price from the last close.
    void zoneBoxes_data()
    {
        QTest::addColumn<int>("candles");  // 0: the 300-candle fixture; -1: the read fails
        QTest::addColumn<QString>("resistance");
        QTest::addColumn<QString>("support");
        QTest::addColumn<bool>("price");
        QTest::newRow("fixture zones") << 0 << "market-brief-your-coin-resistance" << "market-brief-your-coin-support" << true;
        // The box changes its name when it falls back to a swing level. A tent has a peak but no
        // trough between its ends, so the support side keeps its ordinary name and has no level to
        // show.
        QTest::newRow("29 candles: a swing high") << 29 << "market-brief-your-coin-resistance-swing" << "market-brief-your-coin-support"
                                                  << true;
        QTest::newRow("7 candles: nothing") << 7 << "market-brief-your-coin-resistance" << "market-brief-your-coin-support" << true;
        QTest::newRow("failed read") << -1 << "market-brief-your-coin-resistance" << "market-brief-your-coin-support" << false;
    }
    void zoneBoxes()
    {
        QFETCH(int, candles);
        QFETCH(QString, resistance);
        QFETCH(QString, support);
        QFETCH(bool, price);
        YourCoinRig rig;
        const QString coin = QStringLiteral("ETH/USDT");
        if (candles > 0)
            rig.server.series[coin] = candles;
        if (candles < 0) {
            rig.server.failing.insert(coin);
            // The expected message must be registered before the read starts. Qt Test also fails
            // the test if the message does not come, so this line proves that the failure is
            // logged.
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Unable to load ETH/USDT for Market Brief: ")));
        }
        rig.show(lookRows({"ETH/USDT LL----"}));
        // First frame: no levels yet.
        QCOMPARE(rig.text(QString::fromLatin1(your_coin_key::kResistance)), QStringLiteral("Nearest resistance R1|No tested zone above the price"));
        QVERIFY(rig.levelsIn(coin));
        // levelsIn() watches the memory, not the widgets; the pump lets the card take up the
        // stored levels before its boxes are looked for.
        testsupport::pump();
        QVERIFY(rig.view->findChild<QWidget *>(resistance));
        QVERIFY(rig.view->findChild<QWidget *>(support));
        QCOMPARE(rig.view->findChild<QLabel *>(QString::fromLatin1(your_coin_key::kPrice)) != nullptr, price);
        if (candles == 0) {
            // The expected texts are worked out from the same fixture with the same function and
            // formatter, so this checks that the card shows the right values in the right form;
            // the values themselves are checked in fixtureLevels.
            const std::optional<BriefLevels> levels = analyzeBriefCandles(lookFixture(), QStringLiteral("ETH/USDT"));
            QCOMPARE(rig.text(resistance), QStringLiteral("Nearest resistance R1|%1–%2")
                                               .arg(numtext::formatPrice(levels->resistance->low), numtext::formatPrice(levels->resistance->high)));
            QCOMPARE(rig.text(QString::fromLatin1(your_coin_key::kPrice)), numtext::formatPrice(levels->lastClose));
        } else if (candles == 7 || candles < 0) {
            QCOMPARE(rig.text(support), QStringLiteral("Nearest support S1|No tested zone below the price"));
        } else {
            QVERIFY(rig.text(resistance).startsWith(QStringLiteral("Swing H|")));
        }
        // One request in every case, also after a failure and when too few candles came back for
        // any level.
        QCOMPARE(rig.server.total(), 1);
    }

    // One read per "<symbol>|<timeframe>": monitor rebuilds, coin switches and going back ask
    // nothing more; a new coin-status reply reads again, showing the previous zones meanwhile.
    void oneReadPerMemoKey()
    {
        YourCoinRig rig;
        const auto rows = lookRows({"ETH/USDT LL----", "SOL/USDT SS----"});
        // With linking off the coin comes from the memory's selectedCoin, so the test decides
        // which coin the card starts on.
        rig.f->linkedCoins.setLinkingEnabled(false, std::nullopt);
        rig.memory().selectedCoin = QStringLiteral("ETH/USDT");
        rig.show(rows);
        QVERIFY(rig.levelsIn(QStringLiteral("ETH/USDT")));
        for (int i = 0; i < 3; ++i)
            rig.show(rows);  // the overview's rebuild on every notice of the engine
        rig.view->selectCoin(QStringLiteral("SOL/USDT"));
        QVERIFY(rig.levelsIn(QStringLiteral("SOL/USDT")));
        // Choosing a coin in the card also puts it at the front of the recent coins, even while
        // linking is off.
        QCOMPARE(rig.f->linkedCoins.recentSymbols().value(0), QStringLiteral("SOL/USDT"));
        rig.clockMs += 11000;  // past the sharing of identical reads: only the memo keeps them
        rig.view->selectCoin(QStringLiteral("ETH/USDT"));
        testsupport::pump();
        // ETH has been shown five times in all, before and after SOL, yet each coin was read once.
        QCOMPARE(rig.server.hits, (std::map<QString, int>{{"ETH/USDT", 1}, {"SOL/USDT", 1}}));
        QVERIFY(rig.view->findChild<QWidget *>(QString::fromLatin1(your_coin_key::kResistance)));
        // The en dash stands between the low and the high of a zone. Its presence shows that the
        // box has a zone and not the text used when there is none.
        QVERIFY(rig.text(QString::fromLatin1(your_coin_key::kResistance)).contains(QChar(0x2013)));
        // Another timeframe is another key.
        rig.show(rows, QStringLiteral("4h"));
        QVERIFY(rig.levelsIn(QStringLiteral("ETH/USDT"), QStringLiteral("4h")));
        // The three reads are ETH on 1h, SOL on 1h and ETH on 4h.
        QCOMPARE(rig.server.total(), 3);

        // A new coin-status reply: read again; the zones stay while the read is pending.
        rig.server.gate = std::make_shared<testsupport::ResponseGate>();
        // A step of rowsGeneration is how the memory learns that the rows come from a new reply.
        // No page stores replies in this test, so it is done by hand; without it the rebuild would
        // reuse the known levels and send nothing.
        ++rig.memory().rowsGeneration;
        rig.show(rows);
        QVERIFY(rig.f->backend.waitForRequest(QStringLiteral("/dashboard/price-candles"), 4));
        QCOMPARE(rig.server.hits["ETH/USDT"], 3);  // 1h, 4h, 1h again
        QVERIFY(rig.text(QString::fromLatin1(your_coin_key::kResistance)).contains(QChar(0x2013)));
        rig.server.gate->open();
        QVERIFY(rig.levelsIn(QStringLiteral("ETH/USDT")));
        // The new levels now belong to the new generation, so one more rebuild must find them in
        // the memory and leave the total at four.
        rig.show(rows);
        QCOMPARE(rig.server.total(), 4);
    }

    // The price alert engine fed by the fake exchange: its last price wins over the last close,
    // its alerts count by pair, and the card keeps the coin watched while shown.
    void priceFromTheEngine()
    {
        YourCoinRig rig;
        testsupport::FakeExchange exchange;
        QVERIFY(exchange.start());
        // All three exchange services are pointed at the fake one, so that neither the main price
        // source nor a fallback goes out to a real exchange during the test.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange.baseUrl());
        exchange.onJson("GET", "/fapi/v1/ticker/price", 200, R"([{"symbol":"ETHUSDT","price":"2345.5"},{"symbol":"SOLUSDT","price":"150"}])");
        // One alert is enabled and one is not, both spelled differently from the rows. The targets
        // are far above the served prices, 9000 against 2345.5 and 900 against 150, so neither is
        // reached.
        rig.f->backend.onJson("GET", "/users/me/price-alerts", 200,
                              R"({"alerts":[{"id":1,"symbol":"ethusdt","direction":"UP","target_price":"9000","frequency":"EVERY_TIME","enabled":true,"armed":true},
                                            {"id":2,"symbol":"SOL","direction":"UP","target_price":"900","frequency":"EVERY_TIME","enabled":false,"armed":true}]})");
        market::BinanceAvailability availability;
        market::FallbackTickerCache cache{availability};
        alerts::PriceAlertMonitor monitor{cache};
        monitor.startPriceAlertMonitor(QStringLiteral("token"));
        // The alerts must have arrived before they are copied into the rig below; a copy taken
        // earlier would be empty and the alert line would show none.
        QVERIFY(QTest::qWaitFor([&] { return monitor.alerts().size() == 2; }, 10000));
        widget_kit::AlertWatchOf<alerts::PriceAlertMonitor> watch(monitor);
        for (const alerts::PriceAlert &alert : monitor.alerts())
            rig.alerts.append({alert.symbol, alert.enabled});
        rig.monitor = &watch;
        // The lambda refers to the local monitor and is kept by the card, as is the pointer to
        // `watch`. The card must therefore be gone before these locals are.
        rig.lastPriceOf = [&monitor](const QString &coin) { return monitor.lastCheckedPriceOf(coin); };
        const auto rows = lookRows({"ETH/USDT LL----", "SOL/USDT SS----"});
        rig.show(rows);
        QVERIFY(QTest::qWaitFor([&] { return monitor.lastCheckedPriceOf(QStringLiteral("ETH/USDT")).has_value(); }, 10000));
        // Both the engine's price and the candles' last close are known from here on. Without
        // waiting for both, the price check below could not show which of the two takes
        // precedence.
        QVERIFY(rig.levelsIn(QStringLiteral("ETH/USDT")));
        rig.show(rows);  // the rebuild that follows the engine's notice
        QCOMPARE(rig.text(QString::fromLatin1(your_coin_key::kPrice)), QStringLiteral("2345.50"));
        QCOMPARE(rig.text(QString::fromLatin1(your_coin_key::kAlerts)), QStringLiteral("1 price alert active"));
        QCOMPARE(rig.others(), QStringList{"SOL/USDT=SOL ▼"});
        auto *watcher = rig.view->findChild<widget_kit::AlertSymbolWatcher *>();
        QVERIFY(watcher);
        QCOMPARE(watcher->symbol(), std::optional<QString>(QStringLiteral("ETH/USDT")));
        // `rig` was declared first and so would be destroyed last, after the monitor and the
        // watch. Dropping the view by hand here keeps it from outliving the objects it points to.
        rig.view.reset();  // the watch ends before the engine
        monitor.stopPriceAlertMonitor();
    }

    void fixtureLevels()
    {
        const json::Object reply = lookFixture();
        const std::optional<BriefLevels> levels = analyzeBriefCandles(reply, QStringLiteral("ETH/USDT"));
        QVERIFY(levels);
        std::vector<double> highs, lows, closes;
        for (const json::Value &c : reply.at("data").as_array()) {
            highs.push_back(c.at("high").to_number<double>());
            lows.push_back(c.at("low").to_number<double>());
            closes.push_back(c.at("close").to_number<double>());
        }
        // The zones are computed a second time straight from the columns of the reply, so the
        // levels are compared with the finder's own result and not just with themselves.
        const std::vector<indicators::TestedZone> zones = indicators::TestedZoneFinder::find(highs, lows, closes);
        QVERIFY(levels->resistance && levels->support);
        // The nearest zone above the price has rank 1 and stands first in the finder's list, which
        // is why it is compared with zones.front().
        QCOMPARE(levels->resistance->rank, 1);
        QVERIFY(levels->resistance->isAbove && !levels->support->isAbove);
        QCOMPARE(*levels->resistance, zones.front());
        // Both zones must lie wholly on their own side of the last close: the resistance starts
        // above it and the support ends below it.
        QVERIFY(levels->resistance->low > levels->lastClose && levels->support->high < levels->lastClose);
        QVERIFY(levels->resistance->touches >= 2);
        QCOMPARE(levels->lastClose, closes.back());
        // The peaks (high 112) cluster above; of the troughs (low 88) only those after the sell-off
        // below them stay unbroken.
        QCOMPARE(levels->resistance->touches, 8);
        QCOMPARE(levels->support->touches, 3);
        // The zone edges lie 0.4 inside the extremes, 111.6 under the peaks at 112 and 88.4 over
        // the troughs at 88, while the swings are the extremes themselves. Hence the narrower
        // tolerance for the swings.
        QVERIFY(std::abs(levels->resistance->low - 111.6) < 0.05 && std::abs(levels->support->high - 88.4) < 0.05);
        QVERIFY(std::abs(*levels->swingHigh - 112) < 0.01 && std::abs(*levels->swingLow - 88) < 0.01);
    }
};

// These slots follow one side of the summary from the ranking rule to the widget: which coins are
// listed, how many rows are shown, what a tap reports and whether the labels fit. The last two
// tests put both cards together in a host.
class WhereToLookNextTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, even one that ended early on a failed check. The
    // locale is shared by the whole program, so a language left set would change the English texts
    // that other tests compare.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(u"en"); }

    void ranking_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("topLimit");
        QTest::addColumn<QStringList>("ranked");  // "<symbol> <agree>/<against>"
        // A coin belongs to a side when at least two sources agree with it and more agree than
        // disagree. At 2/2 it is on neither side, at 3/2 on the larger one, and at 1/0 on none.
        QTest::newRow("2/2 neither long") << QStringList{"BTC/USDT LLSS--"} << "LONG" << 10 << QStringList{};
        QTest::newRow("2/2 neither short") << QStringList{"BTC/USDT LLSS--"} << "SHORT" << 10 << QStringList{};
        QTest::newRow("3/2 bullish") << QStringList{"BTC/USDT LLLSS-"} << "LONG" << 10 << QStringList{"BTC/USDT 3/2"};
        QTest::newRow("3/2 not bearish") << QStringList{"BTC/USDT LLLSS-"} << "SHORT" << 10 << QStringList{};
        QTest::newRow("one widget is not enough") << QStringList{"BTC/USDT L-----"} << "LONG" << 10 << QStringList{};
        // The order is more agreeing first, then fewer against, then the symbol. So SOL leads with
        // 4, ADA comes before BTC at 3/0, and ETH with 3/1 follows them.
        QTest::newRow("ties by symbol, against after")
            << QStringList{"BTC/USDT LLL---", "ETH/USDT LLLS--", "ADA/USDT LLL---", "SOL/USDT LLLL--"} << "LONG" << 10
            << QStringList{"SOL/USDT 4/0", "ADA/USDT 3/0", "BTC/USDT 3/0", "ETH/USDT 3/1"};
        QTest::newRow("bearish side") << QStringList{"BTC/USDT SS----", "ETH/USDT SSS-L-"} << "SHORT" << 10
                                      << QStringList{"ETH/USDT 3/1", "BTC/USDT 2/0"};
        QTest::newRow("top limit 3 of 7")
            << QStringList{"A/USDT LL", "B/USDT LL", "C/USDT LL", "D/USDT LL", "E/USDT LL", "F/USDT LL", "G/USDT LL"} << "LONG" << 3
            << QStringList{"A/USDT 2/0", "B/USDT 2/0", "C/USDT 2/0"};
        QTest::newRow("empty symbol skipped") << QStringList{" LLL"} << "LONG" << 10 << QStringList{};
    }
    void ranking()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, side);
        QFETCH(int, topLimit);
        QFETCH(QStringList, ranked);
        QStringList got;
        // Each result is written as "<symbol> <agree>/<against>", so one list comparison covers
        // the coins, their order and both counts.
        for (const RankedBriefCoin &coin : rankCoinsForSide(lookRows(rows), side, topLimit))
            got << QStringLiteral("%1 %2/%3").arg(coin.symbol).arg(coin.agree).arg(coin.against);
        QCOMPARE(got, ranked);
    }

    void topLimitsAndSeeAll_data()
    {
        QTest::addColumn<int>("topLimit");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("seeAll");
        // The heading counts the coins left after the top limit, 3 of the 7. The card shows up to
        // five rows before it folds, so three need no button, while at a limit of 10 all seven
        // count, five are shown and the button appears.
        QTest::newRow("top limit 3") << 3 << "▲ Top Bullish (3)" << 3 << false;
        QTest::newRow("top limit 10") << 10 << "▲ Top Bullish (7)" << 5 << true;
    }
    void topLimitsAndSeeAll()
    {
        QFETCH(int, topLimit);
        QFETCH(QString, heading);
        QFETCH(int, shown);
        QFETCH(bool, seeAll);
        LookNextRig rig;
        rig.show(sevenBullish(), topLimit, 800);
        QCOMPARE(rig.heading("bullish"), heading);
        QCOMPARE(rig.rowsShown("bullish"), shown);
        QPushButton *more = rig.view->findChild<QPushButton *>(QStringLiteral("market-brief-see-all-bullish"));
        QCOMPARE(more != nullptr, seeAll);
        // No coin is bearish: G's one short source is outweighed by its two long ones. The empty
        // side must not offer a button.
        QVERIFY(!rig.view->findChild<QWidget *>(QStringLiteral("market-brief-see-all-bearish")));
        if (!more)
            return;
        QCOMPARE(more->text(), QStringLiteral("See all 7"));
        more->click();
        testsupport::pump();
        QCOMPARE(rig.rowsShown("bullish"), 7);
        // The card is built again (the overview's rebuild): the side stays expanded.
        rig.show(sevenBullish(), topLimit, 800);
        QCOMPARE(rig.rowsShown("bullish"), 7);
        QPushButton *fewer = rig.view->findChild<QPushButton *>(QStringLiteral("market-brief-see-all-bullish"));
        QCOMPARE(fewer->text(), QStringLiteral("Show fewer"));
        fewer->click();
        testsupport::pump();
        QCOMPARE(rig.rowsShown("bullish"), 5);
        // Folding the side removes it from the memory instead of leaving an entry behind, so the
        // next build starts folded.
        QVERIFY(rig.memory.expandedSides.isEmpty());
    }

    void tapsAndLayout()
    {
        LookNextRig rig;
        // 639 is one pixel below the width at which the two sides stand next to each other. The
        // resize to 640 must switch the layout of the existing view, without building it again.
        rig.show(lookRows({"ETH/USDT LLLS--"}), 10, 639, true);
        // The stale line does not stop the lists.
        QVERIFY(rig.view->findChild<QLabel *>(QStringLiteral("market-brief-stale")));
        QCOMPARE(rig.rowsShown("bullish"), 1);
        QVERIFY(!rig.view->sideBySide());
        rig.view->resize(640, 600);
        testsupport::pump();
        QVERIFY(rig.view->sideBySide());
        // A tap on the row as a whole reports market_confirmation here, and a tap on one cell of
        // its bar reports that cell's own source. Both pass on the coin of the row.
        testsupport::click(rig.view->findChild<QAbstractButton *>(QStringLiteral("market-brief-coin-bullish-ETH/USDT")));
        testsupport::click(rig.view->findChild<QAbstractButton *>(QStringLiteral("market-brief-coin-bar:ETH/USDT-widget:price_oi")));
        QCOMPARE(rig.opened, (QStringList{"market_confirmation ETH/USDT", "price_oi ETH/USDT"}));
        // No coin on the bearish side: its text, no header.
        QWidget *bearish = rig.view->findChild<QWidget *>(QStringLiteral("market-brief-side-bearish"));
        QVERIFY(!bearish->findChild<QWidget *>(QStringLiteral("market-brief-labels-bearish-label:price_oi")));
    }

    // The sources' short names above the lists fit their columns in at most two lines, in every
    // language and at the narrowest side-by-side width ("Breakout" was cut to "Breakou").
    void columnLabelsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        for (const char *language : {"en", "ms", "zh", "zh_Hant"})
            for (int width : {700, 640})
                QTest::addRow("%s_%d", language, width) << QString::fromLatin1(language) << width;
    }
    void columnLabelsFit()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        // Theme and language are set before the view is built, so the labels are created and
        // measured with the app's own theme and the texts of that language.
        useBriefTheme(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        LookNextRig rig;
        // One bullish and one bearish coin, so that both sides have a list and with it a row of
        // labels; a side without coins has none.
        rig.show(lookRows({"ETH/USDT LLLS--", "BTC/USDT SSS-L-"}), 10, width);
        QVERIFY(rig.view->sideBySide());
        int checked = 0;
        for (QLabel *label : rig.view->findChildren<QLabel *>()) {
            if (!label->objectName().startsWith(QStringLiteral("market-brief-labels-")) || !label->isVisible())
                continue;
            const QFontMetrics metrics = label->fontMetrics();
            const QRect box = label->contentsRect();
            // The text is laid out again within the label's own box. Wrapping breaks between
            // words, so a single word too long for its column shows up as a laid-out width greater
            // than the box, which is how a cut label is found.
            const QRect laidOut = metrics.boundingRect(box, Qt::TextWordWrap, label->text());
            QVERIFY2(laidOut.width() <= box.width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(label->text()).arg(laidOut.width()).arg(box.width())));
            QVERIFY2(laidOut.height() <= box.height() && laidOut.height() <= 2 * metrics.lineSpacing(),
                     qPrintable(QStringLiteral("%1: %2 px high in %3").arg(label->text()).arg(laidOut.height()).arg(box.height())));
            ++checked;
        }
        // Six sources on two sides make 12 labels. The count keeps the loop from passing without
        // having measured anything, for instance if the object names change.
        QCOMPARE(checked, 12);
    }

    // The overview builds the brief's cards again on every change: an expanded side stays
    // expanded and the coin's candles are read once, until the page stores a new coin-status reply.
    void overviewRebuildKeepsState()
    {
        YourCoinRig rig;
        widget_kit::WidgetKinds kinds;
        StructureServices services;
        services.coins = &rig.f->linkedCoins;
        services.linkedCoin = &rig.f->linkedCoins;
        registerStructureKinds(kinds, services);
        // Stores a status and a pulse reply in the state through the loaders' own functions, as a
        // finished load would. Each call counts as a new reply even with the same rows, and that
        // is what the second call further down uses.
        const auto apply = [&rig] {
            json::Array rows;
            for (const json::Object &row : lookObjects(sevenBullishSpecs()))
                rows.push_back(row);
            json::Object status;
            status["data"] = rows;
            dashboard::DashboardLoaders::BriefReplies replies;
            replies.status = dashboard::readBriefStatusReply(status);
            json::Object pulse;
            // The one timeframe offered is 1h, which matches the default that levelsIn() looks
            // for.
            pulse["timeframes"] = json::Array{"1h"};
            replies.pulse = dashboard::readBriefPulseReply(pulse);
            dashboard::DashboardLoaders::applyBriefReplies(*rig.f->state, std::move(replies));
        };
        apply();
        dashboard::OverviewPage page(*rig.f->state, *rig.actions, {}, &kinds, &rig.f->router);
        page.resize(1280, 900);
        page.show();
        testsupport::pump();
        // None of the seven is BTC/USDT and no coin was chosen, so the card opens on A/USDT, the
        // first in text order.
        QVERIFY(rig.levelsIn(QStringLiteral("A/USDT")));
        auto *more = page.findChild<QPushButton *>(QStringLiteral("market-brief-see-all-bullish"));
        QVERIFY(more);
        more->click();
        testsupport::pump();
        for (int i = 0; i < 3; ++i) {
            page.rebuildCard(true);
            testsupport::pump();
        }
        // Cards replaced by the rebuilds may still be waiting for their deferred deletion as
        // children of the page. Carrying it out now makes the search below find the button of the
        // current card alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QPushButton *> buttons = page.findChildren<QPushButton *>(QStringLiteral("market-brief-see-all-bullish"));
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Show fewer"));
        QVERIFY(page.findChild<QWidget *>(QString::fromLatin1(your_coin_key::kResistance)));
        QCOMPARE(rig.server.total(), 1);
        // The clock is moved past the sharing of identical reads first. Otherwise the read caused
        // by the new reply could be answered without a request and the total would stay at 1.
        rig.clockMs += 11000;
        apply();
        page.rebuildCard(true);
        QVERIFY(QTest::qWaitFor([&] { return rig.server.total() == 2; }, 10000));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Three widths, two themes and two languages give 12 pictures. Of the widths, 1280 takes
        // the two-column page and the others the stacked one.
        for (int width : {1280, 700, 400})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "zh"})
                    QTest::addRow("%d_%s_%s", width, theme, language) << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        useBriefTheme(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        // A language that cannot be set fails the test, since its pictures would show the wrong
        // texts; for English a false return is accepted.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language) || language == QLatin1String("en"));
        YourCoinRig rig;
        rig.server.series[QStringLiteral("SOL/USDT")] = 29;  // a swing high, no zone
        rig.alerts = {{QStringLiteral("ethusdt"), true}, {QStringLiteral("XRP"), false}};
        // Setting the coin makes ADA/USDT a recent one, so it can appear among the other coins.
        // Linking is then turned off so that each card keeps the coin selected in its own memory.
        rig.f->linkedCoins.setLinkedCoin(QStringLiteral("ADA/USDT"));
        rig.f->linkedCoins.setLinkingEnabled(false, std::nullopt);
        widget_kit::WidgetKinds kinds;
        StructureServices services;
        services.coins = &rig.f->linkedCoins;
        services.linkedCoin = &rig.f->linkedCoins;
        registerStructureKinds(kinds, services);
        json::Array rows;
        for (const json::Object &row : lookObjects({"BTC/USDT LLLS-L", "ETH/USDT SSS-L-", "ADA/USDT LL----", "SOL/USDT SS-SS-",
                                                 "XRP/USDT LLLLLL", "DOGE/USDT LL-S--", "LINK/USDT LLL---", "AVAX/USDT LL-SS-"}))
            rows.push_back(row);
        widget_kit::BriefCardMemory swingMemory;  // a second card of its own coin
        // Creates a card by its kind, as a host does: the rows travel as JSON text in the view
        // state, and the links carry the memory, the reads and the alerts. With no monitor or
        // price function given, the price comes from the candles. Passing no coin leaves the
        // memory's choice as it is.
        const auto hosted = [&](const char *kind, const std::optional<QString> &coin, widget_kit::BriefCardMemory *memory) {
            if (coin)
                memory->selectedCoin = coin;
            widget_kit::HostedWidgetParams params;
            QVariantMap state;
            state.insert(QStringLiteral("rows"), json::encodeText(json::Value(rows)));
            state.insert(QStringLiteral("timeframe"), QStringLiteral("1h"));
            state.insert(QStringLiteral("topLimit"), 10);
            state.insert(QStringLiteral("stale"), true);
            params.viewState = state;
            auto links = std::make_shared<widget_kit::BriefCardLinks>();
            links->memory = memory;
            dashboard::OverviewActions *a = rig.actions.get();
            links->loadCandles = [a](QString symbol, QString tf) { return a->loadBriefCandles(symbol, tf); };
            links->priceAlerts = rig.alerts;
            params.briefCard = links;
            return kinds.create(QString::fromLatin1(kind), params)->widget();
        };
        // The page is declared after the rig and swingMemory, so it is destroyed before them,
        // together with the cards that use their memories.
        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QBoxLayout(width >= 1100 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, &page);
        layout->setSpacing(12);
        auto *coins = new QVBoxLayout;
        coins->setSpacing(12);
        coins->addWidget(hosted("market_brief_view", QStringLiteral("ETH/USDT"), &rig.memory()));
        coins->addWidget(hosted("market_brief_view", QStringLiteral("SOL/USDT"), &swingMemory));
        coins->addStretch(1);
        if (width >= 1100) {
            layout->addWidget(hosted("market_brief_summary", std::nullopt, &rig.memory()), 3, Qt::AlignTop);
            layout->addLayout(coins, 2);
        } else {
            // On the stacked page the coin cards come above the summary; on the wide one the
            // summary stands first and takes three fifths of the width.
            layout->addLayout(coins);
            layout->addWidget(hosted("market_brief_summary", std::nullopt, &rig.memory()));
        }
        page.resize(width, 400);
        page.show();
        testsupport::pump();
        QVERIFY(rig.levelsIn(QStringLiteral("ETH/USDT")));
        // The SOL card keeps its levels in swingMemory, which levelsIn() does not look at, so its
        // arrival is seen by the swing box appearing on the page.
        QVERIFY(QTest::qWaitFor([&] { return page.findChild<QWidget *>(QStringLiteral("market-brief-your-coin-resistance-swing")); }, 10000));
        testsupport::pump();
        // The height is set once the levels are in, because the boxes and the wrapped texts decide
        // how tall the cards are. The 400 used before is just a starting size.
        page.resize(width, page.sizeHint().height());
        testsupport::pump();
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("market-brief-your-coin-resistance")));
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("market-brief-your-coin-resistance-swing")));
        // Width, theme and language are all part of the name, so no data row overwrites the
        // picture of another.
        testsupport::saveScreenshot(&page, QStringLiteral("market_brief_cards_%1_%2_%3").arg(width).arg(theme, language));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }
};

QV_TEST_CLASS(MarketBriefViewTest)
QV_TEST_CLASS(WhereToLookNextTest)

#include "market_brief_view_test.moc"
