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

#include "wave_candles.h"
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
// Where the Va Zerud section's "Open full screen" button sits in a window of that size.
const QPoint kFullScreenButton(1539, 114);
using e2e::kHourMs;
constexpr int kPageCandles = 300;
// How long the client shares an identical candle request's reply, and a margin over it.
constexpr qint64 kShareWindowMs = 10000;
constexpr qint64 kShareMarginMs = 500;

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
                           {QStringLiteral("data"), e2e::waveCandles(newest, kPageCandles)},
                           {QStringLiteral("last_updated"), QDateTime::fromMSecsSinceEpoch(newest, Qt::UTC).toString(Qt::ISODate)},
                           {QStringLiteral("has_more_history"), !older}};
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

e2e::Answer chartAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Cho", kTimeZone), a))
        return a;
    if (r.method == "GET" && r.path == kCandlesPath) {
        a.status = "200 OK";
        a.body = candlePage(r);
    }
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("chart");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::LoopbackBackend backend(chartAnswer);
    // The dashboard opens on the overview.
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(kWindowWidth, kWindowHeight), kEmail, kPassword);
        !failed.isEmpty())
        return probe.fail(failed);

    // The chart lives in the Va Zerud section: the probe opens the app search, types the section's
    // name and takes the first hit with Enter, then presses the section's "Open full screen"
    // button at the right end of its title row.
    const qsizetype sectionMark = backend.seen.size();
    if (const QString failed = probe.search(QStringLiteral("Va Zerud")); !failed.isEmpty())
        return probe.fail(failed);
    // The section's chart loads its first page and then the page before it. Identical requests
    // within the client's share window get the first one's reply without reaching the backend, and
    // the full-screen chart asks for the same two pages, so the probe opens it only once the
    // section's last candle request is older than that window (however long the section took).
    const auto sectionPaged = [&]() {
        for (const e2e::SeenRequest &r : e2e::requestsTo(backend, kCandlesPath, sectionMark))
            if (r.query.hasQueryItem(QStringLiteral("before_time_ms")))
                return true;
        return false;
    };
    if (!e2e::waitFor(30000, sectionPaged))
        return probe.failWithPicture("the Va Zerud section asked for no candles, or not for the page before its first");
    if (!e2e::waitFor(30000, [&]() {
            const QList<e2e::SeenRequest> loads = e2e::requestsTo(backend, kCandlesPath, sectionMark);
            return backend.elapsedMs() - loads.back().atMs > kShareWindowMs + kShareMarginMs;
        }))
        return probe.failWithPicture("the Va Zerud section kept asking for candles");
    const qsizetype mark = backend.seen.size();
    if (!probe.app.click(kFullScreenButton.x(), kFullScreenButton.y()))
        return probe.fail("xdotool could not click the full-screen button");
    // The full-screen chart loads its first page, then (the view fitted and more history on the
    // backend) the page before its oldest candle.
    const auto olderSeen = [&]() {
        for (const e2e::SeenRequest &r : e2e::requestsTo(backend, kCandlesPath, mark))
            if (r.query.hasQueryItem(QStringLiteral("before_time_ms")))
                return true;
        return false;
    };
    if (!e2e::waitFor(20000, olderSeen))
        return probe.failWithPicture("the full-screen chart asked for no older candles (did the search and the full-screen button open it?)");
    const QList<e2e::SeenRequest> loads = e2e::requestsTo(backend, kCandlesPath, mark);
    const e2e::SeenRequest &first = loads.front();
    if (first.query.hasQueryItem(QStringLiteral("before_time_ms")))
        return probe.fail("the full-screen chart's first candle request already asked for older candles");
    for (const e2e::SeenRequest &r : loads) {
        if (r.header("Authorization") != QByteArray("Bearer ") + kToken)
            return probe.fail("a candle request did not carry the session's token");
        if (r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded) != QLatin1String(kTimeZone))
            return probe.fail(QStringLiteral("a candle request asked for the time zone \"%1\", not the user's")
                                  .arg(r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded)));
    }
    const e2e::SeenRequest *older = nullptr;
    for (const e2e::SeenRequest &r : loads)
        if (!older && r.query.hasQueryItem(QStringLiteral("before_time_ms")))
            older = &r;
    bool numeric = false;
    const qint64 before = older->query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong(&numeric);
    if (!numeric || !servedOldest().contains(before))
        return probe.fail("before_time_ms was not the open time of the oldest candle served");
    if (older->query.queryItemValue(QStringLiteral("symbol")) != QLatin1String("BTCUSDT") ||
        older->query.queryItemValue(QStringLiteral("timeframe")) != QLatin1String("1h"))
        return probe.fail("the older page did not name the symbol and timeframe of the first");

    // The older page is drawn after its reply; then the picture.
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_chart_1600.png"), "the full-screen chart").isEmpty())
        return probe.fail("no picture of the window");
    return probe.finish(QStringLiteral("the search and the section's full-screen button opened the full-screen chart; first page in %1, "
                                       "then before_time_ms=%2; exit code 0")
                            .arg(QLatin1String(kTimeZone))
                            .arg(before));
}
