// One x for one candle, read from the real window: against the fake backend and the fake
// exchange, the probe signs in by keyboard, opens the app search with the mouse, takes "Va Zerud",
// opens the section's chart full screen and saves a picture of it (e2e_chart_panels_1600.png in the
// working folder). From the picture it finds the candle bodies of the price panel and the bars of
// the volume panel under it (runs of columns in the rising or falling colour) and checks that the
// first and the last bar stand under the first and the last candle and that both panels show as
// many: a volume panel mapped over another plot width starts tens of pixels off.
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
// Where the app bar's search button and the Va Zerud section's "Open full screen" button sit.
const QPoint kSearchButton(1467, 27);
const QPoint kFullScreenButton(1539, 114);

bool rising(QRgb c) { return qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 20; }
bool falling(QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 40; }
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

// The vertical bands of rows with candle colours (a few rows of gap join a band).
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

// The centres of the runs of candle-coloured columns inside a band: one per body or bar.
std::vector<double> runCentres(const QImage &picture, const Band &band, int left, int right)
{
    std::vector<double> centres;
    int start = -1;
    for (int x = left; x <= right; ++x) {
        bool coloured = false;
        for (int y = band.top; x < right && y <= band.bottom && !coloured; ++y)
            coloured = candleColoured(picture.pixel(x, y));
        if (coloured && start < 0)
            start = x;
        if (!coloured && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_chart_panels_probe <bundle> [xdotool]\n");
        return 2;
    }
    const QString typer = e2e::findXdotool(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (typer.isEmpty())
        return e2e::missingXdotool();
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kToken)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    e2e::RunningApp app;
    const QString started = e2e::startProgram(app, QString::fromLocal8Bit(argv[1]), typer,
                                              [&](QProcessEnvironment &env) { site.pointAt(env); }, kCompany, kWindow);
    if (!started.isEmpty())
        return app.fail(qPrintable(started));
    const QString failed = QStringLiteral("e2e_chart_panels_failed.png");
    if (!e2e::signInByKeyboard(app, QStringLiteral("pat@example.com"), QStringLiteral("panels-pass")))
        return app.fail("xdotool could not type");
    if (!e2e::waitFor(15000, [&] { return site.sawLogin(); }))
        return app.fail("Enter in the password field sent no /login", failed);
    if (!e2e::waitFor(20000, [&] { return site.backend.countOf(QStringLiteral("/dashboard/coin-status")) > 0; }))
        return app.fail("the home never loaded", failed);
    e2e::waitFor(2000, [] { return false; });

    if (!app.click(kSearchButton.x(), kSearchButton.y()))
        return app.fail("xdotool could not click the search button");
    e2e::waitFor(1500, [] { return false; });
    const int candlesBefore = site.candleRequests();
    if (!app.type(QStringLiteral("Va Zerud")) || !app.key(QStringLiteral("Return")))
        return app.fail("xdotool could not type the search");
    if (!e2e::waitFor(20000, [&] { return site.candleRequests() > candlesBefore; }))
        return app.fail("the Va Zerud section asked for no candles", failed);
    e2e::waitFor(2000, [] { return false; });
    const int sectionCandles = site.candleRequests();
    if (!app.click(kFullScreenButton.x(), kFullScreenButton.y()))
        return app.fail("xdotool could not click the full-screen button");
    if (!e2e::waitFor(20000, [&] { return site.candleRequests() > sectionCandles; }))
        e2e::waitFor(1000, [] { return false; });  // the shared candle reply may serve the full screen
    e2e::waitFor(3000, [] { return false; });

    const QImage picture = e2e::windowPicture(app.display, app.window);
    const QString path = QDir::current().filePath(QStringLiteral("e2e_chart_panels_1600.png"));
    if (picture.isNull() || !picture.save(path))
        return app.fail("no picture of the window");
    std::printf("the full-screen chart: %s\n", qPrintable(path));

    // The plots span the window's width left of the watch list; the price axis and the list lie
    // right of 1000 px, and the side navigation left of 80.
    const int left = 80, right = 1000;
    const std::vector<Band> bands = colouredBands(colouredPerRow(picture, left, right), 3);
    if (bands.size() < 2)
        return app.fail(qPrintable(QStringLiteral("found %1 bands of candle colours, not the price and volume panels")
                                       .arg(bands.size())),
                        failed);
    // The tallest band is the price panel; the volume panel is the next band below it.
    size_t priceBand = 0;
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].height() > bands[priceBand].height())
            priceBand = i;
    if (priceBand + 1 >= bands.size())
        return app.fail("no band of volume bars under the price panel", failed);
    const Band price = bands[priceBand], volume = bands[priceBand + 1];
    const std::vector<double> candles = runCentres(picture, price, left, right);
    const std::vector<double> bars = runCentres(picture, volume, left, right);
    std::printf("price panel rows %d..%d: %zu candles from x %.1f to %.1f; volume rows %d..%d: %zu bars from x %.1f to %.1f\n",
                price.top, price.bottom, candles.size(), candles.empty() ? 0.0 : candles.front(),
                candles.empty() ? 0.0 : candles.back(), volume.top, volume.bottom, bars.size(), bars.empty() ? 0.0 : bars.front(),
                bars.empty() ? 0.0 : bars.back());
    if (candles.size() < 20 || bars.size() < 20)
        return app.fail("too few candles or volume bars to compare", failed);
    constexpr double kTolerance = 1.5;
    if (std::abs(bars.front() - candles.front()) > kTolerance || std::abs(bars.back() - candles.back()) > kTolerance)
        return app.fail(qPrintable(QStringLiteral("the volume bars run from x %1 to %2, the candles from %3 to %4")
                                       .arg(bars.front())
                                       .arg(bars.back())
                                       .arg(candles.front())
                                       .arg(candles.back())),
                        failed);
    if (std::abs(int(bars.size()) - int(candles.size())) > 1)
        return app.fail(qPrintable(QStringLiteral("%1 volume bars under %2 candles").arg(bars.size()).arg(candles.size())), failed);

    const QString closed = e2e::closeProgram(app);
    if (!closed.isEmpty())
        return app.fail(qPrintable(closed));
    std::printf("PASS: %zu candles and %zu volume bars share their first and last centres; exit code 0\n", candles.size(), bars.size());
    return 0;
}
