// The members family over replies of 20,000 rows (company members, invitations, sign-ups waiting
// for approval): only the rows in view are built, the end of each list can be scrolled to, and a
// row's action acts on that row, by mouse and by keyboard (Up to the row above, then Enter or Space).
#include "company_access_rig.h"
#include "company_members_rig.h"
#include "support/long_lists.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"

#include "company/members/signup_approval_screen.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

constexpr int kMemberLongList = 20000;

QString memberUpdateQuestion(QWidget *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("Apply this membership change")))
            return label->text();
    return {};
}

} // namespace

class MemberLongListsTest : public QObject {
    Q_OBJECT
    using Screen = company::CompanyMembersScreen;

private Q_SLOTS:
    void membersOfALongPage()
    {
        CompanyMembersRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", kMembersPath, 200, long_lists::membersPage(kMemberLongList));
        r.backend().onJson("GET", kInvitationsPath, 200, "[]");
        r.open();
        ui::VirtualList *rows = r.screen->memberRows();
        QTRY_COMPARE(rows->count(), kMemberLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        QCOMPARE(require<QLabel>(rows->rowWidget(kMemberLongList - 1), Screen::kMemberTitle)->text(), QStringLiteral("Member 19999"));
        // Mouse: the last row's menu is the last member's.
        QMenu *menu = r.openMenu(kMemberLongList);
        QVERIFY(menu);
        CompanyMembersRig::choose(menu, QStringLiteral("status"));
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog))));
        QCOMPARE(memberUpdateQuestion(dialog), QStringLiteral("Apply this membership change to member19999@acme.test?"));
        click(require(dialog, QString::fromLatin1(Screen::kUpdateClose)));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)));
        // Keyboard: from the last row's menu button Up reaches the row above, Enter opens its menu.
        QVERIFY(activateWindowOf(r.screen));
        QVERIFY(rows->focusRow(kMemberLongList - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(Screen::kMemberMenuPrefix) + QString::number(kMemberLongList - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        CompanyMembersRig::choose(menu, QStringLiteral("status"));
        QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog))));
        QCOMPARE(memberUpdateQuestion(dialog), QStringLiteral("Apply this membership change to member19998@acme.test?"));
        click(require(dialog, QString::fromLatin1(Screen::kUpdateClose)));
        QTRY_VERIFY(onlyRowsInView(rows));
    }

    void invitationsOfALongList()
    {
        CompanyMembersRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", kMembersPath, 200, long_lists::membersPage(3));
        r.backend().onJson("GET", kInvitationsPath, 200, long_lists::invitations(kMemberLongList));
        r.backend().onJson("DELETE", kInvitationsPath + QStringLiteral("/*"), 204, "");
        r.open();
        ui::VirtualList *rows = r.screen->invitationRows();
        QTRY_COMPARE(rows->count(), kMemberLongList);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        // Mouse: the last row's revoke is the last invitation's (a pending one, id 20000).
        click(require<QToolButton>(rows->rowWidget(kMemberLongList - 1), QString::fromLatin1(Screen::kRevokePrefix) + QString::number(kMemberLongList)));
        QTRY_COMPARE(r.backend().countOf(kInvitationsPath + QStringLiteral("/20000")), 1);
        QCOMPARE(r.backend().requestsTo(kInvitationsPath + QStringLiteral("/20000")).first().method, QByteArray("DELETE"));
        r.waitForLoads(2);
        // Keyboard: Up from the last row's revoke reaches the revoke of the row above; Enter revokes
        // that invitation.
        QVERIFY(activateWindowOf(r.screen));
        QVERIFY(scrollToListEnd(rows));
        QVERIFY(rows->focusRow(kMemberLongList - 1, 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(Screen::kRevokePrefix) + QString::number(kMemberLongList - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(r.backend().countOf(kInvitationsPath + QStringLiteral("/19999")), 1);
        QCOMPARE(r.backend().countOf(kInvitationsPath + QStringLiteral("/20000")), 1);
    }

    void signUpsOfALongList()
    {
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        const QByteArray pending = long_lists::registrationPending(kMemberLongList);
        r.backend().onJson("GET", QStringLiteral("/company/registration"), 200, pending);
        r.backend().onJson("POST", QStringLiteral("/company/registration/*"), 200, pending);
        auto *screen = r.open(new company::SignUpApprovalScreen(company::SignUpApprovalServices{r.session(), r.client()}),
                              QStringLiteral("signup"));
        QTRY_VERIFY(!screen->loading());
        ui::VirtualList *cards = screen->cards();
        QTRY_COMPARE(cards->count(), kMemberLongList);
        QTRY_VERIFY(onlyRowsInView(cards));
        QVERIFY(scrollToListEnd(cards));
        QTRY_VERIFY(onlyRowsInView(cards));
        using S = company::SignUpApprovalScreen;
        // Mouse: the last card's approve is the last sign-up's.
        click(require<QPushButton>(cards->rowWidget(kMemberLongList - 1), QString::fromLatin1(S::kApprovePrefix) + QString::number(kMemberLongList)));
        QTRY_COMPARE(r.countOf("POST", QStringLiteral("/company/registration/20000/approve")), 1);
        QTRY_VERIFY(!screen->busy());
        // Keyboard: Up from that approve reaches the card above; Space approves that one.
        QVERIFY(activateWindowOf(screen));
        QVERIFY(scrollToListEnd(cards));
        QVERIFY(cards->focusRow(kMemberLongList - 1, 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(S::kApprovePrefix) + QString::number(kMemberLongList - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(r.countOf("POST", QStringLiteral("/company/registration/19999/approve")), 1);
        QCOMPARE(r.countOf("POST", QStringLiteral("/company/registration/20000/approve")), 1);
    }
};

QV_TEST_CLASS(MemberLongListsTest)
#include "member_long_lists_test.moc"
