// The home page of the real quorvane_app stays still while nobody touches it: against the fake
// backend and the fake exchange, the probe signs in by keyboard, waits for the Market Brief and the
// price alert engine's first price check (the engine keeps the brief's benchmark coin watched),
// then watches the idle home for 20 s. In that time the engine may fetch the all-symbols price
// list once per 3 s check and no more, and no picture of the brief's area taken along the way may
// show it blank (a rebuilt card shows nothing for a frame). Saves e2e_home_idle_1600.png in the
// working folder. With QV_E2E_HOLD_SECONDS set it then keeps the program open that long, for
// someone to use it by hand on the same display.
//   e2e_home_idle_probe <bundle> [xdotool]
// Qt's headers before X11's, whose macros (Status, None, Bool) clash with them.
#include "fake_home_site.h"
#include "e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>

namespace {

const char kCompany[] = "Home Desk";
const char kToken[] = "e2e-home-token";
constexpr QSize kWindow(1600, 1000);
constexpr int kIdleMs = 20000;
constexpr int kCheckEveryMs = 3000;
// Below the app bar, the greeting and the brief's header: the brief's first row of cards.
const QRect kBriefArea(300, 330, 1000, 260);

// A blank brief: the area shows (almost) one colour, the page's background.
bool looksBlank(const QImage &area)
{
    QSet<QRgb> colours;
    for (int y = 0; y < area.height(); y += 3)
        for (int x = 0; x < area.width(); x += 3) {
            colours.insert(area.pixel(x, y) & 0xF0F0F0u);
            if (colours.size() > 6)
                return false;
        }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("home_idle");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kToken))
        return probe.fail(QStringLiteral("no loopback port"));
    e2e::RunningApp &app = probe.app;
    if (const QString failed = probe.startSignedInOn(site, kCompany, kWindow, QStringLiteral("hana@example.com"), QStringLiteral("home-pass"), 0);
        !failed.isEmpty())
        return probe.fail(failed);
    // The brief loads, and the engine checks the prices of the benchmark it watches.
    if (!e2e::waitFor(20000, [&] { return site.backend.countOf(QStringLiteral("/dashboard/coin-status")) > 0; }))
        return probe.failWithPicture("the home never asked for the Market Brief's coin status");
    if (!e2e::waitFor(20000, [&] { return site.priceListRequests() > 0; }))
        return probe.failWithPicture("the price alert engine never fetched the prices of the brief's benchmark");
    if (!e2e::waitFor(e2e::Probe::kOpenMs, [&] { return !looksBlank(e2e::windowPicture(app.display, app.window, kBriefArea)); }))
        return probe.failWithPicture("the Market Brief shows nothing after its load");
    probe.rested();

    // 20 s of an idle home.
    const int before = site.priceListRequests();
    const int candlesBefore = site.candleRequests();
    int pictures = 0;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < kIdleMs) {
        const QImage area = e2e::windowPicture(app.display, app.window, kBriefArea);
        ++pictures;
        if (area.isNull())
            return probe.fail("no picture of the window");
        if (looksBlank(area))
            return probe.failWithPicture(qPrintable(QStringLiteral("the Market Brief went blank %1 ms into the idle home").arg(idle.elapsed())));
        e2e::settle(60);
    }
    const int fetched = site.priceListRequests() - before;
    // At most ceil(20 / 3) = 7 checks fall in 20 s; one more for a request of a check just
    // before the window that a loaded machine delivers late.
    const int bound = (kIdleMs + kCheckEveryMs - 1) / kCheckEveryMs + 1;
    std::printf("price list fetched %d times in %d s (bound %d); %d pictures of the brief; %d candle requests\n", fetched,
                kIdleMs / 1000, bound, pictures, site.candleRequests() - candlesBefore);
    if (fetched > bound)
        return probe.failWithPicture(qPrintable(QStringLiteral("the idle home fetched the all-symbols price list %1 times in %2 s (at most %3)")
                                       .arg(fetched)
                                       .arg(kIdleMs / 1000)
                                       .arg(bound)));
    const QString picture = QDir::current().filePath(QStringLiteral("e2e_home_idle_1600.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, picture))
        return probe.fail("no picture of the window");
    std::printf("the idle home: %s\n", qPrintable(picture));

    return probe.finish(QStringLiteral("the idle home fetched the price list %1 times in %2 s and the brief never went blank; exit code 0")
                            .arg(fetched)
                            .arg(kIdleMs / 1000));
}
