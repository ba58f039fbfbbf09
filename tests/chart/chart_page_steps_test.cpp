// The steps a hand makes on the chart page: a crosshair move, a drag and a live tick update the
// page in place (no widget made, dropped or moved to another parent over 50 steps of each; the
// crosshair paints over the price plot's cached picture), and the
// readout and the sub-panels' legends show the crosshair candle's texts at the first, middle and
// last candle, on both sides of a gap in the history and on a live candle.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "plot_model_compare.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_layer.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/momentum_volume.h"
#include "chart/indicators/oscillators.h"
#include "chart/indicators/trend_overlays.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_viewport.h"
#include "chart/panels/indicator_panel.h"
#include "l10n/catalogue.h"
#include "chart/panels/panel_slots.h"
#include "chart/price_panel/chart_axes.h"
#include "chart/price_panel/ohlc_readout.h"
#include "chart/price_panel/price_panel.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"

#include <QApplication>
#include <QChildEvent>
#include <QScreen>
#include <QTest>

// A named namespace: its using-directives stay out of the other tests built in the same unit.
namespace pagesteps {

using namespace chart;
using namespace charttest;

namespace {

constexpr int kStepCandles = 300;
constexpr int kGapAfter = 149;         // candle 150 opens 6 h after candle 149
constexpr qint64 kGapMs = 5 * kHourMs;  // the hours missing

qint64 stepCandleOpen(int i) { return kFirstOpenMs + i * kHourMs + (i > kGapAfter ? kGapMs : 0); }

// 300 candles one hour apart with a 5-hour gap after candle 149: open 100 + i, high 101 + i,
// low 99 + i, close 100.5 + i, volume 10 + i.
void serveStepCandles(ChartRig &rig)
{
    rig.backend.onHandler("GET", kCandlesPath, [](const testsupport::RecordedRequest &r) {
        const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
        json::Array data;
        for (int i = 0; i < (older ? 0 : kStepCandles); ++i) {
            json::Object c;
            c["open_time_ms"] = stepCandleOpen(i);
            c["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(stepCandleOpen(i), QTimeZone::utc())
                                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            c["open"] = 100.0 + i;
            c["high"] = 101.0 + i;
            c["low"] = 99.0 + i;
            c["close"] = 100.5 + i;
            c["volume"] = 10.0 + i;
            data.push_back(std::move(c));
        }
        json::Object o;
        o["symbol"] = "BTC/USDT";
        o["timeframe"] = "1h";
        o["data"] = std::move(data);
        o["has_more_history"] = false;
        o["last_updated"] = "2023-11-27 10:00:00";
        return testsupport::FakeResponse::json(200, json::encode(json::Value(std::move(o))));
    });
}

// Widgets given a parent or taken from one anywhere in the application (a widget made or dropped
// with a parent, or moved to another).
class WidgetChurn : public QObject {
public:
    int added = 0;
    int removed = 0;
    WidgetChurn() { qApp->installEventFilter(this); }
    ~WidgetChurn() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->isWidgetType())
                ++(event->type() == QEvent::ChildAdded ? added : removed);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Every posted event: the state's change, layouts, after-frame work and paints.
void settleSteps()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct StepPage {
    ChartRig rig;
    std::unique_ptr<PageWindow> w;
    PriceChartState *state = nullptr;
    plot::PlotView *plot = nullptr;

    bool open(const QStringList &indicators = {QStringLiteral("ma"), QStringLiteral("volume"), QStringLiteral("macd")})
    {
        if (!rig.start())
            return false;
        rig.signIn();
        rig.now = stepCandleOpen(kStepCandles - 1) + kHourMs / 2;
        serveStepCandles(rig);
        w = std::make_unique<PageWindow>(rig, QSize(1600, 900), true, indicators);
        state = &w->page->state();
        if (!QTest::qWaitFor([&] {
                return state->payload() && state->payload()->candleCount() == kStepCandles && w->page->pricePanel()->lastBuild();
            }, 10000))
            return false;
        plot = w->page->pricePanel()->plot();
        // Every candle in view.
        state->transform().setMatrix(plot::Matrix4());
        settleSteps();
        return plot->width() > 0;
    }
    // Moves the mouse over the price plot to the first x whose crosshair candle is `index`; that x,
    // or nothing when no x shows the candle.
    std::optional<int> hover(int index)
    {
        int lo = 0, hi = plot->width() - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            QTest::mouseMove(plot, QPoint(mid, 200));
            settleSteps();
            if (state->crosshairIndex().value_or(-1) < index)
                lo = mid + 1;
            else
                hi = mid;
        }
        QTest::mouseMove(plot, QPoint(lo, 200));
        settleSteps();
        return state->crosshairIndex() == index ? std::optional<int>(lo) : std::nullopt;
    }
    OhlcReadout *readout() const { return testsupport::require<OhlcReadout>(&w->window, QString::fromLatin1(PricePanel::kReadout)); }
    QString legend(const QString &panelId) const
    {
        return testsupport::require<ReadoutLineView>(&w->window, indicatorLegendKey(panelId))->text();
    }
};

// The candle line of candle `i` of the served history (or of a merged live candle's values).
QString candleLine(const QString &timestamp, double open, double high, double low, double close)
{
    const CandleChange change = computeCandleChange(close, high, low, open);
    const QColor none;
    const ReadoutRow row{{formatCandleTimeLabel(timestamp, 60, true), none},
                         {QStringLiteral("O ") + numtext::formatPrice(open), none},
                         {QStringLiteral("H ") + numtext::formatPrice(high), none},
                         {QStringLiteral("L ") + numtext::formatPrice(low), none},
                         {QStringLiteral("C ") + numtext::formatPrice(close), none},
                         {QStringLiteral("Chg ") + numtext::formatSignedPercent(change.percent) + QLatin1Char('(')
                              + numtext::formatAmount(change.change) + QLatin1Char(')'),
                          none},
                         {QStringLiteral("Ampl ") + numtext::fixed(change.amplitude, 2) + QLatin1Char('%'), none}};
    return readoutRowText(row);
}

} // namespace

class ChartPageStepsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsMakeNoWidget_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("crosshair to the next candle") << QStringLiteral("crosshair");
        QTest::newRow("drag of one candle") << QStringLiteral("drag");
        QTest::newRow("live tick") << QStringLiteral("tick");
    }
    void stepsMakeNoWidget()
    {
        QFETCH(QString, step);
        StepPage page;
        QVERIFY(page.open());
        PriceChartState &state = *page.state;
        // A view of 100 candles in the middle, so that a drag has room both ways.
        const double width = plotWidthOf(state.screen(), page.plot->width());
        state.transform().setMatrix(plot::Matrix4::scaleTranslate(3, -width));
        settleSteps();
        const std::optional<int> at = page.hover(150);
        QVERIFY(at);
        const int boundary = *at;
        const std::vector<CandleRecord> base = state.payload()->data()->records();
        if (step == QLatin1String("drag")) {
            QTest::mousePress(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(boundary, 200));
            settleSteps();
        }
        const QList<ReadoutLineView *> lines = page.w->window.findChildren<ReadoutLineView *>();
        const int widgets = int(QApplication::allWidgets().size());
        const int baseRenders = page.plot->baseRenderCount();
        int moved = 0;
        WidgetChurn churn;
        for (int k = 0; k < 50; ++k) {
            const std::optional<int> crosshair = state.crosshairIndex();
            const double before = state.transform().matrix().translateX();
            const CandlePayloadPtr payload = state.payload();
            if (step == QLatin1String("crosshair")) {
                QTest::mouseMove(page.plot, QPoint(k % 2 == 0 ? boundary - 1 : boundary, 200));
            } else if (step == QLatin1String("drag")) {
                QTest::mouseMove(page.plot, QPoint(boundary + (k % 2 == 0 ? 15 : 0), 200));
            } else {
                std::vector<CandleRecord> next = base;
                next.back().close = next.back().open + (k % 2 == 0 ? 0.75 : -0.25);
                state.mergeLiveCandles(payload, std::move(next));
            }
            settleSteps();
            moved += step == QLatin1String("crosshair") ? state.crosshairIndex() != crosshair
                   : step == QLatin1String("drag")      ? state.transform().matrix().translateX() != before
                                                        : state.payload() != payload;
        }
        QCOMPARE(moved, 50);
        QCOMPARE(churn.added, 0);
        QCOMPARE(churn.removed, 0);
        QCOMPARE(int(QApplication::allWidgets().size()), widgets);
        QCOMPARE(page.w->window.findChildren<ReadoutLineView *>(), lines);
        // The crosshair repaints the overlay over the price plot's cached picture.
        if (step == QLatin1String("crosshair"))
            QCOMPARE(page.plot->baseRenderCount(), baseRenders);
        if (step == QLatin1String("drag"))
            QTest::mouseRelease(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(boundary, 200));
    }

    // What the steps leave on the window, each painting only its dirty parts through the backing
    // store, is what a whole paint of the page shows: the plots and the readout's and legends' lines.
    void stepsPaintAsAWholePaint_data() { stepsMakeNoWidget_data(); }
    void stepsPaintAsAWholePaint()
    {
        QFETCH(QString, step);
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("reads the offscreen backing store");
        StepPage page;
        QVERIFY(page.open());
        PriceChartState &state = *page.state;
        const double width = plotWidthOf(state.screen(), page.plot->width());
        state.transform().setMatrix(plot::Matrix4::scaleTranslate(3, -width));
        settleSteps();
        const std::optional<int> at = page.hover(150);
        QVERIFY(at);
        std::vector<CandleRecord> next = state.payload()->data()->records();
        if (step == QLatin1String("drag")) {
            QTest::mousePress(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(*at, 200));
            settleSteps();
        }
        // Ticks with the mouse away: the readout and the legends follow the live candle.
        if (step == QLatin1String("tick")) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(page.plot, &leave);
            settleSteps();
            QVERIFY(!state.crosshairIndex());
        }
        const int scrolledBefore = page.plot->scrolledBaseRenderCount();
        for (int k = 0; k < 5; ++k) {
            if (step == QLatin1String("crosshair")) {
                QTest::mouseMove(page.plot, QPoint(*at + (k % 2 == 0 ? -1 : 0) + 7 * k, 200 + 3 * k));
            } else if (step == QLatin1String("drag")) {
                QTest::mouseMove(page.plot, QPoint(*at + 9 * (k + 1), 200));
            } else {
                // Values whose texts change width, so that the spans after them move.
                next.back().close = next.back().open + (k % 2 == 0 ? 0.75 : -12.25 * k);
                next.back().high = std::max(next.back().high, next.back().close);
                next.back().low = std::min(next.back().low, next.back().close);
                next.back().volume *= 1.5;
                state.mergeLiveCandles(state.payload(), next);
            }
            settleSteps();
        }
        // A drag moves the price plot's cached picture (it is compared with a whole paint below).
        if (step == QLatin1String("drag"))
            QVERIFY(page.plot->scrolledBaseRenderCount() > scrolledBefore);
        QWidget &window = page.w->window;
        const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
        const QImage painted = shown();
        for (plot::PlotView *view : window.findChildren<plot::PlotView *>())
            view->invalidate();
        window.repaint();
        const QImage whole = shown();
        QCOMPARE(painted.size(), whole.size());
        QList<QWidget *> parts;
        for (plot::PlotView *view : window.findChildren<plot::PlotView *>())
            parts << view;
        for (ReadoutLineView *line : window.findChildren<ReadoutLineView *>())
            parts << line;
        int compared = 0;
        for (QWidget *part : parts) {
            if (!part->isVisible())
                continue;
            const QRect r = QRect(part->mapTo(&window, QPoint(0, 0)), part->size()) & window.rect();
            QVERIFY2(painted.copy(r) == whole.copy(r), qPrintable(part->objectName()));
            ++compared;
        }
        QVERIFY(compared >= 5);
        if (step == QLatin1String("drag"))
            QTest::mouseRelease(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(*at, 200));
    }

    // A live tick repaints only the last candle's columns of each plot's cached picture, and every
    // plot then shows what a fresh plot paints from the same model and overlay: whether the merge
    // says which candles it kept or not.
    void liveTickRepaintsItsColumns_data()
    {
        QTest::addColumn<bool>("keptKnown");
        QTest::addColumn<int>("ticks");
        QTest::newRow("the merged list alone") << false << 1;
        QTest::newRow("the list continuing the stored one") << true << 1;
        // From the third tick on, a list reuses the columns of the list two ticks back.
        QTest::newRow("ticks continuing each other") << true << 4;
    }
    void liveTickRepaintsItsColumns()
    {
        QFETCH(bool, keptKnown);
        QFETCH(int, ticks);
        StepPage page;
        QVERIFY(page.open());
        PriceChartState &state = *page.state;
        const QList<plot::PlotView *> plots = page.w->window.findChildren<plot::PlotView *>();
        QVERIFY(plots.size() >= 3);
        const int wholeBefore = page.plot->baseRenderCount(), partBefore = page.plot->partialBaseRenderCount();
        for (int tick = 1; tick <= ticks; ++tick) {
            std::vector<CandleRecord> next = state.payload()->data()->records();
            next.back().close = next.back().open + 0.25 * (tick % 2 == 0 ? -tick : tick);
            next.back().volume *= 1.01;
            const int kept = keptKnown ? int(next.size()) - 1 : 0;
            state.mergeLiveCandles(state.payload(), std::move(next), kept);
            settleSteps();
            // The state's columns are those of a list built whole from its candles.
            const CandleList &now = *state.payload()->data();
            const CandleList built(now.records());
            const indicators::CandleSeries &got = *now.series(), &whole = *built.series();
            QVERIFY(got.open == whole.open && got.high == whole.high && got.low == whole.low && got.close == whole.close
                    && got.volume == whole.volume);
            // So are the drawing layer's, renewed from the first candle the tick did not keep.
            const drawings::DrawingLayerInputs &drawn = page.w->page->pricePanel()->drawingLayer()->inputs();
            std::vector<double> times;
            for (const CandleRecord &r : now.records())
                times.push_back(double(r.openTimeMs));
            QVERIFY(drawn.candleTimes == times && drawn.candleHighs == whole.high && drawn.candleLows == whole.low
                    && drawn.candleVolumes == whole.volume);
            // And the indicators, continued from the older results they write over, those of a
            // computation over the whole list.
            indicators::IndicatorCache &cache = state.indicatorCache();
            indicators::IndicatorCache fresh;
            fresh.beginCandleList(built.series());
            const auto sameLists = [](const auto &a, const auto &b) {
                return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
                           return charttest::sameSeriesBits(x, y);
                       });
            };
            QVERIFY(sameLists(indicators::maOverlay(cache), indicators::maOverlay(fresh)));
            QVERIFY(sameLists(indicators::emaOverlay(cache), indicators::emaOverlay(fresh)));
            QVERIFY(sameLists(indicators::rsiSeries(cache), indicators::rsiSeries(fresh)));
            QVERIFY(charttest::sameSeriesBits(indicators::volumeMa5Series(cache), indicators::volumeMa5Series(fresh)));
            const indicators::MacdSeries &macd = indicators::macdSeries(cache), &macdWhole = indicators::macdSeries(fresh);
            QVERIFY(charttest::sameSeriesBits(macd.dif, macdWhole.dif) && charttest::sameSeriesBits(macd.dea, macdWhole.dea)
                    && charttest::sameSeriesBits(macd.histogram, macdWhole.histogram));
        }
        QCOMPARE(page.plot->baseRenderCount(), wholeBefore);
        QCOMPARE(page.plot->partialBaseRenderCount(), partBefore + ticks);
        for (plot::PlotView *view : plots) {
            if (!view->isVisible() || !view->model())
                continue;
            QImage shown;
            view->renderTo(shown);
            plot::PlotView fresh;
            fresh.resize(view->size());
            fresh.setTransform(view->transform());
            fresh.setModel(view->model());
            fresh.setOverlay(view->overlay());
            QImage expected;
            fresh.renderTo(expected);
            QVERIFY2(shown == expected, qPrintable(view->objectName()));
        }
    }

    void readoutTextsAtTheCrosshair_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("live");
        QTest::newRow("first candle") << 0 << false;
        QTest::newRow("middle candle") << 75 << false;
        QTest::newRow("before the gap") << kGapAfter << false;
        QTest::newRow("after the gap") << kGapAfter + 1 << false;
        QTest::newRow("last candle") << kStepCandles - 1 << false;
        QTest::newRow("live candle") << kStepCandles << true;
    }
    void readoutTextsAtTheCrosshair()
    {
        QFETCH(int, index);
        QFETCH(bool, live);
        StepPage page;
        QVERIFY(page.open({QStringLiteral("ma"), QStringLiteral("volume"), QStringLiteral("macd"), QStringLiteral("rsi")}));
        PriceChartState &state = *page.state;
        // The lines the readout shows now, and the same lines after the moves below.
        QVERIFY(page.hover(kStepCandles / 2));
        const QList<ReadoutLineView *> lines = page.w->window.findChildren<ReadoutLineView *>();
        double open = 100 + index, high = 101 + index, low = 99 + index, close = 100.5 + index, volume = 10 + index;
        qint64 openMs = stepCandleOpen(std::min(index, kStepCandles - 1));
        if (live) {
            // A new candle merged after the last one, as the live refresh appends it.
            std::vector<CandleRecord> next = state.payload()->data()->records();
            CandleRecord c = next.back();
            openMs = c.openTimeMs + kHourMs;
            c.openTimeMs = openMs;
            c.timestamp = QDateTime::fromMSecsSinceEpoch(openMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            open = 500, high = 510, low = 495, close = 505, volume = 42;
            c.open = open, c.high = high, c.low = low, c.close = close, c.volume = volume;
            next.push_back(c);
            state.mergeLiveCandles(state.payload(), std::move(next));
            settleSteps();
            QCOMPARE(state.payload()->candleCount(), kStepCandles + 1);
        }
        QVERIFY(page.hover(index));
        const QString timestamp =
            QDateTime::fromMSecsSinceEpoch(openMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QStringList shown = page.readout()->shownLines();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], candleLine(timestamp, open, high, low, close));
        // MA7 of closes rising by 1 is the close 3 candles back; none before the seventh candle.
        const std::optional<double> ma7 = index >= 6 && !live ? std::optional<double>(close - 3) : std::nullopt;
        if (!live)
            QVERIFY2(shown[1].startsWith(QStringLiteral("MA    MA7: ") + numtext::formatPrice(ma7) + QStringLiteral("  ")),
                     qPrintable(shown[1]));
        else
            QVERIFY2(shown[1].startsWith(QStringLiteral("MA    MA7: ")), qPrintable(shown[1]));
        // The painted lines are the shown texts, on the same widgets as before.
        const std::vector<ReadoutLineView *> views = page.readout()->lineViews();
        QCOMPARE(int(views.size()), 2);
        QCOMPARE(views[0]->text() + QStringLiteral("  "), shown[0]);
        QCOMPARE(page.w->window.findChildren<ReadoutLineView *>(), lines);
        // The volume legend reads the same candle.
        QVERIFY2(page.legend(QStringLiteral("volume")).startsWith(QStringLiteral("VOLUME  Vol: ") + numtext::formatAmount(volume) + QStringLiteral("  ")),
                 qPrintable(page.legend(QStringLiteral("volume"))));
        QVERIFY(page.legend(QStringLiteral("macd")).startsWith(QStringLiteral("MACD(10,22,8)  DIF: ")));
        // Each sub-panel's header, followed move by move, is the header of a fresh build.
        const l10n::AppLocalizations &texts = l10n::catalogueOf(page.w->page);
        for (const QString id : {QStringLiteral("volume"), QStringLiteral("macd"), QStringLiteral("rsi")}) {
            const std::optional<IndicatorPanelSpec> spec = buildPanelSpec(id, state, texts);
            QVERIFY(spec);
            const bool legend = spec->options.legend.has_value();
            const ReadoutRow expected = legend ? *spec->options.legend
                                               : indicatorHeaderRow(*spec, state.readoutCandleIndex(spec->candleCount));
            auto *line = testsupport::require<ReadoutLineView>(&page.w->window, legend ? indicatorLegendKey(id)
                                                                                      : indicatorReadingKey(id));
            QVERIFY2(line->row() == expected, qPrintable(id + QStringLiteral(": ") + line->text()));
        }
    }
};

} // namespace pagesteps

using pagesteps::ChartPageStepsTest;
QV_TEST_CLASS(ChartPageStepsTest)

#include "chart_page_steps_test.moc"
