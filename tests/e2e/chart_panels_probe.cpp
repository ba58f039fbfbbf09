// One x for one candle, read from the real window: against the fake backend and the fake
// exchange, the probe signs in by keyboard, opens the app search with the mouse, takes "Va Zerud",
// opens the section's chart full screen and saves a picture of it (e2e_chart_panels_1600.png in the
// working folder). From the picture it reads, column by column, the direction colour of the candles
// of the price panel and of the bars of the volume panel under it, and checks that both start and
// end in the same columns and that the bar under a candle has that candle's colour: a volume panel
// mapped over another plot width starts tens of pixels off and mixes up its candles.
//   e2e_chart_panels_probe <bundle> [xdotool]
// Qt's headers before X11's, whose macros (Status, None, Bool) clash with them.
#include "fake_home_site.h"
#include "e2e_support.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <vector>

namespace {

const char kCompany[] = "Chart Panels Desk";
const char kToken[] = "e2e-chart-panels-token";
constexpr QSize kWindow(1600, 1000);
// Where the Va Zerud section's "Open full screen" button sits.
const QPoint kFullScreenButton(1539, 114);

// The chart's rising green and falling red, and nothing else (the moving averages' orange, blue
// and purple, the texts).
bool rising(QRgb c) { return qGreen(c) > 120 && qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 40; }
bool falling(QRgb c) { return qRed(c) > 160 && qGreen(c) < 120 && qBlue(c) < 120; }
bool candleColoured(QRgb c) { return rising(c) || falling(c); }

// Per row, how many pixels between `left` and `right` have a candle colour.
std::vector<int> colouredPerRow(const QImage &picture, int left, int right)
{
    std::vector<int> rows(size_t(picture.height()), 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = left; x < right; ++x)
            rows[size_t(y)] += candleColoured(picture.pixel(x, y)) ? 1 : 0;
    return rows;
}

struct Band {
    int top = 0, bottom = -1;
    int height() const { return bottom - top + 1; }
};

// The vertical bands of rows with many candle-coloured pixels (a few rows of gap join a band).
std::vector<Band> colouredBands(const std::vector<int> &rows, int minPixels)
{
    std::vector<Band> bands;
    int gap = 0;
    for (int y = 0; y < int(rows.size()); ++y) {
        if (rows[size_t(y)] >= minPixels) {
            if (bands.empty() || gap > 6)
                bands.push_back({y, y});
            bands.back().bottom = y;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return bands;
}

// Per column of a band: +1 where the candle (or bar) there rises, -1 where it falls, 0 where
// there is none. A column needs three pixels of the colour: a 1 px price line does not count.
std::vector<int> columnDirections(const QImage &picture, const Band &band, int left, int right)
{
    std::vector<int> out;
    for (int x = left; x < right; ++x) {
        int up = 0, down = 0;
        for (int y = band.top; y <= band.bottom; ++y) {
            const QRgb c = picture.pixel(x, y);
            up += rising(c) ? 1 : 0;
            down += falling(c) ? 1 : 0;
        }
        out.push_back(up >= 3 && up >= down ? 1 : down >= 3 ? -1 : 0);
    }
    return out;
}

int firstMarked(const std::vector<int> &columns)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] != 0)
            return int(i);
    return -1;
}

int lastMarked(const std::vector<int> &columns)
{
    for (size_t i = columns.size(); i-- > 0;)
        if (columns[i] != 0)
            return int(i);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("chart_panels");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kToken))
        return probe.fail(QStringLiteral("no loopback port"));
    e2e::RunningApp &app = probe.app;
    if (const QString failed = probe.startSignedInOn(site, kCompany, kWindow, QStringLiteral("pat@example.com"), QStringLiteral("panels-pass"), 0);
        !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&] { return site.backend.countOf(QStringLiteral("/dashboard/coin-status")) > 0; }))
        return probe.failWithPicture("the home never loaded");
    probe.rested();

    const int candlesBefore = site.candleRequests();
    if (const QString failed = probe.search(QStringLiteral("Va Zerud")); !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&] { return site.candleRequests() > candlesBefore; }))
        return probe.failWithPicture("the Va Zerud section asked for no candles");
    probe.rested();
    const int sectionCandles = site.candleRequests();
    const QImage section = probe.shown();
    if (!app.click(kFullScreenButton.x(), kFullScreenButton.y()))
        return probe.fail("xdotool could not click the full-screen button");
    if (!probe.changed(section))
        return probe.failWithPicture("the full-screen button opened nothing");
    // Its own candle request, unless the section's shared reply served it.
    e2e::waitFor(20000, [&] { return site.candleRequests() > sectionCandles; });
    probe.rested();

    const QImage picture = e2e::windowPicture(app.display, app.window);
    const QString path = QDir::current().filePath(QStringLiteral("e2e_chart_panels_1600.png"));
    if (picture.isNull() || !picture.save(path))
        return probe.fail("no picture of the window");
    std::printf("the full-screen chart: %s\n", qPrintable(path));

    // The plots lie right of the drawing strip and left of the price axis and the watch list.
    const int left = 60, right = 1200;
    const std::vector<Band> bands = colouredBands(colouredPerRow(picture, left, right), 12);
    if (bands.size() < 2)
        return probe.failWithPicture(qPrintable(QStringLiteral("found %1 bands of candle colours, not the price and volume panels")
                                       .arg(bands.size())));
    // The tallest band is the price panel; the volume panel is the next band below it.
    size_t priceBand = 0;
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].height() > bands[priceBand].height())
            priceBand = i;
    if (priceBand + 1 >= bands.size())
        return probe.failWithPicture("no band of volume bars under the price panel");
    const Band price = bands[priceBand], volume = bands[priceBand + 1];
    const std::vector<int> candles = columnDirections(picture, price, left, right);
    const std::vector<int> bars = columnDirections(picture, volume, left, right);
    const int candlesFrom = firstMarked(candles) + left, candlesTo = lastMarked(candles) + left;
    const int barsFrom = firstMarked(bars) + left, barsTo = lastMarked(bars) + left;
    // Where both show something, they show the same direction: the bar under a candle is that candle's.
    int both = 0, agree = 0;
    for (size_t i = 0; i < candles.size(); ++i)
        if (candles[i] != 0 && bars[i] != 0) {
            ++both;
            agree += candles[i] == bars[i] ? 1 : 0;
        }
    std::printf("price panel rows %d..%d: candles from x %d to %d; volume rows %d..%d: bars from x %d to %d; %d of %d columns agree\n",
                price.top, price.bottom, candlesFrom, candlesTo, volume.top, volume.bottom, barsFrom, barsTo, agree, both);
    if (candlesTo - candlesFrom < 200 || barsTo - barsFrom < 200)
        return probe.failWithPicture("too few candles or volume bars to compare");
    if (std::abs(barsFrom - candlesFrom) > 2 || std::abs(barsTo - candlesTo) > 2)
        return probe.failWithPicture(qPrintable(QStringLiteral("the volume bars run from x %1 to %2, the candles from %3 to %4")
                                       .arg(barsFrom)
                                       .arg(barsTo)
                                       .arg(candlesFrom)
                                       .arg(candlesTo)));
    if (agree < both * 9 / 10)
        return probe.failWithPicture(qPrintable(QStringLiteral("only %1 of %2 columns show a bar of the candle's direction").arg(agree).arg(both)));

    return probe.finish(QStringLiteral("the candles and the volume bars run from x %1 to %2 and agree in %3 of %4 columns; exit code 0")
                            .arg(candlesFrom)
                            .arg(candlesTo)
                            .arg(agree)
                            .arg(both));
}
