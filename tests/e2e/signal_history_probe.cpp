// Opens VIRE Dozazo Rizevazo (Signal History, the Market Pulse "macd" view) in the real
// quorvane_app, against a small backend on 127.0.0.1 that serves the site information, /login, the
// dashboard's start requests and the history reply (tests/fixtures/signals/signal_history_macd.json):
// signs in by keyboard, opens Market Pulse through the app search, clicks the view's MACD choice,
// checks the first /dashboard/scanner-signal-history request (the session's token, mode "macd"),
// then clicks the Market Breadth mode (a request of mode "breadth"), hovers a bar (its counts box
// must appear above it) and clicks the Signal Timeline mode (a request of mode "signals"), and
// saves pictures of the window in the working folder: e2e_signal_history_pulse_1280.png before the
// first click, e2e_signal_history_1280.png after it, e2e_signal_history_breadth_1280.png,
// e2e_signal_history_breadth_hover_1280.png and e2e_signal_history_timeline_1280.png. Closing the
// window ends the program with exit code 0.
//   e2e_signal_history_probe <bundle> [xdotool] [x y of the MACD view choice]
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>

#include "e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const char kCompany[] = "History Desk";
const char kEmail[] = "hana@example.com";
const char kPassword[] = "history-pass";
const char kToken[] = "e2e-history-token";
const char kHistoryPath[] = "/dashboard/scanner-signal-history";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// Where the Market Pulse view choice "MACD" sits in a window of that size.
const QPoint kMacdView(355, 114);
// The mode switch above the chart once the view is open.
const QPoint kBreadthMode(170, 194);
const QPoint kTimelineMode(348, 194);

const char kHistory[] = R"json({"symbol":"BTC/USDT","timeframe":"15m","has_more_history":true,"last_updated":"2025-12-17T09:15:00+00:00","data":[{"timestamp":"2025-12-17T08:00:00+00:00","timestamp_ms":1765958400000,"macd_profiles":{"fast":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"early"},"mid":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-2.8,"prev_histogram":-3.6,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":50,"trend":"LONG","bullish":10,"neutral":5,"bearish":8},{"timestamp":"2025-12-17T08:15:00+00:00","timestamp_ms":1765959300000,"macd_profiles":{"fast":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"early"},"mid":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":55,"trend":"LONG","bullish":11,"neutral":5,"bearish":7},{"timestamp":"2025-12-17T08:30:00+00:00","timestamp_ms":1765960200000,"macd_profiles":{"fast":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":60,"trend":"LONG","bullish":12,"neutral":5,"bearish":6},{"timestamp":"2025-12-17T08:45:00+00:00","timestamp_ms":1765961100000,"macd_profiles":{"fast":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":65,"trend":"LONG","bullish":13,"neutral":5,"bearish":5},{"timestamp":"2025-12-17T09:00:00+00:00","timestamp_ms":1765962000000,"macd_profiles":{"fast":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"trend"}},"confidence_score":70,"trend":"LONG","bullish":14,"neutral":5,"bearish":4},{"timestamp":"2025-12-17T09:15:00+00:00","timestamp_ms":1765962900000,"macd_profiles":{"fast":{"histogram":2.8,"prev_histogram":2.0,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"trend"}},"confidence_score":75,"trend":"LONG","bullish":15,"neutral":5,"bearish":3}],"available_symbols":["BTC/USDT","ETH/USDT","SOL/USDT"],"available_timeframes":["1h","15m","5m","4h","30m"],"profiles":["fast","mid","slow","trend"],"price_data":[{"timestamp":"2025-12-17T08:00:00+00:00","close":43000},{"timestamp":"2025-12-17T08:15:00+00:00","close":43050},{"timestamp":"2025-12-17T08:30:00+00:00","close":43100},{"timestamp":"2025-12-17T08:45:00+00:00","close":43150},{"timestamp":"2025-12-17T09:00:00+00:00","close":43200},{"timestamp":"2025-12-17T09:15:00+00:00","close":43250}],"signal_events":[{"timestamp":"2025-12-17T08:30:00+00:00","event":"CONFIRM_LONG"}],"divergences":[{"timestamp":"2025-12-17T08:15:00+00:00","event":"BULLISH_DIVERGENCE"}],"trade_events":[{"entry_time":"2025-12-17T08:45:00+00:00","exit_time":"","entry_price":43100,"direction":"LONG"}]})json";

e2e::Answer historyAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Hana"), a) || e2e::answerHomeStart(r, a))
        return a;
    if (r.method == "GET" && r.path == kHistoryPath) {
        a.status = "200 OK";
        a.body = kHistory;
    }
    return a;
}

QList<e2e::SeenRequest> historyRequests(const e2e::LoopbackBackend &backend, const QString &mode = QString())
{
    QList<e2e::SeenRequest> out;
    for (const e2e::SeenRequest &r : backend.seen)
        if (r.path == kHistoryPath && (mode.isEmpty() || r.query.queryItemValue(QStringLiteral("mode")) == mode))
            out << r;
    return out;
}

// The middle of a coloured bar in a picture of the Market Breadth chart: the first run of at
// least 6 strongly coloured pixels found scanning rows upwards from the bottom of the window.
std::optional<QPoint> barIn(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    auto coloured = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
    };
    for (int y = image.height() - 30; y > 300; y -= 20)
        for (int x = 200; x < image.width() - 200; ++x) {
            int end = x;
            while (end < image.width() && coloured(end, y))
                ++end;
            if (end - x >= 6)
                return QPoint((x + end) / 2, y);
            x = end;
        }
    return std::nullopt;
}

// Pixels that differ between two pictures of the window within `area`.
int changedPixels(const QString &before, const QString &after, const QRect &area)
{
    const QImage a(before), b(after);
    if (a.isNull() || a.size() != b.size())
        return -1;
    int changed = 0;
    const QRect r = area & a.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("signal_history");
    if (const int code = probe.readArguments(argc, argv, " [x y]"); code >= 0)
        return code;
    const QPoint macdView = probe.extra.size() >= 2 ? QPoint(probe.extra[0].toInt(), probe.extra[1].toInt()) : kMacdView;
    e2e::LoopbackBackend backend(historyAnswer);
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(kWindowWidth, kWindowHeight), kEmail, kPassword);
        !failed.isEmpty())
        return probe.fail(failed);
    if (const QString failed = probe.search(QStringLiteral("Market Pulse")); !failed.isEmpty())
        return probe.fail(failed);
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_signal_history_pulse_1280.png"), "Market Pulse").isEmpty())
        return probe.fail("no picture of the window");
    if (!probe.app.click(macdView.x(), macdView.y()))
        return probe.fail("xdotool could not click the MACD view");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend).isEmpty(); }))
        return probe.failWithPicture("the MACD view asked for no signal history (did the click open it?)");
    const e2e::SeenRequest first = historyRequests(backend).first();
    if (first.header("Authorization") != QByteArray("Bearer ") + kToken)
        return probe.fail("the history request did not carry the session's token");
    if (first.query.queryItemValue(QStringLiteral("mode")) != QLatin1String("macd"))
        return probe.fail(("the first history request was not of the MACD mode: " + first.query.toString().toUtf8()).constData());
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_signal_history_1280.png"), "the MACD view").isEmpty())
        return probe.fail("no picture of the window");

    // Market Breadth: its own request, the bars, and the counts box over a hovered bar.
    if (!probe.app.click(kBreadthMode.x(), kBreadthMode.y()))
        return probe.fail("xdotool could not click the Market Breadth mode");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend, QStringLiteral("breadth")).isEmpty(); }))
        return probe.failWithPicture("the Market Breadth mode asked for no breadth history");
    // The pointer leaves the chart first, so the picture before the hover has no box.
    e2e::xdotool(probe.app.typer, {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    if (!e2e::waitFor(e2e::Probe::kOpenMs, [&]() { return barIn(probe.shown()).has_value(); }))
        return probe.failWithPicture("no Market Breadth bar in the picture");
    probe.rested();
    const QString breadth = probe.picture(QStringLiteral("e2e_signal_history_breadth_1280.png"), "Market Breadth");
    if (breadth.isEmpty())
        return probe.fail("no picture of the window");
    const std::optional<QPoint> bar = barIn(QImage(breadth));
    if (!bar)
        return probe.failWithPicture("no Market Breadth bar in the picture");
    const QRect boxArea(bar->x() - 160, 160, 320, bar->y() - 160);
    const QImage unhovered = probe.shown(boxArea);
    e2e::xdotool(probe.app.typer, {QStringLiteral("mousemove"), QString::number(bar->x()), QString::number(bar->y())});
    probe.changed(unhovered, boxArea);
    const QString hover = probe.picture(QStringLiteral("e2e_signal_history_breadth_hover_1280.png"), "a hovered bar");
    if (hover.isEmpty())
        return probe.fail("no picture of the window");
    const int boxed = changedPixels(breadth, hover, boxArea);
    if (boxed < 400)
        return probe.failWithPicture(QStringLiteral("no counts box above the hovered bar (%1 pixels changed)").arg(boxed));

    // Signal Timeline: its own request.
    if (!probe.app.click(kTimelineMode.x(), kTimelineMode.y()))
        return probe.fail("xdotool could not click the Signal Timeline mode");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend, QStringLiteral("signals")).isEmpty(); }))
        return probe.failWithPicture("the Signal Timeline mode asked for no timeline history");
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_signal_history_timeline_1280.png"), "Signal Timeline").isEmpty())
        return probe.fail("no picture of the window");

    return probe.finish(QStringLiteral("Market Pulse's MACD view asked for the MACD history with the token, the Market Breadth and "
                                       "Signal Timeline modes for theirs, a hovered bar showed its counts; exit code 0"));
}
