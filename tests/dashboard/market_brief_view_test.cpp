// The Market Brief's "Your coin" and "Where to look next": the coin chosen, its widget counts,
// other coins and alerts, the levels read from a 300-candle fixture, and the ranking of the coins
// of one side.
#include "analytics/structure/market_brief_rules.h"
#include "analytics/structure/market_brief_summary.h"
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
    json::Object row;
    row["symbol"] = json::str(symbol);
    json::Object bySource;
    const QStringList &sources = widget_kit::briefSourceKeys();
    for (int i = 0; i < sides.size() && i < sources.size(); ++i) {
        QByteArray key;
        if (sides[i] == QLatin1Char('L'))
            bySource[json::sv(sources[i], key)] = "LONG";
        else if (sides[i] == QLatin1Char('S'))
            bySource[json::sv(sources[i], key)] = "SHORT";
    }
    row["sides"] = bySource;
    return row;
}

std::vector<json::Object> lookRows(const QStringList &specs)
{
    std::vector<json::Object> rows;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(' '));
        rows.push_back(lookRow(parts.value(0), parts.value(1)));
    }
    return rows;
}

alerts::PriceAlert lookAlert(const QString &symbol, bool enabled)
{
    alerts::PriceAlert alert;
    alert.symbol = symbol;
    alert.enabled = enabled;
    return alert;
}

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

json::Object lookFixture()
{
    return json::decode(testsupport::FakeBackend::fixture(QStringLiteral("dashboard/price_candles_brief_300.json"))).as_object();
}

std::vector<json::Object> sevenBullish()
{
    return lookRows({"A/USDT LL", "B/USDT LL", "C/USDT LL", "D/USDT LL", "E/USDT LL", "F/USDT LL", "G/USDT LLS"});
}

// A summary shown at a width, with the taps it reported.
struct LookNextRig {
    widget_kit::BriefCardMemory memory;
    QStringList opened;
    std::unique_ptr<MarketBriefSummary> view;

    void show(std::vector<json::Object> rows, int topLimit, int width, bool stale = false)
    {
        auto links = std::make_shared<widget_kit::BriefCardLinks>();
        links->memory = &memory;
        links->onOpenSource = [this](const QString &source, const QString &symbol) { opened << source + QLatin1Char(' ') + symbol; };
        view.reset();
        view = std::make_unique<MarketBriefSummary>(
            MarketBriefSummaryInputs{std::move(rows), stale, QStringLiteral("1h"), topLimit, std::move(links)});
        view->resize(width, 600);
        view->show();
        testsupport::pump();
    }
    int rowsShown(const char *side) const
    {
        int n = 0;
        for (QAbstractButton *b : view->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QStringLiteral("market-brief-coin-%1-").arg(QLatin1String(side))) && b->isVisible())
                ++n;
        return n;
    }
    QString heading(const char *side) const
    {
        QWidget *column = view->findChild<QWidget *>(QStringLiteral("market-brief-side-") + QLatin1String(side));
        return column ? column->findChildren<QLabel *>().value(0)->text() : QString();
    }
};

void useBriefTheme(ui::ThemeMode mode)
{
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

} // namespace

class MarketBriefViewTest : public QObject {
    Q_OBJECT
private slots:
    void currentCoin_data()
    {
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
        const std::optional<QString> chosen =
            currentBriefCoin(index, preferred.isEmpty() ? std::nullopt : std::optional<QString>(preferred));
        QCOMPARE(chosen.value_or(QString()), coin);
    }

    void laterRowReplacesInPlace()
    {
        const BriefRowIndex index = indexRowsBySymbol(lookRows({"BTC/USDT L", "ETH/USDT S", "BTC/USDT SS"}));
        QCOMPARE(index.size(), size_t(2));
        QCOMPARE(index[0].first, QStringLiteral("BTC/USDT"));
        QCOMPARE(briefSideCounts(json::Value(index[0].second)), (BriefSideCounts{0, 2}));
    }

    void sideCounts_data()
    {
        QTest::addColumn<QString>("sides");
        QTest::addColumn<int>("longs");
        QTest::addColumn<int>("shorts");
        QTest::newRow("3 and 3") << "LLLSSS" << 3 << 3;
        QTest::newRow("2 long, 1 short, 3 without") << "LS-L--" << 2 << 1;
        QTest::newRow("none") << "------" << 0 << 0;
    }
    void sideCounts()
    {
        QFETCH(QString, sides);
        QFETCH(int, longs);
        QFETCH(int, shorts);
        QCOMPARE(briefSideCounts(json::Value(lookRow(QStringLiteral("BTC/USDT"), sides))), (BriefSideCounts{longs, shorts}));
    }

    void alertsAndOtherCoins_data()
    {
        QTest::addColumn<QStringList>("alertSymbols");  // "!" first: disabled
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("coin");
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("others");
        const QStringList rows{"BTC/USDT", "ETH/USDT", "SOL/USDT", "ADA/USDT", "XRP/USDT", "DOGE/USDT", "LINK/USDT"};
        QTest::newRow("ethusdt matches ETH/USDT") << QStringList{"ethusdt"} << QStringList{} << "ETH/USDT" << 1 << QStringList{};
        QTest::newRow("alert coin offered by its key") << QStringList{"ethusdt"} << QStringList{} << "BTC/USDT" << 0 << QStringList{"ETH/USDT"};
        QTest::newRow("disabled alerts offered, not counted")
            << QStringList{"!btc", "btc/usdt", "!SOL"} << QStringList{} << "BTC/USDT" << 1 << QStringList{"SOL/USDT"};
        QTest::newRow("alert and recent coin once")
            << QStringList{"ADA"} << QStringList{"ADA/USDT", "XRP/USDT"} << "BTC/USDT" << 0 << QStringList{"ADA/USDT", "XRP/USDT"};
        QTest::newRow("never the current coin")
            << QStringList{"BTCUSDT"} << QStringList{"BTC/USDT", "ETH/USDT"} << "BTC/USDT" << 1 << QStringList{"ETH/USDT"};
        QTest::newRow("unknown coins skipped") << QStringList{"PEPE"} << QStringList{"WIF/USDT"} << "BTC/USDT" << 0 << QStringList{};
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
        QVERIFY(!analyzeBriefCandles(json::Object{}, eth));
        // A text close skips that candle.
        json::Object reply = lookCandles(eth, {{2, 1, 1.5}, {3, 2, 2.5}});
        reply["data"].as_array()[1].as_object()["close"] = "2.5";
        QCOMPARE(analyzeBriefCandles(reply, eth)->lastClose, 1.5);
        // A `data` that is not a list fails the load.
        json::Object broken;
        broken["symbol"] = "ETH/USDT";
        broken["data"] = "none";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, analyzeBriefCandles(broken, eth));
        // A swing high equal to the last close is not kept.
        QList<QList<double>> plateau;
        for (int i = 0; i < 8; ++i)
            plateau.append({i == 3 ? 110.0 : 100.0, 90, i == 7 ? 110.0 : 95.0});
        QVERIFY(!analyzeBriefCandles(lookCandles(eth, plateau), eth)->swingHigh);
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
        const std::vector<TestedZone> zones = TestedZoneFinder::find(highs, lows, closes);
        QVERIFY(levels->resistance && levels->support);
        QCOMPARE(levels->resistance->rank, 1);
        QVERIFY(levels->resistance->isAbove && !levels->support->isAbove);
        QCOMPARE(*levels->resistance, zones.front());
        QVERIFY(levels->resistance->low > levels->lastClose && levels->support->high < levels->lastClose);
        QVERIFY(levels->resistance->touches >= 2);
        QCOMPARE(levels->lastClose, closes.back());
        // The peaks (high 112) cluster above; of the troughs (low 88) only those after the sell-off
        // below them stay unbroken.
        QCOMPARE(levels->resistance->touches, 8);
        QCOMPARE(levels->support->touches, 3);
        QVERIFY(std::abs(levels->resistance->low - 111.6) < 0.05 && std::abs(levels->support->high - 88.4) < 0.05);
        QVERIFY(std::abs(*levels->swingHigh - 112) < 0.01 && std::abs(*levels->swingLow - 88) < 0.01);
    }
};

class WhereToLookNextTest : public QObject {
    Q_OBJECT
private slots:
    void ranking_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("topLimit");
        QTest::addColumn<QStringList>("ranked");  // "<symbol> <agree>/<against>"
        QTest::newRow("2/2 neither long") << QStringList{"BTC/USDT LLSS--"} << "LONG" << 10 << QStringList{};
        QTest::newRow("2/2 neither short") << QStringList{"BTC/USDT LLSS--"} << "SHORT" << 10 << QStringList{};
        QTest::newRow("3/2 bullish") << QStringList{"BTC/USDT LLLSS-"} << "LONG" << 10 << QStringList{"BTC/USDT 3/2"};
        QTest::newRow("3/2 not bearish") << QStringList{"BTC/USDT LLLSS-"} << "SHORT" << 10 << QStringList{};
        QTest::newRow("one widget is not enough") << QStringList{"BTC/USDT L-----"} << "LONG" << 10 << QStringList{};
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
        QVERIFY(rig.memory.expandedSides.isEmpty());
    }

    void tapsAndLayout()
    {
        LookNextRig rig;
        rig.show(lookRows({"ETH/USDT LLLS--"}), 10, 639, true);
        // The stale line does not stop the lists.
        QVERIFY(rig.view->findChild<QLabel *>(QStringLiteral("market-brief-stale")));
        QCOMPARE(rig.rowsShown("bullish"), 1);
        QVERIFY(!rig.view->sideBySide());
        rig.view->resize(640, 600);
        testsupport::pump();
        QVERIFY(rig.view->sideBySide());
        testsupport::click(rig.view->findChild<QAbstractButton *>(QStringLiteral("market-brief-coin-bullish-ETH/USDT")));
        testsupport::click(rig.view->findChild<QAbstractButton *>(QStringLiteral("market-brief-coin-bar:ETH/USDT-widget:price_oi")));
        QCOMPARE(rig.opened, (QStringList{"market_confirmation ETH/USDT", "price_oi ETH/USDT"}));
        // No coin on the bearish side: its text, no header.
        QWidget *bearish = rig.view->findChild<QWidget *>(QStringLiteral("market-brief-side-bearish"));
        QVERIFY(!bearish->findChild<QWidget *>(QStringLiteral("market-brief-labels-bearish-label:price_oi")));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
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
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language) || language == QLatin1String("en"));
        widget_kit::WidgetKinds kinds;
        registerStructureKinds(kinds, {});
        widget_kit::HostedWidgetParams params;
        QVariantMap state;
        json::Array rows;
        for (const json::Object &row : lookRows({"BTC/USDT LLLS-L", "ETH/USDT SSS-L-", "ADA/USDT LL----", "SOL/USDT SS-SS-",
                                                 "XRP/USDT LLLLLL", "DOGE/USDT LL-S--", "LINK/USDT LLL---", "AVAX/USDT LL-SS-"}))
            rows.push_back(row);
        state.insert(QStringLiteral("rows"), json::encodeText(json::Value(rows)));
        state.insert(QStringLiteral("timeframe"), QStringLiteral("1h"));
        state.insert(QStringLiteral("topLimit"), 10);
        state.insert(QStringLiteral("stale"), true);
        params.viewState = state;
        std::unique_ptr<widget_kit::HostedWidget> hosted(kinds.create(QStringLiteral("market_brief_summary"), params));
        QVERIFY(hosted);
        QWidget *w = hosted->widget();
        w->setAutoFillBackground(true);
        w->resize(width, 400);
        w->show();
        testsupport::pump();
        w->resize(width, w->sizeHint().height());
        testsupport::pump();
        testsupport::saveScreenshot(w, QStringLiteral("market_brief_cards_%1_%2_%3").arg(width).arg(theme, language));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }
};

QV_TEST_CLASS(MarketBriefViewTest)
QV_TEST_CLASS(WhereToLookNextTest)

#include "market_brief_view_test.moc"
