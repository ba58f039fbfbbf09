#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/audit_log_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "shell/app_context.h"

#include <QTest>

using namespace testsupport;

class UserAuditLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneUsersLogIsPagedUnderItsId()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        const QString path = QStringLiteral("/admin/users/42/audit-logs");
        f.backend.onJson("GET", path, 200, R"({"data":[{"action":"auth.login","ip_address":7}],"total":120,"page":3})");
        company::CompanyUsersApi api(f.context->backend);
        const company::AuditPage page = company::parseAuditPage(run(api.fetchUserAuditLogs(42, 3, QStringLiteral("Asia/Kuala_Lumpur"))), 3);
        QCOMPARE(f.backend.requestsTo(path).first().query.query(QUrl::FullyEncoded),
                 QStringLiteral("page=3&page_size=50&timezone=Asia%2FKuala_Lumpur"));
        QVERIFY(company::auditPagerShown(page.total));
        QVERIFY(company::auditHasPrevious(page.page));
        QVERIFY(!company::auditHasNext(page.page, page.total));
    }
};

QV_TEST_CLASS(UserAuditLogTest)
#include "user_audit_log_test.moc"
