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
    if (e2e::answerSiteAndLogin(r, kCompany, e2e::loginReply(kToken, "Dana  Lee"), a) || e2e::answerHomeStart(r, a))
        return a;
    if (r.method == "GET" && r.path == "/tenants") {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("dashboard");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::LoopbackBackend backend(dashboardAnswer);
    if (const QString failed = probe.startSignedIn(backend, kCompany, QSize(kWindowWidth, kWindowHeight), kEmail, kPassword, 0);
        !failed.isEmpty())
        return probe.fail(failed);

    for (const char *path : {"/dashboard-data", "/generic/tables", "/user-coins"}) {
        if (!e2e::waitFor(20000, [&]() { return sawWithToken(backend, path); }))
            return probe.failWithPicture(QStringLiteral("the dashboard did not ask for %1 with the new token").arg(QLatin1String(path)));
    }
    probe.rested();
    if (probe.picture(QStringLiteral("e2e_dashboard_1280.png"), "the dashboard").isEmpty())
        return probe.fail("no picture of the window");
    return probe.finish(QStringLiteral("signed in, the dashboard sent its start requests with the token; exit code 0"));
}
