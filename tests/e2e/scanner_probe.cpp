// Opens Scanner Intelligence in the real quorvane_app, against a small backend on 127.0.0.1 that
// serves the site information, /login, the dashboard's start requests and the scanner's replies:
// signs in by keyboard (the isolated environment has no keychain, so no session is remembered),
// opens the app search with the mouse, types the section's name and takes the first hit with
// Enter, checks the first /dashboard/scanner-intelligence request (the session's token, view
// "leaders", window 24), clicks the Summary card of the reply's first bullish coin and checks the
// Signal Replay request for that coin; saves a picture of the window (e2e_scanner_1280.png, in the
// working folder); chooses the alert rules in the header's actions menu by keyboard and checks
// that they are fetched, then closes their dialog. Closing the window ends the program with exit
// code 0.
//   e2e_scanner_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>

#include "e2e_support.h"

#include <cstdio>

namespace {

const char kCompany[] = "Scanner Desk";
const char kEmail[] = "sam@example.com";
const char kPassword[] = "scan-pass";
const char kToken[] = "e2e-scanner-token";
const char kScannerPath[] = "/dashboard/scanner-intelligence";
const char kFirstBullish[] = "SOLUSDT";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// Where the first Summary card sits in a window of that size.
const QPoint kFirstCard(700, 460);
// Where that card shows its rank and coin.
const QRect kFirstCardName(110, 440, 200, 45);
// The card header's actions menu (the three dots at its end).
const QPoint kActionsButton(1229, 162);
const char kRulesPath[] = "/dashboard/scanner-intelligence/alert-rules";

const char kLeaders[] =
    R"({"view":"leaders","status":"ready","symbol":"ALL","timeframe":"15m","available_timeframes":["5m","15m","1h"],)"
    R"("summary_top_limit":10,"data_age_seconds":40,"rollup_progress_pct":100,"leaderboard":[)"
    R"({"symbol":"SOLUSDT","direction":"BULLISH","latest_direction":"BULLISH","confidence":81.2,"stability":72.5,"direction_changes":1,"confirmed_count":4},)"
    R"({"symbol":"BTCUSDT","direction":"BULLISH","confidence":77.5,"stability":88,"confirmed_count":2},)"
    R"({"symbol":"ETHUSDT","direction":"BEARISH","confidence":69.9,"stability":64,"confirmed_count":1}]})";
const char kReplay[] =
    R"({"view":"replay","status":"ready","symbol":"SOLUSDT","timeframe":"15m","replay":[],"trade_outcomes":[]})";

e2e::Answer scannerAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Sam"), a) || e2e::answerHomeStart(r, a))
        return a;
    if (r.method == "GET" && r.path == kRulesPath) {
        a.status = "200 OK";
        a.body = R"({"data":[{"id":4,"symbol":"SOLUSDT","timeframe":null,"condition_type":"confirmed_breakout",)"
                 R"("direction":null,"min_confidence":70.0,"cooldown_minutes":30,"enabled":true}]})";
    } else if (r.method == "GET" && r.path == kScannerPath) {
        a.status = "200 OK";
        a.body = r.query.queryItemValue(QStringLiteral("view")) == QLatin1String("replay") ? kReplay : kLeaders;
    }
    return a;
}

QList<e2e::SeenRequest> scannerRequests(const e2e::LoopbackBackend &backend) { return e2e::requestsTo(backend, kScannerPath); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("scanner");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::LoopbackBackend backend(scannerAnswer);
    // The dashboard opens on the overview.
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(kWindowWidth, kWindowHeight), kEmail, kPassword);
        !failed.isEmpty())
        return probe.fail(failed);
    if (const QString failed = probe.search(QStringLiteral("Scanner Intelligence")); !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&]() { return !scannerRequests(backend).isEmpty(); }))
        return probe.failWithPicture("the section asked for no scanner reading (did the search open it?)");
    const e2e::SeenRequest first = scannerRequests(backend).first();
    if (first.header("Authorization") != QByteArray("Bearer ") + kToken)
        return probe.fail("the scanner request did not carry the session's token");
    if (first.query.queryItemValue(QStringLiteral("view")) != QLatin1String("leaders")
        || first.query.queryItemValue(QStringLiteral("window_hours")) != QLatin1String("24"))
        return probe.fail(("the first scanner request was not the Summary of 24 hours: " + first.query.toString().toUtf8()).constData());

    // The Summary shows its cards; the first bullish one opens its coin in Signal Replay.
    if (!e2e::waitFor(e2e::Probe::kOpenMs, [&] { return probe.inked(kFirstCardName); }))
        return probe.failWithPicture("the Summary showed no first card");
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_scanner_1280.png"), "the Summary").isEmpty())
        return probe.fail("no picture of the window");
    if (!probe.app.click(kFirstCard.x(), kFirstCard.y()))
        return probe.fail("xdotool could not click the card");
    const auto replaySeen = [&]() {
        for (const e2e::SeenRequest &r : scannerRequests(backend))
            if (r.query.queryItemValue(QStringLiteral("view")) == QLatin1String("replay"))
                return true;
        return false;
    };
    if (!e2e::waitFor(15000, replaySeen))
        return probe.failWithPicture("a click on the first Summary card asked for no Signal Replay");
    for (const e2e::SeenRequest &r : scannerRequests(backend))
        if (r.query.queryItemValue(QStringLiteral("view")) == QLatin1String("replay")
            && r.query.queryItemValue(QStringLiteral("symbol")) != QLatin1String(kFirstBullish))
            return probe.fail("the Signal Replay request was not for the card's coin");

    // The actions menu by keyboard: its third entry opens the alert rules, which are fetched.
    probe.rested();
    const QImage beforeMenu = probe.shown();
    if (!probe.app.click(kActionsButton.x(), kActionsButton.y()))
        return probe.fail("xdotool could not click the actions menu");
    if (!probe.changed(beforeMenu))
        return probe.failWithPicture("the actions menu did not open");
    if (!probe.app.key(QStringLiteral("Down")) || !probe.app.key(QStringLiteral("Down")) || !probe.app.key(QStringLiteral("Down"))
        || !probe.app.key(QStringLiteral("Return")))
        return probe.fail("xdotool could not choose in the menu");
    if (!e2e::waitFor(15000, [&]() { return backend.find("GET", kRulesPath) != nullptr; }))
        return probe.failWithPicture("the menu's alert rules asked for no rules");
    // The dialog is open over the window: Escape closes it, so the window can be closed.
    probe.rested();
    const QImage withDialog = probe.shown();
    probe.app.key(QStringLiteral("Escape"));
    if (!probe.changed(withDialog))
        return probe.failWithPicture("Escape did not close the alert rules");

    return probe.finish(QStringLiteral("the search opened Scanner Intelligence (view leaders, window 24, with the token); the first "
                                       "bullish card asked for the replay of %1; the actions menu fetched the alert rules; exit code 0")
                            .arg(QLatin1String(kFirstBullish)));
}
