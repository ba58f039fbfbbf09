// The drawing records and their JSON form: what the reader accepts and drops, the defaults of the
// Fibonacci reader, the anchor rules, the round trip, and members of newer versions kept as they
// came.
#include "support/test_registry.h"

#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/drawing_json.h"
#include "core/json.h"

#include <QTest>

using namespace drawings;

namespace {

// Decodes a literal straight into a value, for cases whose JSON is fixed. QByteArray(text) stops
// at the first zero byte, so a literal with an embedded NUL would be cut there.
json::Value parsed(const char *text) { return json::decode(QByteArray(text)); }

// A trend line's JSON with the given replacements of its text.
QByteArray trendLineJson(const QString &points = QStringLiteral("[[1000,10],[2000,20]]"), const QString &extra = {})
{
    // Both places are filled by one call of arg, so a percent sign inside the points is not taken
    // for a place marker. The extra text lands directly behind the colour's digits and has to
    // bring its own leading comma. 4280723098 is 0xFF26A69A, the value readerDefaults expects
    // back.
    return QStringLiteral("{\"id\":\"7\",\"tool\":\"trendLine\",\"points\":%1,\"text\":\"\",\"color\":4280723098%2}")
        .arg(points, extra)
        .toUtf8();
}

// The list has the asked number of distinct, valid points, so that the count alone decides whether
// a pen is accepted. penPoints(2) gives [[1000,5],[1001,6]].
QString penPoints(int count)
{
    QStringList points;
    for (int i = 0; i < count; ++i)
        points << QStringLiteral("[%1,%2]").arg(1000 + i).arg(5 + i);
    return QLatin1Char('[') + points.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A drawing with options, timeframe and lock all set, used where the full record has to be written
// or read back. Its opacity, style and lock differ from the reader's defaults, so a member lost on
// the way shows up as a difference in roundTrip.
ChartDrawing fibonacciDrawing()
{
    ChartDrawing d;
    d.id = QStringLiteral("1700000000000001");
    d.tool = DrawingTool::Fibonacci;
    // The two prices have to differ, since the reader drops a flat Fibonacci drawing.
    d.points = {{1700000000000.0, 101.5}, {1700003600000.0, 98.25}};
    d.color = 0xFFEF5350;
    FibSettings fib;
    fib.percent = false;
    fib.width = 2.5;
    fib.opacity = 0.5;
    fib.style = FibLineStyle::Dotted;
    // The reader keeps only group names it knows, so an invented name here would break the round
    // trip.
    fib.groups = {QStringLiteral("m"), QStringLiteral("h")};
    // At least one level has to be enabled, because a list with none enabled is replaced by the
    // defaults on reading. The disabled one in the middle and the unsorted ratios show that the
    // flag and the order of the levels survive.
    fib.levels = {{0.0, true, 0xFF112233}, {0.5, false, 0xFF445566}, {-2.0, true, 0xFFFFFFFF}};
    d.fib = fib;
    d.timeframe = QStringLiteral("15m");
    d.locked = true;
    return d;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, so the column names and types must agree
// with the QFETCH lines.
class DrawingJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readerAcceptsOrDrops_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("trend line") << trendLineJson() << true;
        // The limit for a pen is 1000 points inclusive. With 1001 the whole drawing is dropped,
        // not shortened.
        QTest::newRow("pen of 1000 points") << QByteArray("{\"id\":\"p\",\"tool\":\"pen\",\"points\":" + penPoints(1000).toUtf8() + "}") << true;
        QTest::newRow("pen of 1001 points") << QByteArray("{\"id\":\"p\",\"tool\":\"pen\",\"points\":" + penPoints(1001).toUtf8() + "}") << false;
        QTest::newRow("pen of one point") << QByteArray("{\"id\":\"p\",\"tool\":\"pen\",\"points\":[[1000,5]]}") << false;
        // The text limit is met exactly here and exceeded by one letter in the next row. A text
        // that is too long drops the drawing and is not cut.
        QTest::newRow("text of 200") << QByteArray("{\"id\":\"t\",\"tool\":\"text\",\"points\":[[1000,5]],\"text\":\"" + QByteArray(200, 'a') + "\"}") << true;
        QTest::newRow("text of 201") << QByteArray("{\"id\":\"t\",\"tool\":\"text\",\"points\":[[1000,5]],\"text\":\"" + QByteArray(201, 'a') + "\"}") << false;
        // A time has to be greater than 0 and at most 1e15. One bad anchor is enough to drop the
        // drawing, even though the second anchor is valid in these rows.
        QTest::newRow("time 0") << trendLineJson(QStringLiteral("[[0,10],[2000,20]]")) << false;
        QTest::newRow("negative time") << trendLineJson(QStringLiteral("[[-5,10],[2000,20]]")) << false;
        QTest::newRow("time 1e15") << trendLineJson(QStringLiteral("[[1000000000000000,10],[2000,20]]")) << true;
        // Doubles hold whole numbers exactly up to 2^53, about 9.007e15, so 1e15 + 1 is really a
        // different value and tests the bound sharply.
        QTest::newRow("time 1e15 + 1") << trendLineJson(QStringLiteral("[[1000000000000001,10],[2000,20]]")) << false;
        // A point is an array of exactly two numbers. A third element, an object and a time given
        // as text are refused, not repaired.
        QTest::newRow("three-element point") << trendLineJson(QStringLiteral("[[1000,10,1],[2000,20]]")) << false;
        QTest::newRow("point as object") << trendLineJson(QStringLiteral("[{\"t\":1000,\"p\":10},[2000,20]]")) << false;
        QTest::newRow("point as text") << trendLineJson(QStringLiteral("[[\"1000\",10],[2000,20]]")) << false;
        QTest::newRow("one anchor for a line") << trendLineJson(QStringLiteral("[[1000,10]]")) << false;
        QTest::newRow("cursor") << QByteArray("{\"id\":\"c\",\"tool\":\"cursor\",\"points\":[]}") << false;
        QTest::newRow("cross") << QByteArray("{\"id\":\"c\",\"tool\":\"cross\",\"points\":[]}") << false;
        QTest::newRow("unknown tool") << QByteArray("{\"id\":\"c\",\"tool\":\"spiral\",\"points\":[[1000,1],[2000,2]]}") << false;
        QTest::newRow("id as number") << QByteArray("{\"id\":7,\"tool\":\"trendLine\",\"points\":[[1000,1],[2000,2]]}") << false;
        QTest::newRow("not an object") << QByteArray("[1,2]") << false;
        // The first two anchors form the base, and half a millisecond between them is too little.
        // The next row moves the second one to 1001, a full millisecond away, and is accepted.
        QTest::newRow("channel with a vertical base")
            << QByteArray("{\"id\":\"c\",\"tool\":\"channel\",\"points\":[[1000,1],[1000.5,2],[3000,3]]}") << false;
        QTest::newRow("channel") << QByteArray("{\"id\":\"c\",\"tool\":\"channel\",\"points\":[[1000,1],[1001,2],[3000,3]]}") << true;
        // Both anchors have price 5, which leaves no height to divide into levels.
        QTest::newRow("flat fibonacci") << QByteArray("{\"id\":\"f\",\"tool\":\"fibonacci\",\"points\":[[1000,5],[2000,5]]}") << false;
        // The points of a position are entry, target and stop in that order. A long needs stop <
        // entry < target, here 90 < 100 < 110, and a short the reverse. A target equal to the
        // entry is refused, and so is a price of 0.
        QTest::newRow("long 100/110/90") << QByteArray("{\"id\":\"l\",\"tool\":\"longPosition\",\"points\":[[1000,100],[2000,110],[2000,90]]}") << true;
        QTest::newRow("long target at entry") << QByteArray("{\"id\":\"l\",\"tool\":\"longPosition\",\"points\":[[1000,100],[2000,100],[2000,90]]}") << false;
        QTest::newRow("long stop 0") << QByteArray("{\"id\":\"l\",\"tool\":\"longPosition\",\"points\":[[1000,100],[2000,110],[2000,0]]}") << false;
        QTest::newRow("short 100/90/110") << QByteArray("{\"id\":\"s\",\"tool\":\"shortPosition\",\"points\":[[1000,100],[2000,90],[2000,110]]}") << true;
        QTest::newRow("short target 0") << QByteArray("{\"id\":\"s\",\"tool\":\"shortPosition\",\"points\":[[1000,100],[2000,0],[2000,110]]}") << false;
    }
    void readerAcceptsOrDrops()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        // Only acceptance is compared here; the values read are checked by the tests that follow.
        QCOMPARE(drawingFromJson(json::decode(json)).has_value(), accepted);
    }

    void readerDefaults()
    {
        // A real number as colour, no text, a fib object on a trend line, locked given as 1.
        const std::optional<ChartDrawing> line =
            drawingFromJson(parsed("{\"id\":\"a\",\"tool\":\"trendLine\",\"points\":[[1000,1],[2000,2.5]],"
                                   "\"color\":4280723098.0,\"fib\":{},\"timeframe\":5,\"locked\":1}"));
        // QVERIFY leaves the method when it fails, so the lines below never dereference an empty
        // optional.
        QVERIFY(line);
        QCOMPARE(line->color, kDefaultDrawingColor);
        QCOMPARE(line->text, QString());
        // Options belong to the Fibonacci tool, so the empty object is ignored here, while a
        // Fibonacci drawing without one gets options. The number 5 as timeframe and 1 as lock have
        // the wrong type and count as not given.
        QVERIFY(!line->fib);
        QVERIFY(!line->timeframe);
        QVERIFY(!line->locked);

        const std::optional<ChartDrawing> colored = drawingFromJson(parsed(trendLineJson().constData()));
        QCOMPARE(colored->color, 0xFF26A69Au);
        // 4294967295 is 2^32 - 1, which does not fit a signed 32-bit integer, so the colour has to
        // pass through a wider or unsigned type.
        const std::optional<ChartDrawing> white =
            drawingFromJson(parsed("{\"id\":\"w\",\"tool\":\"horizontal\",\"points\":[[1000,1]],\"color\":4294967295}"));
        QCOMPARE(white->color, 0xFFFFFFFFu);

        // A Fibonacci drawing without options gets a new drawing's options.
        const std::optional<ChartDrawing> fib =
            drawingFromJson(parsed("{\"id\":\"f\",\"tool\":\"fibonacci\",\"points\":[[1000,1],[2000,2]]}"));
        // The outer optional is tested first, since its inner one may be read only when a drawing
        // exists.
        QVERIFY(fib && fib->fib);
        QCOMPARE(*fib->fib, FibSettings{});
    }

    void fibReaderDefaults()
    {
        // Three kinds of bad input: a number out of range is clamped (width 9 becomes 5), while a
        // wrong type and an unknown style name fall back to the default.
        const FibSettings read = fibSettingsFromJson(parsed("{\"width\":9,\"backgroundOpacity\":\"x\",\"style\":\"wavy\"}"));
        QVERIFY(!read.percent);
        QVERIFY(read.decimal);
        QCOMPARE(read.opacity, 0.75);
        QCOMPARE(read.width, 5.0);
        QCOMPARE(read.backgroundOpacity, 0.12);
        QCOMPARE(read.style, FibLineStyle::Solid);
        QCOMPARE(read.levels, defaultFibLevels());
        // The lower end is clamped too: 0.01 is raised to 0.1 and not replaced by the default
        // 0.75.
        QCOMPARE(fibSettingsFromJson(parsed("{\"opacity\":0.01}")).opacity, 0.1);
        QCOMPARE(fibSettingsFromJson(parsed("[]")), FibSettings{});

        // Levels: all disabled gives the defaults; ratio 12 is skipped; only 24 entries are read.
        QCOMPARE(fibSettingsFromJson(parsed("{\"levels\":[{\"ratio\":0.5,\"enabled\":false}]}")).levels, defaultFibLevels());
        // Ratio 12 is out of range and skipped, while -10 is kept. The colour 1.5 is no whole
        // number, so that level gets the default colour, and a missing enabled flag counts as
        // true. With one enabled level in the list, the disabled one stays, which makes two.
        const FibSettings skipped =
            fibSettingsFromJson(parsed("{\"levels\":[{\"ratio\":12},{\"ratio\":-10,\"color\":1.5},{\"ratio\":0.5,\"enabled\":false}]}"));
        QCOMPARE(skipped.levels.size(), std::size_t(2));
        QCOMPARE(skipped.levels[0], (FibLevel{-10.0, true, kDefaultFibColor}));
        QString many = QStringLiteral("{\"levels\":[");
        // The ratios run from 0 to 2.9, all within range, so the count alone shortens the list.
        for (int i = 0; i < 30; ++i)
            many += QStringLiteral("%1{\"ratio\":%2}").arg(i ? "," : "").arg(i * 0.1);
        many += QStringLiteral("]}");
        QCOMPARE(fibSettingsFromJson(json::decode(many.toUtf8())).levels.size(), std::size_t(24));

        // Unknown names and entries that are not text are skipped one by one.
        QCOMPARE(fibSettingsFromJson(parsed("{\"groups\":[\"m\",\"x\",5]}")).groups, std::set<QString>{QStringLiteral("m")});
        // An empty list of groups stays empty, unlike a list of levels, which needs an enabled
        // entry.
        QVERIFY(fibSettingsFromJson(parsed("{\"groups\":[]}")).groups.empty());
    }

    void writesKeysInOrder()
    {
        ChartDrawing line;
        line.id = QStringLiteral("9");
        line.tool = DrawingTool::TrendLine;
        line.points = {{65000.0, 1.5}, {66000.0, 2.0}};
        // The comparison is on bytes, so it also fixes the number forms: 1.5 is written as 1.5E0
        // and the whole number 2.0 as 2. Without options or a timeframe their keys are left out,
        // whereas an empty text and a false lock are still written.
        QCOMPARE(json::encode(json::Value(drawingToJson(line))),
                 QByteArray("{\"id\":\"9\",\"tool\":\"trendLine\",\"points\":[[65000,1.5E0],[66000,2]],\"text\":\"\","
                            "\"color\":4280723098,\"locked\":false}"));
        QStringList keys;
        for (const auto &member : fibSettingsToJson(FibSettings{}))
            keys << json::toQString(member.key());
        QCOMPARE(keys.join(QLatin1Char(',')),
                 QStringLiteral("extendLeft,extendRight,width,style,price,percent,decimal,right,trend,background,"
                                "backgroundColor,backgroundOpacity,oneColor,opacity,shared,groups,levels"));
        QStringList drawingKeys;
        for (const auto &member : drawingToJson(fibonacciDrawing()))
            drawingKeys << json::toQString(member.key());
        // With the optional members set, fib and timeframe take their places between the colour
        // and the lock.
        QCOMPARE(drawingKeys.join(QLatin1Char(',')), QStringLiteral("id,tool,points,text,color,fib,timeframe,locked"));
    }

    void roundTrip()
    {
        ChartDrawing text;
        text.id = QStringLiteral("2");
        text.tool = DrawingTool::Text;
        // A time with half a millisecond and a very small price would show any rounding in the
        // written numbers. The text below adds quotes that need escaping and an arrow outside
        // ASCII.
        text.points = {{1700000000123.5, 0.000123}};
        text.text = QStringLiteral("Breakout \"here\" \u2191");
        for (const ChartDrawing &d : {fibonacciDrawing(), text}) {
            const json::Value written(drawingToJson(d));
            // The way leads through encoded bytes, not just the value tree, so number forms and
            // escapes are part of the test.
            const std::optional<ChartDrawing> back = drawingFromJson(json::decode(json::encode(written)));
            QVERIFY(back);
            QCOMPARE(*back, d);
        }
    }

    void keepsMembersOfNewerVersions()
    {
        // Members the reader does not know sit at two depths: zOrder and note in the drawing, glow
        // inside its options.
        const json::Value stored = parsed("{\"id\":\"f\",\"tool\":\"fibonacci\",\"points\":[[1000,1],[2000,2]],"
                                          "\"zOrder\":3,\"fib\":{\"glow\":{\"on\":true},\"width\":2},\"note\":\"x\"}");
        const std::optional<ChartDrawing> d = drawingFromJson(stored);
        QVERIFY(d);
        DrawingChanges changes;
        changes.points = std::vector<DrawingPoint>{{1500, 1}, {2500, 3}};
        // Only the points are changed. The unknown members have to survive this copy as well as
        // the reading, or moving a drawing would delete them from the stored record.
        ChartDrawing moved = copyChartDrawing(*d, changes);
        const json::Object written = drawingToJson(moved);
        QCOMPARE(json::encode(written.at("zOrder")), QByteArray("3"));
        QCOMPARE(json::encode(written.at("note")), QByteArray("\"x\""));
        QCOMPARE(json::encode(written.at("fib").at("glow")), QByteArray("{\"on\":true}"));
        // They come after the known keys.
        QCOMPARE(json::toQString(std::prev(written.end())->key()), QStringLiteral("note"));
    }

    void timeframeUnits_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("unit");  // empty: none
        // Case matters: M and m are different units. A unit needs a number before it and has to be
        // a known letter, so 15, m15 and 1y give none.
        QTest::newRow("1M") << QStringLiteral("1M") << QStringLiteral("M");
        QTest::newRow("15m") << QStringLiteral("15m") << QStringLiteral("m");
        QTest::newRow("15") << QStringLiteral("15") << QString();
        QTest::newRow("m15") << QStringLiteral("m15") << QString();
        QTest::newRow("1y") << QStringLiteral("1y") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void timeframeUnits()
    {
        QFETCH(QString, timeframe);
        QFETCH(QString, unit);
        // No unit is turned into an empty string, because a table column of QString cannot express
        // a missing value.
        QCOMPARE(timeframeUnit(timeframe).value_or(QString()), unit);
    }
};

// The .moc include below has to follow the class, since the class with Q_OBJECT is defined in this
// source file and not in a header.
QV_TEST_CLASS(DrawingJsonTest)
#include "drawing_model_test.moc"
