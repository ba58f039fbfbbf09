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
// Where the app bar's search button sits in a window of that size.
const QPoint kSearchButton(1147, 27);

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
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
    } else if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Root\",\"timezone\":\"UTC\",\"is_admin\":true}";
    } else if (r.method == "GET" && r.path == "/dashboard-data") {
        a.status = "200 OK";
        a.body = "{\"is_admin\":true}";
    } else if (r.method == "GET" && (r.path == "/generic/tables" || r.path == "/user-coins")) {
        a.status = "200 OK";
        a.body = r.path == "/user-coins" ? "[{\"symbol\":\"BTCUSDT\"}]" : "[]";
    } else if (r.method == "GET" && r.path == kBooksPath) {
        a.status = "200 OK";
        a.body = kBooks;
    } else if (r.method == "GET" && r.path == kLivePath) {
        a.status = "200 OK";
        a.body = kLiveBook;
    }
    return a;
}

QList<e2e::SeenRequest> requestsTo(const e2e::LoopbackBackend &backend, const char *path)
{
    QList<e2e::SeenRequest> out;
    for (const e2e::SeenRequest &r : backend.seen)
        if (r.path == path)
            out << r;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_shadow_books_probe <bundle> [xdotool]\n");
        return 2;
    }
    const QString typer = e2e::findXdotool(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (typer.isEmpty())
        return e2e::missingXdotool();
    e2e::LoopbackBackend backend(shadowAnswer);
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    const QString failed = QStringLiteral("e2e_shadow_books_failed.png");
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
    if (!app.type(QStringLiteral("MACD Shadow Books")) || !app.key(QStringLiteral("Return")))
        return app.fail("xdotool could not type the search");
    if (!e2e::waitFor(20000, [&]() { return !requestsTo(backend, kBooksPath).isEmpty(); }))
        return app.fail("the section asked for no shadow books (did the search open it?)", failed);
    const e2e::SeenRequest first = requestsTo(backend, kBooksPath).first();
    if (first.header("Authorization") != QByteArray("Bearer ") + kToken)
        return app.fail("the books request did not carry the session's token");
    if (first.query.queryItemValue(QStringLiteral("window_days")) != QLatin1String("14"))
        return app.fail(("the first books request was not for 14 days: " + first.query.toString().toUtf8()).constData());
    if (!e2e::waitFor(10000, [&]() { return !requestsTo(backend, kLivePath).isEmpty(); }))
        return app.fail("the administrator's session asked for no live book", failed);

    e2e::waitFor(2000, [] { return false; });
    const QString picture = QDir::current().filePath(QStringLiteral("e2e_shadow_books_1280.png"));
    if (!e2e::saveWindowPicture(app.display, app.window, picture))
        return app.fail("no picture of the window");
    std::printf("the books: %s\n", qPrintable(picture));

    const QString closed = e2e::closeProgram(app);
    if (!closed.isEmpty())
        return app.fail(qPrintable(closed));
    std::printf("PASS: the search opened the MACD shadow books (window 14, with the token) and the live book was read; exit code 0\n");
    return 0;
}
