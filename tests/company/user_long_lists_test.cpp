// The user administration family over replies of 20,000 rows (the users, the audit trail, one
// account's devices): only the rows in view are built, the end of each list can be scrolled to,
// and a row's action acts on that row, by mouse and by keyboard (Up to the row above, then Enter).
#include "support/long_lists.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"
#include "users_screen_rig.h"

#include "company/users/audit_log_screens.h"
#include "company/users/device_risk_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

constexpr int kUserLongList = 20000;

QString userLongRowTexts(QWidget *row)
{
    QStringList texts;
    for (QLabel *label : row->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

class UserLongListsTest : public QObject {
    Q_OBJECT
    using Row = company::AdminUserRow;

private Q_SLOTS:
    void usersOfALongReply()
    {
        UsersScreenRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", QStringLiteral("/admin/users"), 200, long_lists::adminUsers(kUserLongList));
        r.backend().onJson("GET", QStringLiteral("/admin/users/*"), 200, R"({"data":[],"total":0,"devices":[]})");
        company::registerCompanyUsersKinds(r.f->context->widgetKinds, r.services());
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        ui::VirtualList *rows = screen->list()->rows();
        QTRY_COMPARE(rows->count(), kUserLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(screen->list()->rowWidget(kUserLongList - 1));
        // Mouse: the last row's device risk is the last account's.
        click(require<QToolButton>(rows, UsersScreenRig::key(Row::kDeviceRiskPrefix, kUserLongList - 1)));
        QTRY_VERIFY(r.backend().countOf(QStringLiteral("/admin/users/20000/device-risk")) == 1);
        QTRY_VERIFY(r.navigator->currentPage() != screen);
        r.navigator->pop();
        QTRY_COMPARE(r.navigator->currentPage(), screen);
        // Keyboard: Up from the last row's audit log reaches the row above's; Enter opens its log.
        QVERIFY(activateWindowOf(screen));
        QVERIFY(scrollToListEnd(rows));
        QVERIFY(rows->focusRow(kUserLongList - 1, 1));
        QCOMPARE(QApplication::focusWidget()->objectName(), UsersScreenRig::key(Row::kAuditLogPrefix, kUserLongList - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), UsersScreenRig::key(Row::kAuditLogPrefix, kUserLongList - 2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(r.backend().countOf(QStringLiteral("/admin/users/19999/audit-logs")), 1);
        QTRY_VERIFY(r.navigator->currentPage() != screen);
    }

    void auditTrailOfALongPage()
    {
        UsersScreenRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", QStringLiteral("/admin/audit-logs"), 200, long_lists::auditPage(kUserLongList, kUserLongList));
        auto *screen = r.open(new company::AuditTrailScreen(r.services()), QStringLiteral("audit-trail"));
        ui::VirtualList *rows = screen->rows();
        QTRY_COMPARE(rows->count(), kUserLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(userLongRowTexts(rows->rowWidget(0)).contains(QStringLiteral("user0@acme.test")));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(userLongRowTexts(rows->rowWidget(kUserLongList - 1)).contains(QStringLiteral("user19999@acme.test")));
    }

    void devicesOfALongReport()
    {
        using S = company::DeviceRiskScreen;
        UsersScreenRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", QStringLiteral("/admin/users/7/device-risk"), 200, long_lists::deviceRisk(kUserLongList));
        auto *screen = r.open(new S(r.services(), 7, QStringLiteral("user7@acme.test")), QStringLiteral("device-risk"));
        ui::VirtualList *cards = screen->deviceCards();
        QTRY_COMPARE(cards->count(), kUserLongList);
        QTRY_VERIFY(cards->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(cards));
        QVERIFY(scrollToListEnd(cards));
        QTRY_VERIFY(onlyRowsInView(cards));
        const QString last = QString::fromLatin1(S::kCardPrefix) + QStringLiteral("inst-19999");
        const QString before = QString::fromLatin1(S::kCardPrefix) + QStringLiteral("inst-19998");
        // Mouse: the last card's header opens that card.
        click(require(cards->rowWidget(kUserLongList - 1), last + QString::fromLatin1(S::kCardHeaderSuffix)));
        QVERIFY(screen->isCardOpen(last));
        QVERIFY(!screen->isCardOpen(before));
        QTRY_VERIFY(scrollToListEnd(cards));
        QVERIFY(findOrNull(cards->rowWidget(kUserLongList - 1), QString::fromLatin1(S::kEventPrefix) + QStringLiteral("0")));
        // Keyboard: Up from its header reaches the header above; Enter opens that card.
        QVERIFY(activateWindowOf(screen));
        QVERIFY(cards->focusRow(kUserLongList - 1));
        QCOMPARE(QApplication::focusWidget()->objectName(), last + QString::fromLatin1(S::kCardHeaderSuffix));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), before + QString::fromLatin1(S::kCardHeaderSuffix));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(screen->isCardOpen(before));
        // The focus stays on that header once the cards were built again.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), before + QString::fromLatin1(S::kCardHeaderSuffix));
        QTRY_VERIFY(onlyRowsInView(cards));
    }
};

QV_TEST_CLASS(UserLongListsTest)
#include "user_long_lists_test.moc"
