// The real quorvane_app reaches the signed-in dashboard, against a small backend on 127.0.0.1:
// signs in with the keyboard (the isolated environment has no keychain, so no session can be
// remembered between runs), then waits for the dashboard's own start requests (/dashboard-data,
// /generic/tables and /user-coins with the new token), which only the dashboard page sends, and
// saves a picture of the window with the greeting (e2e_dashboard_1280.png, in the working folder).
// Closes the window and checks the exit code.
//   e2e_dashboard_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "e2e_support.h"

#include <cstdio>

namespace {

const char kCompany[] = "Dashboard Desk";
const char kEmail[] = "dana@example.com";
const char kPassword[] = "dash-pass";
const char kToken[] = "e2e-dashboard-token";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

e2e::Answer dashboardAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
    } else if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Dana  Lee\",\"timezone\":\"UTC\"}";
    } else if (r.method == "GET" && r.path == "/dashboard-data") {
        a.status = "200 OK";
        a.body = "{\"is_admin\":false}";
    } else if (r.method == "GET" && (r.path == "/generic/tables" || r.path == "/user-coins")) {
        a.status = "200 OK";
        a.body = r.path == "/user-coins" ? "[{\"symbol\":\"BTCUSDT\"}]" : "[]";
    } else if (r.method == "GET" && r.path == "/tenants") {
        a.status = "200 OK";
        a.body = "[{\"id\":1,\"name\":\"Dana\",\"tenant_type\":\"PERSONAL\"}]";
    }
    return a;
}

bool sawWithToken(const e2e::LoopbackBackend &backend, const char *path)
{
    for (const e2e::SeenRequest &r : backend.seen)
        if (r.path == path && r.header("Authorization") == QByteArray("Bearer ") + kToken)
            return true;
    return false;
}

int failWithPicture(const char *what, QProcess &p, Display *d, Window w)
{
    const QString path = QDir::current().filePath(QStringLiteral("e2e_dashboard_failed.png"));
    if (w && e2e::saveWindowPicture(d, w, path))
        std::fprintf(stderr, "the window as it was: %s\n", qPrintable(path));
    return e2e::fail(what, p);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_dashboard_probe <bundle> [xdotool]\n");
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
    e2e::LoopbackBackend backend(dashboardAnswer);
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
    if (!e2e::xdotool(typer, {QStringLiteral("windowsize"), window, QString::number(kWindowWidth), QString::number(kWindowHeight)}))
        return e2e::fail("xdotool could not size the window", p);
    if (!e2e::xdotool(typer, {QStringLiteral("windowfocus"), window}))
        return e2e::fail("xdotool could not focus the window", p);
    e2e::waitFor(700, [] { return false; });
    const bool typed = e2e::typeText(typer, QString::fromLatin1(kEmail)) && e2e::pressKey(typer, QStringLiteral("Return")) &&
                       e2e::typeText(typer, QString::fromLatin1(kPassword)) && e2e::pressKey(typer, QStringLiteral("Return"));
    if (!typed)
        return e2e::fail("xdotool could not type", p);
    if (!e2e::waitFor(15000, [&]() { return backend.find("POST", "/login") != nullptr; }))
        return failWithPicture("Enter in the password field sent no /login", p, display, w);

    for (const char *path : {"/dashboard-data", "/generic/tables", "/user-coins"}) {
        if (!e2e::waitFor(20000, [&]() { return sawWithToken(backend, path); }))
            return failWithPicture((QByteArray("the dashboard did not ask for ") + path + " with the new token").constData(), p,
                                   display, w);
    }
    e2e::waitFor(1500, [] { return false; });
    const QString picture = QDir::current().filePath(QStringLiteral("e2e_dashboard_1280.png"));
    if (!e2e::saveWindowPicture(display, w, picture))
        return e2e::fail("no picture of the window", p);
    std::printf("the dashboard: %s\n", qPrintable(picture));

    e2e::sendClose(display, w);
    if (!e2e::waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: signed in, the dashboard sent its start requests with the token; exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
