// The breakout replay chart, its markers, colours and readers, the legend glyphs and the trend
// sparkline: geometry checked in numbers, one paint probed in pixels, and the gallery's screenshots.
#include "analytics/breakout_levels/breakout_charts_gallery_page.h"
#include "widget_kit/charts/breakout_replay_painter.h"
#include "platform/preferences.h"
#include "settings/color_preferences.h"
#include "plot/paint_cache.h"
#include "plot/plot_model.h"
#include "plot/plot_renderer.h"
#include "ui/theme.h"
#include "widget_kit/charts/trend_sparkline.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace analytics;
using namespace widget_kit;

namespace {

// A row's value inside an expression.
template<typename T>
T fetched(const char *name)
{
    // qData finds the column by name in the current data row and checks that the requested type is
    // the one the column was added with. T must therefore match addColumn exactly: a column of
    // double has to be read as fetched<double>, not as fetched<int>.
    return *static_cast<T *>(QTest::qData(name, ::qMetaTypeId<T>()));
}

// One replay point: price, support, resistance, confidence, status, breakout and early direction,
// timestamp; an empty text leaves the key out.
struct Pt {
    // Each field is a text so that a row can state a number, a number inside a JSON string, plain
    // words or nothing at all. Trailing fields default to empty, so {"100"} is a point with a
    // price and no other key.
    QString price, support, resistance, confidence, status, direction, early, time;
    Pt(QString p = {}, QString s = {}, QString r = {}, QString c = {}, QString st = {}, QString d = {}, QString e = {}, QString t = {})
        : price(std::move(p)), support(std::move(s)), resistance(std::move(r)), confidence(std::move(c)), status(std::move(st)),
          direction(std::move(d)), early(std::move(e)), time(std::move(t))
    {
    }
};

// Chooses the JSON kind from the way the text is written: 110 becomes a number, "110" with its
// quotes becomes a string, and a text that does not parse, such as n/a, becomes a string as well.
json::Value textOrNumber(const QString &s)
{
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok && !s.startsWith(QLatin1Char('"')))
        return d;
    // Takes off the surrounding quotes: the five characters "110" lose the first and the last,
    // which leaves the string 110.
    return json::str(s.startsWith(QLatin1Char('"')) ? s.mid(1, s.size() - 2) : s);
}

// Builds a painter through the real point reader, so the geometry tests also cover the step from
// JSON to chart point. Theme colours are fixed here and do not depend on the application's theme.
BreakoutReplayPainter replayOf(const QList<Pt> &pts)
{
    BreakoutReplayPainter r;
    for (qsizetype i = 0; i < pts.size(); ++i) {
        const Pt &p = pts[i];
        json::Object o;
        // Status, direction and time are stored as strings whatever they look like, while prices,
        // levels and confidence go through textOrNumber. An empty text adds no key, which is how
        // the rows express a missing value.
        const auto put = [&](const char *key, const QString &v, bool text) {
            if (!v.isEmpty())
                o[key] = text ? json::str(v) : textOrNumber(v);
        };
        put("price", p.price, false);
        put("support_level", p.support, false);
        put("resistance_level", p.resistance, false);
        put("confidence_score", p.confidence, false);
        put("breakout_status", p.status, true);
        put("breakout_direction", p.direction, true);
        put("early_warning_direction", p.early, true);
        put("timestamp", p.time, true);
        r.points.push_back(widget_kit::readReplayChartPoint(json::Value(std::move(o))));
        // One fraction for each point, in the same order. The points are spread evenly over the
        // width: three points get 0, 0.5 and 1. A single point gets 0, which avoids dividing by
        // zero.
        r.xFractions.push_back(pts.size() > 1 ? double(i) / double(pts.size() - 1) : 0.0);
    }
    // The surface colour comes first and the error colour second. The marker rows rely on this
    // surface: their expected WATCH fill #101010 is this value.
    r.colorScheme = {QColor(0x10, 0x10, 0x10), QColor(0xB0, 0x00, 0x20)};
    r.gridColor = QColor(0x40, 0x40, 0x40);
    r.labelColor = QColor(0xA0, 0xA0, 0xA0);
    return r;
}

// Holds the three keys the trade tests need. A test that wants a malformed trade overwrites a key
// in the returned object.
json::Object trade(const QString &time, double price, const char *direction)
{
    json::Object t;
    t["entry_time"] = json::str(time);
    t["entry_price"] = price;
    t["direction"] = direction;
    return t;
}

void useTheme(ui::ThemeMode mode)
{
    testsupport::useBasicTheme(mode, true);
}

// Within a few steps of each channel: the edge of an antialiased shape.
bool near(const QColor &a, const QColor &b)
{
    // A difference of 11 in a channel passes and one of 12 fails. Alpha is not compared.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// The up and down colours of the green-up preset, which init() selects before each row; the red-up
// preset swaps the two.
const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kRed(0xEF, 0x44, 0x44);
// The price area is 144 of the 200 pixels, or 0.72 of the height. The expected y values below are
// written out for this box, so another size would need new numbers.
const QSizeF kBox(400, 200);  // P = 144

} // namespace

// Lets QTest keep QList<Pt> as a data column. It has to stand at global scope and before the first
// addColumn that uses the type, and it needs Pt to be default constructible.
Q_DECLARE_METATYPE(Pt)

class BreakoutChartsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after the directory and before the preferences, because the preferences are built
    // on the store and the store on a file in the directory. Members are destroyed in reverse
    // order, so each one outlives what uses it.
    std::unique_ptr<platform::JsonFilePreferenceStore> store;
    std::unique_ptr<settings::ColorPreferences> prefs;

private Q_SLOTS:
    // QTest calls this before each data row, not once for each function. The preset is set again
    // each time because some rows switch to red-up and the file path stays the same for the whole
    // run.
    void init()
    {
        store = std::make_unique<platform::JsonFilePreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        prefs = std::make_unique<settings::ColorPreferences>(*store);
        prefs->applyColorPreset(settings::ColorPreset::GreenUp);
        // Registers a plain pointer for the colour functions that take no preferences argument,
        // such as conventionUpColor(). The object stays owned by this class, so cleanup() has to
        // withdraw the pointer.
        settings::setCurrentColorPreferences(prefs.get());
    }
    void cleanup()
    {
        // The order is the reverse of init(): first the shared pointer is cleared, so that it does
        // not dangle, then the preferences go, and the store they refer to goes last.
        settings::setCurrentColorPreferences(nullptr);
        prefs.reset();
        store.reset();
    }

    void valueRange_data()
    {
        QTest::addColumn<QList<Pt>>("points");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("firstPriceY");
        // pad = 0.06 x (hi - lo); the price line in pixels of the 144 px price area.
        QTest::newRow("prices and levels") << QList<Pt>{{"100", "90", "120"}, {"110", "95", "115"}} << kBox << true
                                           << 90 - 1.8 << 120 + 1.8 << 144 - (100 - 88.2) / 33.6 * 144;
        // The range comes from the positive prices 100 and 110, the latter written as a numeric
        // string: the pad is 0.6 and the span 11.2. The price of -50 still belongs to the line and
        // is not clamped, so it lands at about y = 2065, far below the 144 px area.
        QTest::newRow("levels of 0 or below and negative prices do not widen")
            << QList<Pt>{{"-50", "0", "-3"}, {"100", "0"}, {"\"110\"", "-1", "0"}} << kBox << true << 99.4 << 110.6
            << 144 - (-50 - 99.4) / 11.2 * 144;
        // The price lies 6e-9 above the bottom, and 94 % of the height means that this counts as 6
        // % of the span. The scale therefore uses a span of 1e-7. The distance from bottom to top
        // is just 1.2e-8 and would put the line in the middle.
        QTest::newRow("all equal: the line at 94 % of the price area")
            << QList<Pt>{{"100"}, {"100"}, {"100"}} << kBox << true << 100 - 6e-9 << 100 + 6e-9 << 0.94 * 144;
        // Two positive prices are needed for a drawing. Here 0 is not positive and abc is not a
        // number, so only the 100 counts.
        QTest::newRow("one positive price draws nothing") << QList<Pt>{{"100"}, {"0"}, {"abc"}} << kBox << false << 0.0
                                                          << 0.0 << 0.0;
        // The prices alone would be enough, so it is the empty width that stops the drawing.
        QTest::newRow("a box of width 0 draws nothing") << QList<Pt>{{"100"}, {"110"}} << QSizeF(0, 200) << false << 0.0
                                                        << 0.0 << 0.0;
    }
    void valueRange()
    {
        QFETCH(QList<Pt>, points);
        QFETCH(QSizeF, box);
        const BreakoutReplayGeometry g = replayOf(points).geometry(box, replayColors());
        QCOMPARE(g.drawn, fetched<bool>("drawn"));
        // The numeric columns of such a row are fillers. The test checks that the geometry carries
        // no leftovers and returns before it would read the first point of an empty line.
        if (!g.drawn) {
            QVERIFY(g.priceLine.isEmpty() && g.markers.empty() && g.gridY.empty());
            return;
        }
        // The tolerance has to stay below 6e-9, the pad of the row with equal prices; a looser one
        // would accept a range without any pad.
        QVERIFY(std::abs(g.bottom - fetched<double>("bottom")) < 1e-9);
        QVERIFY(std::abs(g.top - fetched<double>("top")) < 1e-9);
        // Looser than the checks above because of the row with equal prices. Near 100 a double has
        // steps of about 1.4e-14, and dividing by a span of 1e-7 and multiplying by 144 turns one
        // step into about 2e-5 pixels.
        QVERIFY2(std::abs(g.priceLine.first().y() - fetched<double>("firstPriceY")) < 1e-4,
                 qPrintable(QString::number(g.priceLine.first().y())));
        // Five lines that cut the 144 px price area into quarters of 36 px, with both edges
        // included.
        QCOMPARE(g.gridY, (std::vector<double>{0, 36, 72, 108, 144}));
    }

    void linesSkipMissingValues()
    {
        // The four points lie at fractions 0, 1/3, 2/3 and 1. The second has no readable price and
        // no support, the first no resistance, and the last has a price alone.
        BreakoutReplayPainter r = replayOf({{"100", "90"}, {"x", "", "120"}, {"110", "92", "121"}, {"105"}});
        r.xFractions[3] = std::nullopt;  // no x: skipped by every line and marker
        const BreakoutReplayGeometry g = r.geometry(kBox, replayColors());
        // Points 0 and 2 remain: point 1 has no numeric price and point 3 no x. A gap does not
        // split the line; its neighbours are joined directly, so the second vertex is at two
        // thirds of 400.
        QCOMPARE(g.priceLine.size(), 2);
        QCOMPARE(g.priceLine[1].x(), 400.0 * 2 / 3);
        QCOMPARE(g.supportLine.size(), 2);
        QCOMPARE(g.resistanceLine.size(), 2);
        // Resistance starts at point 1, whose price is unreadable. Each line drops points by its
        // own value, so a bad price does not cost the point its level.
        QCOMPARE(g.resistanceLine[0].x(), 400.0 / 3);
        // The dots belong to points 0 and 2. No score is given anywhere and a missing score counts
        // as 0, so it is the missing price of point 1 and the missing x of point 3 that leave them
        // out.
        QCOMPARE(g.confidenceDots.size(), size_t(2));
    }

    void markers_data()
    {
        // The three lists after the points run in parallel: entry k of each describes the k-th
        // expected marker.
        QTest::addColumn<QList<Pt>>("points");
        QTest::addColumn<QList<int>>("at");        // point indices with a marker
        QTest::addColumn<QStringList>("kinds");    // "square 9", "circle 4", "dot"
        QTest::addColumn<QStringList>("colours");  // fill (dot colour) of each
        // Points 0 and 1 form one run and share the marker at 0; the status changes at 2 and again
        // at 4. The WATCH fill is the surface colour set in replayOf, the BREAKOUT fill is the up
        // colour of LONG, and FAILED has a fixed orange.
        QTest::newRow("one marker per run, a new one where the status changes")
            << QList<Pt>{{"1", "", "", "", "WATCH", "LONG"},
                         {"2", "", "", "", "WATCH", "LONG"},
                         {"3", "", "", "", "BREAKOUT", "LONG"},
                         {"4", "", "", "", "BREAKOUT", "LONG"},
                         {"5", "", "", "", "FAILED", "LONG"}}
            << QList<int>{0, 2, 4} << QStringList{"circle 4", "square 7", "circle 4.5"}
            << QStringList{"#101010", "#22c55e", "#ff9800"};
        // Point 1 keeps the early direction of point 0 but gains a status, so it starts a new run.
        // Point 2 repeats it and gets nothing, point 3 has no event, and point 4 starts again with
        // a dot in the up colour.
        QTest::newRow("an early warning alone is a dot; a lower-case status is its square")
            << QList<Pt>{{"1", "", "", "", "", "", "SHORT"},
                         {"2", "", "", "", "confirmed", "", "SHORT"},
                         {"3", "", "", "", "confirmed", "", "SHORT"},
                         {"4"},
                         {"5", "", "", "", "", "", "LONG"}}
            << QList<int>{0, 1, 4} << QStringList{"dot", "square 9", "dot"}
            << QStringList{"#ef4444", "#ef4444", "#22c55e"};
        // The down colour proves two things at once: the breakout direction short beats the early
        // LONG, and its lower case is understood. Prices 1 and 3 are the two positive ones the
        // chart needs to be drawn at all.
        QTest::newRow("the breakout direction wins; unparsable prices get none")
            << QList<Pt>{{"1", "", "", "", "BREAKOUT", "short", "LONG"}, {"n/a", "", "", "", "WATCH"}, {"3"}}
            << QList<int>{0} << QStringList{"square 7"} << QStringList{"#ef4444"};
    }
    void markers()
    {
        QFETCH(QList<Pt>, points);
        QFETCH(QList<int>, at);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, colours);
        const BreakoutReplayGeometry g = replayOf(points).geometry(kBox, replayColors());
        // QCOMPARE leaves the function on failure, so this check on the count also keeps the
        // indexing in the loop within range.
        QCOMPARE(int(g.markers.size()), at.size());
        for (qsizetype k = 0; k < at.size(); ++k) {
            const auto &m = g.markers[size_t(k)];
            // replayOf spreads the points evenly, so the marker of point 2 among five belongs at
            // 400 x 2 / 4 = 200.
            QCOMPARE(m.at.x(), 400.0 * at[k] / (points.size() - 1));
            // An event without a status style carries no marker, and its colour is in dotColor
            // instead. The size is part of the text, so "circle 4" and "circle 4.5" tell WATCH
            // from FAILED.
            const QString kind = !m.marker ? QStringLiteral("dot")
                                           : (m.marker->shape == PointMarker::Shape::Circle ? QStringLiteral("circle ")
                                                                                            : QStringLiteral("square "))
                                                 + QString::number(m.marker->size);
            QCOMPARE(kind, kinds[k]);
            QCOMPARE((m.marker ? m.marker->fill : m.dotColor).name(), colours[k]);
        }
    }

    void statusMarkers()
    {
        // Calls the style function directly with its own theme colours, so an expected value can
        // be traced to the surface, the error or the direction colour passed in.
        const BreakoutMarkerColors theme{QColor(0x20, 0x20, 0x20), QColor(0xB0, 0x00, 0x20)};
        const auto watch = breakoutLevelLineStyle(QStringLiteral("watch"), kGreen, theme);
        // Stops the test before the dereference below if no style came back.
        QVERIFY(watch);
        // The fields are shape, fill, size, ring colour and ring width. WATCH ignores the
        // direction colour: green is passed in and the fill is still the surface.
        QCOMPARE(*watch, (PointMarker{PointMarker::Shape::Circle, theme.surface, 4, QColor(0xFF, 0xC1, 0x07), 2}));
        // BREAKOUT is the opposite of WATCH: the direction colour fills the square and the surface
        // colour forms the ring.
        QCOMPARE(*breakoutLevelLineStyle(QStringLiteral("BREAKOUT"), kRed, theme),
                 (PointMarker{PointMarker::Shape::Square, kRed, 7, theme.surface, 1.5}));
        QCOMPARE(breakoutLevelLineStyle(QStringLiteral("Confirmed"), kGreen, theme)->ringColor, QColor(0x18, 0xFF, 0xFF));
        // The failed ring is the falling colour: green under red-up, the theme's error under green-up.
        QCOMPARE(breakoutLevelLineStyle(QStringLiteral("FAILED"), kGreen, theme)->ringColor, theme.error);
        // The arguments stay the same and just the preset changes, which shows that the FAILED
        // ring is looked up in the current preferences at the time of the call.
        prefs->applyColorPreset(settings::ColorPreset::RedUp);
        QCOMPARE(breakoutLevelLineStyle(QStringLiteral("FAILED"), kGreen, theme)->ringColor, QColor(0x4C, 0xAF, 0x50));
        // An unknown or empty status has no style. This is the case in which an event falls back
        // to a plain dot or to no marker.
        QVERIFY(!breakoutLevelLineStyle(QStringLiteral("PENDING"), kGreen, theme));
        QVERIFY(!breakoutLevelLineStyle(QString(), kGreen, theme));
    }

    void conventionColours_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("customUp");
        QTest::addColumn<QColor>("up");
        QTest::addColumn<QColor>("down");
        QTest::newRow("green up") << int(settings::ColorPreset::GreenUp) << QString() << kGreen << kRed;
        QTest::newRow("red up swaps") << int(settings::ColorPreset::RedUp) << QString() << kRed << kGreen;
        // The custom colour replaces the up colour alone; down keeps the green of the red-up
        // preset.
        QTest::newRow("a custom up colour wins") << int(settings::ColorPreset::RedUp) << QStringLiteral("#1e88e5")
                                                 << QColor(0x1E, 0x88, 0xE5) << kGreen;
    }
    void conventionColours()
    {
        QFETCH(QString, customUp);
        // The preset is applied first and the custom colour on top of it, so the last row tests
        // the two together.
        prefs->applyColorPreset(settings::ColorPreset(fetched<int>("preset")));
        if (!customUp.isEmpty())
            prefs->setCustomRoleColor(settings::ChartColor::Up, QColor(customUp));
        QCOMPARE(conventionUpColor(), fetched<QColor>("up"));
        QCOMPARE(conventionDownColor(), fetched<QColor>("down"));
        // Support and long entries take the up colour, resistance and short entries the down one.
        BreakoutReplayPainter r = replayOf({{"100", "90", "110", "", "", "", "", "2025-01-01T00:00:00Z"},
                                            {"101", "91", "111", "", "", "", "", "2025-01-01T01:00:00Z"}});
        // Both trades sit halfway through the one-hour window at a price inside the range, so
        // neither is dropped and the index in the result equals the order of insertion.
        r.trades.push_back(widget_kit::readReplayChartTrade(trade(QStringLiteral("2025-01-01T00:30:00Z"), 100, "LONG")));
        r.trades.push_back(widget_kit::readReplayChartTrade(trade(QStringLiteral("2025-01-01T00:30:00Z"), 100, "SHORT")));
        const BreakoutReplayGeometry g = r.geometry(kBox, replayColors());
        QCOMPARE(g.trades.at(0).color, conventionUpColor());
        QCOMPARE(g.trades.at(1).color, conventionDownColor());
        // replayColors() has to follow the current preset too, since the geometry calls in this
        // class take their colours from it.
        QCOMPARE(replayColors().up, conventionUpColor());
    }

    void confidence_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<double>("y");
        // H = 200, P = 144: the band runs from 200 (0) up to 152 (100).
        QTest::newRow("50") << QStringLiteral("50") << 176.0;
        // The score is clamped to 0 to 100 before it is scaled to the 48 px band, so y = 200 -
        // score / 100 x 48. A score of 25 gives 188, while 150 counts as 100 and gives 152.
        QTest::newRow("150 is at the top of the band") << QStringLiteral("150") << 152.0;
        QTest::newRow("-5 is at the bottom edge") << QStringLiteral("-5") << 200.0;
        QTest::newRow("missing is 0") << QString() << 200.0;
        QTest::newRow("a numeric text") << QStringLiteral("\"25\"") << 188.0;
    }
    void confidence()
    {
        const QString score = fetched<QString>("score");
        // The second point is there because a replay needs two positive prices before any dot is
        // produced.
        const BreakoutReplayGeometry g = replayOf({{"100", "", "", score}, {"110"}}).geometry(kBox, replayColors());
        QCOMPARE(g.confidenceDots.at(0).y(), fetched<double>("y"));
    }

    void trades_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<double>>("xs");
        // x is the entry's share of the time window: 16:30 at +08:00 is 08:30 UTC, half of the
        // hour from 08:00 to 09:00, so 200. The results keep the order of the entries (0, 400,
        // 200) and are not sorted by time.
        QTest::newRow("both ends included, a millisecond outside skipped")
            << "2025-03-01T08:00:00Z" << "2025-03-01 09:00:00.000+00:00"
            << QStringList{"2025-03-01T08:00:00Z", "2025-03-01T09:00:00Z", "2025-03-01T07:59:59.999Z",
                           "2025-03-01T09:00:00.001Z", "2025-03-01T16:30:00+08:00", "not a time"}
            << QList<double>{0, 400, 200};
        // The first timestamp and the entry both read as 08:00:00.000, so the entry lies exactly
        // on the left edge and counts as inside.
        QTest::newRow("fractions beyond milliseconds are cut") << "2025-03-01T08:00:00.0005Z" << "2025-03-01T08:00:01Z"
                                                               << QStringList{"2025-03-01T08:00:00.0009Z"}
                                                               << QList<double>{0};
        // Without a readable start there is no window to place the entry in, even though the entry
        // itself equals the end.
        QTest::newRow("unparsable window timestamps: no trades") << "yesterday" << "2025-03-01T09:00:00Z"
                                                                 << QStringList{"2025-03-01T09:00:00Z"} << QList<double>{};
        // A window of no length would mean dividing by zero, so the entry is dropped although it
        // matches both ends.
        QTest::newRow("last not after first: no trades") << "2025-03-01T09:00:00Z" << "2025-03-01T09:00:00Z"
                                                         << QStringList{"2025-03-01T09:00:00Z"} << QList<double>{};
    }
    void trades()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<double>, xs);
        BreakoutReplayPainter r = replayOf({{"100", "", "", "", "", "", "", fetched<QString>("first")},
                                            {"110", "", "", "", "", "", "", fetched<QString>("last")}});
        for (const QString &e : entries)
            r.trades.push_back(widget_kit::readReplayChartTrade(trade(e, 105, "LONG")));
        // This trade lies inside the one-hour window of the first row, so there its unreadable
        // price is the only reason to skip it. It is not in xs, and the count below fails if it
        // gets through.
        json::Object badPrice = trade(QStringLiteral("2025-03-01T08:30:00Z"), 0, "LONG");
        badPrice["entry_price"] = "n/a";
        r.trades.push_back(widget_kit::readReplayChartTrade(badPrice));
        const BreakoutReplayGeometry g = r.geometry(kBox, replayColors());
        QCOMPARE(int(g.trades.size()), xs.size());
        for (qsizetype i = 0; i < xs.size(); ++i) {
            const QPolygonF &t = g.trades[size_t(i)].triangle;
            // The prices 100 and 110 give a range from 99.4 to 110.6, whose middle is 105, or y =
            // 72. The first vertex is the tip 7 px above it, the second the left corner of the
            // base, 5 px to the side and 3 px below.
            QCOMPARE(t[0], QPointF(xs[i], 72 - 7));  // 105 is the middle of the price area
            QCOMPARE(t[1], QPointF(xs[i] - 5, 72 + 3));
        }
    }

    void hover_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("ring");
        // The replay has three points and the middle one has no price. The line needs just an
        // index within range, while the ring also needs a price to sit on.
        QTest::newRow("a point with a price") << 0 << true << true;
        QTest::newRow("a point without a price: line only") << 1 << true << false;
        // Valid indices run from 0 to 2, so 3 is the first one past the end.
        QTest::newRow("index equal to the count") << 3 << false << false;
        QTest::newRow("negative") << -1 << false << false;
    }
    void hover()
    {
        BreakoutReplayPainter r = replayOf({{"100"}, {""}, {"110"}});
        r.selectedIndex = fetched<int>("index");
        const BreakoutReplayGeometry g = r.geometry(kBox, replayColors());
        QCOMPARE(g.hoverX.has_value(), fetched<bool>("line"));
        QCOMPARE(g.hoverRing.has_value(), fetched<bool>("ring"));
    }

    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("number");  // empty: none
        QTest::addColumn<QString>("time");    // epoch ms; empty: none
        // Each row goes through both readers, so an empty column is a check as well: a bare number
        // must not pass as a timestamp, nor a date text as a number.
        QTest::newRow("number") << "12.5" << "12.5" << "";
        QTest::newRow("numeric text") << "\" 7e2 \"" << "700" << "";
        QTest::newRow("boolean") << "true" << "" << "";
        QTest::newRow("Z") << "\"2025-03-01T08:05:00Z\"" << "" << "1740816300000";
        // 16:05 at +08:00 is 08:05 UTC, the same minute as in the row before, so the expected
        // value differs by the 250 milliseconds alone.
        QTest::newRow("blank and offset") << "\"2025-03-01 16:05:00.250+08:00\"" << "" << "1740816300250";
        QTest::newRow("minutes only, no zone (UTC)") << "\"2025-03-01T08:05\"" << "" << "1740816300000";
        // The 30th of February has to be rejected; rolling it over into March would put a trade or
        // point at the wrong time.
        QTest::newRow("impossible date") << "\"2025-02-30T08:05:00Z\"" << "" << "";
        QTest::newRow("date alone") << "\"2025-03-01\"" << "" << "";
    }
    void readers()
    {
        // The value is decoded from JSON text so that a number, a string and a boolean reach the
        // readers as distinct kinds.
        const json::Value v = json::decode(fetched<QString>("json").toUtf8());
        const QString number = fetched<QString>("number"), time = fetched<QString>("time");
        const auto n = json::number(&v);
        QCOMPARE(n.has_value(), !number.isEmpty());
        if (n)
            QCOMPARE(*n, number.toDouble());
        const auto t = parseChartTimestamp(&v);
        QCOMPARE(t.has_value(), !time.isEmpty());
        if (t)
            QCOMPARE(*t, time.toLongLong());
    }

    // A point's event as read once: null reads as absent, a text is compared as it is, another
    // value through its JSON text in the event key; the directions upper-cased.
    void pointReader_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("event");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("direction");
        QTest::newRow("equal texts") << QByteArray(R"({"breakout_status":"WATCH","breakout_direction":"long"})")
                                     << QByteArray(R"({"breakout_status":"WATCH","breakout_direction":"long"})") << true << true
                                     << "WATCH" << "LONG";
        // The early direction makes this an event but does not show up in the direction field,
        // which holds the breakout direction alone.
        QTest::newRow("null reads as absent") << QByteArray(R"({"breakout_status":null,"early_warning_direction":"short"})")
                                              << QByteArray(R"({"early_warning_direction":"short"})") << true << true << ""
                                              << "";
        // The key is built from the number's JSON text, so 5 and "5" are the same event. The
        // status field accepts texts only and stays empty for the number.
        QTest::newRow("a number status through its text") << QByteArray(R"({"breakout_status":5})")
                                                          << QByteArray(R"({"breakout_status":"5"})") << true << true << ""
                                                          << "";
        // Joined with the separator, both sides give the key A||B|, yet they are different events.
        // sameEvent therefore has to compare field by field; comparing the joined keys would merge
        // the two.
        QTest::newRow("texts compared one by one") << QByteArray(R"({"breakout_status":"A|","breakout_direction":"B"})")
                                                   << QByteArray(R"({"breakout_status":"A","breakout_direction":"|B"})") << false
                                                   << true << "A|" << "B";
        QTest::newRow("only nulls: no event") << QByteArray(R"({"breakout_status":null,"early_warning_direction":null})")
                                              << QByteArray("{}") << true << false << "" << "";
        // A value that is not an object reads as a point without an event, not as an error.
        QTest::newRow("not an object") << QByteArray("5") << QByteArray(R"({"breakout_status":"WATCH"})") << false << false << ""
                                       << "";
    }
    void pointReader()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        const widget_kit::ReplayChartPoint pa = widget_kit::readReplayChartPoint(json::decode(a));
        const widget_kit::ReplayChartPoint pb = widget_kit::readReplayChartPoint(json::decode(b));
        // Asked in both directions, because a comparison that treats a null or a number specially
        // on one side could give different answers.
        QCOMPARE(pa.sameEvent(pb), fetched<bool>("same"));
        QCOMPARE(pb.sameEvent(pa), fetched<bool>("same"));
        // The key can be taken from the point already read or from the raw JSON. Both ways have to
        // give the same text.
        QCOMPARE(pa.eventKey(), replayEventKey(json::decode(a)));
        QCOMPARE(pa.event, fetched<bool>("event"));
        QCOMPARE(pa.status, fetched<QString>("status"));
        QCOMPARE(pa.direction, fetched<QString>("direction"));
    }

    void eventKey()
    {
        json::Object p;
        p["breakout_status"] = "WATCH";
        p["early_warning_direction"] = "SHORT";
        // The order is status, breakout direction, early direction. Both separators stay when a
        // part is missing, so an early direction cannot be mistaken for a breakout direction.
        QCOMPARE(replayEventKey(p), QStringLiteral("WATCH||SHORT"));
        QCOMPARE(replayEventKey(json::Object()), QStringLiteral("||"));
    }

    void sparkline_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<bool>>("positive");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("cursor");
        QTest::newRow("20, -40: negative (average -10)") << QList<double>{20, -40} << QList<bool>{false} << 0 << true;
        // An average of exactly 0 counts as positive. The colour goes by the average of a
        // segment's two ends, so a segment that crosses the midline still has one colour.
        QTest::newRow("40, -40: positive (average 0)") << QList<double>{40, -40} << QList<bool>{true} << 1 << true;
        // The averages are 65 and -125, so the first segment is positive and the second negative.
        // Index 3 is one past the last value and gives no cursor.
        QTest::newRow("unclamped average: 250, -120") << QList<double>{250, -120, -130} << QList<bool>{true, false} << 3
                                                      << false;
        // A segment needs two values. With one there is no cursor either, although index 0 is
        // selected.
        QTest::newRow("one value: midline only") << QList<double>{10} << QList<bool>{} << 0 << false;
    }
    void sparkline()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<bool>, positive);
        widget_kit::TrendSparklinePainter s;
        s.values.assign(values.begin(), values.end());
        s.selectedIndex = fetched<int>("selected");
        const widget_kit::SparklineGeometry g = s.geometry(QSizeF(120, 28));
        QCOMPARE(g.midY, 14.0);
        QCOMPARE(int(g.segments.size()), positive.size());
        for (qsizetype j = 0; j < positive.size(); ++j)
            QCOMPARE(g.segments[size_t(j)].positive, positive[j]);
        if (!g.segments.empty()) {
            // y = mid - clamp(v) / 100 x (mid - 1); the last point sits at the right edge.
            QCOMPARE(g.segments.front().from.y(), 14 - std::clamp(values[0], -100.0, 100.0) / 100 * 13);
            QCOMPARE(g.segments.back().to.x(), 120.0);
        }
        QCOMPARE(g.cursor.has_value(), fetched<bool>("cursor"));
    }

    void sparklineRepaints()
    {
        // A sparkline painted again is drawn from its kept image: every repaint matches the first
        // (direct) paint, and a sparkline that differs in one value, the cursor or a colour is
        // never drawn from another's image.
        widget_kit::TrendSparklinePainter base;
        for (int i = 0; i < 48; ++i)
            base.values.push_back(90 * std::sin(i / 5.0));
        base.positiveColor = QColor(0x4C, 0xAF, 0x50);
        base.negativeColor = QColor(0xFF, 0x52, 0x52);
        base.midlineColor = QColor(0x44, 0x48, 0x50);
        base.cursorColor = QColor(0x90, 0xCA, 0xF9);
        widget_kit::TrendSparklinePainter value = base, cursor = base, colour = base;
        // Value 20 is about -68 and becomes about -38. Both lie within -100 to 100, so clamping
        // does not hide the change.
        value.values[20] += 30;
        cursor.selectedIndex = 20;
        colour.negativeColor = QColor(0xFF, 0x98, 0x00);
        const auto paintOnce = [](const widget_kit::TrendSparklinePainter &s) {
            // The 120 x 28 sparkline gets a margin of 10 px on all sides, so that ink beyond its
            // box would be compared as well.
            QImage image(140, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x12, 0x14, 0x18));
            QPainter p(&image);
            p.translate(10, 10);
            s.paint(p, QSizeF(120, 28));
            // The painter has to let go of the image before the image is returned.
            p.end();
            return image;
        };
        // Drawn at once or laid over a clear ground first, the same blends round apart by a step
        // or two at the edges.
        const auto near = [](const QImage &a, const QImage &b) {
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3
                        || std::abs(qBlue(p) - qBlue(q)) > 3)
                        return false;
                }
            return true;
        };
        QList<QImage> firsts;
        for (const auto *s : {&base, &value, &cursor, &colour}) {
            // The first call for each variant is the direct paint. The three turns below repeat it
            // with an equal painter and are compared with that first image.
            const QImage first = paintOnce(*s);
            for (int turn = 0; turn < 3; ++turn)
                QVERIFY2(near(paintOnce(*s), first), qPrintable(QStringLiteral("sparkline %1, repaint %2").arg(firsts.size()).arg(turn)));
            // The current image is added after this loop, so it is not compared with itself. Over
            // the four variants this checks all six pairs.
            for (const QImage &other : firsts)
                QVERIFY(!near(first, other));
            firsts.append(first);
        }
        // A widget's first paint (a device that is not an image, as a pixmap here) shows what every
        // later paint draws from the kept image, so a row does not change its look on its second paint.
        widget_kit::TrendSparklinePainter fresh = base;
        // The change makes a sparkline that has not been painted yet, so the pixmap below really
        // receives a first paint. The value goes from about 76 to 83 and stays below the clamp.
        fresh.values[5] += 7;
        QPixmap pixmap(140, 48);
        pixmap.fill(QColor(0x12, 0x14, 0x18));
        {
            // The enclosing block ends the painter before the pixmap is converted to an image.
            QPainter p(&pixmap);
            p.translate(10, 10);
            fresh.paint(p, QSizeF(120, 28));
        }
        QVERIFY(near(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), paintOnce(fresh)));
    }

    void sparklineColumns_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("selected");  // -1: no hover
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("farShare");  // of the pixels the lines ink, the most more than 64 off
        QList<double> flat, steep, alternating, wave, ramp;
        for (int i = 0; i < 48; ++i) {
            flat.append(35);
            // Neighbours of -100 and 100 average 0, so the whole zigzag is positive: this row
            // tests steep lines without any change of colour.
            steep.append(i % 2 ? 100 : -100);
            // 20 and -20.5 average -0.25, then -20.5 and 21 average 0.25, so the colour changes at
            // each joint. That is why these rows allow a share of 0.2 where the others allow 0.01
            // or 0.02.
            alternating.append((i % 2 ? -1 : 1) * (20 + 0.5 * i));  // the averages' signs alternate
            wave.append(90 * std::sin(i / 6.0) - 10);
            ramp.append(-60 + 2.5 * i);
        }
        QTest::newRow("flat") << flat << -1 << 1.0 << 0.01;
        QTest::newRow("steep") << steep << -1 << 1.0 << 0.02;
        QTest::newRow("alternating") << alternating << -1 << 1.0 << 0.2;
        QTest::newRow("wave_hover") << wave << 20 << 1.0 << 0.01;
        // Six values over 120 px make segments 24 px wide, against about 2.6 px with 48 values, so
        // most columns here lie within a single segment.
        QTest::newRow("ramp_few") << QList<double>{-80, -20, 60, 10, -90, 100} << 2 << 1.0 << 0.01;
        QTest::newRow("ramp") << ramp << -1 << 1.0 << 0.01;
        QTest::newRow("wave_dpr2") << wave << 30 << 2.0 << 0.01;
        QTest::newRow("alternating_dpr2") << alternating << -1 << 2.0 << 0.2;
    }
    void sparklineColumns()
    {
        // Into an image the segments go a span per pixel column; through any other painter (here a
        // pixmap's) they are stroked as lines. The two agree: every column the lines ink is inked,
        // the ink of all and of the red line is within about a tenth (the lines' soft edges blend
        // twice where neighbouring lines overlap at a joint, the spans' once) and few pixels are far
        // off (at joints where the colour changes on a steep line the most: the tips differ).
        QFETCH(QList<double>, values);
        QFETCH(int, selected);
        QFETCH(double, dpr);
        widget_kit::TrendSparklinePainter s;
        s.values.assign(values.begin(), values.end());
        s.positiveColor = QColor(0x4C, 0xAF, 0x50);
        s.negativeColor = QColor(0xFF, 0x52, 0x52);
        s.midlineColor = QColor(0x44, 0x48, 0x50);
        s.cursorColor = QColor(0x90, 0xCA, 0xF9);
        if (selected >= 0)
            s.selectedIndex = selected;
        const QSizeF size(120, 28);
        const QColor ground(0x12, 0x14, 0x18);
        // Paints the plot model with a new cache on each call, so neither device can reuse what
        // the other one drew.
        const auto paintOn = [&](QPaintDevice &device) {
            QPainter p(&device);
            const auto model = s.plotModel(size);
            plot::PaintCache cache;
            plot::paintBase(p, *model, plot::coordinateMapFor(*model, plot::Matrix4::identity(), size), size, dpr, cache);
        };
        // At a ratio of 2 this is 240 x 56 pixels. With the ratio set on the image, the painter
        // still works in the logical 120 x 28.
        QImage columns((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        columns.setDevicePixelRatio(dpr);
        columns.fill(ground);
        paintOn(columns);
        QPixmap pixmap((size * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(ground);
        paintOn(pixmap);
        const QImage lines = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The painter's own first paint draws what its plot model draws.
        QImage direct(columns.size(), QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(dpr);
        direct.fill(ground);
        {
            QPainter p(&direct);
            s.paint(p, size);
        }
        // Compared exactly, without the tolerance used against the lines, because both are images
        // and are drawn as spans.
        QCOMPARE(direct, columns);

        // Both side by side (lines, then columns), at 1x and enlarged 6x.
        QImage sheet(columns.width() * 14 + 40, columns.height() * 7 + 30, QImage::Format_ARGB32_Premultiplied);
        // The height is one picture at 1x, one at six times that and three gaps of 10 px: 7 x 28 +
        // 30 = 226 at a ratio of 1.
        sheet.fill(Qt::white);
        {
            QPainter p(&sheet);
            p.drawImage(10, 10, lines);
            p.drawImage(20 + lines.width(), 10, columns);
            const QSize big = lines.size() * 6;
            p.drawImage(QRect(QPoint(10, 20 + lines.height()), big), lines);
            p.drawImage(QRect(QPoint(20 + big.width(), 20 + lines.height()), big), columns);
        }
        QLabel label;
        label.setPixmap(QPixmap::fromImage(sheet));
        label.resize(sheet.size());
        // The row's name is part of the file name, so the rows do not overwrite each other's
        // picture.
        testsupport::saveScreenshot(&label, QStringLiteral("sparkline_columns_") + QTest::currentDataTag());

        // The ink of a pixel: how far it is from the ground, towards the positive and the negative
        // colour (their red channels tell them apart).
        const auto ink = [&](QRgb c) {
            return std::abs(qRed(c) - ground.red()) + std::abs(qGreen(c) - ground.green()) + std::abs(qBlue(c) - ground.blue());
        };
        double totalLines = 0, totalColumns = 0, redLines = 0, redColumns = 0;
        int inked = 0, far = 0;
        for (int x = 0; x < lines.width(); ++x) {
            int columnLines = 0, columnColumns = 0;
            for (int y = 0; y < lines.height(); ++y) {
                const QRgb a = lines.pixel(x, y), b = columns.pixel(x, y);
                columnLines += ink(a);
                columnColumns += ink(b);
                // A full pixel of the negative colour adds 255 - 18 = 237 here and one of the
                // positive colour 76 - 18 = 58. Segments in the wrong colour therefore shift this
                // sum even where the total ink would hardly tell.
                redLines += std::max(0, qRed(a) - ground.red());
                redColumns += std::max(0, qRed(b) - ground.red());
                inked += ink(a) > 0;
                // A pixel is far off when its worst channel differs by more than 64; the three
                // channels are not added up.
                far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 64;
            }
            totalLines += columnLines;
            totalColumns += columnColumns;
            // Only a lower limit for a single column: it catches gaps between spans. Too much ink
            // is caught by the totals below.
            QVERIFY2(columnColumns >= columnLines * 0.7, qPrintable(QStringLiteral("column %1: %2 against %3")
                                                                        .arg(x).arg(columnColumns).arg(columnLines)));
        }
        // The limits lie unevenly around 1, at 0.85 and 1.1, because the strokes blend twice at
        // their joints and so tend to carry more ink than the spans.
        QVERIFY2(totalColumns > 0.85 * totalLines && totalColumns < 1.1 * totalLines,
                 qPrintable(QString::number(totalColumns / totalLines)));
        QVERIFY2(redColumns > 0.85 * redLines && redColumns < 1.1 * redLines, qPrintable(QString::number(redColumns / redLines)));
        // The share is taken of the pixels the lines ink, not of the whole picture: with 2000
        // inked pixels, 0.01 allows 20 far ones.
        QVERIFY2(far <= fetched<double>("farShare") * inked, qPrintable(QString::number(double(far) / inked)));
    }

    void replayLineColumns_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("dpr1") << 1.0;
        QTest::newRow("dpr2") << 2.0;
    }
    void replayLineColumns()
    {
        // Into an image the price and level lines go a span per pixel column; through a pixmap's
        // painter they are stroked as square-capped lines. The two ink the same columns about as
        // much (the strokes' soft edges blend twice where neighbouring segments overlap).
        const double dpr = fetched<double>("dpr");
        QList<Pt> points;
        for (int i = 0; i < 80; ++i)
            points.append(Pt(QString::number(100 + 12 * std::sin(i / 9.0)), QString::number(84 + (i / 20) * 2),
                             QString::number(118 - (i / 30) * 3)));
        BreakoutReplayPainter r = replayOf(points);
        r.xFractions.clear();
        for (int i = 0; i < 80; ++i)
            r.xFractions.push_back(i / 79.0);
        // On black the ink of a pixel is simply the sum of its channels, with no ground to
        // subtract.
        const QColor ground(Qt::black);
        QImage columns((kBox * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        columns.setDevicePixelRatio(dpr);
        columns.fill(ground);
        QPixmap pixmap((kBox * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(ground);
        for (QPaintDevice *device : {static_cast<QPaintDevice *>(&columns), static_cast<QPaintDevice *>(&pixmap)}) {
            // Created inside the loop so that it has finished before the next device is painted
            // and before the pixmap is read back.
            QPainter p(device);
            r.paint(p, kBox);
        }
        const QImage lines = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto ink = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
        double totalLines = 0, totalColumns = 0;
        for (int x = 0; x < lines.width(); ++x) {
            int columnLines = 0, columnColumns = 0;
            for (int y = 0; y < lines.height(); ++y) {
                columnLines += ink(lines.pixel(x, y));
                columnColumns += ink(columns.pixel(x, y));
            }
            totalLines += columnLines;
            totalColumns += columnColumns;
            // The extra 255 keeps nearly empty columns from failing over a soft edge. A column
            // with 1000 of line ink may hold from 700 to 1555, and one without any may hold up to
            // 255.
            QVERIFY2(columnColumns >= columnLines * 0.7 && columnColumns <= columnLines * 1.3 + 255,
                     qPrintable(QStringLiteral("column %1: %2 against %3").arg(x).arg(columnColumns).arg(columnLines)));
        }
        QVERIFY2(totalColumns > 0.9 * totalLines && totalColumns < 1.1 * totalLines, qPrintable(QString::number(totalColumns / totalLines)));
    }

    void replayPaintProbe()
    {
        // WATCH at the first point: an amber ring around a surface-coloured fill; a long trade in the middle.
        BreakoutReplayPainter r = replayOf({{"100", "", "", "", "WATCH", "", "", "2025-01-01T00:00:00Z"},
                                            {"100", "", "", "", "WATCH", "", "", "2025-01-01T00:30:00Z"},
                                            {"120", "", "", "", "WATCH", "", "", "2025-01-01T01:00:00Z"}});
        // Puts the points at x = 100, 200 and 300, clear of the edges of the box. All three share
        // one status, so there is a single marker, at the first.
        r.xFractions = {0.25, 0.5, 0.75};
        // A quarter of the way through the hour gives x = 100, the same as the marker, since
        // trades are placed by time over the full width. The price of 118 puts it near y = 21,
        // well away from the marker near y = 136.
        r.trades.push_back(widget_kit::readReplayChartTrade(trade(QStringLiteral("2025-01-01T00:15:00Z"), 118, "LONG")));
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        r.paint(p, kBox);
        p.end();
        const BreakoutReplayGeometry g = r.geometry(kBox, replayColors());
        const QPoint marker = g.markers.at(0).at.toPoint();
        // The ring (from radius 4 to 6; the marker lands on whole pixels) at its right side is
        // amber; the centre is the surface colour.
        QVERIFY(near(image.pixelColor(marker + QPoint(4, 0)), QColor(0xFF, 0xC1, 0x07)));
        // Two pixels from the centre is well inside the fill, so the colour can be compared
        // exactly, without the allowance for soft edges.
        QCOMPARE(image.pixelColor(marker + QPoint(0, 2)), r.colorScheme.surface);
        // The trade triangle at (100, y(118) - 1) is the up colour; beside its base, black.
        const QPointF apex = g.trades.at(0).triangle[0];
        // The triangle is 10 px high with a half width of 5 at its base, so 5 px below the tip is
        // the middle of its body, and 9 px to the side is outside it.
        QCOMPARE(image.pixelColor((apex + QPointF(0, 5)).toPoint()), kGreen);
        QCOMPARE(image.pixelColor((apex + QPointF(9, 5)).toPoint()), QColor(Qt::black));
        // Nothing is drawn for a replay with one positive price.
        QImage empty(400, 200, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::black);
        QPainter q(&empty);
        // The whole image has to stay black, so the grid and the labels must be left out too, not
        // just the lines.
        replayOf({{"100"}, {"-1"}}).paint(q, kBox);
        q.end();
        QImage black(400, 200, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        QCOMPARE(empty, black);
    }

    void gallery_data()
    {
        // The enums travel as int, a type QTest knows without a declaration, and are cast back in
        // the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("preset");
        QTest::newRow("dark_green_up") << int(ui::ThemeMode::Dark) << int(settings::ColorPreset::GreenUp);
        QTest::newRow("dark_red_up") << int(ui::ThemeMode::Dark) << int(settings::ColorPreset::RedUp);
        QTest::newRow("light_green_up") << int(ui::ThemeMode::Light) << int(settings::ColorPreset::GreenUp);
        QTest::newRow("light_red_up") << int(ui::ThemeMode::Light) << int(settings::ColorPreset::RedUp);
    }
    void gallery()
    {
        // Theme and preset are set before the page is constructed, so it is built with the colours
        // of its row.
        useTheme(ui::ThemeMode(fetched<int>("mode")));
        prefs->applyColorPreset(settings::ColorPreset(fetched<int>("preset")));
        BreakoutChartsGalleryPage page;
        page.resize(720, 640);
        page.show();
        // The picture is taken after the window has been shown on screen, and the test fails here
        // if that does not happen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        testsupport::saveScreenshot(&page, QStringLiteral("breakout_charts_gallery_") + QTest::currentDataTag());
    }
};

QV_TEST_CLASS(BreakoutChartsTest)
#include "breakout_charts_test.moc"
