// The SMC overlay's picture: the strokes of a short stop-loss setup in order and colour, the
// outcome labels by status ("Time" at the limit without an exit price), label boxes in pixels for
// a font size, a swing chip stepping off a label's box, nothing drawn for another coin until its
// own reply, and the overlay on the page (screenshots).
#include "chart_page_rig.h"
#include "chart_state_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/smc_overlay_data.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/overlay_line_layer.h"
#include "chart/price_panel/price_panel.h"
#include "chart/price_panel/smc_overlay_layer.h"
#include "chart/price_panel/swing_chip_layer.h"
#include "chart/state/price_chart_state.h"
#include "plot/plot_model.h"
#include "plot/plot_view.h"
#include "settings/app_theme.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QTest>
#include <QWidget>

using namespace chart;
using namespace charttest;

namespace {

// Follows placed setups on their way to the screen. The first tests feed hand-made setups to
// buildSmcOverlay and compare the strokes, labels and label boxes it returns, and one passes those
// boxes on to the swing chip layout as obstacles. The later tests start a chart against a fake
// backend, wait for candles and overlay replies, and look for the overlay's layer in the built
// panel model. There the order matters: candles have to be loaded before setup times can resolve
// to them, and a memo carries the finished picture from one build to the next.
const SmcOverlayStyle kStyle{Qt::green, Qt::red, QColor(0xFF, 0xA7, 0x26), QColor(0x42, 0xA5, 0xF5), QColor(0xBD, 0xBD, 0xBD),
                             Qt::black};
// Filled by position, like the style above, and the entries share one type, so a swapped pair
// would compile and show up only as wrong label texts.
const SmcSetupTexts kTexts{"Sweep", "BOS", "Entry", "Stop loss", "Take profit", "Time", "Expired"};

// A short, with the stop above the limit and the target below it. Each part has its own candle
// (swing 3, sweep 6, order block 8, gap 9, signal 10, end 14), so a stroke that starts or stops at
// the wrong part gives a visibly different number.
SmcPlacedSetup shortStopLoss()
{
    SmcPlacedSetup s;
    s.signal = 10;
    s.end = 14;
    s.isLong = false;
    s.status = QStringLiteral("SL");
    s.limit = 100;
    s.stop = 104;
    s.target = 92;
    s.orderBlock = 8;
    s.gap = 9;
    s.gapLow = 101;
    s.gapHigh = 102;
    s.breakSwing = 3;
    s.breakLevel = 96;
    s.sweep = 6;
    s.sweepPrice = 105;
    return s;
}

} // namespace

class SmcOverlayLayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so the theme is in place before any
    // colour or font is taken from it.
    void init() { settings::applyAppThemes(); }
    // The page test switches the mode, and the theme is shared by the whole process; without this
    // reset the next test would start in whatever mode was left.
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    // Zones, BOS, entry, stop, target; the stop falling and the target rising whatever the side.
    void strokesOfAShortStopLoss()
    {
        // 11 is the font size in which the labels are measured, and 0.9 is the width that comes
        // back on the entry line.
        const SmcOverlayPicture p = buildSmcOverlay({shortStopLoss()}, kStyle, kTexts, 11, 0.9);
        QCOMPARE(int(p.strokes.size()), 6);
        const SmcStroke &block = p.strokes[0];
        QVERIFY(block.zone);
        // Zones cover whole candles, so they reach half a slot past the centres: from 8 - 0.5 =
        // 7.5 to 14 + 0.5 = 14.5. In price this one spans limit to stop, 100 to 104.
        QCOMPARE(block.x1, 7.5);
        QCOMPARE(block.x2, 14.5);
        QCOMPARE(block.low, 100.0);
        QCOMPARE(block.high, 104.0);
        QCOMPARE(block.color, QColor(Qt::red));
        QCOMPARE(block.width, 0.6);
        const SmcStroke &gap = p.strokes[1];
        QVERIFY(gap.zone);
        QCOMPARE(gap.x1, 8.5);
        // The gap zone stops at the signal candle, 10 + 0.5, and does not run on to the end of the
        // setup as the block does.
        QCOMPARE(gap.x2, 10.5);
        QCOMPARE(gap.color, kStyle.gap);
        const SmcStroke &bos = p.strokes[2];
        // Lines run between candle centres without the half slot: here from the swing at 3 to the
        // signal at 10.
        QCOMPARE(bos.x1, 3.0);
        QCOMPARE(bos.x2, 10.0);
        QCOMPARE(bos.y, 96.0);
        QCOMPARE(bos.dashes, (std::vector<qreal>{4, 3}));
        QCOMPARE(bos.color, QColor(Qt::red));
        // The entry is the solid line of the three levels; empty dashes mean no pattern.
        QCOMPARE(p.strokes[3].color, kStyle.entry);
        QVERIFY(p.strokes[3].dashes.empty());
        QCOMPARE(p.strokes[3].width, 0.9);
        QCOMPARE(p.strokes[4].y, 104.0);
        QCOMPARE(p.strokes[4].color, QColor(Qt::red));
        QCOMPARE(p.strokes[4].dashes, (std::vector<qreal>{3, 3}));
        QCOMPARE(p.strokes[5].y, 92.0);
        QCOMPARE(p.strokes[5].color, QColor(Qt::green));
        // BOS below, the sweep above, "Stop loss" at the stop ending at the end candle.
        QCOMPARE(int(p.labels.size()), 3);
        QCOMPARE(p.labels[0].text, QStringLiteral("BOS"));
        // The break label of this short goes below its level and the sweep label above its price,
        // so both lie on the outer side of the move they mark.
        QCOMPARE(p.labels[0].place, SmcLabelPlace::Below);
        QCOMPARE(p.labels[1].text, QStringLiteral("Sweep"));
        QCOMPARE(p.labels[1].place, SmcLabelPlace::Above);
        QCOMPARE(p.labels[2].text, QStringLiteral("Stop loss"));
        QVERIFY(p.labels[2].end);
        // The outcome label is anchored at the end candle's centre, 14, and not at the zone's
        // edge, 14.5.
        QCOMPARE(p.labels[2].x, 14.0);
        QCOMPARE(p.labels[2].y, 104.0);
        QCOMPARE(p.labels[2].color, QColor(Qt::red));
    }

    void outcomeLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("exitPrice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("price");
        QTest::addColumn<QColor>("colour");
        // Without an exit price a take profit is labelled at the target, 92.
        QTest::newRow("TP") << "TP" << false << "Take profit" << 92.0 << QColor(Qt::green);
        QTest::newRow("time limit") << "TIME_LIMIT" << false << "Time" << 100.0 << kStyle.neutral;
        // An exit price moves the time label from the limit, 100, to where the trade closed, 97.5.
        QTest::newRow("time limit with exit") << "TIME_LIMIT" << true << "Time" << 97.5 << kStyle.neutral;
        // An expired setup keeps its label at the limit even if an exit price is present.
        QTest::newRow("expired") << "EXPIRED" << true << "Expired" << 100.0 << kStyle.neutral;
        // Pending and open setups have no outcome yet, so they get the entry text in the entry
        // colour at the limit.
        QTest::newRow("pending") << "PENDING" << false << "Entry" << 100.0 << kStyle.entry;
        QTest::newRow("open") << "OPEN" << false << "Entry" << 100.0 << kStyle.entry;
    }
    void outcomeLabels()
    {
        QFETCH(QString, status);
        QFETCH(bool, exitPrice);
        QFETCH(QString, text);
        QFETCH(double, price);
        QFETCH(QColor, colour);
        SmcPlacedSetup s = shortStopLoss();
        s.status = status;
        // Break and sweep would add labels of their own ahead of the outcome. Without them exactly
        // one label is left, and index 0 is the outcome; the order block and the gap may stay
        // because they add none.
        s.breakSwing.reset();
        s.sweep.reset();
        if (exitPrice)
            s.exitPrice = 97.5;
        const SmcOverlayPicture p = buildSmcOverlay({s}, kStyle, kTexts, 11, 0.9);
        QCOMPARE(int(p.labels.size()), 1);
        QCOMPARE(p.labels[0].text, text);
        QCOMPARE(p.labels[0].y, price);
        QCOMPARE(p.labels[0].color, colour);
    }

    // Boxes: bold text plus 0.8 f by its height plus 0.24 f, 0.3 f off the price, end labels
    // ending at the candle's centre; every label becomes one obstacle of the swing chips.
    void labelBoxes()
    {
        const double f = 11;
        const SmcOverlayPicture p = buildSmcOverlay({shortStopLoss()}, kStyle, kTexts, f, 0.9);
        // The widths depend on the installed font, so the expected values are measured with the
        // same bold font instead of being written as fixed pixels.
        const QFontMetricsF metrics(ui::theme().font(f, QFont::Bold));
        const std::vector<indicators::PriceLabelPlacement> boxes = smcLabelBoxes(p);
        QCOMPARE(int(boxes.size()), 3);
        // At f = 11 the padding adds 2.64 px to the height and 8.8 px to the width.
        const double h = metrics.height() + 0.24 * f;
        QCOMPARE(boxes[0].width, metrics.horizontalAdvance(QStringLiteral("BOS")) + 0.8 * f);
        QCOMPARE(boxes[0].height, h);
        // Offsets move the box's centre and grow downwards. Half the height plus 3.3 px leaves
        // exactly 3.3 px between the price and the nearer edge of the box.
        QCOMPARE(boxes[0].offsetY, h / 2 + 0.3 * f);   // below
        QCOMPARE(boxes[0].offsetX, 0.0);
        QCOMPARE(boxes[0].candleIndex, 3);
        QCOMPARE(boxes[0].price, 96.0);
        QCOMPARE(boxes[1].offsetY, -(h / 2 + 0.3 * f));  // above
        // An outcome label is centred on its price line and shifted left by half its width, so
        // that its right edge meets the centre of the end candle.
        QCOMPARE(boxes[2].offsetY, 0.0);
        QCOMPARE(boxes[2].offsetX, -boxes[2].width / 2);
        QCOMPARE(boxes[2].candleIndex, 14);
    }

    // A swing chip whose first place would cover an outcome label goes elsewhere once the
    // picture's boxes are its obstacles. The plot is 800 x 400 over candles 0..100 and prices
    // 90..110: 8 px a candle, 20 px a unit.
    void swingChipStepsOffALabel()
    {
        SmcPlacedSetup s;
        s.signal = 45;
        // The end candle fixes the label's right edge: 55 x 8 = 440.
        s.end = 55;
        s.status = QStringLiteral("SL");
        s.limit = 100;
        s.stop = 105.5;  // "Stop loss" centred on y 90, its right edge at x 440
        s.target = 95;
        const SmcOverlayPicture picture = buildSmcOverlay({s}, kStyle, kTexts, 11, 0.9);
        const std::vector<indicators::PriceLabelPlacement> &boxes = smcLabelBoxes(picture);
        QCOMPARE(int(boxes.size()), 1);
        const indicators::PriceLabelPlacement &b = boxes[0];
        // Turns the placement into plot pixels: candle and price give the anchor, the offsets move
        // the centre, and half the size leads to the top left corner.
        const QRectF label(b.candleIndex * 8 + b.offsetX - b.width / 2, (110 - b.price) * 20 + b.offsetY - b.height / 2,
                           b.width, b.height);
        QCOMPARE(label.right(), 440.0);

        SwingChipInputs in;
        in.minX = 0;
        in.maxX = 100;
        in.minY = 90;
        in.maxY = 110;
        // The highest and lowest markers are placed at (160, 40) and (240, 360), well away from
        // the chip, so that they do not influence where it goes.
        in.highestIndex = 20;
        in.highestPrice = 108;
        in.lowestIndex = 30;
        in.lowestPrice = 92;
        in.style.chipFont = ui::theme().font(11, QFont::Bold);
        in.style.markerFont = ui::theme().font(12, QFont::Medium);
        // The swing high is at x 400 and y (110 - 105) x 20 = 100, just below the label centred on
        // y 90, so a chip above its level runs into it.
        in.swingLabels = {{Qt::red, true, QStringLiteral("Swing H"), 50, 105}};
        // Captures the inputs by reference, so the second call sees the obstacles added in
        // between. A chip that was not laid out comes back as an empty rectangle.
        auto chipRect = [&] {
            for (const PlacedSwingLabel &l : layoutSwingChips(in, plot::Matrix4(), QSizeF(800, 400)))
                if (l.key == QLatin1String(kSwingChipHigh))
                    return l.rect;
            return QRectF();
        };
        const QRectF free = chipRect();
        QVERIFY(!free.isEmpty());
        // Proves that the setting really produces a collision; otherwise the last check could pass
        // without any avoiding.
        QVERIFY(free.intersects(label));  // without the boxes it would sit on the label
        in.obstacles = boxes;
        const QRectF moved = chipRect();
        // Needed before the next check, because an empty rectangle intersects nothing and a lost
        // chip would pass as one that moved away.
        QVERIFY(!moved.isEmpty());
        QVERIFY2(!moved.intersects(label), qPrintable(QStringLiteral("chip at %1,%2").arg(moved.left()).arg(moved.top())));
    }

    // After a switch to another coin the stored reply stays, but it is not this chart's: nothing
    // is drawn until the new coin's reply arrives.
    void anotherCoinDrawsNothingUntilItsReply()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("1h"));
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("smc")});
        // Both coins get the same reply, so only the tag can tell whose setups they are. The
        // signal lies 250 hours after the first candle, inside the 300 candles waited for below.
        const QByteArray reply = "{\"tested\": true, \"setups\": [{\"signal_time_ms\": "
                                 + QByteArray::number(kFirstOpenMs + 250 * kHourMs)
                                 + ", \"direction\": \"LONG\", \"status\": \"OPEN\", \"limit\": 100, \"stop\": 95, \"target\": 110}]}";
        const auto ethGate = std::make_shared<testsupport::ResponseGate>();
        int ethAsked = 0;
        rig.backend.onHandler("GET", QStringLiteral("/dashboard/smc/overlay"), [&](const testsupport::RecordedRequest &r) {
            testsupport::FakeResponse response = testsupport::FakeResponse::json(200, reply);
            // The symbol holds a slash that may be percent-encoded in the query; it is compared in
            // decoded form.
            if (r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded) == QLatin1String("ETH/USDT")) {
                // The gate holds back the reply for the second coin until the test opens it, which
                // makes the time between request and reply long enough to examine.
                response.gate = ethGate;
                ++ethAsked;
            }
            return response;
        });
        CandleReplyShape eth;
        eth.symbol = QStringLiteral("ETH/USDT");
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}, {QStringLiteral("ETH/USDT"), eth}});
        PriceChartState &chart = rig.makeChart();
        // Empty as long as no reply has been read, so it can be polled from the start.
        auto tag = [&] {
            return chart.smcOverlay() ? chart.smcOverlay()->forTag : QString();
        };
        QWidget plotWidget;
        plotWidget.resize(800, 400);
        SmcOverlayMemo memo;
        // Builds the model as the panel would and looks for the layer by name; a missing layer
        // means there was nothing to draw. One memo serves every call, so a picture kept from the
        // first coin would be noticed after the switch.
        auto drawsSetups = [&] {
            const std::optional<PricePanelBuild> build =
                buildPricePanelModel(chart, 400, pricePanelStyleFor(&plotWidget), &plotWidget, nullptr, nullptr, &memo);
            return build && build->model->layer(QString::fromLatin1(kSmcOverlayLayer)) != nullptr;
        };
        QTRY_COMPARE(tag(), QStringLiteral("BTC/USDT|1h"));
        // A setup is drawn only if its signal time falls on a loaded candle, so the candles have
        // to be there as well as the reply.
        QTRY_VERIFY(chart.payload() && chart.payload()->candleCount() >= 300);
        QVERIFY(drawsSetups());

        chart.selectChartSymbol(QStringLiteral("ETH/USDT"));
        QTRY_VERIFY(chart.payload() && chart.payload()->symbol() == QStringLiteral("ETH/USDT"));
        // Makes sure that the request is under way and waiting at the gate. Without this the
        // checks below might run before the chart had even asked.
        QTRY_COMPARE(ethAsked, 1);
        QCOMPARE(tag(), QStringLiteral("BTC/USDT|1h"));  // kept, never cleared
        QVERIFY(chart.smcSetupsForChart(QStringLiteral("ETH/USDT"), QStringLiteral("1h")).empty());
        // The new candles share the times of the old setup, so it could have been placed on them;
        // only the tag keeps it off the chart.
        QVERIFY(!drawsSetups());

        ethGate->open();
        // The reply replaces the stored one, tag included, and from here on the setups count as
        // this chart's.
        QTRY_COMPARE(tag(), QStringLiteral("ETH/USDT|1h"));
        QCOMPARE(int(chart.smcSetupsForChart(QStringLiteral("ETH/USDT"), QStringLiteral("1h")).size()), 1);
        QVERIFY(drawsSetups());
    }

    void onThePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("dark_1600") << true << 1600;
        QTest::newRow("light_1600") << false << 1600;
        QTest::newRow("dark_420") << true << 420;
        QTest::newRow("light_420") << false << 420;
    }
    // The layer sits right after the TD counts on the page, with the setups of the chart's own
    // candles: a long TP and a short SL with every part, a running and a time-limit one.
    void onThePage()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        // Starts out empty because the setups are built from candles that are not loaded yet. The
        // handler holds a reference, so a later assignment is what the next request receives.
        QByteArray overlay = "{\"setups\": []}";
        rig.backend.onHandler("GET", QStringLiteral("/dashboard/smc/overlay"), [&overlay](const testsupport::RecordedRequest &) {
            return testsupport::FakeResponse::json(200, overlay);
        });
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(width, 900), true, {QStringLiteral("smc"), QStringLiteral("td")});
        PriceChartState &state = w.page->state();
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() >= 300);
        // Lets the first, empty reply finish before the text is replaced, so that the later load
        // is the one that brings the setups.
        QTRY_VERIFY(!state.smcOverlayLoading());
        const std::vector<CandleRecord> &c = state.parseCandlePayloadData();
        const int n = int(c.size());
        // Counts back from the end: t(1) is the last candle and t(60) the sixtieth from the end.
        // Zero would read past the vector, and the largest index used, 70, fits because at least
        // 300 candles were waited for.
        auto t = [&](int i) { return QByteArray::number(c[size_t(n - i)].openTimeMs); };
        // Prices are factors of a candle's own close, for example 0.995 for an entry half a
        // percent below it, so the levels stay near the candles whatever the walk produces.
        auto px = [&](int i, double k) { return QByteArray::number(c[size_t(n - i)].close * k, 'f', 2); };
        overlay = "{\"tested\": true, \"setups\": ["
                  "{\"signal_time_ms\": " + t(60) + ", \"direction\": \"LONG\", \"status\": \"TP\", \"limit\": " + px(60, 0.995) +
                  ", \"stop\": " + px(60, 0.985) + ", \"target\": " + px(60, 1.02) + ", \"exit_time_ms\": " + t(48) +
                  ", \"order_block_time_ms\": " + t(63) + ", \"gap_time_ms\": " + t(62) + ", \"gap_low\": " + px(60, 0.997) +
                  ", \"gap_high\": " + px(60, 1.001) + ", \"break_swing_time_ms\": " + t(70) + ", \"break_level\": " + px(60, 1.004) +
                  ", \"sweep_time_ms\": " + t(66) + ", \"sweep_price\": " + px(60, 0.98) + "},"
                  "{\"signal_time_ms\": " + t(40) + ", \"direction\": \"SHORT\", \"status\": \"SL\", \"limit\": " + px(40, 1.005) +
                  ", \"stop\": " + px(40, 1.015) + ", \"target\": " + px(40, 0.98) + ", \"exit_time_ms\": " + t(33) +
                  ", \"order_block_time_ms\": " + t(43) + ", \"gap_time_ms\": " + t(42) + ", \"gap_low\": " + px(40, 1.0) +
                  ", \"gap_high\": " + px(40, 1.003) + ", \"break_swing_time_ms\": " + t(48) + ", \"break_level\": " + px(40, 0.996) +
                  ", \"sweep_time_ms\": " + t(45) + ", \"sweep_price\": " + px(40, 1.02) + "},"
                  "{\"signal_time_ms\": " + t(25) + ", \"direction\": \"LONG\", \"status\": \"TIME_LIMIT\", \"limit\": " + px(25, 0.996) +
                  ", \"stop\": " + px(25, 0.988) + ", \"target\": " + px(25, 1.015) + ", \"exit_time_ms\": " + t(15) + "},"
                  "{\"signal_time_ms\": " + t(8) + ", \"direction\": \"SHORT\", \"status\": \"OPEN\", \"limit\": " + px(8, 1.003) +
                  ", \"stop\": " + px(8, 1.01) + ", \"target\": " + px(8, 0.985) + "}]}";
        bool saved = true;
        // Stands in for the settings dialog and reports that it was saved, which makes the chart
        // load the overlay again without any window being opened.
        state.setSmcSettingsDialog([&saved]() -> QCoro::Task<bool> { co_return saved; });
        testsupport::run(state.openSmcSettingsFromBadge());
        // Only the second reply carries the tested mark, so waiting for it tells the new overlay
        // from the empty first one.
        QTRY_VERIFY(state.smcOverlay() && state.smcOverlay()->tested);
        // The panel rebuilds some time after the state changes, so the layer has to be waited for
        // separately.
        QTRY_VERIFY(w.page->pricePanel()->lastBuild() && w.page->pricePanel()->lastBuild()->model->layer(QString::fromLatin1(kSmcOverlayLayer)));
        const plot::PlotModel &model = *w.page->pricePanel()->lastBuild()->model;
        int td = -1, smc = -1;
        for (int i = 0; i < int(model.layers.size()); ++i) {
            if (model.layers[size_t(i)]->name() == QString::fromLatin1(kTdCountLayer))
                td = i;
            if (model.layers[size_t(i)]->name() == QString::fromLatin1(kSmcOverlayLayer))
                smc = i;
        }
        // If the counts layer were missing, td would stay -1 and an overlay at index 0 would
        // satisfy the next check by accident.
        QVERIFY(td >= 0);
        QCOMPARE(smc, td + 1);
        // Runs the event loop briefly so that the new model is painted before the picture is
        // taken.
        testsupport::pump(50);
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_smc_%1_%2").arg(dark ? "dark" : "light").arg(width));

        // Built again only when what it is made of changes: not for another build of the same
        // reply and candles, but for other colours.
        PricePanel *panel = w.page->pricePanel();
        // A memo of the test's own, separate from the panel's, so that the builds below are the
        // only ones that change it.
        SmcOverlayMemo memo;
        QVERIFY(buildPricePanelModel(state, panel->panelHeight(), pricePanelStyleFor(panel), panel->plot(), nullptr, nullptr, &memo));
        // Holding a shared pointer keeps the first picture alive. Its address therefore cannot be
        // reused by a new picture, and comparing pointers reliably tells a reused one from a
        // rebuilt one.
        const std::shared_ptr<const SmcOverlayPicture> first = memo.picture;
        QVERIFY(first);
        // Three labels each for the take profit and the stop loss (break, sweep, outcome), plus
        // one each for the time limit and the open setup.
        QCOMPARE(int(first->labels.size()), 8);
        buildPricePanelModel(state, panel->panelHeight(), pricePanelStyleFor(panel), panel->plot(), nullptr, nullptr, &memo);
        QCOMPARE(memo.picture.get(), first.get());
        // The style is taken from the theme anew for the next build, so changing the mode changes
        // the colours while reply and candles stay the same.
        ui::theme().setMode(dark ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        buildPricePanelModel(state, panel->panelHeight(), pricePanelStyleFor(panel), panel->plot(), nullptr, nullptr, &memo);
        QVERIFY(memo.picture.get() != first.get());
    }
};

QV_TEST_CLASS(SmcOverlayLayerTest)
#include "smc_overlay_layer_test.moc"
