// The rotation map of Scanner Intelligence: rows from the limited leaderboard, columns from every
// reading ordered by instant (text order where either does not parse), the later reading of a key
// winning, the column labels, the cell tint and caution frame as painted, the tooltip and the click
// found by hit test, and the scroll kept at its end after a switch and a load.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_theme.h"
#include "settings/market_colors.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_rotation_map.h"
#include "signals/intelligence/scanner_view_body.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "widget_kit/candle_times.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace testsupport;
using namespace intelligencetest;

namespace rotation_map_test_parts {

// "leaderboard" rows of the coins, then the readings as given.
json::Object rotationReply(const QStringList &coins, const QByteArray &readings)
{
    // Only the symbol and a count are filled in for each row; the tests that need no other
    // leaderboard field can use this in place of a fixture.
    json::Object reply;
    reply["view"] = "rotation";
    json::Array leaderboard;
    // Counts down from the number of coins, so list order is also descending count order: three
    // coins get 3, 2 and 1.
    int rank = int(coins.size());
    for (const QString &coin : coins) {
        json::Object row;
        row["symbol"] = json::str(coin);
        row["confirmed_count"] = rank--;
        leaderboard.push_back(row);
    }
    reply["leaderboard"] = leaderboard;
    // Decoded from raw text rather than built from objects, which lets a case mix in entries that
    // are not readings, such as a bare string or a number.
    reply["rotation"] = json::decode(readings);
    return reply;
}

// The column number becomes the hour, padded to two digits: column 0 is 00:00 and column 1 is
// 01:00, the label columnLabels checks. The count has to stay within one day; the largest case,
// 20, ends at 19:00.
json::Object columnsReply(int columns)
{
    json::Array readings;
    for (int c = 0; c < columns; ++c) {
        json::Object r;
        r["symbol"] = "AAA";
        r["timestamp"] = json::str(QStringLiteral("2025-03-01T%1:00:00Z").arg(c, 2, 10, QLatin1Char('0')));
        readings.push_back(r);
    }
    // One leaderboard coin is enough, because each distinct timestamp makes its own column.
    return rotationReply({QStringLiteral("AAA")}, json::encode(json::Value(readings)));
}

// The reply as the state keeps it.
sig::ScannerIntelligenceReply readOf(const json::Object &reply)
{
    return sig::readScannerIntelligenceReply(reply);
}

// A reply of the one reading, read as the state reads it.
sig::ScannerIntelligenceReply oneReading(const QByteArray &reading)
{
    return readOf(objectOf("{\"rotation\":[" + reading + "]}"));
}

// Gives the middle of a cell in viewport coordinates: the coin column's width, then column and a
// half widths, less the scroll; the header and row heights work the same way downwards. The
// callers leave scroll at zero, so a live view must stand at its left edge before the point is
// used.
QPoint cellCentre(const sig::RotationMapGeometry &g, int row, int column, const QPoint &scroll = {})
{
    return QPoint(int(g.coinWidth + column * g.columnWidth() + g.columnWidth() / 2) - scroll.x(),
                  int(g.headerHeight + row * g.rowHeight() + g.rowHeight() / 2) - scroll.y());
}

} // namespace rotation_map_test_parts

using namespace rotation_map_test_parts;

// Two kinds of test share the rig. The first kind calls the map's functions directly on a small
// reply and needs no page; the second serves a reply, builds a page and drives the real view.
// Slots ending in _data supply the rows that the slot of the same name fetches.
class RotationMapTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

    std::unique_ptr<sig::ScannerIntelligenceState> state()
    {
        auto s = std::make_unique<sig::ScannerIntelligenceState>(rig->api, rig->session);
        sig::ScannerIntelligenceState::Host host;
        host.sharedSymbol = &rig->shared;
        s->setHost(host);
        return s;
    }

    // Builds a page that opens on the rotation view. Call rig->serve() first, since the page loads
    // from the rig's backend and the tests then wait for loading() to turn false.
    sig::ScannerIntelligencePage *page()
    {
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = sig::IntelligenceView::rotation;
        // The page restores its stored choices when it is shown.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        // The window is the Qt parent, so it deletes the page when the rig goes; the tests never
        // delete it themselves.
        auto *p = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        // Applied to the state as well as stored, so the view is already rotation before the page
        // enters the layout.
        p->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(p);
        return p;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and before every data row, so no row sees the
    // widgets or requests of the one before it.
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    // The rig goes first, so its widgets are gone before the theme changes. The mode is shared by
    // the whole process, and the light rows of screenshots would otherwise carry over into the
    // next test.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // The labels start at column 0 and step evenly: every column for 5, every second for 12, every
    // third for 20. The last column gets no label of its own when the step misses it, as with
    // column 11 of 12 and column 19 of 20.
    void columnLabels_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("5 columns") << 5 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("12 columns") << 12 << QList<int>{0, 2, 4, 6, 8, 10};
        QTest::newRow("20 columns") << 20 << QList<int>{0, 3, 6, 9, 12, 15, 18};
    }
    void columnLabels()
    {
        QFETCH(int, columns);
        QFETCH(QList<int>, labelled);
        const sig::ScannerIntelligenceReply reply = readOf(columnsReply(columns));
        const sig::RotationMap map = sig::buildRotationMap(reply, sig::ScannerRowFilters{});
        // Checked before the columns are indexed below; the smallest case has 5, so at(1) exists.
        QCOMPARE(map.columnCount(), columns);
        QList<int> got;
        for (int c = 0; c < columns; ++c)
            if (sig::rotationColumnLabelled(c, columns))
                got << c;
        QCOMPARE(got, labelled);
        // With UTC as the zone the label is the hour written in the text, so this also proves that
        // column 1 holds the second reading.
        QCOMPARE(sig::rotationColumnLabel(map.columns.at(1), QStringLiteral("UTC")), QStringLiteral("01:00"));
    }

    // The hour and minute in the user's zone, whatever form the backend wrote the time in.
    void labelTexts()
    {
        // New York is four hours behind UTC in May, so 13:45 UTC reads 09:45. The second text is
        // the same instant, 21:45 less its 8 hour offset.
        const QString zone = QStringLiteral("America/New_York");
        QCOMPARE(sig::rotationColumnLabel(QStringLiteral("2024-05-01T13:45:00Z"), zone), QStringLiteral("09:45"));
        QCOMPARE(sig::rotationColumnLabel(QStringLiteral("2024-05-01T21:45:00+08:00"), zone), QStringLiteral("09:45"));
        // A time without an offset is taken as UTC, not as the user's or the machine's local time.
        QCOMPARE(sig::rotationColumnLabel(QStringLiteral("2024-05-01 13:45"), zone), QStringLiteral("09:45"));
        // A bare date comes back unchanged. Treated as midnight UTC it would turn into 20:00 of
        // the day before.
        QCOMPARE(sig::rotationColumnLabel(QStringLiteral("2024-05-01"), zone), QStringLiteral("2024-05-01"));
        QCOMPARE(sig::rotationColumnLabel(QString(), zone), QString());
    }

    // Each row gives the leaderboard coins, the coin filter and the raw readings, then the rows,
    // columns and filled cells the map must have. The filter "ALL" lets every coin through.
    void rowsColumnsAndCells_data()
    {
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QByteArray>("readings");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("columns");
        // "<row>,<column>=<price>" for every cell with a reading.
        QTest::addColumn<QStringList>("cells");
        // 10:00+02:00 is 08:00 UTC, so it comes before 09:00Z although its text sorts after it.
        // The columns keep the text as it was sent, not a normalised form.
        QTest::newRow("instants order the columns, not the texts")
            << QStringList{"AAA"} << "ALL"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"2024-05-01T10:00:00+02:00","last_price":"a"},
                              {"symbol":"AAA","timestamp":"2024-05-01T09:00:00Z","last_price":"b"}])")
            << QStringList{"AAA"} << QStringList{"2024-05-01T10:00:00+02:00", "2024-05-01T09:00:00Z"}
            << QStringList{"0,0=a", "0,1=b"};
        // Digits sort before letters, so "later" ends up last. The readings arrive in reverse,
        // which shows that the order comes from sorting and not from arrival.
        QTest::newRow("a text that does not parse sorts by text")
            << QStringList{"AAA"} << "ALL"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"later","last_price":"c"},
                              {"symbol":"AAA","timestamp":"2024-05-01T10:00:00Z","last_price":"b"},
                              {"symbol":"AAA","timestamp":"2024-05-01T09:00:00Z","last_price":"a"}])")
            << QStringList{"AAA"} << QStringList{"2024-05-01T09:00:00Z", "2024-05-01T10:00:00Z", "later"}
            << QStringList{"0,0=a", "0,1=b", "0,2=c"};
        // Symbol and timestamp together are the key. The repeated reading replaces the first one
        // and adds no second column.
        QTest::newRow("the later reading of a key wins")
            << QStringList{"AAA"} << "ALL"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"2024-05-01T09:00:00Z","last_price":"first"},
                              {"symbol":"AAA","timestamp":"2024-05-01T09:00:00Z","last_price":"second"}])")
            << QStringList{"AAA"} << QStringList{"2024-05-01T09:00:00Z"} << QStringList{"0,0=second"};
        // ZZZ has no row, yet its time takes column 0 and pushes BBB to column 1 and AAA to column
        // 2. The string and the number 7 are passed over without losing the readings around them.
        QTest::newRow("coins without a row still make columns")
            << QStringList{"AAA", "BBB"} << "ALL"
            << QByteArray(R"([{"symbol":"ZZZ","timestamp":"2024-05-01T08:00:00Z","last_price":"z"},
                              {"symbol":"BBB","timestamp":"2024-05-01T09:00:00Z","last_price":"b"},
                              "not a reading", 7,
                              {"symbol":"AAA","timestamp":"2024-05-01T10:00:00Z","last_price":"a"}])")
            << QStringList{"AAA", "BBB"} << QStringList{"2024-05-01T08:00:00Z", "2024-05-01T09:00:00Z", "2024-05-01T10:00:00Z"}
            << QStringList{"0,2=a", "1,1=b"};
        // BBB moves up to row 0 once AAA is filtered out. The time of AAA still makes column 1,
        // whose cell stays empty, so only one cell is expected.
        QTest::newRow("the coin filter leaves one row, every column")
            << QStringList{"AAA", "BBB"} << "BBB"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"2024-05-01T10:00:00Z","last_price":"a"},
                              {"symbol":"BBB","timestamp":"2024-05-01T09:00:00Z","last_price":"b"}])")
            << QStringList{"BBB"} << QStringList{"2024-05-01T09:00:00Z", "2024-05-01T10:00:00Z"} << QStringList{"0,0=b"};
        // At t2 CCC stands between AAA and BBB, so a lookup by position in the list would mix up
        // the coins. CCC has a reading at t2 alone, which leaves its cells 2,0 and 2,2 empty.
        QTest::newRow("coins listed in another order at each time")
            << QStringList{"AAA", "BBB", "CCC"} << "ALL"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"t1","last_price":"a1"},
                              {"symbol":"BBB","timestamp":"t1","last_price":"b1"},
                              {"symbol":"AAA","timestamp":"t2","last_price":"a2"},
                              {"symbol":"CCC","timestamp":"t2","last_price":"c2"},
                              {"symbol":"BBB","timestamp":"t2","last_price":"b2"},
                              {"symbol":"AAA","timestamp":"t3","last_price":"a3"},
                              {"symbol":"BBB","timestamp":"t3","last_price":"b3"}])")
            << QStringList{"AAA", "BBB", "CCC"} << QStringList{"t1", "t2", "t3"}
            << QStringList{"0,0=a1", "0,1=a2", "0,2=a3", "1,0=b1", "1,1=b2", "1,2=b3", "2,1=c2"};
        // An empty leaderboard gives no rows, but the reading still makes a column and hasReadings
        // stays true.
        QTest::newRow("no leaderboard row passes: the header alone")
            << QStringList{} << "ALL"
            << QByteArray(R"([{"symbol":"AAA","timestamp":"2024-05-01","last_price":"a"}])")
            << QStringList{} << QStringList{"2024-05-01"} << QStringList{};
    }
    void rowsColumnsAndCells()
    {
        QFETCH(QStringList, coins);
        QFETCH(QString, filter);
        QFETCH(QByteArray, readings);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, cells);
        sig::ScannerRowFilters filters;
        filters.rotationSymbolFilter = filter;
        const sig::ScannerIntelligenceReply reply = readOf(rotationReply(coins, readings));
        const sig::RotationMap map = sig::buildRotationMap(reply, filters);
        // Holds for every case, the one without rows included: it depends on the readings, not on
        // the leaderboard.
        QVERIFY(map.hasReadings);
        QCOMPARE(map.rows, rows);
        QCOMPARE(map.columns, columns);
        // Collected row by row and left to right within a row, so the expected cells must be
        // listed in that order. cell() returns null where a coin has no reading at that time, and
        // such cells are skipped.
        QStringList got;
        for (int r = 0; r < map.rowCount(); ++r)
            for (int c = 0; c < map.columnCount(); ++c)
                if (const sig::ScannerRotationReading *reading = map.cell(r, c))
                    got << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(reading->lastPrice.textOr(QString()));
        QCOMPARE(got, cells);
    }

    // Fourteen coins with one reading each, all at different times, tell the two limits apart:
    // rows stop at 12, while the readings of the two coins left out still make columns.
    void readingsOfTheLimitedLeaderboardOnly()
    {
        QStringList coins;
        QByteArray readings = "[";
        for (int i = 0; i < 14; ++i) {
            coins << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
            // Texts like t10 sort before t2, which does not matter here because only the number of
            // columns is checked.
            readings += (i ? "," : "") + QStringLiteral(R"({"symbol":"%1","timestamp":"t%2"})").arg(coins.last()).arg(i).toUtf8();
        }
        readings += "]";
        const sig::ScannerIntelligenceReply reply = readOf(rotationReply(coins, readings));
        const sig::RotationMap map = sig::buildRotationMap(reply, sig::ScannerRowFilters{});
        QCOMPARE(map.rowCount(), 12);  // the leaderboard's length
        QCOMPARE(map.columnCount(), 14);
        // The same 14 coins with an empty rotation list: leaderboard rows alone do not count as
        // readings.
        QVERIFY(!sig::buildRotationMap(readOf(rotationReply(coins, "[]")), sig::ScannerRowFilters{}).hasReadings);
    }

    // Opacity is 0.2 plus the confidence over 140, with the confidence capped at 100. No
    // confidence gives 0.2, 70 gives 0.7 and 100 or more gives about 0.914.
    void confidenceAndTooltip_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("tooltip");
        // Numbers and texts are mixed on purpose: the count and two of the prices are texts, the
        // support level is a number, and each is shown as sent. 13:45 UTC is 21:45 in Kuala
        // Lumpur.
        QTest::newRow("confidence 150 counts as 100")
            << QByteArray(R"({"symbol":"BTCUSDT","timestamp":"2024-05-01T13:45:00Z","direction":"bullish","confidence":150,
                              "event_count":"2","last_price":"64000.5","support_level":63000,"resistance_level":"65000"})")
            << 0.2 + 100.0 / 140
            << "BTCUSDT  2024-05-01 21:45\nBullish  100.0/100\nPrice: 64000.5\nSupport Level / Resistance Level: 63000 / 65000\nEvent: 2";
        // Missing fields fall back to Neutral, a confidence of 0.0, dashes for the prices and 0
        // events. Markup in a symbol comes through character for character, and the bare date gets
        // no time.
        QTest::newRow("nothing but the keys")
            << QByteArray(R"({"symbol":"<b>X</b>","timestamp":"2024-05-01"})") << 0.2
            << "<b>X</b>  2024-05-01\nNeutral  0.0/100\nPrice: —\nSupport Level / Resistance Level: — / —\nEvent: 0";
        // A confidence sent as text counts like a number, and the direction is matched whatever
        // its case: BEARISH here, bullish in the first row.
        QTest::newRow("a confidence text") << QByteArray(R"({"symbol":"A","timestamp":"t","confidence":"70","direction":"BEARISH"})")
                                            << 0.7 << "A  t\nBearish  70.0/100\nPrice: —\nSupport Level / Resistance Level: — / —\nEvent: 0";
    }
    void confidenceAndTooltip()
    {
        QFETCH(QByteArray, reading);
        QFETCH(double, opacity);
        QFETCH(QString, tooltip);
        const sig::ScannerIntelligenceReply reply = oneReading(reading);
        // A reference into reply, which therefore has to stay alive until the tooltip has been
        // built.
        const sig::ScannerRotationReading &row = reply.rotation.readings.at(0);
        QCOMPARE(sig::rotationCellOpacity(row), opacity);
        const l10n::AppLocalizations &l = l10n::catalogueOf(rig->window.get());
        QCOMPARE(sig::rotationCellToolTip(l, QStringLiteral("Support Level"), QStringLiteral("Resistance Level"), reply.rotation, row,
                                          QStringLiteral("Asia/Kuala_Lumpur")),
                 tooltip);
    }

    // Paints straight into an image without any view, then reads single pixels back. The tint is
    // checked at the cell centres and the frame at the left edges.
    void paintedTintAndFrame()
    {
        // One coin, two readings: a full-confidence one with events, a bare one.
        const sig::ScannerIntelligenceReply reply = readOf(rotationReply(
            {QStringLiteral("AAA")},
            R"([{"symbol":"AAA","timestamp":"t1","direction":"BULLISH","confidence":100,"event_count":1},
                {"symbol":"AAA","timestamp":"t2","direction":"BEARISH"}])"));
        const sig::RotationMap map = sig::buildRotationMap(reply, sig::ScannerRowFilters{});
        sig::RotationMapPainter painter;
        painter.geometry = sig::rotationMapGeometry(true);
        painter.cautionColor = QColor(0xFF, 0xC1, 0x07);
        const sig::RotationMapGeometry &g = painter.geometry;
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground the alpha read back is the cell's own opacity, with no
        // background mixed in.
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, map, image.size(), QPoint());
        p.end();
        const QColor up = sig::scannerDirectionColor(QStringLiteral("BULLISH"));
        const QColor down = sig::scannerDirectionColor(QStringLiteral("BEARISH"));
        const int middleY = int(g.headerHeight + g.rowHeight() / 2);
        // Centres: the direction colour at 0.2 + c / 140.
        const QColor first = image.pixelColor(cellCentre(g, 0, 0).x(), middleY);
        QCOMPARE(first.red(), up.red());
        QVERIFY(qAbs(first.alphaF() - (0.2 + 100.0 / 140)) < 0.01);
        const QColor second = image.pixelColor(cellCentre(g, 0, 1).x(), middleY);
        // The bare reading has no confidence, so only the base opacity of 0.2 is left.
        QVERIFY(qAbs(second.alphaF() - 0.2) < 0.01);
        // At an opacity of 0.2 a premultiplied channel has only about 51 steps, each worth about
        // 0.02 of the full range, so the colour read back is coarse and needs a wider margin than
        // the first cell.
        QVERIFY(qAbs(second.redF() - down.redF()) < 0.06);
        // The left edge of a cell, inside its 1.5 px frame: caution only where events are.
        const int edge = 0;
        const QColor framed = image.pixelColor(int(g.coinWidth + 1) + edge, middleY);
        // The exact colour is expected, so the frame has to be painted opaque over the tint.
        QCOMPARE(framed, QColor(0xFF, 0xC1, 0x07));
        const QColor bare = image.pixelColor(int(g.coinWidth + g.columnWidth() + 1) + edge, middleY);
        // The second cell has no events. Its tint alone gives an alpha of about 51, well below the
        // limit, while a frame would give 255.
        QVERIFY(bare.alpha() < 100);
    }

    void hoverAndClickByHitTest()
    {
        rig->serve(fixture(QStringLiteral("rotation_map")));
        sig::ScannerIntelligencePage *p = page();
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        auto *map = require<sig::RotationMapView>(p, QString::fromLatin1(sig::RotationMapView::kKey));
        QTRY_VERIFY(p->currentBody() == map);
        // Waits for the view's own move to the end, unless everything fits and there is nothing to
        // scroll. If that move came later it would undo the setValue(0) below, and the computed
        // points would hit other cells.
        QTRY_VERIFY(map->horizontalScrollBar()->maximum() == 0
                    || map->horizontalScrollBar()->value() == map->horizontalScrollBar()->maximum());
        map->horizontalScrollBar()->setValue(0);
        const sig::RotationMap &m = map->map();
        QCOMPARE(m.rowCount(), 12);
        QCOMPARE(m.columnCount(), 36);
        // The first row with a reading in column 2.
        int row = 0;
        // Relies on the fixture having a reading in column 2 for at least one of its 12 rows; that
        // is what ends the loop.
        while (!m.cell(row, 2))
            ++row;
        const QPoint at = cellCentre(map->geometry(), row, 2);
        const QString tip = map->toolTipAt(at);
        QVERIFY2(tip.startsWith(m.rows.at(row) + QStringLiteral("  ") + widget_kit::dateTimeText(m.columns.at(2), rig->session.timezone())),
                 qPrintable(tip));
        // Sent directly to the viewport, which takes the hover delay and the real pointer out of
        // the test.
        QHelpEvent help(QEvent::ToolTip, at, map->viewport()->mapToGlobal(at));
        QApplication::sendEvent(map->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(m.rows.at(row)));
        // x = 2 lies inside the coin column, left of the first cell, so the hit test finds
        // nothing.
        QVERIFY(map->toolTipAt(QPoint(2, at.y())).isEmpty());  // the coin column
        // Drops the requests of the first load, so the single one counted below is the one the
        // click caused.
        rig->backend.clearRequests();
        // Copied before the click, because m refers to the map held by the view and the click
        // moves the page to another view.
        const QString coin = m.rows.at(row);
        QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, at);
        // View, symbol and filter must have changed by the time the click returns, so they are
        // compared at once; only the request is waited for.
        QCOMPARE(p->state().view(), sig::IntelligenceView::replay);
        QCOMPARE(p->state().symbol(), std::optional<QString>(coin));
        QCOMPARE(p->state().rotationSymbolFilter(), coin);
        QTRY_COMPARE(rig->requests().size(), 1);
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("symbol")), coin);
    }

    void keyboardOpensTheFocusedCell()
    {
        rig->serve(fixture(QStringLiteral("rotation_map")));
        sig::ScannerIntelligencePage *p = page();
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        auto *map = require<sig::RotationMapView>(p, QString::fromLatin1(sig::RotationMapView::kKey));
        map->setFocus();
        // With no cell focused yet, the first arrow key picks the starting cell: row 0 and column
        // 35, the last of the fixture's 36.
        QTest::keyClick(map, Qt::Key_Down);  // the newest column, first row
        QCOMPARE(map->focusedCell(), (std::optional<sig::RotationCellRef>(sig::RotationCellRef{0, 35})));
        // Up from the top row has to leave the focus on row 0, since the loop reads that row and
        // the last check expects its coin.
        QTest::keyClick(map, Qt::Key_Up);
        // The newest column may have no reading for this coin, so the focus walks left until it
        // stands on a filled cell that Return can open.
        while (!map->map().cell(0, map->focusedCell()->column))
            QTest::keyClick(map, Qt::Key_Left);
        QTest::keyClick(map, Qt::Key_Return);
        QCOMPARE(p->state().view(), sig::IntelligenceView::replay);
        QCOMPARE(p->state().symbol(), std::optional<QString>(map->map().rows.at(0)));
    }

    // The leaderboard has a coin but there are no readings, and that alone replaces the map with
    // the text.
    void emptyRotationShowsNoRecentData()
    {
        rig->serve(R"({"view":"rotation","leaderboard":[{"symbol":"BTCUSDT","confirmed_count":3}],"rotation":[]})");
        sig::ScannerIntelligencePage *p = page();
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        QCOMPARE(p->currentBody()->objectName(), QString::fromLatin1(sig::ScannerIntelligencePage::kNoData));
        QCOMPARE(qobject_cast<QLabel *>(p->currentBody())->text(), QStringLiteral("No recent data"));
    }

    void scrollStaysAtTheEnd()
    {
        // Replaces the rig from init() with a window 420 px wide, so that the columns do not fit
        // and there is something to scroll. The old rig is destroyed before the new one is made.
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(420, 800));
        rig->signIn();
        // The page starts on another reply and is switched afterwards, so the map is reached by a
        // change of view and not as the first view.
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        auto *p = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        rig->window->layout()->addWidget(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        // Served before the switch, because selectView() starts the load that has to find this
        // reply.
        rig->serve(fixture(QStringLiteral("rotation_map")));
        p->state().selectView(sig::IntelligenceView::rotation);
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        auto *map = require<sig::RotationMapView>(p, QString::fromLatin1(sig::RotationMapView::kKey));
        QScrollBar *bar = map->horizontalScrollBar();
        // The range is awaited first: while the maximum is still 0, value and maximum would be
        // equal without any scrolling.
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(p->state().isRotationNearEnd());
        // Scrolled back: a background refresh leaves it there, a foreground load returns to the end.
        bar->setValue(0);
        QVERIFY(!p->state().isRotationNearEnd());
        QCOMPARE(p->state().rotationScrollOffset(), 0);
        run(p->state().load(true));
        // The value is already 0, so the check below would pass at once. The pause gives an
        // unwanted late scroll time to happen first.
        pump(50);
        QCOMPARE(bar->value(), 0);
        run(p->state().load(false));
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Within 44 px of the end a background refresh keeps it at the end.
        bar->setValue(bar->maximum() - sig::kRotationNearEndPx);
        QVERIFY(p->state().isRotationNearEnd());
        run(p->state().load(true));
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // Four rows from two themes and two widths, then one in Chinese and one with the red-up
    // colours, both dark and wide. The name column is the one handed to saveScreenshot().
    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("redUp");
        for (bool dark : {false, true})
            for (int width : {1280, 420})
                QTest::newRow(qPrintable(QStringLiteral("rotation_%1_%2").arg(dark ? "dark" : "light").arg(width)))
                    << QStringLiteral("scanner_rotation_%1_%2").arg(dark ? "dark" : "light").arg(width) << dark << width
                    << "en" << false;
        QTest::newRow("zh") << "scanner_rotation_zh" << true << 1280 << "zh" << false;
        QTest::newRow("red up") << "scanner_rotation_red_up" << true << 1280 << "en" << true;
    }
    // Saves a picture for each row and compares it with nothing; the only check is that the load
    // finishes.
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(bool, redUp);
        // Set before the new rig exists, so the window and page are built in the theme they are
        // pictured in.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(width, 800));
        rig->signIn();
        // Has to follow the rebuild, since the preset is applied to the colours of this rig and
        // would go with the old one.
        if (redUp)
            rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        // Chosen before the page is built, so its texts are made in this language from the start.
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->serve(fixture(QStringLiteral("rotation_map")));
        sig::ScannerIntelligencePage *p = page();
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().loading(), 10000);
        // Lets pending layout, scrolling and painting finish, so the picture does not catch the
        // page halfway.
        pump(300);
        saveScreenshot(rig->window.get(), name);
        // The locale is shared by the process and cleanup() resets only the theme, while other
        // tests compare English texts.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

QV_TEST_CLASS(RotationMapTest)
#include "rotation_map_test.moc"
