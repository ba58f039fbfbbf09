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
const QPoint kSearchButton(1147, 27);
// Where the Market Pulse view choice "MACD" sits in a window of that size.
const QPoint kMacdView(355, 114);
// The mode switch above the chart once the view is open.
const QPoint kBreadthMode(170, 194);
const QPoint kTimelineMode(348, 194);

const char kHistory[] = R"json({"symbol":"BTC/USDT","timeframe":"15m","has_more_history":true,"last_updated":"2025-12-17T09:15:00+00:00","data":[{"timestamp":"2025-12-17T08:00:00+00:00","timestamp_ms":1765958400000,"macd_profiles":{"fast":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"early"},"mid":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-2.8,"prev_histogram":-3.6,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":50,"trend":"LONG","bullish":10,"neutral":5,"bearish":8},{"timestamp":"2025-12-17T08:15:00+00:00","timestamp_ms":1765959300000,"macd_profiles":{"fast":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"early"},"mid":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-2.0,"prev_histogram":-2.8,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":55,"trend":"LONG","bullish":11,"neutral":5,"bearish":7},{"timestamp":"2025-12-17T08:30:00+00:00","timestamp_ms":1765960200000,"macd_profiles":{"fast":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"setup"},"slow":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"confirm"},"trend":{"histogram":-1.2,"prev_histogram":-2.0,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":60,"trend":"LONG","bullish":12,"neutral":5,"bearish":6},{"timestamp":"2025-12-17T08:45:00+00:00","timestamp_ms":1765961100000,"macd_profiles":{"fast":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":-0.4,"prev_histogram":-1.2,"dif":0.1,"dea":0.05,"direction":"SHORT","role":"trend"}},"confidence_score":65,"trend":"LONG","bullish":13,"neutral":5,"bearish":5},{"timestamp":"2025-12-17T09:00:00+00:00","timestamp_ms":1765962000000,"macd_profiles":{"fast":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":0.4,"prev_histogram":-0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"trend"}},"confidence_score":70,"trend":"LONG","bullish":14,"neutral":5,"bearish":4},{"timestamp":"2025-12-17T09:15:00+00:00","timestamp_ms":1765962900000,"macd_profiles":{"fast":{"histogram":2.8,"prev_histogram":2.0,"dif":0.1,"dea":0.05,"direction":"LONG","role":"early"},"mid":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"setup"},"slow":{"histogram":2.0,"prev_histogram":1.2,"dif":0.1,"dea":0.05,"direction":"LONG","role":"confirm"},"trend":{"histogram":1.2,"prev_histogram":0.4,"dif":0.1,"dea":0.05,"direction":"LONG","role":"trend"}},"confidence_score":75,"trend":"LONG","bullish":15,"neutral":5,"bearish":3}],"available_symbols":["BTC/USDT","ETH/USDT","SOL/USDT"],"available_timeframes":["1h","15m","5m","4h","30m"],"profiles":["fast","mid","slow","trend"],"price_data":[{"timestamp":"2025-12-17T08:00:00+00:00","close":43000},{"timestamp":"2025-12-17T08:15:00+00:00","close":43050},{"timestamp":"2025-12-17T08:30:00+00:00","close":43100},{"timestamp":"2025-12-17T08:45:00+00:00","close":43150},{"timestamp":"2025-12-17T09:00:00+00:00","close":43200},{"timestamp":"2025-12-17T09:15:00+00:00","close":43250}],"signal_events":[{"timestamp":"2025-12-17T08:30:00+00:00","event":"CONFIRM_LONG"}],"divergences":[{"timestamp":"2025-12-17T08:15:00+00:00","event":"BULLISH_DIVERGENCE"}],"trade_events":[{"entry_time":"2025-12-17T08:45:00+00:00","exit_time":"","entry_price":43100,"direction":"LONG"}]})json";

e2e::Answer historyAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
    } else if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Hana\",\"timezone\":\"UTC\"}";
    } else if (r.method == "GET" && r.path == "/dashboard-data") {
        a.status = "200 OK";
        a.body = "{\"is_admin\":false}";
    } else if (r.method == "GET" && (r.path == "/generic/tables" || r.path == "/user-coins")) {
        a.status = "200 OK";
        a.body = r.path == "/user-coins" ? "[{\"symbol\":\"BTCUSDT\"}]" : "[]";
    } else if (r.method == "GET" && r.path == kHistoryPath) {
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
std::optional<QPoint> barIn(const QString &picture)
{
    const QImage image(picture);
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_signal_history_probe <bundle> [xdotool] [x y]\n");
        return 2;
    }
    const QString typer = e2e::findXdotool(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (typer.isEmpty())
        return e2e::missingXdotool();
    const QPoint macdView = argc > 4 ? QPoint(QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt()) : kMacdView;
    e2e::LoopbackBackend backend(historyAnswer);
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    const QString failed = QStringLiteral("e2e_signal_history_failed.png");
    e2e::RunningApp app;
    const QString started = e2e::startProgram(app, QString::fromLocal8Bit(argv[1]), typer,
                                              [&](QProcessEnvironment &env) { e2e::pointAtLoopback(env, backend.serverPort()); },
                                              kCompany, QSize(kWindowWidth, kWindowHeight));
    if (!started.isEmpty())
        return app.fail(qPrintable(started));
    if (!e2e::signInByKeyboard(app, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)))
        return app.fail("xdotool could not type");
    if (!e2e::waitFor(15000, [&]() { return backend.find("POST", "/login") != nullptr; }))
        return app.fail("Enter in the password field sent no /login", failed);
    e2e::waitFor(3000, [] { return false; });

    if (!app.click(kSearchButton.x(), kSearchButton.y()))
        return app.fail("xdotool could not click the search button");
    e2e::waitFor(1500, [] { return false; });
    if (!app.type(QStringLiteral("Market Pulse")) || !app.key(QStringLiteral("Return")))
        return app.fail("xdotool could not type the search");
    e2e::waitFor(3000, [] { return false; });
    const QString pulse = QDir::current().filePath(QStringLiteral("e2e_signal_history_pulse_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, pulse))
        return app.fail("no picture of the window");
    std::printf("Market Pulse: %s\n", qPrintable(pulse));
    if (!app.click(macdView.x(), macdView.y()))
        return app.fail("xdotool could not click the MACD view");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend).isEmpty(); }))
        return app.fail("the MACD view asked for no signal history (did the click open it?)", failed);
    const e2e::SeenRequest first = historyRequests(backend).first();
    if (first.header("Authorization") != QByteArray("Bearer ") + kToken)
        return app.fail("the history request did not carry the session's token");
    if (first.query.queryItemValue(QStringLiteral("mode")) != QLatin1String("macd"))
        return app.fail(("the first history request was not of the MACD mode: " + first.query.toString().toUtf8()).constData());
    e2e::waitFor(2500, [] { return false; });
    const QString picture = QDir::current().filePath(QStringLiteral("e2e_signal_history_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, picture))
        return app.fail("no picture of the window");
    std::printf("the MACD view: %s\n", qPrintable(picture));

    // Market Breadth: its own request, the bars, and the counts box over a hovered bar.
    if (!app.click(kBreadthMode.x(), kBreadthMode.y()))
        return app.fail("xdotool could not click the Market Breadth mode");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend, QStringLiteral("breadth")).isEmpty(); }))
        return app.fail("the Market Breadth mode asked for no breadth history", failed);
    // The pointer leaves the chart first, so the picture before the hover has no box.
    e2e::xdotool(typer, {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    e2e::waitFor(2500, [] { return false; });
    const QString breadth = QDir::current().filePath(QStringLiteral("e2e_signal_history_breadth_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, breadth))
        return app.fail("no picture of the window");
    std::printf("Market Breadth: %s\n", qPrintable(breadth));
    const std::optional<QPoint> bar = barIn(breadth);
    if (!bar)
        return app.fail("no Market Breadth bar in the picture", failed);
    e2e::xdotool(typer, {QStringLiteral("mousemove"), QString::number(bar->x()), QString::number(bar->y())});
    e2e::waitFor(1500, [] { return false; });
    const QString hover = QDir::current().filePath(QStringLiteral("e2e_signal_history_breadth_hover_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, hover))
        return app.fail("no picture of the window");
    std::printf("a hovered bar: %s\n", qPrintable(hover));
    const int boxed = changedPixels(breadth, hover, QRect(bar->x() - 160, 160, 320, bar->y() - 160));
    if (boxed < 400)
        return app.fail(qPrintable(QStringLiteral("no counts box above the hovered bar (%1 pixels changed)").arg(boxed)), failed);

    // Signal Timeline: its own request.
    if (!app.click(kTimelineMode.x(), kTimelineMode.y()))
        return app.fail("xdotool could not click the Signal Timeline mode");
    if (!e2e::waitFor(20000, [&]() { return !historyRequests(backend, QStringLiteral("signals")).isEmpty(); }))
        return app.fail("the Signal Timeline mode asked for no timeline history", failed);
    e2e::waitFor(2500, [] { return false; });
    const QString timeline = QDir::current().filePath(QStringLiteral("e2e_signal_history_timeline_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, timeline))
        return app.fail("no picture of the window");
    std::printf("Signal Timeline: %s\n", qPrintable(timeline));

    const QString closed = e2e::closeProgram(app);
    if (!closed.isEmpty())
        return app.fail(qPrintable(closed));
    std::printf("PASS: Market Pulse's MACD view asked for the MACD history with the token, the Market Breadth and Signal "
                "Timeline modes for theirs, a hovered bar showed its counts; exit code 0\n");
    return 0;
}
