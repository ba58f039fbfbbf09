// The platform administration lists over replies of 20,000 rows (API servers, application
// releases, device installations): only the rows in view are built, the end of each list can be
// scrolled to, and a row's menu acts on that row, by mouse and by keyboard (Up to the row above,
// then Enter).
#include "support/admin_page_rig.h"
#include "support/long_lists.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"

#include "platform_admin/api_servers_page.h"
#include "platform_admin/app_releases_page.h"
#include "platform_admin/device_installations_page.h"
#include "shell/app_context.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace platform_admin;

namespace {

// Row indices run from 0 to 19999, so kAdminLongList - 1 below is the last row.
constexpr int kAdminLongList = 20000;

// Chooses the item of the open menu whose object name is `name`.
bool adminLongChoose(const QString &name)
{
    QMenu *menu = nullptr;
    // The wait keeps the event loop running until a popup menu is active; a popup that is not a
    // QMenu does not count. If none opens in time the result is false, which fails the caller's
    // QVERIFY.
    if (!QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
        return false;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name) {
            // trigger() runs the action but does not close the popup, so the menu is closed by
            // hand; left open, it could be taken for the next menu by a later call.
            action->trigger();
            menu->close();
            return true;
        }
    }
    return false;
}

QString adminLongTitle(ui::VirtualList *rows, int row, const char *key)
{
    // A row without a widget, or a widget without a label of that name, gives an empty string, so
    // the caller's comparison fails instead of a null pointer being followed.
    QWidget *w = rows->rowWidget(row);
    QLabel *title = w ? w->findChild<QLabel *>(QString::fromLatin1(key)) : nullptr;
    return title ? title->text() : QString();
}

} // namespace

class AdminLongListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void apiServersOfALongList()
    {
        AdminPageRig rig;
        rig.backend().onJson("GET", QStringLiteral("/admin/app-regions"), 200, long_lists::apiServers(kAdminLongList));
        // The wildcard answers the status change of any server, so the request counts below show
        // which row was acted on.
        rig.backend().onJson("PUT", QStringLiteral("/admin/app-regions/*"), 200, "{}");
        auto *page = new ApiServersPage({rig.f->context->session, rig.f->context->backend, rig.f->context->serverRegistry});
        rig.push(page);
        ui::VirtualList *rows = page->rowList();
        QTRY_COMPARE(rows->count(), kAdminLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        // The row at index 19999 is titled with 19999, but its id is 20000, as the status path
        // below shows: titles follow the index and ids are one higher.
        QCOMPARE(adminLongTitle(rows, kAdminLongList - 1, ApiServersPage::kRowTitle), QStringLiteral("Region 19999 (r19999)"));
        // Mouse: the last row's menu changes the last server.
        click(require<QToolButton>(rows->rowWidget(kAdminLongList - 1), ApiServersPage::kRowMenu));
        QVERIFY(adminLongChoose(QStringLiteral("api-servers-menu-disable")));
        QTRY_COMPARE(rig.backend().countOf(QStringLiteral("/admin/app-regions/20000/status")), 1);
        // Two requests for the list path: the first load and the reload that follows the change.
        QTRY_COMPARE(rig.backend().countOf(QStringLiteral("/admin/app-regions")), 2);
        // The reload must be over before the keyboard part, so that scrolling and focus work on
        // the list that stays.
        QTRY_VERIFY(!page->loading() && rows->count() == kAdminLongList);
        // Keyboard: Up from that menu button reaches the row above's; Enter opens its menu.
        QVERIFY(activateWindowOf(page));
        QVERIFY(scrollToListEnd(rows));
        QVERIFY(rows->focusRow(kAdminLongList - 1));
        // The key goes to whichever widget has the focus, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(rows->rowOf(QApplication::focusWidget()), kAdminLongList - 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(adminLongChoose(QStringLiteral("api-servers-menu-disable")));
        // Index 19998 carries id 19999, so this path proves that the menu belonged to the row
        // above and not to the last one.
        QTRY_COMPARE(rig.backend().countOf(QStringLiteral("/admin/app-regions/19999/status")), 1);
    }

    void releasesAndInstallationsOfLongLists()
    {
        // Both pages are pushed on the same rig, and all three replies are in place before the
        // first page loads.
        AdminPageRig rig;
        rig.backend().onJson("GET", QStringLiteral("/admin/app-releases"), 200, long_lists::appReleases(kAdminLongList));
        rig.backend().onJson("GET", QStringLiteral("/admin/companies"), 200, "[]");
        rig.backend().onJson("GET", QStringLiteral("/admin/device-installations"), 200, long_lists::deviceInstallations(kAdminLongList));
        auto *releases = new AppReleasesPage({rig.f->context->session, rig.f->context->backend});
        rig.push(releases);
        QTRY_COMPARE(releases->rowList()->count(), kAdminLongList);
        QTRY_VERIFY(releases->rowList()->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(releases->rowList()));
        QVERIFY(scrollToListEnd(releases->rowList()));
        QTRY_VERIFY(onlyRowsInView(releases->rowList()));
        QVERIFY(adminLongTitle(releases->rowList(), kAdminLongList - 1, AppReleasesPage::kRowTitle).contains(QStringLiteral("19999.0.0")));

        auto *devices = new DeviceInstallationsPage({rig.f->context->session, rig.f->context->backend});
        rig.push(devices);
        QTRY_COMPARE(devices->rowList()->count(), kAdminLongList);
        QTRY_VERIFY(devices->rowList()->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(devices->rowList()));
        QVERIFY(scrollToListEnd(devices->rowList()));
        QTRY_VERIFY(onlyRowsInView(devices->rowList()));
        bool lastShown = false;
        // Looks for the exact text in any label of the row, so the test does not depend on which
        // label holds it.
        for (QLabel *label : devices->rowList()->rowWidget(kAdminLongList - 1)->findChildren<QLabel *>())
            lastShown = lastShown || label->text() == QStringLiteral("inst-19999");
        QVERIFY(lastShown);
    }
};

QV_TEST_CLASS(AdminLongListsTest)
#include "admin_long_lists_test.moc"
