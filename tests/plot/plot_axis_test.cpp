/*
 * Checks how a plot reserves room for its axes and which values it asks labels for. The tests
 * build a bare model, configure its sides, render it to an image, and then look at pixels or at
 * the calls that a recording label builder received. Layout depends on the reserved sizes alone,
 * while label values come from the axis bounds, the interval and the current zoom. A separate
 * table checks the rounding of automatic steps.
 */
#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/axis.h"
#include "plot/marker_layers.h"

#include <QTest>

using namespace plot;

// Lets a std::vector<double> travel through QVariant, which the data columns and QFETCH need. It
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Makes a visible side with the given room. Callers assign the whole side, so interval, title and
// other settings must be set after this call or they are overwritten.
AxisSide side(double reserved, LabelBuilder labels = {})
{
    AxisSide s;
    s.shown = true;
    s.reservedSize = reserved;
    s.labels = std::move(labels);
    return s;
}

// One call of a label builder. The info is kept by value so it can be checked after rendering has
// ended.
struct Call {
    double value;
    AxisInfo info;
};

}  // namespace

class PlotAxisTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Plots whose axis sets reserve the same room line up whatever their labels say: the plot
    // rectangle is the same and so is every pixel inside it.
    void plotRectangleIgnoresLabels()
    {
        QFont font;
        font.setPixelSize(14);
        const Bounds bounds{-0.5, 49.5, 0, 100};
        std::vector<std::shared_ptr<PlotModel>> models;
        // No builder, a builder that returns an empty label, and one that draws text wider than a
        // few digits.
        const std::vector<LabelBuilder> builders{
            {},
            [](double, const AxisInfo &) { return AxisLabel{}; },
            [font](double v, const AxisInfo &) { return AxisLabel{QStringLiteral("%1 long label").arg(v), Qt::black, font}; },
        };
        for (const LabelBuilder &b : builders) {
            auto m = plottest::bareModel(bounds);
            m->axes.right = side(70, b);
            m->axes.bottom = side(24, b);
            m->axes.bottom.interval = 10;
            m->axes.left.reservedSize = 40;  // hidden: reserves nothing
            m->layers.push_back(std::make_shared<HBand>("band", 20, 80, Qt::blue));
            m->layers.push_back(std::make_shared<VLine>("line", 24.5, Qt::red, 1));
            models.push_back(m);
        }
        const QSize size(300, 200);
        // The image is 300 by 200. The right side takes 70 and the bottom 24, which leaves 230 by
        // 176. The hidden left side's 40 is not taken off, so the rectangle starts at 0.
        const QRectF expected(0, 0, 230, 176);
        std::vector<QImage> images;
        for (const auto &m : models) {
            QCOMPARE(plotRectFor(size, m->axes), expected);
            PlotView view;
            view.resize(size);
            view.setModel(m);
            QCOMPARE(view.plotRect(), expected);
            images.push_back(plottest::render(m, size));
        }
        const QRect plot = expected.toRect();
        for (size_t k = 1; k < images.size(); ++k)
            QCOMPARE(images[k].copy(plot), images[0].copy(plot));
        // Only the labelled plot drew outside its plot rectangle.
        QCOMPARE(images[1], images[0]);
        QVERIFY(images[2] != images[0]);
    }

    // An interval of 0 asks for an automatic step, and applied is the step the builder is told,
    // here 2. Values are multiples of the step, not offsets from the minimum: from 99.2 the first
    // is 100. The ends 99.2 and 110.8 are added when asked for.
    void labelsAskedAtEndsAndIntervals_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("interval");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("applied");
        QTest::addColumn<std::vector<double>>("values");
        QTest::newRow("price axis with ends")
            << true << 2.0 << true << 1.0 << 0.0 << 2.0
            << std::vector<double>{99.2, 100, 102, 104, 106, 108, 110, 110.8};
        QTest::newRow("price axis without ends")
            << true << 2.0 << false << 1.0 << 0.0 << 2.0 << std::vector<double>{100, 102, 104, 106, 108, 110};
        QTest::newRow("automatic nice steps")
            << true << 0.0 << true << 1.0 << 0.0 << 2.0
            << std::vector<double>{99.2, 100, 102, 104, 106, 108, 110, 110.8};
        QTest::newRow("every 60 candles")
            << false << 60.0 << true << 1.0 << 0.0 << 60.0
            << std::vector<double>{-0.5, 0, 60, 120, 180, 240, 299.5};
        // Zoomed to the newest 100 candles: only the values on screen, and the maximum.
        QTest::newRow("zoomed time axis")
            << false << 20.0 << true << 3.0 << -880.0 << 20.0 << std::vector<double>{200, 220, 240, 260, 280, 299.5};
    }
    void labelsAskedAtEndsAndIntervals()
    {
        QFETCH(bool, vertical);
        QFETCH(double, interval);
        QFETCH(bool, ends);
        QFETCH(double, scale);
        QFETCH(double, tx);
        QFETCH(double, applied);
        QFETCH(std::vector<double>, values);
        std::vector<Call> calls;
        auto m = plottest::bareModel({-0.5, 299.5, 99.2, 110.8});
        // A reference into the model: the assignments below change the side that is rendered.
        AxisSide &s = vertical ? m->axes.right : m->axes.bottom;
        s = side(40, [&calls](double v, const AxisInfo &info) {
            calls.push_back({v, info});
            return AxisLabel{};
        });
        s.interval = interval;
        s.labelsAtEnds = ends;
        plottest::render(m, QSize(440, 400), Matrix4::scaleTranslate(scale, tx));
        // Must come before the loop: on a mismatch it leaves the test, so values[k] stays within
        // range.
        QCOMPARE(int(calls.size()), int(values.size()));
        for (size_t k = 0; k < calls.size(); ++k) {
            QVERIFY2(qAbs(calls[k].value - values[k]) < 1e-9, qPrintable(QString::number(calls[k].value)));
            // The builder gets the bounds of the whole axis, also in the zoomed row where just the
            // last third is visible.
            QCOMPARE(calls[k].info.min, vertical ? 99.2 : -0.5);
            QCOMPARE(calls[k].info.max, vertical ? 110.8 : 299.5);
            QCOMPARE(calls[k].info.interval, applied);
        }
        // The ends are handed over exactly, so that a builder can tell them apart.
        if (ends)
            QCOMPARE(calls.back().value, vertical ? 110.8 : 299.5);
    }

    // Steps round up to 1, 2, 2.5, 5 or 10 times a power of ten. For 0.013 that is 1.3 times 0.01,
    // which goes up to 2 times 0.01 = 0.02. Zero, negative and infinite input give 0 rather than a
    // step.
    void niceSteps_data()
    {
        QTest::addColumn<double>("rough");
        QTest::addColumn<double>("nice");
        QTest::newRow("below one") << 0.7 << 1.0;
        QTest::newRow("exactly one") << 1.0 << 1.0;
        QTest::newRow("just above one") << 1.1 << 2.0;
        QTest::newRow("two and a half") << 2.2 << 2.5;
        QTest::newRow("five") << 3.0 << 5.0;
        QTest::newRow("next decade") << 6.0 << 10.0;
        QTest::newRow("small") << 0.013 << 0.02;
        QTest::newRow("rounding noise") << 0.30000000000000004 << 0.5;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative") << -1.0 << 0.0;
        QTest::newRow("infinite") << qInf() << 0.0;
    }
    void niceSteps()
    {
        QFETCH(double, rough);
        QFETCH(double, nice);
        QVERIFY2(qAbs(niceInterval(rough) - nice) < 1e-12, qPrintable(QString::number(niceInterval(rough))));
    }

    // With 24 of the 100 rows reserved, the plot covers rows 0 to 75 and the title belongs in 76
    // to 99. Some dark pixels must be there, and the plot above must stay pure white.
    void titleDrawnInReservedRoom()
    {
        auto m = plottest::bareModel({0, 1, 0, 1});
        m->axes.bottom = side(24);
        m->axes.bottom.title = {QStringLiteral("Time"), Qt::black, QFont()};
        const QImage img = plottest::render(m, QSize(200, 100));
        int ink = 0;
        for (int y = 76; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                ink += qGray(img.pixel(x, y)) < 128;
        // A low threshold, as the exact number of dark pixels depends on the font in use.
        QVERIFY(ink > 10);
        for (int y = 0; y < 76; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(img.pixel(x, y), qRgb(255, 255, 255));
    }

    // A label that would reach beyond the plot along its axis is dropped when asked to.
    void labelsKeptInsidePlot()
    {
        QFont font;
        font.setPixelSize(12);
        auto m = plottest::bareModel({-0.5, 9.5, 0, 1});
        m->axes.bottom = side(20, [font](double, const AxisInfo &) { return AxisLabel{QStringLiteral("WWWW"), Qt::black, font}; });
        // Ten units over 200 pixels give 20 per label, and the value 0 sits at 0.5 / 10 * 200 =
        // 10. A label centred there and wider than 20 pixels crosses the left edge.
        m->axes.bottom.interval = 1;
        m->axes.bottom.labelGap = 2;
        // Looks at the first 4 columns of the reserved strip, rows 180 to 199, where a label
        // running over the left edge leaves dark pixels.
        auto inkAtLeftEdge = [](const QImage &img) {
            for (int y = 180; y < 200; ++y)
                for (int x = 0; x < 4; ++x)
                    if (qGray(img.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        // Shows first that the label does reach the edge by default; otherwise the check with
        // labelsInsidePlot could pass without testing anything.
        QVERIFY(inkAtLeftEdge(plottest::render(m, QSize(200, 200))));
        m->axes.bottom.labelsInsidePlot = true;
        QVERIFY(!inkAtLeftEdge(plottest::render(m, QSize(200, 200))));
    }
};

QV_TEST_CLASS(PlotAxisTest)
#include "plot_axis_test.moc"
