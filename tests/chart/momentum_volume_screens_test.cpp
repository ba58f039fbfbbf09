// The RSI, KDJ, OBV, BRAR, WVF and volume panels on a real chart page under the price panel:
// their charts and readings follow the crosshair candle, and their screenshots.
#include "chart_page_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/momentum_volume.h"
#include "chart/model/candle_payload.h"
#include "chart/panels/indicator_panel.h"
#include "chart/price_panel/price_panel.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace chart;
using namespace charttest;

namespace {

// Opens a chart page with six panels for each pairing of language, theme and width, puts the
// crosshair on an overbought candle and checks the readings before the picture is saved. The
// candle is searched for in the visible range, so the test does not depend on a fixed index. The
// helpers read the loaded candles without a null check and must therefore run after the wait for
// the page has succeeded. Language and theme are shared settings and are chosen before the page is
// made.
const QStringList kMomentumVolumePanels{QStringLiteral("volume"), QStringLiteral("rsi"), QStringLiteral("kdj"),
                                        QStringLiteral("obv"),    QStringLiteral("brar"), QStringLiteral("wvf")};

// Waits up to 10 s for at least 300 candles and a first build of the price panel. The order of the
// conditions matters: the count is read once the payload is known to exist.
bool waitForWalk(PageWindow &w)
{
    return QTest::qWaitFor([&] {
        return w.page->state().payload() && w.page->state().payload()->candleCount() >= 300
            && w.page->pricePanel()->lastBuild().has_value();
    }, 10000);
}

// The last visible candle whose RSI 12 is overbought, or -1.
int overboughtCandle(PriceChartState &state)
{
    const int n = state.payload()->candleCount();
    const indicators::RsiSeries &rsi = indicators::rsiSeries(state.indicatorCache());
    const plot::IndexRange visible = state.visibleCandleRange(n);
    // The visible range is cut to the candles that exist before it is used as an index. The scan
    // runs from the right and so finds the latest match; a NaN fails the comparison and is passed
    // over.
    for (int i = std::min(visible.last, n - 1); i >= std::max(visible.first, 0); --i)
        if (rsi[1][size_t(i)] >= 70)
            return i;
    return -1;
}

// Tells whether the visible range, cut to the existing candles, holds a high-fear candle; without
// one the screenshot would lack the second kind of WVF bar.
bool highFearInView(PriceChartState &state)
{
    const int n = state.payload()->candleCount();
    const indicators::WvfSeries &wvf = indicators::wvfSeries(state.indicatorCache());
    const plot::IndexRange visible = state.visibleCandleRange(n);
    for (int i = std::max(visible.first, 0); i <= std::min(visible.last, n - 1); ++i)
        if (wvf.highFear[size_t(i)])
            return true;
    return false;
}

// Tries the panel's reading line and then its legend, and takes the first with text. Neither being
// found gives an empty string, on which the callers' text checks fail.
QString readingText(QWidget *root, const QString &panelId)
{
    for (const QString &key : {indicatorReadingKey(panelId), indicatorLegendKey(panelId)})
        if (auto *label = root->findChild<chart::ReadoutLineView *>(key); label && !label->text().isEmpty())
            return label->text();
    return {};
}

} // namespace

class MomentumVolumeScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each data row, also after a failed one, so the Chinese row does not
    // leave its language to later tests.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::newRow("light_1280") << "en" << false << 1280 << "panels_momentum_volume_light_1280";
        QTest::newRow("dark_1280") << "en" << true << 1280 << "panels_momentum_volume_dark_1280";
        QTest::newRow("light_480") << "en" << false << 480 << "panels_momentum_volume_light_480";
        QTest::newRow("dark_480") << "en" << true << 480 << "panels_momentum_volume_dark_480";
        QTest::newRow("zh_Hant") << "zh_Hant" << true << 1280 << "panels_momentum_volume_zh_Hant";
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, name);
        l10n::CurrentCatalogue::instance().setLocale(locale);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(width, width < 600 ? 1500 : 1700), true, kMomentumVolumePanels);
        QVERIFY(waitForWalk(w));
        testsupport::pump(50);
        // The price panel takes most of the height: the panels come into view below it.
        if (auto *scroll = w.page->findChild<QScrollArea *>()) {
            // The maximum is read after the first pump, when the layout has had time to settle.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            testsupport::pump(50);
        }
        PriceChartState &state = w.page->state();
        const int candle = overboughtCandle(state);
        QVERIFY2(candle >= 0, "no overbought candle in view");
        QVERIFY(highFearInView(state));
        // The readings follow the crosshair, so the overbought text can be expected once it is on
        // the candle found above.
        state.setCrosshairIndex(candle);
        testsupport::pump(50);
        for (const QString &id : kMomentumVolumePanels)
            QVERIFY2(testsupport::isShown(&w.window, indicatorChartKey(id)), qPrintable(id));
        const QString rsi = readingText(&w.window, QStringLiteral("rsi"));
        // The rows use two languages, English and Traditional Chinese, so one choice covers them.
        QVERIFY2(rsi.contains(locale == QStringLiteral("en") ? QStringLiteral("RSI Overbought") : QStringLiteral("RSI 超買")),
                 qPrintable(rsi));
        QVERIFY(readingText(&w.window, QStringLiteral("volume")).contains(QStringLiteral("MA(10)")));
        testsupport::saveScreenshot(&w.window, name);
    }
};

QV_TEST_CLASS(MomentumVolumeScreensTest)
#include "momentum_volume_screens_test.moc"
