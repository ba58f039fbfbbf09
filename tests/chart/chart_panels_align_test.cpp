// One x for one candle in every panel: the chart page with its volume, MACD, RSI, KDJ and DMI
// panels under the price panel, at 1600 px (the drawing strip beside the price plot) and 420 px
// (the compact tool button instead), with 300, 1,000 and 5,000 candles, fitted, zoomed in and
// zoomed out by Ctrl+wheel. The first, a middle and the last visible candle have the same centre
// in the window in the price panel and in each sub-panel, and a crosshair set by hovering the
// price plot stands at that same x everywhere; after a Ctrl+wheel zoom under a resting pointer the
// crosshair and its labels move to the candle now under it.
#include "chart_page_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/page/price_chart_page.h"
#include "chart/panels/indicator_panel.h"
#include "chart/price_panel/price_panel.h"
#include "chart/state/pointer_notifiers.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "ui/after_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace charttest;

namespace {

const QStringList kAlignPanels{QStringLiteral("volume"), QStringLiteral("macd"), QStringLiteral("rsi"), QStringLiteral("kdj"),
                               QStringLiteral("dmi")};

void alignWheel(QWidget *target, QPointF local, int angleY)
{
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void alignHover(QWidget *target, QPointF local)
{
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// The window x of chart x `chartX` in a plot.
double windowX(const QWidget *window, const plot::PlotView *plot, double chartX)
{
    return plot->mapTo(window, QPointF(0, 0)).x() + plot->coordinateMap().x(chartX);
}

struct AlignPage {
    ChartRig rig;
    QWidget window;
    chart::PriceChartScreen *page = nullptr;
    int count = 0;

    // `candles` hourly candles of one time text, or (0) the random walk's 300 with their own times.
    bool open(int width, int candles)
    {
        count = candles > 0 ? candles : 300;
        if (!rig.start())
            return false;
        rig.signIn();
        CandleReplyShape shape;
        shape.count = candles;
        shape.hasMore = false;
        if (candles > 0)
            rig.backend.onJson("GET", kCandlesPath, 200, candleReply(shape));
        else
            serveWalkCandles(rig);
        rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kIndicators), kAlignPanels);
        rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kPanelOrder), kAlignPanels);
        // Tall enough that every sub-panel lies near the viewport and is built.
        window.resize(width, 2400);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        chart::PriceChartScreenParams params;
        params.workspace = true;
        page = new chart::PriceChartScreen(rig.services(), params);
        layout->addWidget(page);
        window.show();
        return true;
    }
    plot::PlotView *pricePlot() const { return page->pricePanel()->plot(); }
    plot::PlotView *panelPlot(const QString &id) const
    {
        return testsupport::findOrNull<plot::PlotView>(const_cast<QWidget *>(&window), chart::indicatorChartKey(id));
    }
    // The first and last candle whose centre lies inside the price plot.
    std::pair<int, int> visibleCandles() const
    {
        const plot::CoordinateMap map = pricePlot()->coordinateMap();
        const QRectF rect = map.plotRect();
        const int first = std::clamp(int(std::ceil(map.chartX(rect.left()))), 0, count - 1);
        const int last = std::clamp(int(std::floor(map.chartX(rect.right()))), 0, count - 1);
        return {first, last};
    }
};

} // namespace

class ChartPanelsAlignTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneXForOneCandle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("candles");
        QTest::addColumn<int>("zoom");  // Ctrl+wheel notches: negative zooms in
        for (int width : {1600, 420})
            for (int candles : {300, 1000, 5000})
                for (int zoom : {0, -3, 3}) {
                    const char *how = zoom == 0 ? "fitted" : zoom < 0 ? "zoomed in" : "zoomed out";
                    QTest::addRow("%d px, %d candles, %s", width, candles, how) << width << candles << zoom;
                }
    }
    void oneXForOneCandle()
    {
        QFETCH(int, width);
        QFETCH(int, candles);
        QFETCH(int, zoom);
        AlignPage p;
        QVERIFY(p.open(width, candles));
        QTRY_VERIFY(p.page->pricePanel()->lastBuild().has_value());
        QTRY_VERIFY(p.page->state().viewFitted());
        for (const QString &id : kAlignPanels)
            QTRY_VERIFY2(p.panelPlot(id) && p.panelPlot(id)->isVisible(), qPrintable(id));
        testsupport::pump(50);
        // The drawing strip sits beside the price plot on the wide page only.
        chart::PricePanel *price = p.page->pricePanel();
        QCOMPARE(price->leftToolRoom() > 0, width >= 600);
        plot::PlotView *pricePlot = p.pricePlot();
        const QPointF middle = pricePlot->coordinateMap().plotRect().center();
        for (int n = 0; n < std::abs(zoom); ++n) {
            alignWheel(pricePlot, middle, zoom < 0 ? 120 : -120);
            testsupport::pump(5);
        }
        testsupport::pump(30);

        const auto [first, last] = p.visibleCandles();
        const plot::CoordinateMap priceMap = pricePlot->coordinateMap();
        QVERIFY2(last > first, qPrintable(QStringLiteral("visible %1..%2: chart x %3..%4 over %5 px")
                                              .arg(first)
                                              .arg(last)
                                              .arg(priceMap.chartX(priceMap.plotRect().left()))
                                              .arg(priceMap.chartX(priceMap.plotRect().right()))
                                              .arg(priceMap.plotRect().width())));
        // The fit shows the live edge, also once a scroll bar has taken its room from the plot.
        if (zoom == 0)
            QCOMPARE(last, candles - 1);
        const int mid = (first + last) / 2;
        for (int candle : {first, mid, last}) {
            const double x = windowX(&p.window, pricePlot, candle);
            for (const QString &id : kAlignPanels) {
                const double panelX = windowX(&p.window, p.panelPlot(id), candle);
                QVERIFY2(std::abs(panelX - x) < 0.5, qPrintable(QStringLiteral("candle %1: price panel x %2, %3 panel x %4")
                                                                    .arg(candle)
                                                                    .arg(x)
                                                                    .arg(id)
                                                                    .arg(panelX)));
            }
        }

        // A crosshair from the pointer over the middle candle: one x in every panel.
        const QPointF over(pricePlot->coordinateMap().x(mid), middle.y());
        alignHover(pricePlot, over);
        QTRY_COMPARE(p.page->state().crosshairIndex(), std::optional<int>(mid));
        const double crossX = windowX(&p.window, pricePlot, *p.page->state().crosshairIndex());
        const auto crosshairLineX = [&](const QString &id) -> std::optional<double> {
            plot::PlotView *plot = p.panelPlot(id);
            for (const plot::LayerPtr &layer : plot->overlay().layers)
                if (auto *line = dynamic_cast<const plot::VLine *>(layer.get()))
                    return windowX(&p.window, plot, line->value);
            return std::nullopt;
        };
        for (const QString &id : kAlignPanels) {
            QTRY_VERIFY2(crosshairLineX(id).has_value(), qPrintable(id + QStringLiteral(": no crosshair line")));
            QVERIFY2(std::abs(*crosshairLineX(id) - crossX) < 0.5,
                     qPrintable(QStringLiteral("%1: crosshair at %2, price panel's at %3").arg(id).arg(*crosshairLineX(id)).arg(crossX)));
        }
        if (zoom == 0 && candles == 1000)
            testsupport::saveScreenshot(&p.window, QStringLiteral("chart_panels_aligned_dark_%1").arg(width));
    }

    // A zoomed-in chart keeps showing the same candles when its window gets narrower or wider.
    void sameCandlesOverANewWidth()
    {
        AlignPage p;
        QVERIFY(p.open(1600, 1000));
        QTRY_VERIFY(p.page->pricePanel()->lastBuild().has_value());
        QTRY_VERIFY(p.page->state().viewFitted());
        testsupport::pump(50);
        plot::PlotView *pricePlot = p.pricePlot();
        const QPointF middle = pricePlot->coordinateMap().plotRect().center();
        for (int n = 0; n < 3; ++n)
            alignWheel(pricePlot, middle, 120);
        testsupport::pump(30);
        const auto shown = p.visibleCandles();
        QVERIFY(shown.first > 0);
        for (int width : {1200, 1900}) {
            const int plotWidth = pricePlot->width();
            p.window.resize(width, p.window.height());
            QTRY_VERIFY(pricePlot->width() != plotWidth);
            testsupport::pump(30);
            const auto now = p.visibleCandles();
            QVERIFY2(std::abs(now.first - shown.first) <= 1 && std::abs(now.second - shown.second) <= 1,
                     qPrintable(QStringLiteral("at %1 px: candles %2..%3, before %4..%5")
                                    .arg(width)
                                    .arg(now.first)
                                    .arg(now.second)
                                    .arg(shown.first)
                                    .arg(shown.second)));
            // The state's range (the readout's candle, the panels' scales) follows the same view.
            QVERIFY(std::abs(p.page->state().visibleLastIndex() - now.second) <= 2);
        }
    }

    void crosshairFollowsACtrlWheelZoom()
    {
        AlignPage p;
        QVERIFY(p.open(1600, 0));
        QTRY_VERIFY(p.page->pricePanel()->lastBuild().has_value());
        // The walk has an older page, fetched and fitted after the first: the zoom starts on the
        // chart at rest, or that page's refit would move the candles under the pointer meanwhile.
        QTRY_VERIFY(p.page->state().viewFitted() && !p.page->state().hasMoreHistory() && !p.page->state().loadingOlder()
                    && ui::pendingAfterFrameCallbacks() == 0);
        testsupport::pump(50);
        p.count = p.page->state().payload()->candleCount();
        plot::PlotView *pricePlot = p.pricePlot();
        const QRectF rect = pricePlot->coordinateMap().plotRect();
        const QPointF at(rect.left() + rect.width() * 0.3, rect.center().y());
        alignHover(pricePlot, at);
        QTRY_VERIFY(p.page->state().crosshairIndex().has_value());
        const int before = *p.page->state().crosshairIndex();
        QVERIFY(p.page->state().crosshair().timeLabel().has_value());
        const QString timeBefore = p.page->state().crosshair().timeLabel()->label;
        // Zooming in about the live edge moves the candles under the resting pointer.
        for (int n = 0; n < 3; ++n)
            alignWheel(pricePlot, at, 120);
        // The map settles when the page has drawn the zoom, which may take several frames on a busy machine.
        auto underPointer = [&] {
            return std::clamp(int(std::lround(pricePlot->coordinateMap().chartX(at.x()))), 0, p.count - 1);
        };
        QTRY_VERIFY(underPointer() != before && p.page->state().crosshairIndex() == std::optional<int>(underPointer()));
        // The labels follow the same hover: the time tag names the candle now under the pointer,
        // and both tags read what a fresh hover of the same spot reads.
        testsupport::pump(30);
        const chart::CrosshairNotifiers &crosshair = p.page->state().crosshair();
        QVERIFY(crosshair.position().has_value() && crosshair.timeLabel().has_value());
        const chart::CrosshairTimeLabel zoomedTime = *crosshair.timeLabel();
        const chart::CrosshairPosition zoomedPrice = *crosshair.position();
        QVERIFY(zoomedTime.label != timeBefore);
        alignHover(pricePlot, at + QPointF(0, 1));
        alignHover(pricePlot, at);
        testsupport::pump(10);
        QCOMPARE(crosshair.timeLabel()->label, zoomedTime.label);
        QCOMPARE(crosshair.position()->price, zoomedPrice.price);
    }
};

QV_TEST_CLASS(ChartPanelsAlignTest)
#include "chart_panels_align_test.moc"
