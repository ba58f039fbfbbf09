// The readout: the candle row's spans (change, range, doji, a zero open), the overlay rows with
// absent values, TD, S/R and swing texts, the merged row from 540 px, the order-book rows (bands
// within the range setting, the imbalance rounded half away from zero, walls in every catalogue)
// and the settings button of the first liquidity row.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/indicators/liquidity/compact_quantity.h"
#include "chart/model/chart_page_layout.h"
#include "chart/price_panel/ohlc_readout.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "market_data/liquidity_snapshots.h"
#include "market_data/order_book_feed.h"

#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace chart;

namespace {

// Checks the readout in two layers: plain functions that turn candles, overlay results and an
// order-book summary into coloured spans or text lines, and the widgets that show them. The
// function tests compare texts and colours with values worked out by hand. The widget tests
// compare pictures, one from a cache or a partial repaint with one drawn whole, and use the
// counters for layouts, paints and lines to show that work was saved or widgets kept. The picture
// tests that grab the screen run on the offscreen platform alone.
const ReadoutColors kReadoutColors{QColor(0xEE, 0xEE, 0xEE), QColor(0x99, 0x99, 0x99), QColor(0x4C, 0xAF, 0x50),
                                   QColor(0xEF, 0x53, 0x50)};

// The static pointer keeps the catalogue alive, so the reference stays valid after the call.
const l10n::AppLocalizations &readoutEn()
{
    static const l10n::CataloguePtr l = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *l;
}

// Every candle gets the same four prices and differs only in its times, so the expected prices do
// not depend on which candle is read. The day is a single digit after a fixed 0, which fits counts
// up to 9.
CandleListPtr readoutCandles(double open, double high, double low, double close, int count = 3)
{
    std::vector<CandleRecord> records;
    for (int i = 0; i < count; ++i) {
        CandleRecord r;
        r.openTimeMs = 1700000000000LL + i * 3600000LL;
        r.timestamp = QStringLiteral("2024-03-0%1 10:00:00").arg(i + 1);
        r.open = open;
        r.high = high;
        r.low = low;
        r.close = close;
        records.push_back(r);
    }
    return std::make_shared<const CandleList>(std::move(records));
}

ReadoutInputs readoutInputs(CandleListPtr candles)
{
    ReadoutInputs in;
    in.candles = std::move(candles);
    // The size is read through in.candles, because the parameter is empty after the move. The
    // index points at the last candle.
    in.index = in.candles->size() - 1;
    in.timeframeMinutes = 60;
    in.colors = kReadoutColors;
    return in;
}

// Keeps the text of each span and drops colour and weight, so a row can be compared as a list of
// strings.
QStringList spanTexts(const ReadoutRow &row)
{
    QStringList out;
    for (const ReadoutSpan &s : row)
        out << s.text;
    return out;
}

// All three bands carry the same totals, so the amounts expected are the same whatever range is
// set. The walls fit a middle price of 100: 99.5 is 0.5 % below it and 101.25 is 1.25 % above.
market::OrderBookSummary bookSummary(double bids, double asks)
{
    market::OrderBookSummary s;
    for (double band : {0.5, 1.0, 2.0})
        s.bandTotals.append({band, bids, asks});
    s.bidWalls.append({99.5, 1500, -0.5});
    s.askWalls.append({101.25, 2500000, 1.25});
    s.spread = 0.1;
    return s;
}

} // namespace

// The chart panels' column as the page paints it, counting its paints.
class PanelsColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Compared before and after a new value to learn whether the column was painted again beneath
    // the strip.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        const QColor colour = chartPanelsBackground(ui::theme().brightness());
        // A fully transparent colour is not filled in, and the window's own background shows
        // instead.
        if (colour.alpha() > 0)
            QPainter(this).fillRect(rect(), colour);
    }
};

class OhlcReadoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candleRow_data()
    {
        QTest::addColumn<QVector<double>>("ohlc");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("amplitude");
        QTest::addColumn<QColor>("color");
        // Change is measured from the open, 104 - 100 = 4 or 4 %, and the amplitude is the range
        // over the open, (110 - 95) / 100 = 15 %.
        QTest::newRow("rising") << QVector<double>{100, 110, 95, 104} << QStringLiteral("Chg \u25B24.00%(4.00)")
                                << QStringLiteral("Ampl 15.00%") << kReadoutColors.rising;
        // A close equal to the open is neither rising nor falling: no triangle, and the muted
        // colour.
        QTest::newRow("doji") << QVector<double>{100, 101, 99, 100} << QStringLiteral("Chg 0.00%(0)")
                              << QStringLiteral("Ampl 2.00%") << kReadoutColors.muted;
        // The triangle carries the direction of the percentage, so 10 / 200 stands as 5.00%
        // without a minus sign, while the amount in brackets keeps its own.
        QTest::newRow("falling") << QVector<double>{200, 201, 180, 190} << QStringLiteral("Chg \u25BC5.00%(") + numtext::formatAmount(-10.0) + QLatin1Char(')')
                                 << QStringLiteral("Ampl 10.50%") << kReadoutColors.falling;
        // Dividing by an open of 0 is avoided: both percentages read 0.00% and there is no
        // triangle. The amount 1 is still shown, and the colour still follows the close being
        // above the open.
        QTest::newRow("open of 0") << QVector<double>{0, 2, 0, 1} << QStringLiteral("Chg 0.00%(1)")
                                   << QStringLiteral("Ampl 0.00%") << kReadoutColors.rising;
    }
    void candleRow()
    {
        QFETCH(QString, change);
        QFETCH(QColor, color);
        QFETCH(QString, amplitude);
        QFETCH(QVector<double>, ohlc);
        const std::vector<ReadoutRow> rows =
            buildReadoutRows(readoutEn(), readoutInputs(readoutCandles(ohlc[0], ohlc[1], ohlc[2], ohlc[3])));
        // Without overlay results there is no row but the candle's.
        QCOMPARE(rows.size(), size_t(1));
        const ReadoutRow &row = rows.front();
        // The spans are the time, the four prices, the change and the amplitude; the indices below
        // rely on this order.
        QCOMPARE(row.size(), size_t(7));
        QCOMPARE(row[0].color, kReadoutColors.muted);
        QVERIFY(row[0].text.contains(QLatin1String("2024")));
        QCOMPARE(row[1].text, QStringLiteral("O ") + numtext::formatPrice(ohlc[0]));
        QCOMPARE(row[5].text, change);
        QCOMPARE(row[5].color, color);
        QCOMPARE(row[5].weight, 600);
        QCOMPARE(row[6].text, amplitude);
        QCOMPARE(row[6].color, kReadoutColors.muted);
        // Every span is followed by two blanks in the drawn row.
        QVERIFY(readoutRowText(row).endsWith(QStringLiteral("Ampl ") + amplitude.mid(5) + QStringLiteral("  ")));
    }

    // Gives each overlay a result whose value at the last candle is known, checks all rows at
    // once, then empties two of the results and builds again.
    void overlayRows()
    {
        const int n = 3;
        const double nan = plot::kAbsent;
        // The readout reads the last candle, where the three lines hold 3, an absent value and 4;
        // the middle one must become a dash.
        const indicators::SeriesList ma{{1, 2, 3}, {1, 2, nan}, {1, 2, 4}};
        const indicators::BollingerSeries boll{{110, 111, 112}, {100, 101, 102}, {90, 91, 92}};
        indicators::SupertrendSeries st{{95, 96, 97}, {true, true, false}, {false, false, true}};
        indicators::TdSequentialCounts td{{0, 0, 3}, {0, 0, 0}};
        // The support zone is listed before the resistance zone, so the expected order shows that
        // the row sorts them and does not copy the list.
        const indicators::TestedZoneList zones{{95, 96, 2, false, 1}, {120, 121, 3, true, 1}};
        const indicators::TestedZoneList noZones;
        indicators::SwingLevels swing;
        ReadoutInputs in = readoutInputs(readoutCandles(100, 110, 95, 104, n));
        // The inputs hold pointers to these locals. The later change to td is therefore seen by
        // the second build without being assigned again.
        in.results.ma = &ma;
        in.results.boll = &boll;
        in.results.supertrend = &st;
        in.results.td = &td;
        in.results.sr = &zones;
        in.results.swing = &swing;
        std::vector<ReadoutRow> rows = buildReadoutRows(readoutEn(), in);
        // One candle row and one row for each of the six results, in the order checked below.
        QCOMPARE(rows.size(), size_t(7));
        QCOMPARE(spanTexts(rows[1]), (QStringList{QStringLiteral("MA  "), QStringLiteral("MA7: ") + numtext::formatPrice(3.0), QStringLiteral("MA25: \u2014"),
                                                  QStringLiteral("MA99: ") + numtext::formatPrice(4.0)}));
        QCOMPARE(rows[1][1].color, QColor(0xFF, 0xA7, 0x26));
        QCOMPARE(spanTexts(rows[2]), (QStringList{QStringLiteral("BOLL(20,2)  "), QStringLiteral("UB: 112.00"),
                                                  QStringLiteral("MB: 102.00"), QStringLiteral("LB: 92.00")}));
        // The flag of the last candle is false although the two before it are true, so the trend
        // reads down and the value takes the falling colour.
        QCOMPARE(spanTexts(rows[3]), (QStringList{QStringLiteral("Supertrend(10,3): ") + numtext::formatPrice(97.0), QStringLiteral("trend down")}));
        QCOMPARE(rows[3][0].color, kReadoutColors.falling);
        // The count of 3 is in buyCounts, which is the side shown as Down and drawn in the falling
        // colour.
        QCOMPARE(spanTexts(rows[4]), (QStringList{QStringLiteral("TD  "), QStringLiteral("Down 3")}));
        QCOMPARE(rows[4][1].color, kReadoutColors.falling);
        // Resistance zones first, in the falling colour.
        QCOMPARE(spanTexts(rows[5]), (QStringList{QStringLiteral("S/R  "), QStringLiteral("R1 120.00\u2013121.00 (3 touches)"),
                                                  QStringLiteral("S1 95.00\u201396.00 (2 touches)")}));
        QCOMPARE(rows[5][1].color, kReadoutColors.falling);
        // A swing result without levels still gives its row, with a dash in place of the prices.
        QCOMPARE(spanTexts(rows[6]), (QStringList{QStringLiteral("Swing  "), QStringLiteral("\u2014  ")}));
        // No counts: a muted dash; an empty zone list still gives the row.
        td.buyCounts[2] = 0;
        in.results.sr = &noZones;
        rows = buildReadoutRows(readoutEn(), in);
        // With both counts at 0 the row stays and shows a dash, so the number of rows does not
        // change from candle to candle.
        QCOMPARE(spanTexts(rows[4]), (QStringList{QStringLiteral("TD  "), QStringLiteral("\u2014")}));
        QCOMPARE(rows[4][1].color, kReadoutColors.muted);
        QCOMPARE(spanTexts(rows[5]), (QStringList{QStringLiteral("S/R  "), QStringLiteral("No zones with 2+ touches")}));
    }

    void mergesFrom540Pixels_data()
    {
        QTest::addColumn<bool>("overlays");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        // At 700 the candle keeps its own line and the two overlays share the second; at 500 each
        // of the three rows has its own.
        QTest::newRow("candle, MA and BOLL at 700") << true << 700 << 2;
        QTest::newRow("candle, MA and BOLL at 500") << true << 500 << 3;
        // With no overlay to merge, no empty second line may appear.
        QTest::newRow("candle alone at 700") << false << 700 << 1;
    }
    void mergesFrom540Pixels()
    {
        QFETCH(bool, overlays);
        QFETCH(int, width);
        QFETCH(int, lines);
        const indicators::SeriesList ma{{1, 2, 3}};
        const indicators::BollingerSeries boll{{110, 111, 112}, {100, 101, 102}, {90, 91, 92}};
        ReadoutInputs in = readoutInputs(readoutCandles(100, 110, 95, 104));
        if (overlays) {
            in.results.ma = &ma;
            in.results.boll = &boll;
        }
        QWidget window;
        // The readout is declared after its parent, so it is destroyed first and leaves the
        // parent's list of children; the window does not delete it a second time.
        OhlcReadout readout(&window);
        window.resize(width, 200);
        readout.resize(window.width(), 100);
        window.show();
        readout.setContent(buildReadoutRows(readoutEn(), in), {});
        QCOMPARE(readout.shownLineCount(), lines);
        // In the merged case the second line begins with the overlays. The four blanks after MA
        // are the two of its label and the two that follow each span.
        if (readout.shownLineCount() == 2)
            QVERIFY(readout.shownLines()[1].startsWith(QStringLiteral("MA    MA7: ") + numtext::formatPrice(3.0) + QStringLiteral("  ")));
        // A long row stays one line and is scrolled sideways, never wrapped.
        QCOMPARE(int(readout.lineViews().size()), lines);
        // A row wrapped onto a second line of text would be expected to exceed this height.
        for (ReadoutLineView *row : readout.lineViews())
            QVERIFY(row->height() < 40);
    }

    void liquidityLines_data()
    {
        QTest::addColumn<double>("bids");
        QTest::addColumn<double>("asks");
        QTest::addColumn<double>("range");
        QTest::addColumn<QString>("expectedFirst");
        // The lead is the difference over the sum: (120 - 80) / 200 = 20 %. A range of 1 lets the
        // bands of 0.5 and 1 through and drops the one of 2.
        QTest::newRow("bids lead within 1 %")
            << 120.0 << 80.0 << 1.0
            << QStringLiteral("±0.5% Bids 120 · Asks 80 (+20% bids)   ±1% Bids 120 · Asks 80 (+20% bids)   Spread 0.1");
        QTest::newRow("asks lead") << 80.0 << 120.0 << 0.5 << QStringLiteral("±0.5% Bids 80 · Asks 120 (+20% asks)   Spread 0.1");
        // With nothing on either side the sum is 0, and a dash takes the place of a division by
        // zero.
        QTest::newRow("nothing on either side") << 0.0 << 0.0 << 0.5 << QStringLiteral("±0.5% Bids 0 · Asks 0 (\u2014)   Spread 0.1");
        // The lead is 0.5 / 200 = 0.25 %, which rounds to 0 but still names the side with more.
        QTest::newRow("a small lead reads +0%") << 100.25 << 99.75 << 0.5
                                                      << QStringLiteral("±0.5% Bids 100.25 · Asks 99.75 (+0% bids)   Spread 0.1");
    }
    void liquidityLines()
    {
        QFETCH(double, range);
        QFETCH(QString, expectedFirst);
        QFETCH(double, bids);
        QFETCH(double, asks);
        // Changes the range alone and leaves the other settings at their defaults.
        const indicators::LiquiditySettings settings = indicators::LiquiditySettings().copyWith({.range = range});
        const QStringList lines = liquidityStatusLines(readoutEn(), bookSummary(bids, asks), market::LiquidityFeedState::live,
                                                      7, settings);
        QCOMPARE(lines.size(), 2);
        QString first = lines[0];
        // The formatted amounts are turned back into plain numbers, so the table above does not
        // depend on how compact quantities are written.
        first.replace(indicators::formatCompactQuantity(bids), QString::number(bids));
        first.replace(indicators::formatCompactQuantity(asks), QString::number(asks));
        QCOMPARE(first, expectedFirst);
        // The walls do not follow the range: the ask wall at 1.25 % is expected even in the rows
        // whose range is 0.5.
        QCOMPARE(lines[1], QStringLiteral("Biggest walls: bid 99.50 (-0.50%) ") + indicators::formatCompactQuantity(1500)
                               + QStringLiteral(" · ask 101.25 (+1.25%) ") + indicators::formatCompactQuantity(2500000)
                               + QStringLiteral("   Pulled walls: 7"));
    }

    void imbalanceRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("bids");
        QTest::addColumn<double>("asks");
        QTest::addColumn<QString>("text");
        // (100.5 - 99.5) / 200 is 0.5 %, and these amounts are exact in binary, so the row really
        // tests the half.
        QTest::newRow("+0.5 % to 1") << 100.5 << 99.5 << QStringLiteral("+1% bids");
        // The mirrored case must give 1 as well. Rounding halves upwards would turn -0.5 into 0
        // and make the two sides differ.
        QTest::newRow("-0.5 % to -1") << 99.5 << 100.5 << QStringLiteral("+1% asks");
        // 0.8 / 200 is 0.4 %, just short of the half.
        QTest::newRow("below a half") << 100.4 << 99.6 << QStringLiteral("+0% bids");
        QTest::newRow("empty book") << 0.0 << 0.0 << QStringLiteral("\u2014");
    }
    void imbalanceRoundsHalvesAwayFromZero()
    {
        QFETCH(double, bids);
        QFETCH(double, asks);
        QFETCH(QString, text);
        QCOMPARE(orderBookImbalanceText(readoutEn(), bids, asks), text);
    }

    void wallsInEveryCatalogue_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const QString size = indicators::formatCompactQuantity(1500);
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("99.50 (-0.50%) ") + size;
        QTest::newRow("ms") << QStringLiteral("ms") << QStringLiteral("99.50 (-0.50%) ") + size;
        // The two Chinese catalogues use full-width brackets, without a blank before or after
        // them.
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("99.50\uFF08-0.50%\uFF09") + size;
        QTest::newRow("zh_Hant") << QStringLiteral("zh_Hant") << QStringLiteral("99.50\uFF08-0.50%\uFF09") + size;
    }
    void wallsInEveryCatalogue()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const l10n::CataloguePtr l = l10n::lookupAppLocalizations(l10n::LocaleId::parse(locale));
        const market::OrderBookWall wall{99.5, 1500, -0.5};
        // The wall is passed as a pointer so that a side without one can be given as null, which
        // reads as a dash.
        QCOMPARE(formatOrderBookWall(*l, &wall), text);
        QCOMPARE(formatOrderBookWall(*l, nullptr), QStringLiteral("\u2014"));
        // A distance of exactly 0 is written with a plus sign.
        const market::OrderBookWall above{101, 1500, 0};
        QVERIFY(formatOrderBookWall(*l, &above).contains(QLatin1String("+0.00%")));
    }

    // While there is no summary the result is a single line chosen by the feed's state; the second
    // line, with the walls, needs a summary.
    void statusBeforeTheFirstSummary()
    {
        const indicators::LiquiditySettings settings;
        QCOMPARE(liquidityStatusLines(readoutEn(), std::nullopt, market::LiquidityFeedState::connecting, 0, settings),
                 QStringList{QStringLiteral("Liquidity: connecting to the Binance order book\u2026")});
        QCOMPARE(liquidityStatusLines(readoutEn(), std::nullopt, market::LiquidityFeedState::error, 0, settings),
                 QStringList{QStringLiteral("Liquidity: the Binance order book is unavailable, retrying\u2026")});
        // Without the pulled-wall marks the second line has no count.
        const indicators::LiquiditySettings noPulled = settings.copyWith({.pulled = false});
        // The count 3 is still passed in, so the text is missing because of the setting and not
        // for want of pulled walls.
        QVERIFY(!liquidityStatusLines(readoutEn(), bookSummary(1, 1), market::LiquidityFeedState::live, 3, noPulled)[1]
                     .contains(QLatin1String("Pulled")));
    }

    void settingsButtonOnTheFirstLiquidityRow()
    {
        QWidget window;
        window.resize(700, 200);
        // Made on the heap with the window as parent, which deletes it.
        auto *readout = new OhlcReadout(&window);
        readout->resize(700, 150);
        window.show();
        readout->setContent(buildReadoutRows(readoutEn(), readoutInputs(readoutCandles(100, 110, 95, 104))),
                            {QStringLiteral("line one"), QStringLiteral("line two")});
        // One candle row and two liquidity lines.
        QCOMPARE(readout->shownLineCount(), 3);
        // The first liquidity line carries the label and the second starts with blanks in its
        // place.
        QVERIFY(readout->shownLines()[1].startsWith(QLatin1String("Liquidity  line one")));
        QVERIFY(readout->shownLines()[2].startsWith(QLatin1String("  line two")));
        auto *button = testsupport::require<QToolButton>(&window, QString::fromLatin1(OhlcReadout::kLiquiditySettings));
        QCOMPARE(button->toolTip(), QStringLiteral("Liquidity settings"));
        QSignalSpy asked(readout, &OhlcReadout::liquiditySettingsRequested);
        // The button is worked with the keyboard, so the test also covers its taking the focus and
        // reacting to the space bar.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(asked.count(), 1);
        // No candles: nothing shows.
        readout->setContent({}, {});
        QCOMPARE(readout->shownLineCount(), 0);
    }

    // A row shown again draws its spans from the line's cache of shaped runs: the pixels are those
    // of the same row laid out afresh, in every language (the Chinese spans fall back to another
    // font).
    void cachedRunsPaintAsAFreshLayout_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"en", "ms", "zh", "zh_Hant"})
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }
    void cachedRunsPaintAsAFreshLayout()
    {
        QFETCH(QString, locale);
        const l10n::CataloguePtr l = l10n::lookupAppLocalizations(l10n::LocaleId::parse(locale));
        const auto rowOf = [&](double close) {
            ReadoutRow row = buildReadoutRows(*l, readoutInputs(readoutCandles(100, 110, 95, close))).front();
            // These two spans add words from the catalogue to a row that is otherwise mostly
            // numbers, so the Chinese rows have text that needs the other font.
            row.push_back({l->chartReadoutTrendUp() + QLatin1Char(' ') + l->chartReadoutTdUp(3), kReadoutColors.rising, 600});
            row.push_back({l->chartReadoutNoZones(), kReadoutColors.muted});
            return row;
        };
        // Both lines are brought to the same width and picture format first; a difference there
        // would fail the comparison whatever was drawn.
        const auto picture = [](ReadoutLineView &line) {
            line.resize(900, line.height());
            return line.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        ReadoutLineView cached;
        cached.setRow(rowOf(104));
        cached.setRow(rowOf(97.25));
        // By now both rows have been shaped once. Going back to the first must leave the count as
        // it is.
        const int laidOut = cached.layoutCount();
        cached.setRow(rowOf(104));
        // Only the spans that differ between the two rows were shaped, and none the second time.
        QCOMPARE(cached.layoutCount(), laidOut);
        ReadoutLineView fresh;
        fresh.setRow(rowOf(104));
        QCOMPARE(cached.textWidth(), fresh.textWidth());
        const QImage shown = picture(cached), expected = picture(fresh);
        // Two null pictures would compare equal, so the comparison counts for something only after
        // this check.
        QVERIFY(!expected.isNull());
        QCOMPARE(shown, expected);
    }

    // A new value repaints only from the span that changed to the end of the longer text; what the
    // window shows then is what a whole paint shows, also where a shorter text leaves room.
    void newValuePaintsAsAWholePaint_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("the same width") << QStringLiteral("101.25") << QStringLiteral("101.75");
        QTest::newRow("wider") << QStringLiteral("101.25") << QStringLiteral("1,101.2500");
        // The old text is longer than the new one here, so what it leaves behind on the right has
        // to be cleared.
        QTest::newRow("narrower") << QStringLiteral("1,101.2500") << QStringLiteral("11.1");
    }
    void newValuePaintsAsAWholePaint()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("reads the offscreen backing store");
        // Only the second span changes between the rows. The two after it move when its width
        // changes and must be drawn in their new places.
        const auto rowOf = [](const QString &value) {
            return ReadoutRow{{QStringLiteral("O"), kReadoutColors.muted},
                              {value, kReadoutColors.rising, 600},
                              {QStringLiteral("H 104.50"), kReadoutColors.base},
                              {QStringLiteral("L 95.00"), kReadoutColors.base}};
        };
        QWidget window;
        window.resize(500, 40);
        auto *line = new ReadoutLineView(&window);
        line->setGeometry(0, 10, 500, line->height());
        line->setRow(rowOf(before));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Taken after the first paint has been handled, so a higher count below comes from the new
        // value.
        const int paints = line->paintCount();
        line->setRow(rowOf(after));
        QTRY_VERIFY(line->paintCount() > paints);
        QCoreApplication::processEvents();
        // Taken before the window is painted whole, so the picture holds the result of the partial
        // update with whatever it left untouched.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(line->geometry());
        // Paints at once and not through the event queue, so the second picture can be taken on
        // the next line.
        window.repaint();
        const QImage whole = window.screen()->grabWindow(window.winId()).toImage().copy(line->geometry());
        QCOMPARE(shown, whole);
    }

    // A readout strip over the panels' column: a new value paints what a whole repaint paints, the
    // strip's backdrop is the column's colour under the readout's veil as the column would show it,
    // and where that colour is opaque the column is not painted again under the line.
    void stripPaintsTheColumnUnderANewValue_data()
    {
        QTest::addColumn<bool>("darkFirst");
        QTest::addColumn<bool>("darkThen");
        QTest::addColumn<bool>("veiled");
        QTest::newRow("dark, readout") << true << true << true;
        QTest::newRow("dark, legend") << true << true << false;
        QTest::newRow("light, readout") << false << false << true;
        // The two rows that change the theme do so after the window is shown, so the strip has to
        // renew a backdrop it has already used.
        QTest::newRow("dark to light, readout") << true << false << true;
        QTest::newRow("light to dark, legend") << false << true << false;
    }
    void stripPaintsTheColumnUnderANewValue()
    {
        QFETCH(bool, darkFirst);
        QFETCH(bool, darkThen);
        QFETCH(bool, veiled);
        const ui::ThemeMode shownIn = darkFirst ? ui::ThemeMode::Dark : ui::ThemeMode::Light;
        const ui::ThemeMode changedTo = darkThen ? ui::ThemeMode::Dark : ui::ThemeMode::Light;
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("reads the offscreen backing store");
        ui::theme().setMode(shownIn);
        // Sets the dark theme again on every way out from here, including the early return of a
        // failed check.
        const auto restore = qScopeGuard([] { ui::theme().setMode(ui::ThemeMode::Dark); });
        QWidget window;
        window.resize(500, 60);
        auto *column = new PanelsColumn(&window);
        column->setGeometry(0, 0, 500, 60);
        auto *strip = new ReadoutStrip(column);
        strip->setVeiled(veiled);
        auto *layout = new QVBoxLayout(strip);
        layout->setContentsMargins(4, 4, 4, 4);
        auto *line = new ReadoutLineView;
        layout->addWidget(line);
        // The 8 pixels are the top and bottom margins of 4 set on the layout.
        strip->setGeometry(0, 10, 500, line->height() + 8);
        const auto rowOf = [](const QString &value) {
            return ReadoutRow{{QStringLiteral("O"), kReadoutColors.muted}, {value, kReadoutColors.rising, 600}};
        };
        line->setRow(rowOf(QStringLiteral("101.25")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        if (changedTo != shownIn) {
            ui::theme().setMode(changedTo);
            QCoreApplication::processEvents();
        }
        const bool opaque = chartPanelsBackground(ui::theme().brightness()).alpha() == 255;
        // With this attribute Qt takes the widget to cover all its pixels and need not paint the
        // parents beneath it. That holds only when the column's colour has an alpha of 255.
        QCOMPARE(strip->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
        const int linePaints = line->paintCount(), columnPaints = column->paints;
        line->setRow(rowOf(QStringLiteral("1,101.2500")));
        QTRY_VERIFY(line->paintCount() > linePaints);
        QCoreApplication::processEvents();
        // Where the colour lets the window through, the column has to be painted under the strip,
        // so its count is not compared.
        if (opaque)
            QCOMPARE(column->paints, columnPaints);
        // The strip's position is relative to the column; the grabbed picture needs it relative to
        // the window.
        const QRect at(strip->mapTo(&window, QPoint(0, 0)), strip->size());
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(at);
        // The column's colour and the veil over the window's background, as painted under a
        // transparent strip.
        QImage expected(1, 1, shown.format());
        // The layers go on from the bottom up: window, column, veil. Translucent colours give
        // another result in another order.
        expected.fill(window.palette().color(QPalette::Window));
        {
            QPainter p(&expected);
            p.fillRect(expected.rect(), chartPanelsBackground(ui::theme().brightness()));
            if (veiled)
                p.fillRect(expected.rect(), plot::readoutBackgroundColor());
        }
        // The point lies in the top margin near the right edge, where the line draws no text, so
        // it shows the bare backdrop.
        QCOMPARE(shown.pixel(shown.width() - 2, 1), expected.pixel(0, 0));
        window.repaint();
        const QImage whole = window.screen()->grabWindow(window.winId()).toImage().copy(at);
        QCOMPARE(shown, whole);
    }

    // A crosshair walking across a view of a few hundred candles and back shapes nothing on the
    // way back: the run cache holds a view's values (every span of the price readout's rows).
    void walkBackOverAViewShapesNothing()
    {
        const auto rowOf = [](int candle) {
            ReadoutRow row;
            // The number 30000 + candle * 13 + span differs for each pair of candle and span, so
            // no text occurs twice in the walk.
            for (int span = 0; span < 13; ++span)
                row.push_back({QStringLiteral("V%1 %2").arg(span).arg(30000 + candle * 13 + span), kReadoutColors.base});
            return row;
        };
        ReadoutLineView line;
        constexpr int kCandles = 307;
        for (int candle = 0; candle < kCandles; ++candle)
            line.setRow(rowOf(candle));
        const int laidOut = line.layoutCount();
        // 307 candles of 13 spans are 3991 texts, each shaped exactly once on the way out.
        QCOMPARE(laidOut, kCandles * 13);
        for (int candle = kCandles - 1; candle >= 0; --candle)
            line.setRow(rowOf(candle));
        // A cache that held fewer than these 3991 runs would have dropped some by now and would
        // have to shape them again, which would raise the count.
        QCOMPARE(line.layoutCount(), laidOut);
    }

    void newValuesKeepTheRowsAndTheButton()
    {
        QWidget window;
        window.resize(700, 200);
        auto *readout = new OhlcReadout(&window);
        readout->resize(700, 150);
        window.show();
        // Collects the line widgets through the object tree, so replaced rows that still exist are
        // counted too.
        const auto rowLabels = [&] {
            QList<ReadoutLineView *> labels;
            for (ReadoutLineView *line : readout->findChildren<ReadoutLineView *>())
                labels << line;
            return labels;
        };
        readout->setContent(buildReadoutRows(readoutEn(), readoutInputs(readoutCandles(100, 110, 95, 104))),
                            {QStringLiteral("line one"), QStringLiteral("line two")});
        const QList<ReadoutLineView *> before = rowLabels();
        QCOMPARE(before.size(), 3);
        // The guarded pointer turns null if the button is deleted, which the check after the ticks
        // would show.
        QPointer<QToolButton> button = testsupport::require<QToolButton>(&window, QString::fromLatin1(OhlcReadout::kLiquiditySettings));
        // Every tick brings new values: the same rows and button show them.
        for (int tick = 0; tick < 20; ++tick)
            readout->setContent(buildReadoutRows(readoutEn(), readoutInputs(readoutCandles(100, 110, 95, 104 + tick))),
                                {QStringLiteral("line %1").arg(tick), QStringLiteral("line two")});
        // Objects given to deleteLater stay alive until this event is delivered. Sending it by
        // hand makes sure that rows or a button dropped during the ticks are really gone before
        // the pointers are compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rowLabels(), before);
        QVERIFY(button);
        QVERIFY(readout->shownLines()[1].startsWith(QLatin1String("Liquidity  line 19")));
        // The text is read through the pointer taken before the ticks, so it is the old widget
        // that shows the newest value.
        QVERIFY(before[1]->text().contains(QLatin1String("line 19")));
        // One row fewer: the rows are made again.
        readout->setContent(buildReadoutRows(readoutEn(), readoutInputs(readoutCandles(100, 110, 95, 104))),
                            {QStringLiteral("line one")});
        // The discarded rows are children of the readout until they are deleted, and would be
        // counted with the new ones without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rowLabels().size(), 2);
        QCOMPARE(readout->shownLineCount(), 2);
        // After the rows are made again there must still be a settings button, though not
        // necessarily the same object.
        QVERIFY(testsupport::require<QToolButton>(&window, QString::fromLatin1(OhlcReadout::kLiquiditySettings)));
    }
};

QV_TEST_CLASS(OhlcReadoutTest)
#include "ohlc_readout_test.moc"
