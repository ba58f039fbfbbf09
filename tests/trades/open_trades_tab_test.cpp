#include "support/test_registry.h"

#include "auth/session_state.h"
#include "widget_kit/role_gates.h"

#include <QTest>

class OpenTradesTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Who may manage simulated trades: the company role decides in a company workspace, the
    // platform flags in the personal one.
    void canManageTrades_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<bool>("manages");
        QTest::newRow("company owner") << true << "OWNER" << false << false << true;
        QTest::newRow("company admin") << true << "ADMIN" << false << false << true;
        QTest::newRow("company member, platform admin") << true << "MEMBER" << true << true << false;
        QTest::newRow("company viewer") << true << "VIEWER" << false << false << false;
        QTest::newRow("company, no role") << true << "" << false << false << false;
        QTest::newRow("personal admin") << false << "" << true << false << true;
        QTest::newRow("personal sub-admin") << false << "" << false << true << true;
        QTest::newRow("personal, a stale owner role") << false << "OWNER" << false << false << false;
        QTest::newRow("personal member") << false << "" << false << false << false;
    }
    void canManageTrades()
    {
        QFETCH(bool, company);
        QFETCH(QString, role);
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        QFETCH(bool, manages);
        QCOMPARE(widget_kit::canManageTrades(company, role, admin, subadmin), manages);
        auth::SessionState session;
        auth::SessionProfile profile;
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantType = company ? QString::fromLatin1(auth::kCompany) : QString::fromLatin1(auth::kPersonal);
        if (!role.isEmpty())
            workspace.tenantRole = role;
        session.setWorkspace(workspace);
        QCOMPARE(widget_kit::canManageTrades(session), manages);
    }
};

QV_TEST_CLASS(OpenTradesTabTest)
#include "open_trades_tab_test.moc"
