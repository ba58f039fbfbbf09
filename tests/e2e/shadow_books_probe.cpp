// Opens the MACD shadow books in the real quorvane_app as an administrator, against a small
// backend on 127.0.0.1 that serves the site information, /login, the dashboard's start requests,
// the books and the live-book record: signs in by keyboard, opens the app search with the mouse,
// types the section's name and takes the first hit with Enter, checks the first
// /dashboard/macd-shadow-books request (the session's token, window 14) and the live-book request
// that only administrators send; saves a picture of the window (e2e_shadow_books_1280.png, in the
// working folder). Closing the window ends the program with exit code 0.
//   e2e_shadow_books_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QSize>

#include "e2e_support.h"

#include <cstdio>

namespace {

const char kCompany[] = "Shadow Desk";
const char kEmail[] = "root@example.com";
const char kPassword[] = "shadow-pass";
const char kToken[] = "e2e-shadow-token";
const char kBooksPath[] = "/dashboard/macd-shadow-books";
const char kLivePath[] = "/admin/strategy/live-book";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

const char kBooks[] =
    R"({"books":[{"book_key":"control","id":1,"book_label":"Live pair","preset_key":"balanced_intraday","trigger":"cross",)"
    R"("is_control":true,"active":true,"confirm_profile":"balanced_intraday","trend_profile":"aggressive","trades":12,"open":2,)"
    R"("closed":10,"wins":6,"losses":4,"win_rate_pct":60,"net_r":3.5,"avg_r":0.35,"net_r_after_costs":2.9,"median_lateness_atr":0.4},)"
    R"({"book_key":"aggressive:cross:relaxed:short","id":2,"preset_key":"aggressive","trigger":"cross","scanner_mode":"not_opposed",)"
    R"("direction_filter":"SHORT","active":false,"trades":3,"net_r":-1.25}],)"
    R"("recent_trades":[{"id":11,"symbol":"BTCUSDT","timeframe":"1h","direction":"LONG","book_key":"control","status":"closed",)"
    R"("entry_time":"2025-03-04 01:00","entry_price":65000.5,"exit_price":66000,"exit_reason":"tp_hit","r_multiple":1.5}],)"
    R"("window_choices":[7,14,30],"last_updated":"2025-03-04 05:06"})";
const char kLiveBook[] =
    R"({"live_book_key":"control","default_book_key":"control","source":"default",)"
    R"("choices":[{"book_key":"control","label":"Live pair","available":true}]})";

e2e::Answer shadowAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Root", "UTC", true), a) || e2e::answerHomeStart(r, a, true))
        return a;
    if (r.method == "GET" && r.path == kBooksPath) {
        a.status = "200 OK";
        a.body = kBooks;
    } else if (r.method == "GET" && r.path == kLivePath) {
        a.status = "200 OK";
        a.body = kLiveBook;
    }
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("shadow_books");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::LoopbackBackend backend(shadowAnswer);
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(kWindowWidth, kWindowHeight), kEmail, kPassword);
        !failed.isEmpty())
        return probe.fail(failed);
    if (const QString failed = probe.search(QStringLiteral("MACD Shadow Books")); !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&]() { return !e2e::requestsTo(backend, kBooksPath).isEmpty(); }))
        return probe.failWithPicture("the section asked for no shadow books (did the search open it?)");
    const e2e::SeenRequest first = e2e::requestsTo(backend, kBooksPath).first();
    if (first.header("Authorization") != QByteArray("Bearer ") + kToken)
        return probe.fail("the books request did not carry the session's token");
    if (first.query.queryItemValue(QStringLiteral("window_days")) != QLatin1String("14"))
        return probe.fail(("the first books request was not for 14 days: " + first.query.toString().toUtf8()).constData());
    if (!e2e::waitFor(10000, [&]() { return !e2e::requestsTo(backend, kLivePath).isEmpty(); }))
        return probe.failWithPicture("the administrator's session asked for no live book");

    probe.rested();
    if (probe.picture(QStringLiteral("e2e_shadow_books_1280.png"), "the books").isEmpty())
        return probe.fail("no picture of the window");
    return probe.finish(
        QStringLiteral("the search opened the MACD shadow books (window 14, with the token) and the live book was read; exit code 0"));
}
