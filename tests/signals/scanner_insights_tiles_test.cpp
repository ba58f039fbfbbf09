// The Tile view of Scanner Signal Insights: the grid's rows and columns, the header labels, the
// fill strength, the tooltip lines, and the painted grid scrolling sideways under a fixed
// timeframe column.
#include "scanner_insights_rig.h"

#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signals/insights/scanner_insights_tiles_view.h"
#include "ui/theme.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;
using namespace insightstest;

namespace tilestest {

// Trend and confidence come in as JSON values, so a test can pass a text, a number or a null.
// Other keys are added by the caller.
json::Object tileRow(const char *tf, const char *stamp, const json::Value &trend, const json::Value &confidence)
{
    json::Object r;
    r["timeframe"] = tf;
    r["timestamp"] = stamp;
    r["trend"] = trend;
    r["confidence_score"] = confidence;
    return r;
}

// The readings of a payload holding `rows`, as the state hands them to the view.
std::shared_ptr<const sig::ScannerTileReadings> tileReadings(const json::Array &rows)
{
    // The rows go under the "data" key, and a reading's index is its row's index in that array,
    // which the grid test relies on when it asks for readings[5].
    return sig::readScannerTileReadings(std::make_shared<const sig::ScannerAnalysisPayload>(json::Object{{"data", rows}}));
}

// Returned by value on purpose: the shared readings made here are released at the end of the
// statement, so a reference into them would dangle.
sig::ScannerTileReading tileReading(const json::Object &row)
{
    return tileReadings(json::Array{row})->readings.at(0);
}

} // namespace tilestest

using namespace tilestest;

// Qt Test pairs a slot with the _data slot of the same name and runs it once per table row. As the
// class is declared in a .cpp file, its moc output has to be included at the end.
class ScannerInsightsTilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Theme and locale are shared by the whole process and this slot runs before every test
        // and table row, so colours and texts don't depend on what ran earlier.
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Cells are addressed as (row, column). The six rows below have indices 0 to 5, and the two
    // left out of the grid still keep theirs among the readings.
    void gridRowsAndColumns()
    {
        json::Array rows;
        rows.emplace_back(tileRow("1h", "2025-12-17T10:05:00Z", "BULLISH", 10));
        rows.emplace_back(tileRow("5m", "2025-12-17T09:55:00Z", "BEARISH", 20));
        rows.emplace_back(tileRow("3m", "2025-12-17T10:05:00Z", "BULLISH", 30));
        rows.emplace_back(tileRow("", "2025-12-17T11:00:00Z", "BULLISH", 40));  // no timeframe: left out
        rows.emplace_back(tileRow("5m", "", "BULLISH", 50));                     // no timestamp: left out
        rows.emplace_back(tileRow("1h", "2025-12-17T10:05:00Z", "BEARISH", 60)); // the later row wins
        const sig::ScannerTileGrid grid = sig::buildScannerTileGrid(tileReadings(rows));
        // Ordered by length of time, not by text, which would put "1h" first.
        QCOMPARE(grid.timeframes, (QStringList{"3m", "5m", "1h"}));
        // Columns by text: 09:55 before 10:05.
        QCOMPARE(grid.timestamps, (QStringList{"2025-12-17T09:55:00Z", "2025-12-17T10:05:00Z"}));
        // The addresses are compared, so this proves which reading was chosen: rows 0 and 5 both
        // claim 1h at 10:05, and the cell points at 5.
        QCOMPARE(grid.cell(2, 1), &grid.readings->readings[5]);
        QCOMPARE(grid.cell(1, 0), &grid.readings->readings[1]);
        // Gaps are null. 3m has nothing at 09:55, and the only other 5m row had no timestamp, so
        // 5m has nothing at 10:05.
        QCOMPARE(grid.cell(0, 0), nullptr);
        QCOMPARE(grid.cell(1, 1), nullptr);
        // A position of -1 doesn't drop a timeframe: 3m still got its row above, ahead of 5m and
        // 1h.
        QCOMPARE(sig::tileTimeframePosition(QStringLiteral("3m")), -1);
        QCOMPARE(sig::tileTimeframePosition(QStringLiteral("1d")), 9);
    }

    // What the grid reads of a row up front and the tooltip reads on hover: keys as texts (a
    // number as its text; null, empty or a missing partner key place no tile), the trend in any
    // case and only as a text, the carried observation time only with a JSON true, breakout
    // levels only when not null, aligned timeframes only as a list.
    void readingRead_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("keys"); // the timeframe and timestamp texts read, or none
        QTest::addColumn<int>("trend");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("observed"); // "-" when the tooltip shows no carried time
        QTest::addColumn<bool>("level");
        QTest::addColumn<QStringList>("aligned");
        // The trend travels through the table as an int, a type Qt Test can store and print
        // without registration.
        const int rising = int(sig::TileTrend::Rising), falling = int(sig::TileTrend::Falling), neutral = int(sig::TileTrend::Neutral);
        // The text "80" counts as the number 80. In the aligned list the number 1 becomes "1" and
        // the null an empty text, so the list keeps its three places.
        QTest::newRow("full") << QByteArray(R"({"timeframe":"5m","timestamp":"t1","trend":"bullish","confidence_score":"80","carried_forward":true,"observed_at":"t0","breakout_level":1.5,"breakout_aligned_timeframes":["5m",1,null]})")
                              << QStringList{"5m", "t1"} << rising << 80.0 << "t0" << true << QStringList{"5m", "1", ""};
        // The long timestamp must come out with all its digits, not in exponent form, since this
        // text is its column key.
        QTest::newRow("number keys") << QByteArray(R"({"timeframe":5,"timestamp":1765958400000,"trend":"BEARISH","confidence_score":12.5})")
                                     << QStringList{"5", "1765958400000"} << falling << 12.5 << "-" << false << QStringList{};
        // With the timestamp null, the valid "5m" isn't recorded either, so no empty row would
        // appear in the grid. The trend 7 is no text and reads as neutral, and the missing
        // confidence as 0.
        QTest::newRow("null timestamp") << QByteArray(R"({"timeframe":"5m","timestamp":null,"trend":7,"breakout_level":null})")
                                        << QStringList{} << neutral << 0.0 << "-" << false << QStringList{};
        QTest::newRow("empty timeframe") << QByteArray(R"({"timeframe":"","timestamp":"t1","trend":null,"confidence_score":"abc"})")
                                         << QStringList{} << neutral << 0.0 << "-" << false << QStringList{};
        // The two escaped bytes are the UTF-8 form of the dotless i, whose capital is a plain I,
        // so the word still matches BULLISH. A raw literal would leave the escapes undecoded,
        // hence the ordinary one.
        QTest::newRow("folded to ASCII") << QByteArray("{\"timeframe\":\"5m\",\"timestamp\":\"t1\",\"trend\":\"bull\xc4\xb1sh\"}")
                                         << QStringList{"5m", "t1"} << rising << 0.0 << "-" << false << QStringList{};
        QTest::newRow("carried as a text") << QByteArray(R"({"carried_forward":"true","observed_at":"t0","breakout_aligned_timeframes":"5m"})")
                                           << QStringList{} << neutral << 0.0 << "-" << false << QStringList{};
        QTest::newRow("carried, null time") << QByteArray(R"({"carried_forward":true,"observed_at":null})")
                                            << QStringList{} << neutral << 0.0 << "-" << false << QStringList{};
    }
    // The row is decoded from raw JSON, so the difference between a null, a text and a missing key
    // reaches the reader intact.
    void readingRead()
    {
        QFETCH(QByteArray, row);
        QFETCH(QStringList, keys);
        QFETCH(bool, level);
        const std::shared_ptr<const sig::ScannerTileReadings> read = tileReadings(json::Array{json::decode(row)});
        const sig::ScannerTileReading &reading = read->readings.at(0);
        // Both indices are set or neither is, so a reading is never half placed.
        QCOMPARE(reading.timeframe >= 0, !keys.isEmpty());
        QCOMPARE(reading.timestamp >= 0, !keys.isEmpty());
        // With one row each list holds at most one text, so joining them gives the timeframe
        // followed by the timestamp. Two empty lists show that a rejected key left nothing behind.
        QCOMPARE(read->timeframes + read->timestamps, keys);
        QTEST(int(reading.trend), "trend");
        QTEST(reading.confidence, "confidence");
        const sig::ScannerTileDetails details = sig::readScannerTileDetails(*read, 0);
        QTEST(details.carriedObservedAt.value_or(QStringLiteral("-")), "observed");
        QCOMPARE(details.breakout.level.has_value(), level);
        QTEST(details.breakout.alignedTimeframes, "aligned");
        // Past the payload's rows there is nothing to read.
        QCOMPARE(sig::readScannerTileDetails(*read, 1).timeframe, QString());
    }

    // Every fifth column is labelled from 0. The last one gets an extra label when it stands 4
    // past the previous label (24 after 20), but not at 2 or 3 past it (22 after 20, 3 after 0).
    void labelIndices_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("4") << 4 << QList<int>{0};
        QTest::newRow("5") << 5 << QList<int>{0, 4};
        QTest::newRow("23") << 23 << QList<int>{0, 5, 10, 15, 20};
        QTest::newRow("25") << 25 << QList<int>{0, 5, 10, 15, 20, 24};
    }
    void labelIndices()
    {
        QFETCH(int, columns);
        QFETCH(QList<int>, labelled);
        QList<int> got;
        for (int i = 0; i < columns; ++i)
            if (sig::tileColumnLabelled(i, columns))
                got << i;
        QCOMPARE(got, labelled);
    }

    // The values fit 0.3 + 0.7 * confidence / 100 with confidence held to 0..100: 50 gives 0.65
    // and 80 gives 0.86, while 150 stops at 1.0 and -20 at 0.3. A text that is no number counts as
    // 0, so its tile stays faintly visible.
    void opacity_data()
    {
        QTest::addColumn<QByteArray>("confidence");
        QTest::addColumn<double>("opacity");
        QTest::newRow("50") << QByteArray("50") << 0.65;
        QTest::newRow("150") << QByteArray("150") << 1.0;
        QTest::newRow("abc") << QByteArray("\"abc\"") << 0.3;
        QTest::newRow("-20") << QByteArray("-20") << 0.3;
        QTest::newRow("text 80") << QByteArray("\"80\"") << 0.86;
    }
    void opacity()
    {
        QFETCH(QByteArray, confidence);
        QFETCH(double, opacity);
        const json::Object row = tileRow("5m", "t", "BULLISH", json::decode(confidence));
        // Compared with a tolerance because the opacity is a computed double; the message prints
        // the value actually obtained.
        QVERIFY2(qAbs(sig::tileFillOpacity(tileReading(row)) - opacity) < 1e-9, qPrintable(QString::number(sig::tileFillOpacity(tileReading(row)))));
    }

    // Up and down are compared with the resolved settings colours rather than fixed values, so the
    // test holds for whichever colours are in force.
    void trendColours()
    {
        QCOMPARE(sig::tileTrendColor(tileReading(tileRow("5m", "t", "bullish", 1))), settings::resolvedUpColor());
        QCOMPARE(sig::tileTrendColor(tileReading(tileRow("5m", "t", "BEARISH", 1))), settings::resolvedDownColor());
        QVERIFY(sig::tileTrendColor(tileReading(tileRow("5m", "t", "NEUTRAL", 1))) != settings::resolvedUpColor());
    }

    // One row is changed step by step, and the line count shows which optional lines came or went.
    void tooltipLines()
    {
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        json::Object row = tileRow("15m", "2025-12-17T09:15:00Z", "BULLISH", 72);
        row["breakout_status"] = "NONE";
        // The observation time is present here but carried_forward is false, so it must not add a
        // line.
        row["observed_at"] = "2025-12-17T09:00:00Z";
        row["carried_forward"] = false;
        row["vwap_above"] = true;
        QString text = sig::scannerTileTooltipText(l, sig::readScannerTileDetails(row));
        QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY(lines.first().startsWith(QStringLiteral("15m  ")));
        QCOMPARE(lines.size(), 14);  // no breakout lines, no observed-at line
        QVERIFY(lines.last().endsWith(QStringLiteral("✓")));

        // Three lines join the 14: the breakout's direction, its level and the observation time,
        // which makes 17.
        row["carried_forward"] = true;
        row["breakout_status"] = "breakout";
        row["breakout_direction"] = "SHORT";
        row["breakout_level"] = 45500.25;
        text = sig::scannerTileTooltipText(l, sig::readScannerTileDetails(row));
        lines = text.split(QLatin1Char('\n'));
        QVERIFY(text.contains(l.ssiBearishBreakdown()));
        QVERIFY(text.contains(l.ssiBreakoutLevel()));
        QCOMPARE(lines.size(), 17);
        QVERIFY(lines.last().contains(QStringLiteral("09:00")) || lines.last().contains(QStringLiteral("9:00")));

        // The row is still marked as carried forward, but without a time there is no line to show,
        // so 17 drops to 16.
        row.erase("observed_at");
        QCOMPARE(sig::scannerTileTooltipText(l, sig::readScannerTileDetails(row)).split(QLatin1Char('\n')).size(), 16);
    }

    // A grid wider than its view scrolls sideways, starting at the newest end, while the timeframe
    // column stays; the tiles are painted at their trend's colour.
    void paintedGridScrolls()
    {
        json::Array rows = insightsReadings(6);
        QWidget window;
        window.resize(420, 400);
        // The window owns the view and deletes it when the test returns.
        auto *view = new sig::ScannerTilesView(tileReadings(rows), nullptr, &window);
        view->setGeometry(0, 0, 420, 400);
        window.show();
        // The scroll bar can only report itself visible once its window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        sig::ScannerTileCanvas *canvas = view->canvas();
        QCOMPARE(canvas->grid().timeframes, (QStringList{"5m", "15m", "1h", "4h"}));
        QVERIFY(view->horizontalBar()->isVisible());
        QCOMPARE(view->horizontalBar()->value(), view->horizontalBar()->maximum());
        QCOMPARE(canvas->scrollOffset(), view->horizontalBar()->maximum());

        const int rowY = sig::kInsightTileInsetTop + canvas->headerHeight() + canvas->rowHeight() / 2;
        // The x of the last tile's middle: the left inset, the fixed column and the tiles before
        // it, less the distance scrolled, plus half a tile.
        const int lastColumnX = sig::kInsightTileInsetLeft + sig::kInsightTileTimeframeColumn + (canvas->grid().columnCount() - 1) * sig::kInsightTileWidth
                                - canvas->scrollOffset() + sig::kInsightTileWidth / 2;
        QVERIFY(lastColumnX < canvas->width());
        QCOMPARE(canvas->cellAt(QPoint(lastColumnX, rowY)), canvas->grid().cell(0, canvas->grid().columnCount() - 1));
        // The timeframe column holds no tile.
        QCOMPARE(canvas->cellAt(QPoint(sig::kInsightTileInsetLeft + 4, rowY)), nullptr);

        // Moving the bar must move the canvas too; at offset 0 the first tile stands right beside
        // the timeframe column.
        view->horizontalBar()->setValue(0);
        QCOMPARE(canvas->scrollOffset(), 0);
        const int firstX = sig::kInsightTileInsetLeft + sig::kInsightTileTimeframeColumn + sig::kInsightTileWidth / 2;
        QCOMPARE(canvas->cellAt(QPoint(firstX, rowY)), canvas->grid().cell(0, 0));
        const QImage image = canvas->grab().toImage();
        const QColor painted = image.pixelColor(firstX, rowY);
        const QColor expected = sig::tileTrendColor(*canvas->grid().cell(0, 0));
        // Only the hue is compared, as the fill's strength varies with confidence and mixes with
        // the background. Below a saturation of 30 a hue says too little, so such a colour passes.
        QVERIFY2(qAbs(painted.hue() - expected.hue()) < 12 || expected.saturation() < 30, qPrintable(painted.name()));
    }
};

QV_TEST_CLASS(ScannerInsightsTilesTest)
#include "scanner_insights_tiles_test.moc"
