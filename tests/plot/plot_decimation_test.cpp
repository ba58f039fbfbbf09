/*
 * Checks the thinning that keeps zoomed-out plots fast: when many values share a device pixel
 * column, the reduced data must still give the same extremes and, for candles and bars, the same
 * picture. The first tests compare the reducing functions with plain loops over seeded random
 * walks. The later ones render whole models and look at pixels. Both kinds rest on columnOf or the
 * coordinate map placing value i at ax + bx * i, so the brute-force side has to use the same
 * position and pixel density as the code under test.
 */
#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/bar_layers.h"
#include "plot/line_layer.h"
#include "plot/series_paint.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <map>
#include <random>

using namespace plot;
using namespace plot::detail;

namespace {

// The fixed seed makes runs repeatable. A share of 0 yields no absent values, because the coin is
// never below 0.
Series randomWalk(int n, unsigned seed, double absentShare)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0, 1);
    std::uniform_real_distribution<double> coin(0, 1);
    Series s;
    double v = 0;
    for (int i = 0; i < n; ++i) {
        v += step(rng);
        // The walk goes on underneath an absent value, so the series resumes at a new level after
        // a gap.
        s.push_back(coin(rng) < absentShare ? kAbsent : v);
    }
    return s;
}

// Starts inverted, so the first value added sets both ends. An Extent that never got a value keeps
// 1e300 and cannot pass for a real one.
struct Extent {
    double lo = 1e300, hi = -1e300;
    void add(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

}  // namespace

class PlotDecimationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // bx is the distance between neighbouring values before the density is applied. At 0.2 and a
    // density of 2 a value takes 0.4 device pixels, about 2.5 values per column; at 0.01 and 1.5
    // about 67 share one.
    void lineEnvelopeMatchesBruteForce_data()
    {
        QTest::addColumn<double>("ax");
        QTest::addColumn<double>("bx");
        QTest::addColumn<double>("dpr");
        QTest::newRow("3 per column") << 0.0 << 0.33 << 1.0;
        QTest::newRow("high density screen") << 12.5 << 0.2 << 2.0;
        QTest::newRow("almost one per column") << -40.3 << 0.93 << 1.0;
        QTest::newRow("many per column") << 3.0 << 0.01 << 1.5;
    }
    void lineEnvelopeMatchesBruteForce()
    {
        QFETCH(double, ax);
        QFETCH(double, bx);
        QFETCH(double, dpr);
        const Series s = randomWalk(4000, 17, 0.03);
        // The envelope is asked for one unbroken run at a time, from i to end inclusive, so the
        // series is first split at its absent values.
        for (int i = 0; i < int(s.size());) {
            if (isAbsent(s[size_t(i)])) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 < int(s.size()) && !isAbsent(s[size_t(end + 1)]))
                ++end;
            std::vector<int> picked;
            appendColumnEnvelope(s.data(), i, end, ax, bx, dpr, picked);
            std::map<int, Extent> expected, got;
            std::map<int, int> perColumn;
            for (int k = i; k <= end; ++k)
                expected[columnOf(ax + bx * k, dpr)].add(s[size_t(k)]);
            for (size_t k = 0; k < picked.size(); ++k) {
                // Strictly rising indices also rule out picking the same value twice, as when one
                // value is both the lowest and the highest of its column.
                if (k > 0)
                    QVERIFY(picked[k] > picked[k - 1]);  // in index order
                QVERIFY(picked[k] >= i && picked[k] <= end);
                const int column = columnOf(ax + bx * picked[k], dpr);
                got[column].add(s[size_t(picked[k])]);
                // Two picks, the lowest and the highest value, are all that a column may cost.
                QVERIFY(++perColumn[column] <= 2);
            }
            // Equal counts show that no column was lost or invented. Should the columns still
            // differ, got[column] below creates an untouched Extent, whose 1e300 fails the
            // comparison.
            QCOMPARE(got.size(), expected.size());
            for (const auto &[column, e] : expected) {
                QCOMPARE(got[column].lo, e.lo);
                QCOMPARE(got[column].hi, e.hi);
            }
            i = end + 1;
        }
    }

    void mergedColumnsMatchBruteForce_data()
    {
        QTest::addColumn<bool>("candles");
        QTest::addColumn<double>("dpr");
        QTest::newRow("candles") << true << 1.0;
        QTest::newRow("candles, high density") << true << 2.0;
        QTest::newRow("bars from a base") << false << 1.0;
    }
    void mergedColumnsMatchBruteForce()
    {
        QFETCH(bool, candles);
        QFETCH(double, dpr);
        const int n = 3000;
        const Series close = randomWalk(n, 5, 0.02);
        const Series open = randomWalk(n, 6, 0.0);
        // The wicks reach 0 to 0.6 above and 0 to 0.4 below the body in cycles of seven and five,
        // so the wick extremes of a column often come from other candles than its body extremes.
        Series high(static_cast<size_t>(n)), low(static_cast<size_t>(n));
        std::vector<QRgb> colors;
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            high[k] = std::max(open[k], close[k]) + (i % 7) * 0.1;
            low[k] = std::min(open[k], close[k]) - (i % 5) * 0.1;
            // Every third value is red, and at 0.27 px per value three or four fall into one
            // column, so many columns hold both colours.
            colors.push_back(i % 3 ? qRgb(0, 200, 0) : qRgb(200, 0, 0));
        }
        const double ax = 7, bx = 0.27, base = 0.5;
        std::vector<MergedColumn> got;
        // Null pointers for open, high and low select bars, whose bodies run between the base and
        // the close. The base is 0.5 here, so code that assumed zero would fail.
        appendMergedColumns(candles ? open.data() : nullptr, candles ? high.data() : nullptr,
                            candles ? low.data() : nullptr, close.data(), base, colors, 0, 0, n - 1, ax, bx, dpr, got);
        // The key is column and colour together, because values of different colours in one column
        // must stay apart.
        std::map<std::pair<int, QRgb>, MergedColumn> expected;
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            if (isAbsent(close[k]))
                continue;
            const double bodyLo = candles ? std::min(open[k], close[k]) : std::min(close[k], base);
            const double bodyHi = candles ? std::max(open[k], close[k]) : std::max(close[k], base);
            // A bar has no wick, so its wick range is expected to equal its body range.
            const double wickLo = candles ? low[k] : bodyLo, wickHi = candles ? high[k] : bodyHi;
            const int column = columnOf(ax + bx * i, dpr);
            // try_emplace inserts just for a new key. For a known one it returns the existing
            // entry, which is then widened.
            auto [it, fresh] = expected.try_emplace({column, colors[k]}, MergedColumn{column, colors[k], wickLo, wickHi, bodyLo, bodyHi});
            if (!fresh) {
                it->second.wickLo = std::min(it->second.wickLo, wickLo);
                it->second.wickHi = std::max(it->second.wickHi, wickHi);
                it->second.bodyLo = std::min(it->second.bodyLo, bodyLo);
                it->second.bodyHi = std::max(it->second.bodyHi, bodyHi);
            }
        }
        QCOMPARE(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            const MergedColumn &g = got[k];
            // Equal neighbours are allowed, since a column with two colours appears twice; going
            // back to an earlier column is not.
            if (k > 0)
                QVERIFY(g.column >= got[k - 1].column);
            const MergedColumn &e = expected.at({g.column, g.color});
            QCOMPARE(g.wickLo, e.wickLo);
            QCOMPARE(g.wickHi, e.wickHi);
            QCOMPARE(g.bodyLo, e.bodyLo);
            QCOMPARE(g.bodyHi, e.bodyHi);
        }
    }

    // The row runs of a band cover exactly the rows of its columns, each pixel once.
    void bandRowsCoverColumnsExactly()
    {
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> jitter(-6, 6);
        std::vector<ColumnInterval> columns;
        int top = 40, bottom = 70;
        for (int c = 3; c < 300; ++c) {
            // Jumps from 120 to 129, so columns 120 to 128 are missing and no row run may bridge
            // them.
            if (c == 120)
                c += 9;  // a gap of empty columns
            top = std::clamp(top + jitter(rng), 0, 99);
            bottom = std::clamp(bottom + jitter(rng), 0, 99);
            // Every 37th column has top equal to bottom. Elsewhere the two walks may cross, which
            // leaves bottom above top; such a column covers no rows.
            columns.push_back({c, top, c % 37 == 0 ? top : bottom});  // some columns empty or inverted
        }
        std::vector<QRect> rows;
        appendBandRows(columns, rows);
        // One counter per pixel of an area 300 wide and 100 high. Counting instead of marking
        // makes a pixel covered twice show up as 2.
        std::vector<int> cover(300 * 100, 0);
        for (const QRect &r : rows) {
            QCOMPARE(r.height(), 1);
            // QRect::right() is the last column inside the rectangle, hence the <=.
            for (int x = r.left(); x <= r.right(); ++x)
                ++cover[size_t(r.top() * 300 + x)];
        }
        std::vector<int> expected(300 * 100, 0);
        // The bottom row is exclusive, so an empty or inverted interval adds nothing.
        for (const ColumnInterval &c : columns)
            for (int y = c.top; y < c.bottom; ++y)
                expected[size_t(y * 300 + c.column)] = 1;
        QVERIFY(cover == expected);
    }

    // Zoomed out, a painted line still reaches every column's lowest and highest value.
    // Zoomed out, candles and bars of a device pixel column are merged per colour; the rows one
    // of them hides are not filled at all. The picture must be the one of every wick and body
    // filled in the order of their colours' first appearance.
    void mergedColumnsPaintAsEveryRectFilledInOrder_data()
    {
        QTest::addColumn<bool>("candles");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("bodyWidth");
        QTest::addColumn<int>("alpha");
        QTest::newRow("candles") << true << 1.0 << 0.4 << 255;
        QTest::newRow("candles, high density screen") << true << 2.0 << 0.4 << 255;
        QTest::newRow("candles, bodies wider than wicks") << true << 2.0 << 1.5 << 255;
        // With a translucent colour each overlap blends once more and stays visible, so here the
        // order and the number of fills matter as well as the area.
        QTest::newRow("candles, translucent") << true << 1.0 << 0.4 << 120;
        QTest::newRow("bars") << false << 1.0 << 0.6 << 255;
        QTest::newRow("bars, translucent, high density screen") << false << 2.0 << 0.6 << 90;
    }
    void mergedColumnsPaintAsEveryRectFilledInOrder()
    {
        QFETCH(bool, candles);
        QFETCH(double, dpr);
        QFETCH(double, bodyWidth);
        QFETCH(int, alpha);
        const int n = 3000;
        const Series close = randomWalk(n, 31, 0.02);
        Series open(size_t(n), 0.0), high(size_t(n), 0.0), low(size_t(n), 0.0);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> spread(0, 2);
        for (int i = 0; i < n; ++i) {
            const double c = close[size_t(i)];
            // A candle opens at the previous close. The first one, and one that follows an absent
            // close, opens at its own close.
            open[size_t(i)] = i > 0 && !isAbsent(close[size_t(i - 1)]) ? close[size_t(i - 1)] : c;
            high[size_t(i)] = std::max(open[size_t(i)], c) + spread(rng);
            low[size_t(i)] = std::min(open[size_t(i)], c) - spread(rng);
        }
        QColor up(0x26, 0xA6, 0x9A), down(0xEF, 0x53, 0x50);
        up.setAlpha(alpha);
        std::vector<QRgb> colors;
        // Every third candle takes the down colour whatever its direction, which mixes the colours
        // within columns.
        for (int i = 0; i < n; ++i)
            colors.push_back(i % 3 == 0 || (!isAbsent(close[size_t(i)]) && close[size_t(i)] < open[size_t(i)]) ? down.rgba()
                                                                                                              : up.rgba());
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < n; ++i) {
            lo = std::min(lo, candles ? low[size_t(i)] : std::min(0.0, close[size_t(i)]));
            hi = std::max(hi, candles ? high[size_t(i)] : std::max(0.0, close[size_t(i)]));
        }
        // The bounds reach half a slot beyond the first and last index and one unit beyond the
        // values. The 3000 values then share 400 px, 7.5 to each pixel.
        auto m = plottest::bareModel({-0.5, n - 0.5, lo - 1, hi + 1}, Qt::white);
        if (candles) {
            auto layer = std::make_shared<CandleLayer>("candles", open, high, low, close);
            layer->colors = colors;
            layer->bodyWidth = bodyWidth;
            m->layers.push_back(layer);
        } else {
            auto layer = std::make_shared<BarLayer>("bars", close, up, bodyWidth, 0.0);
            layer->colors = colors;
            m->layers.push_back(layer);
        }
        const QSize size(400, 200);
        const QImage got = plottest::render(m, size, Matrix4::identity(), dpr);

        // Every wick and body of every merged column, filled colour group by colour group.
        const CoordinateMap map(QRectF(QPointF(), QSizeF(size)), m->bounds, Matrix4::identity());
        std::vector<MergedColumn> columns;
        // The same ax, bx, density and base of 0 as for the rendered layer; any difference would
        // shift values into other columns.
        appendMergedColumns(candles ? open.data() : nullptr, candles ? high.data() : nullptr,
                            candles ? low.data() : nullptr, close.data(), 0, colors, up.rgba(), 0, n - 1, map.x(0),
                            map.pxPerX(), dpr, columns);
        // At a density of 1 there are 400 pixel columns, so more than 400 entries mean that some
        // columns hold both colours, the case where painting order shows.
        QVERIFY(columns.size() > size_t(size.width()));
        // Colours in the order in which they first appear. A later colour is painted over an
        // earlier one.
        std::vector<QRgb> order;
        for (const MergedColumn &c : columns)
            if (std::find(order.begin(), order.end(), c.color) == order.end())
                order.push_back(c.color);
        // This image has no device pixel ratio set, so the painter below works directly in device
        // pixels.
        QImage expected((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter p(&expected);
        // The centre is already in device pixels, while width, top and bottom are scaled here and
        // rounded to whole pixels, at least one. A body of 1.5 at density 2 is 3 pixels wide, and
        // around column 10 it starts at round(10.5 - 1.5) = 9. A body of 0.4 at density 1 rounds
        // to 0 and is raised to 1.
        auto rect = [&](double centre, double width, double top, double bottom) {
            const int w = std::max(1, int(std::lround(width * dpr)));
            const int y0 = int(std::round(top * dpr));
            const int y1 = std::max(y0 + 1, int(std::round(bottom * dpr)));
            return QRect(int(std::round(centre - w / 2.0)), y0, w, y1 - y0);
        };
        for (QRgb color : order)
            for (const MergedColumn &c : columns) {
                if (c.color != color)
                    continue;
                // The wick goes first so that its own body covers it. The high value gives the top
                // edge, because pixel rows grow downwards.
                if (candles)
                    p.fillRect(rect(c.column + 0.5, 1, map.y(c.wickHi), map.y(c.wickLo)), QColor::fromRgba(color));
                p.fillRect(rect(c.column + 0.5, bodyWidth, map.y(c.bodyHi), map.y(c.bodyLo)), QColor::fromRgba(color));
            }
        p.end();
        // Both images need the same format, since premultiplied storage can round translucent
        // colours differently.
        const QImage plain = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int yy = 0; yy < expected.height(); ++yy)
            for (int xx = 0; xx < expected.width(); ++xx)
                QVERIFY2(plain.pixel(xx, yy) == expected.pixel(xx, yy), qPrintable(QStringLiteral("pixel %1, %2").arg(xx).arg(yy)));
    }

    void paintedLineReachesColumnExtremes()
    {
        // 5000 values on 500 px put ten into each column, so the line has to be thinned.
        const int n = 5000;
        Series s = randomWalk(n, 23, 0.0);
        double lo = 1e300, hi = -1e300;
        for (double v : s) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        auto m = plottest::bareModel({-0.5, n - 0.5, lo - 1, hi + 1}, Qt::white);
        m->layers.push_back(std::make_shared<LineLayer>("line", s, Qt::black, 1));
        const QSize size(500, 300);
        const QImage img = plottest::render(m, size);
        const CoordinateMap map(QRectF(QPointF(), QSizeF(size)), m->bounds, Matrix4::identity());
        std::map<int, Extent> columns;
        // The extents are collected in pixels, so lo is the upper end on screen and belongs to the
        // highest value.
        for (int i = 0; i < n; ++i)
            columns[int(std::floor(map.x(i)))].add(map.y(s[size_t(i)]));
        for (const auto &[x, e] : columns) {
            // The columns at the two edges are left out, where the line has neighbours on one side
            // only.
            if (x < 1 || x > size.width() - 2)
                continue;
            // Looks one row up and down from the rounded position and accepts any clearly grey
            // pixel, because a thin smoothed line can spread its ink over two rows.
            auto inkNear = [&](double y) {
                for (int d = -1; d <= 1; ++d) {
                    const int yy = int(std::round(y)) + d;
                    if (yy >= 0 && yy < size.height() && qGray(img.pixel(x, yy)) < 200)
                        return true;
                }
                return false;
            };
            QVERIFY2(inkNear(e.lo) && inkNear(e.hi), qPrintable(QStringLiteral("column %1").arg(x)));
        }
    }
};

QV_TEST_CLASS(PlotDecimationTest)
#include "plot_decimation_test.moc"
