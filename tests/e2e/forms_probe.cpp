// The wheel over a settings drop-down and a refused save, in the real quorvane_app against the
// fake backend of tests/support: signs in by keyboard as an administrator, opens Settings through
// the app search with the mouse and turns the mouse wheel over the Language drop-down, which has
// no focus: the page scrolls, the language stays English and nothing is sent. Then it opens the
// drop-down by a click, closes it with Escape (the drop-down now has the focus) and turns the
// wheel again: the language becomes Malay and /profile/locale is sent. Back in English it opens
// Systems › API Servers by the mouse, "Add API Server", fills the form by keyboard and saves with
// Enter; the backend refuses the region code (409): the dialog stays open with every field and
// the refusal under the region code. A corrected code saved with the mouse closes the dialog.
// Saves e2e_forms_*.png in the working folder; with QV_E2E_HOLD_SECONDS set it then keeps the
// program open that long.
//   e2e_forms_probe <bundle> [xdotool]
// Qt's headers before X11's, whose macros (Status, None, Bool) clash with them.
#include "fake_home_site.h"
#include "e2e_support.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

const char kCompany[] = "Forms Desk";
const char kToken[] = "e2e-forms-token";
constexpr QSize kWindow(1280, 800);
// On the Settings page at the top.
const QPoint kLanguageBox(1150, 86);
const QRect kLanguageRow(0, 60, 1260, 56);
const QPoint kPageRows(600, 380);
const QPoint kSystemsRow(88, 428);
const QPoint kApiServersRow(98, 78);
const QPoint kAddServer(1172, 32);
// In the Add API Server dialog (a window of its own, placed by Qt over the main window).
const QPoint kRegionField(622, 129);
const QPoint kSaveButton(775, 642);

struct Steps {
    e2e::RunningApp &app;
    int shot = 0;
    // A picture of the window now, e2e_forms_<n>_<name>.png in the working folder.
    void picture(const char *name)
    {
        const QString path = QDir::current().filePath(QStringLiteral("e2e_forms_%1_%2.png").arg(++shot).arg(QLatin1String(name)));
        if (e2e::saveWindowPicture(app.display, app.window, path))
            std::printf("picture: %s\n", qPrintable(path));
    }
    // The whole screen (a dialog or a drop-down's list is a window of its own).
    QImage screenNow() const { return e2e::windowPicture(app.display, DefaultRootWindow(app.display), QRect(0, 0, 1600, 1000)); }
    // Waits until the screen shows something other than `before`, then until it comes to rest.
    bool screenChanged(const QImage &before) const
    {
        if (!e2e::waitForChange(app.display, DefaultRootWindow(app.display), before, e2e::Probe::kOpenMs, QRect(0, 0, 1600, 1000)))
            return false;
        e2e::waitForRest(app.display, DefaultRootWindow(app.display), e2e::Probe::kOpenMs, QRect(0, 0, 1600, 1000));
        return true;
    }
    void screenRested() const { e2e::waitForRest(app.display, DefaultRootWindow(app.display), e2e::Probe::kOpenMs, QRect(0, 0, 1600, 1000)); }
    // A picture of the whole screen.
    void screen(const char *name)
    {
        const QString path = QDir::current().filePath(QStringLiteral("e2e_forms_%1_%2.png").arg(++shot).arg(QLatin1String(name)));
        const QImage image = screenNow();
        if (!image.isNull() && image.save(path))
            std::printf("picture: %s\n", qPrintable(path));
    }
    bool wheelAt(int x, int y, bool down)
    {
        return e2e::xdotool(app.typer, {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                        QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")});
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("forms");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kToken))
        return probe.fail(QStringLiteral("no loopback port"));
    testsupport::FakeBackend &backend = site.backend;
    backend.onJson("POST", QStringLiteral("/login"), 200,
                   QByteArray("{\"access_token\":\"") + kToken + "\",\"name\":\"Root\",\"timezone\":\"UTC\",\"is_admin\":true}");
    backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
    backend.onJson("PUT", QStringLiteral("/profile/locale"), 200, "{\"locale\":\"ms\"}");
    backend.onJson("GET", QStringLiteral("/admin/app-regions"), 200,
                   "[{\"id\":3,\"region_code\":\"asia\",\"display_name\":\"Asia\",\"base_url\":\"https://asia.example.com\","
                   "\"sort_order\":10,\"is_enabled\":true,\"is_default\":true}]");
    backend.onSequence("POST", QStringLiteral("/admin/app-regions"),
                       {testsupport::FakeResponse::json(
                            409, "{\"error\":{\"code\":\"api_region_duplicate\",\"params\":{\"field\":\"region_code\"}}}"),
                        testsupport::FakeResponse::json(201, "{}")});

    e2e::RunningApp &app = probe.app;
    if (const QString failed = probe.startSignedInOn(site, kCompany, kWindow, QStringLiteral("root@example.com"), QStringLiteral("forms-pass"), e2e::Probe::kOpenMs);
        !failed.isEmpty())
        return probe.fail(failed);
    Steps steps{app};
    steps.picture("home");

    // Settings, through the app search.
    if (const QString failed = probe.search(QStringLiteral("Settings")); !failed.isEmpty())
        return probe.fail(failed);
    steps.picture("settings");

    // One notch of the wheel over the Language drop-down, which has no focus: the page scrolls.
    const auto localeRequests = [&] { return backend.countOf(QStringLiteral("/profile/locale")); };
    const QImage languageRowBefore = e2e::windowPicture(app.display, app.window, kLanguageRow);
    if (!steps.wheelAt(kLanguageBox.x(), kLanguageBox.y(), true))
        return probe.fail("xdotool could not turn the wheel");
    if (!probe.changed(languageRowBefore, kLanguageRow))
        return probe.failWithPicture("the wheel over the unfocused Language drop-down did not scroll the page");
    probe.rested();
    steps.picture("settings_wheel_unfocused");
    if (localeRequests() != 0)
        return probe.failWithPicture("the wheel over the unfocused Language drop-down sent the locale");
    // Back to the top by the wheel over the page's rows.
    for (int i = 0; i < 3; ++i)
        steps.wheelAt(kPageRows.x(), kPageRows.y(), false);
    if (!e2e::waitFor(e2e::Probe::kOpenMs, [&] { return !e2e::differs(probe.shown(kLanguageRow), languageRowBefore); }))
        return probe.failWithPicture("the wheel over the page's rows did not scroll back to the top");
    probe.rested();
    // A click opens the drop-down (its list is a window of its own), Escape closes it: it has the
    // focus now, and takes the wheel.
    const QImage closedList = steps.screenNow();
    if (!app.click(kLanguageBox.x(), kLanguageBox.y()))
        return probe.fail("xdotool could not click the Language drop-down");
    if (!steps.screenChanged(closedList))
        return probe.failWithPicture("a click on the Language drop-down did not open its list");
    const QImage openList = steps.screenNow();
    if (!app.key(QStringLiteral("Escape")))
        return probe.fail("xdotool could not press Escape");
    if (!steps.screenChanged(openList))
        return probe.failWithPicture("Escape did not close the Language drop-down's list");
    if (!steps.wheelAt(kLanguageBox.x(), kLanguageBox.y(), true))
        return probe.fail("xdotool could not turn the wheel");
    if (!e2e::waitFor(5000, [&] { return localeRequests() == 1; }))
        return probe.failWithPicture("the wheel over the focused Language drop-down did not choose the next language");
    probe.rested();
    steps.picture("settings_wheel_focused");
    // And back to English the same way.
    steps.wheelAt(kLanguageBox.x(), kLanguageBox.y(), false);
    if (!e2e::waitFor(5000, [&] { return localeRequests() == 2; }))
        return probe.failWithPicture("the wheel over the focused Language drop-down did not choose English again");
    probe.rested();
    // Systems, by the mouse.
    const QImage settingsPage = probe.shown();
    if (!app.click(kSystemsRow.x(), kSystemsRow.y()))
        return probe.fail("xdotool could not click Systems");
    if (!probe.changed(settingsPage))
        return probe.failWithPicture("a click on Systems opened nothing");
    steps.picture("systems");
    if (!app.click(kApiServersRow.x(), kApiServersRow.y()))
        return probe.fail("xdotool could not click API Servers");
    if (!e2e::waitFor(10000, [&] { return backend.countOf(QStringLiteral("/admin/app-regions")) > 0; }))
        return probe.failWithPicture("the API servers page asked for no servers");
    probe.rested();
    steps.picture("api_servers");

    // "Add API Server" by the mouse; the form by keyboard, saved with Enter.
    const QImage serversPage = steps.screenNow();
    if (!app.click(kAddServer.x(), kAddServer.y()))
        return probe.fail("xdotool could not click Add API Server");
    if (!steps.screenChanged(serversPage))
        return probe.failWithPicture("a click on Add API Server opened no dialog");
    steps.screen("add_server_dialog");
    const QStringList typed = {QStringLiteral("asia"), QStringLiteral("Asia Two"), QStringLiteral("Asia Dua"),
                               QStringLiteral("Asia Two zh"), QStringLiteral("Asia Two zh_Hant"),
                               QStringLiteral("https://asia2.example.com")};
    for (int i = 0; i < typed.size(); ++i) {
        if (!app.type(typed[i]) || !app.key(QStringLiteral("Tab")))
            return probe.fail("xdotool could not fill the form");
    }
    steps.screen("add_server_filled");
    if (!app.key(QStringLiteral("Return")))
        return probe.fail("xdotool could not press Enter");
    if (!e2e::waitFor(10000, [&] { return backend.countOf(QStringLiteral("/admin/app-regions")) == 2; }))
        return probe.failWithPicture("Enter in the form sent no server");
    steps.screenRested();
    steps.screen("add_server_refused");
    // The dialog is still there with what was typed: a corrected code, saved by the mouse.
    if (backend.requestsTo(QStringLiteral("/admin/app-regions")).last().body.indexOf("\"display_name\":\"Asia Two\"") < 0)
        return probe.fail("the refused body did not carry the typed names");
    if (!app.click(kRegionField.x(), kRegionField.y()) || !app.key(QStringLiteral("ctrl+a")) || !app.type(QStringLiteral("asia_two")))
        return probe.fail("xdotool could not correct the region code");
    if (!app.click(kSaveButton.x(), kSaveButton.y()))
        return probe.fail("xdotool could not click Save");
    // The second POST, the registry's check and the list read again.
    if (!e2e::waitFor(10000, [&] { return backend.countOf(QStringLiteral("/admin/app-regions")) >= 4; }))
        return probe.failWithPicture("Save after the correction did not save and reload");
    const testsupport::RecordedRequest saved = backend.requestsTo(QStringLiteral("/admin/app-regions")).at(2);
    if (saved.method != "POST" || saved.body.indexOf("\"region_code\":\"asia_two\"") < 0
        || saved.body.indexOf("\"base_url\":\"https://asia2.example.com\"") < 0)
        return probe.fail("the second save did not carry the corrected code and the kept address");
    steps.screenRested();
    steps.screen("add_server_saved");

    return probe.finish(QStringLiteral("the wheel scrolled Settings past the unfocused Language drop-down and chose a language once it had the "
                                       "focus; a refused API server stayed in its dialog with its fields and was saved after a correction; exit code 0"));
}
