// Signs in to the real quorvane_app with the keyboard only, against a small backend on 127.0.0.1:
// once the window is up (titled with the company name of the site information) and has the
// input focus, as a window manager gives it, the probe types the e-mail address, Enter, the
// password, Enter with xdotool (real X key events), then checks the /login request (e-mail,
// password as typed, the site company's corp id) and that the signed-in home runs (requests that
// carry the new token). Closes the window and checks the exit code.
//   e2e_keyboard_probe <bundle> [xdotool]
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "e2e_support.h"

#include <cstdio>

namespace {

const char kCompany[] = "Keyboard Desk";
const char kEmail[] = "ann@example.com";
const char kPassword[] = " pa ss ";  // sent as typed, blanks included
const char kToken[] = "e2e-keyboard-token";

e2e::Answer keyboardAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\"}";
    } else if (r.method == "POST" && r.path == "/login") {
        a.status = "200 OK";
        a.body = QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Ann\",\"timezone\":\"UTC\"}";
    }
    return a;
}

// Fails like e2e::fail, with a picture of the window.
int failWithPicture(const char *what, QProcess &p, Display *d, Window w)
{
    const QString path = QDir::temp().filePath(QStringLiteral("e2e_keyboard_sign_in.png"));
    if (w && e2e::saveWindowPicture(d, w, path))
        std::fprintf(stderr, "the window as it was: %s\n", qPrintable(path));
    return e2e::fail(what, p);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_keyboard_probe <bundle> [xdotool]\n");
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
    e2e::LoopbackBackend backend(keyboardAnswer);
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    QTemporaryDir home;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = e2e::isolatedEnvironment(home.path());
    // The home's market data stays on loopback too.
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
    // What a window manager does for a window that opens: give it the input focus. The screen
    // must already have put the focus into the e-mail field.
    const QString window = QString::number(qulonglong(w));
    if (!e2e::xdotool(typer, {QStringLiteral("windowfocus"), window}))
        return e2e::fail("xdotool could not focus the window", p);
    e2e::waitFor(700, [] { return false; });
    const bool typed = e2e::typeText(typer, QString::fromLatin1(kEmail)) && e2e::pressKey(typer, QStringLiteral("Return")) &&
                       e2e::typeText(typer, QString::fromLatin1(kPassword)) && e2e::pressKey(typer, QStringLiteral("Return"));
    if (!typed)
        return e2e::fail("xdotool could not type", p);

    if (!e2e::waitFor(15000, [&]() { return backend.find("POST", "/login") != nullptr; }))
        return failWithPicture("Enter in the password field sent no /login (the typed keys went elsewhere)", p, display, w);
    const e2e::SeenRequest login = *backend.find("POST", "/login");
    const QJsonObject body = QJsonDocument::fromJson(login.body).object();
    if (body.value(QStringLiteral("email")).toString() != QLatin1String(kEmail))
        return e2e::fail(("/login carried the e-mail \"" + body.value(QStringLiteral("email")).toString().toUtf8() + "\"").constData(), p);
    if (body.value(QStringLiteral("password")).toString() != QLatin1String(kPassword))
        return e2e::fail("/login did not carry the password as typed (or it landed in another field)", p);
    if (login.header("X-App-Corp-Id").isEmpty())
        return e2e::fail("/login carried no X-App-Corp-Id", p);
    if (!login.header("Authorization").isEmpty())
        return e2e::fail("/login carried an Authorization header", p);
    if (!e2e::waitFor(20000, [&]() { return backend.sawBearer(kToken); }))
        return failWithPicture("the signed-in home sent no request with the new token", p, display, w);
    if (!e2e::findWindow(display, root, kCompany) && !(w = e2e::findWindow(display, root, "Quorvane")))
        return e2e::fail("the window went away after the sign-in", p);

    e2e::sendClose(display, w);
    if (!e2e::waitFor(15000, [&]() { return p.state() == QProcess::NotRunning; }))
        return e2e::fail("the program did not exit after its window was closed", p);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return e2e::fail("exit code was not 0", p);
    std::printf("PASS: e-mail, Enter, password, Enter signed in from the keyboard; closed, exit code 0\n");
    XCloseDisplay(display);
    return 0;
}
