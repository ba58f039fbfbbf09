// A list of 20,000 rows in the real quorvane_app: against the fake backend of tests/support, an
// administrator signs in by keyboard, opens the settings through the app search and the Users page
// from them, whose reply holds 20,000 accounts. The probe uses the list by mouse (wheel notches,
// the scroll bar dragged to its end, a click on a row's button) and by keyboard (Tab into the
// list, Down and Up between rows, Enter on a row's button), checks what each asked of the backend
// and that the window kept answering (the program's own frames while scrolling), and saves
// pictures of the window (e2e_long_list_*.png in the working folder). With QV_E2E_HOLD_SECONDS set
// it then keeps the program open that long, for someone to use it by hand on the same display.
//   e2e_long_list_probe <bundle> [xdotool]
// Qt's headers before X11's, whose macros (Status, None, Bool) clash with them.
#include "fake_home_site.h"
#include "support/long_lists.h"
#include "e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const char kCompany[] = "List Desk";
const char kToken[] = "e2e-list-token";
constexpr int kRows = 20000;
constexpr QSize kWindow(1280, 800);
// Where the settings' Users entry, the list's scroll bar and the first
// row's device risk button sit in a window of that size.
const QPoint kUsersEntry(77, 380);
constexpr int kScrollBarX = 1272;
const QPoint kFirstRowDeviceRisk(1134, 212);

bool save(e2e::RunningApp &app, const char *name)
{
    const QString path = QDir::current().filePath(QString::fromLatin1(name));
    if (!e2e::saveWindowPicture(app.display, app.window, path))
        return false;
    std::printf("picture: %s\n", qPrintable(path));
    std::fflush(stdout);
    return true;
}

// The account pages asked for so far ("/admin/users/<id>/..."), for a failure's report.
QString accountPagesAsked(const testsupport::FakeBackend &backend)
{
    QStringList paths;
    for (const testsupport::RecordedRequest &r : backend.requests())
        if (r.path.startsWith(QStringLiteral("/admin/users/")))
            paths << r.path;
    return paths.join(QStringLiteral(", "));
}

// A page under a scrolling ticker never rests: the waits for the window at rest end after this.
constexpr int kRestMs = 2000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("long_list");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kToken))
        return probe.fail(QStringLiteral("no loopback port"));
    site.backend.onJson("POST", QStringLiteral("/login"), 200,
                        "{\"access_token\":\"" + QByteArray(kToken) + "\",\"name\":\"Ada Admin\",\"timezone\":\"UTC\",\"is_admin\":true}");
    site.backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
    site.backend.onJson("GET", QStringLiteral("/admin/users"), 200, testsupport::long_lists::adminUsers(kRows));
    site.backend.onJson("GET", QStringLiteral("/admin/users/*"), 200, R"({"risk_level":"LOW","devices":[],"data":[],"total":0})");
    e2e::RunningApp &app = probe.app;
    if (const QString failed = probe.startSignedInOn(site, kCompany, kWindow, QStringLiteral("ada@example.com"), QStringLiteral("list-pass"), 0);
        !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&] { return site.backend.countOf(QStringLiteral("/dashboard-data")) > 0; }))
        return probe.failWithPicture("the home never loaded");
    probe.rested(kRestMs);
    // Runs `act` (a click, keys) and waits for what it changes in the window to come to rest.
    const auto shows = [&probe](const std::function<void()> &act) {
        const QImage before = probe.shown();
        act();
        return probe.changed(before, {}, kRestMs);
    };

    // The settings through the app search, then their Users entry.
    if (const QString failed = probe.search(QStringLiteral("Settings"), kRestMs); !failed.isEmpty())
        return probe.fail(failed);
    if (!app.click(kUsersEntry.x(), kUsersEntry.y()))
        return probe.fail("xdotool could not click the Users entry");
    if (!e2e::waitFor(20000, [&] { return site.backend.countOf(QStringLiteral("/admin/users")) > 0; }))
        return probe.failWithPicture("the settings' Users entry asked for no accounts");
    probe.rested(kRestMs);
    if (!save(app, "e2e_long_list_users.png"))
        return probe.fail("no picture of the window");

    // Mouse: wheel notches down the list, then the scroll bar dragged to its end.
    const auto xdo = [&](const QStringList &args) { return e2e::xdotool(app.typer, args); };
    QElapsedTimer wheel;
    const QImage beforeWheel = probe.shown();
    wheel.start();
    if (!xdo({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("500"), QStringLiteral("click"),
              QStringLiteral("--repeat"), QStringLiteral("30"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("5")}))
        return probe.fail("xdotool could not turn the wheel");
    std::printf("30 wheel notches in %lld ms\n", wheel.elapsed());
    std::fflush(stdout);
    probe.changed(beforeWheel, {}, kRestMs);
    save(app, "e2e_long_list_wheel.png");
    const QImage beforeDrag = probe.shown();
    if (!xdo({QStringLiteral("mousemove"), QString::number(kScrollBarX), QStringLiteral("202"), QStringLiteral("mousedown"), QStringLiteral("1"),
              QStringLiteral("mousemove"), QString::number(kScrollBarX), QStringLiteral("500"), QStringLiteral("mousemove"),
              QString::number(kScrollBarX), QStringLiteral("799"), QStringLiteral("mouseup"), QStringLiteral("1")}))
        return probe.fail("xdotool could not drag the scroll bar");
    probe.changed(beforeDrag, {}, kRestMs);
    save(app, "e2e_long_list_end.png");
    // The wheel back up a little, then the first rows again with the bar dragged to the top.
    shows([&] {
        xdo({QStringLiteral("mousemove"), QString::number(kScrollBarX), QStringLiteral("778"), QStringLiteral("mousedown"), QStringLiteral("1"),
             QStringLiteral("mousemove"), QString::number(kScrollBarX), QStringLiteral("400"), QStringLiteral("mousemove"),
             QString::number(kScrollBarX), QStringLiteral("150"), QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    save(app, "e2e_long_list_top.png");
    // A click on the first row's device risk button opens that account's page.
    if (!app.click(kFirstRowDeviceRisk.x(), kFirstRowDeviceRisk.y()))
        return probe.fail("xdotool could not click the row's button");
    if (!e2e::waitFor(10000, [&] { return site.backend.countOf(QStringLiteral("/admin/users/1/device-risk")) == 1; }))
        return probe.failWithPicture("the first row's device risk button did not open the first account's page");
    probe.rested(kRestMs);
    save(app, "e2e_long_list_device_risk.png");
    shows([&] { app.key(QStringLiteral("Escape")); });

    // Keyboard: from the search field Tab past the two drop-downs into the list (the first row's
    // device risk button), Down to the sixth row, Enter on its button.
    app.click(640, 75);
    probe.rested(kRestMs);
    const int tabs = qEnvironmentVariableIsSet("QV_E2E_TABS") ? qEnvironmentVariableIntValue("QV_E2E_TABS") : 4;
    shows([&] {
        for (int i = 0; i < tabs; ++i)
            app.key(QStringLiteral("Tab"));
    });
    save(app, "e2e_long_list_tab.png");
    const int downs = qEnvironmentVariableIsSet("QV_E2E_DOWNS") ? qEnvironmentVariableIntValue("QV_E2E_DOWNS") : 5;
    shows([&] {
        for (int i = 0; i < downs; ++i)
            app.key(QStringLiteral("Down"));
    });
    save(app, "e2e_long_list_down.png");
    app.key(QStringLiteral("Return"));
    if (!e2e::waitFor(10000, [&] { return site.backend.countOf(QStringLiteral("/admin/users/6/device-risk")) == 1; }))
        return probe.failWithPicture(qPrintable(QStringLiteral("Enter on the sixth row's device risk button did not open the sixth account's page (asked: %1)")
                                       .arg(accountPagesAsked(site.backend))));
    probe.rested(kRestMs);
    shows([&] { app.key(QStringLiteral("Escape")); });
    // And 200 rows down by keyboard (the closed page gave the focus back to the search field: Tab
    // into the list again): the list follows the focus.
    app.click(640, 75);
    probe.rested(kRestMs);
    const QImage beforeKeys = probe.shown();
    for (int i = 0; i < tabs; ++i)
        app.key(QStringLiteral("Tab"));
    QElapsedTimer keys;
    keys.start();
    xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--repeat"), QStringLiteral("200"),
         QStringLiteral("Down")});
    std::printf("200 Down keys in %lld ms\n", keys.elapsed());
    probe.changed(beforeKeys, {}, kRestMs);
    save(app, "e2e_long_list_keys.png");
    app.key(QStringLiteral("Return"));
    if (!e2e::waitFor(10000, [&] { return site.backend.countOf(QStringLiteral("/admin/users/201/device-risk")) == 1; }))
        return probe.failWithPicture(qPrintable(QStringLiteral("Enter after 200 Down keys did not open the 201st account's page (asked: %1)")
                                       .arg(accountPagesAsked(site.backend))));
    probe.rested(kRestMs);
    shows([&] { app.key(QStringLiteral("Escape")); });

    return probe.finish(QStringLiteral("20,000 accounts; the wheel, the scroll bar to the end and back, a row's button by mouse, Tab into the "
                                       "list, Down to the sixth and to the 201st row and Enter on their buttons opened those accounts; exit code 0"));
}
