// Opens the full-screen price chart of the real quorvane_app, against a small backend on
// 127.0.0.1 that serves the site information, /login and the stored candles: signs in by keyboard
// as the keyboard sign-in probe does, opens the app search with the mouse, types "Va Zerud" and
// takes the first hit with Enter, clicks the section's "Open full screen" button, then checks that
// the full-screen chart asked /dashboard/price-candles for a first page in the user's time zone
// and then for the page before its oldest candle (before_time_ms), and saves a picture of the
// window (e2e_chart_1600.png, in the working folder: the window is 1600 px wide). Closing the
// window ends the program with exit code 0.
//   e2e_chart_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include "e2e_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char kCompany[] = "Chart Desk";
const char kEmail[] = "cho@example.com";
const char kPassword[] = "chart-pass";
const char kToken[] = "e2e-chart-token";
const char kTimeZone[] = "Asia/Kuala_Lumpur";  // the user's, not the machine's
const char kCandlesPath[] = "/dashboard/price-candles";
constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;
// Where the app bar's search button and the Va Zerud section's "Open full screen" button sit in
// a window of that size.
const QPoint kSearchButton(1467, 27);
const QPoint kFullScreenButton(1539, 114);
constexpr qint64 kHourMs = 3600 * 1000;
constexpr int kPageCandles = 300;

// Hourly candles: a gentle wave, the newest opening at `newestOpenMs`.
QJsonArray hourlyCandles(qint64 newestOpenMs, int count)
{
    QJsonArray list;
    for (int i = count - 1; i >= 0; --i) {
        const qint64 open = newestOpenMs - qint64(i) * kHourMs;
        const double base = 60000 + 1500 * std::sin(double(open / kHourMs) / 17.0) + 400 * std::sin(double(open / kHourMs) / 3.0);
        const double close = base + ((open / kHourMs) % 3 == 0 ? -180 : 150);
        list.append(QJsonObject{{QStringLiteral("open_time_ms"), double(open)},
                                {QStringLiteral("timestamp"), QDateTime::fromMSecsSinceEpoch(open, Qt::UTC).toString(Qt::ISODate)},
                                {QStringLiteral("open"), base},
                                {QStringLiteral("high"), std::max(base, close) + 120},
                                {QStringLiteral("low"), std::min(base, close) - 120},
                                {QStringLiteral("close"), close},
                                {QStringLiteral("volume"), 1000 + double((open / kHourMs) % 7) * 250}});
    }
    return list;
}

// The open time of the oldest candle of every first page served.
QList<qint64> &servedOldest()
{
    static QList<qint64> times;
    return times;
}

// A page of candles: the newest hours without before_time_ms, else the hours before it (the
// backend has no older ones).
QByteArray candlePage(const e2e::SeenRequest &r)
{
    const qint64 nowHour = QDateTime::currentMSecsSinceEpoch() / kHourMs * kHourMs;
    const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
    const qint64 newest = older ? r.query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong() / kHourMs * kHourMs - kHourMs
                                : nowHour;
    if (!older)
        servedOldest() << newest - qint64(kPageCandles - 1) * kHourMs;
    QJsonArray timeframes;
    for (const char *code : {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"})
        timeframes.append(QString::fromLatin1(code));
    const QJsonObject page{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                           {QStringLiteral("timeframe"), QStringLiteral("1h")},
                           {QStringLiteral("available_symbols"), QJsonArray{QStringLiteral("BTCUSDT")}},
                           {QStringLiteral("available_timeframes"), timeframes},
                           {QStringLiteral("data"), hourlyCandles(newest, kPageCandles)},
                           {QStringLiteral("last_updated"), QDateTime::fromMSecsSinceEpoch(newest, Qt::UTC).toString(Qt::ISODate)},
                           {QStringLiteral("has_more_history"), !older}};
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

e2e::Answer chartAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
    } else if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Cho\",\"timezone\":\"" + kTimeZone + "\"}";
    } else if (r.method == "GET" && r.path == kCandlesPath) {
        a.status = "200 OK";
        a.body = candlePage(r);
    }
    return a;
}

// The candle requests seen from `from` on.
QList<e2e::SeenRequest> candleRequests(const e2e::LoopbackBackend &backend, qsizetype from = 0)
{
    QList<e2e::SeenRequest> out;
    for (qsizetype i = from; i < backend.seen.size(); ++i)
        if (backend.seen[i].path == kCandlesPath)
            out << backend.seen[i];
    return out;
}

int failWithPicture(const char *what, QProcess &p, Display *d, Window w)
{
    const QString path = QDir::current().filePath(QStringLiteral("e2e_chart_failed.png"));
    if (w && e2e::saveWindowPicture(d, w, path))
        std::fprintf(stderr, "the window as it was: %s\n", qPrintable(path));
    return e2e::fail(what, p);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_chart_probe <bundle> [xdotool]\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    const QString typer = e2e::findXdotool(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (typer.isEmpty())
        return e2e::missingXdotool();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FAIL: no X display\n");
        return 1;
    }
    XSetErrorHandler(e2e::ignoreGoneWindow);
    e2e::LoopbackBackend backend(chartAnswer);
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    QTemporaryDir home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    e2e::pointAtLoopback(env, backend.serverPort());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(bundle + QStringLiteral("/quorvane_app"), {});
    if (!p.waitForStarted(10000))
        return e2e::fail("the program did not start", p);
    const Window root = DefaultRootWindow(display);

    Window w = 0;
    if (!e2e::waitFor(30000, [&]() { return p.state() == QProcess::Running && (w = e2e::findWindow(display, root, kCompany)); }))
        return e2e::fail("no window took the company name from the site information", p);
    const QString window = QString::number(qulonglong(w));
    // No window manager runs: the probe sizes the window and gives it the focus, as one would.
    if (!e2e::xdotool(typer, {QStringLiteral("windowsize"), window, QString::number(kWindowWidth), QString::number(kWindowHeight)}))
        return e2e::fail("xdotool could not size the window", p);
    if (!e2e::xdotool(typer, {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")}))
        return e2e::fail("xdotool could not move the window", p);
    if (!e2e::xdotool(typer, {QStringLiteral("windowfocus"), window}))
        return e2e::fail("xdotool could not focus the window", p);
    e2e::waitFor(700, [] { return false; });
    const bool typed = e2e::typeText(typer, QString::fromLatin1(kEmail)) && e2e::pressKey(typer, QStringLiteral("Return")) &&
                       e2e::typeText(typer, QString::fromLatin1(kPassword)) && e2e::pressKey(typer, QStringLiteral("Return"));
    if (!typed)
        return e2e::fail("xdotool could not type", p);
    if (!e2e::waitFor(15000, [&]() { return backend.find("POST", "/login") != nullptr; }))
        return failWithPicture("Enter in the password field sent no /login", p, display, w);

    // The dashboard opens on the overview.
    e2e::waitFor(3000, [] { return false; });

    // The chart lives in the Va Zerud section: the probe opens the app search (the magnifier at
    // the app bar's right end), types the section's name and takes the first hit with Enter, then
    // presses the section's "Open full screen" button at the right end of its title row.
    const auto click = [&](int x, int y) {
        return e2e::xdotool(typer, {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                                    QStringLiteral("1")});
    };
    if (!click(kSearchButton.x(), kSearchButton.y()))
        return e2e::fail("xdotool could not click the search button", p);
    e2e::waitFor(1500, [] { return false; });
    if (!e2e::typeText(typer, QStringLiteral("Va Zerud")) || !e2e::pressKey(typer, QStringLiteral("Return")))
        return e2e::fail("xdotool could not type the search", p);
    // The section's chart loads its candles; identical requests within the client's share window
    // get that reply, so the probe waits it out before it opens the full-screen chart.
    const qsizetype sectionMark = backend.seen.size();
    if (!e2e::waitFor(20000, [&]() { return !candleRequests(backend, sectionMark).isEmpty(); }))
        return failWithPicture("the Va Zerud section asked for no candles", p, display, w);
    e2e::waitFor(11000, [] { return false; });
    const qsizetype mark = backend.seen.size();
    if (!click(kFullScreenButton.x(), kFullScreenButton.y()))
        return e2e::fail("xdotool could not click the full-screen button", p);
    // The full-screen chart loads its first page, then (the view fitted and more history on the
    // backend) the page before its oldest candle.
    const auto olderSeen = [&]() {
        for (const e2e::SeenRequest &r : candleRequests(backend, mark))
            if (r.query.hasQueryItem(QStringLiteral("before_time_ms")))
                return true;
        return false;
    };
    if (!e2e::waitFor(20000, olderSeen))
        return failWithPicture("the full-screen chart asked for no older candles (did the search and the full-screen button open it?)", p, display, w);
    const QList<e2e::SeenRequest> loads = candleRequests(backend, mark);
    const e2e::SeenRequest &first = loads.front();
    if (first.query.hasQueryItem(QStringLiteral("before_time_ms")))
        return e2e::fail("the full-screen chart's first candle request already asked for older candles", p);
    for (const e2e::SeenRequest &r : loads) {
        if (r.header("Authorization") != QByteArray("Bearer ") + kToken)
            return e2e::fail("a candle request did not carry the session's token", p);
        if (r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded) != QLatin1String(kTimeZone))
            return e2e::fail(("a candle request asked for the time zone \"" +
                              r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded).toUtf8() +
                              "\", not the user's").constData(), p);
    }
    const e2e::SeenRequest *older = nullptr;
    for (const e2e::SeenRequest &r : loads)
        if (!older && r.query.hasQueryItem(QStringLiteral("before_time_ms")))
            older = &r;
    bool numeric = false;
    const qint64 before = older->query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong(&numeric);
    if (!numeric || !servedOldest().contains(before))
        return e2e::fail("before_time_ms was not the open time of the oldest candle served", p);
    if (older->query.queryItemValue(QStringLiteral("symbol")) != QLatin1String("BTCUSDT") ||
        older->query.queryItemValue(QStringLiteral("timeframe")) != QLatin1String("1h"))
        return e2e::fail("the older page did not name the symbol and timeframe of the first", p);

    // The older page is drawn after its reply; then the picture.
    e2e::waitFor(1500, [] { return false; });
    const QString picture = QDir::current().filePath(QStringLiteral("e2e_chart_1600.png"));
    if (!e2e::saveWindowPicture(display, w, picture))
        return e2e::fail("no picture of the window", p);
    std::printf("the full-screen chart: %s\n", qPrintable(picture));

    e2e::sendClose(display, w);
    if (!e2e::waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: the search and the section's full-screen button opened the full-screen chart; first page in %s, then before_time_ms=%lld; exit code 0\n",
                kTimeZone, before);
    XCloseDisplay(display);
    return 0;
}
