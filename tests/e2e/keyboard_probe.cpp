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
    e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Ann"), a);
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("keyboard");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::LoopbackBackend backend(keyboardAnswer);
    // The home's market data stays on loopback too. The window keeps the size it opens with; the
    // probe gives it the input focus, as a window manager does for a window that opens. The screen
    // must already have put the focus into the e-mail field.
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(), kEmail, kPassword, 0); !failed.isEmpty())
        return probe.fail(failed);
    const e2e::SeenRequest login = *backend.find("POST", "/login");
    const QJsonObject body = QJsonDocument::fromJson(login.body).object();
    if (body.value(QStringLiteral("email")).toString() != QLatin1String(kEmail))
        return probe.fail(QStringLiteral("/login carried the e-mail \"%1\"").arg(body.value(QStringLiteral("email")).toString()));
    if (body.value(QStringLiteral("password")).toString() != QLatin1String(kPassword))
        return probe.fail("/login did not carry the password as typed (or it landed in another field)");
    if (login.header("X-App-Corp-Id").isEmpty())
        return probe.fail("/login carried no X-App-Corp-Id");
    if (!login.header("Authorization").isEmpty())
        return probe.fail("/login carried an Authorization header");
    if (!e2e::waitFor(20000, [&]() { return backend.sawBearer(kToken); }))
        return probe.failWithPicture("the signed-in home sent no request with the new token");
    const Window root = DefaultRootWindow(probe.app.display);
    if (!e2e::findWindow(probe.app.display, root, kCompany) && !(probe.app.window = e2e::findWindow(probe.app.display, root, "Quorvane")))
        return probe.fail("the window went away after the sign-in");
    return probe.finish(QStringLiteral("e-mail, Enter, password, Enter signed in from the keyboard; closed, exit code 0"));
}
