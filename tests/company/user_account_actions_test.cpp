#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/admin_user_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "shell/app_context.h"

#include <QTest>

using namespace testsupport;

class UserAccountActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changesSendTheirBodies()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        f.backend.onJson("PUT", QStringLiteral("/admin/users/7/subadmin"), 200, R"({"id":7,"is_subadmin":true})");
        f.backend.onJson("PUT", QStringLiteral("/admin/users/7/active"), 200, R"({"id":7,"is_active":false})");
        f.backend.onJson("POST", QStringLiteral("/admin/users/7/totp/reset"), 200, "{}");
        company::CompanyUsersApi api(f.context->backend);
        QVERIFY(json::find(run(api.setUserSubadmin(7, true)), QStringLiteral("is_subadmin"))->as_bool());
        run(api.setUserActive(7, false));
        run(api.resetUserAuthenticator(7));
        const RecordedRequest sub = f.backend.requestsTo(QStringLiteral("/admin/users/7/subadmin")).first();
        QCOMPARE(sub.method, QByteArray("PUT"));
        QCOMPARE(sub.body, QByteArray(R"({"is_subadmin":true})"));
        QCOMPARE(sub.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sub.header("Authorization"), QByteArray("Bearer tk-admin"));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/admin/users/7/active")).first().body, QByteArray(R"({"is_active":false})"));
        const RecordedRequest reset = f.backend.requestsTo(QStringLiteral("/admin/users/7/totp/reset")).first();
        QCOMPARE(reset.method, QByteArray("POST"));
        QVERIFY(reset.body.isEmpty());
    }

    void aResetWithoutAnObjectFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("list") << QByteArray("[]");
    }
    void aResetWithoutAnObjectFails()
    {
        QFETCH(QByteArray, body);
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        f.backend.onJson("POST", QStringLiteral("/admin/users/7/totp/reset"), 200, body);
        company::CompanyUsersApi api(f.context->backend);
        QVERIFY_THROWS_EXCEPTION(std::exception, run(api.resetUserAuthenticator(7)));
    }

    void replaceUserRecordSwapsEveryMatchingObject()
    {
        const json::Array users = json::decode(R"([{"id":7,"email":"a@x"},"text",{"id":"7"},{"id":8},{"id":7}])").as_array();
        const json::Object updated = json::decode(R"({"id":7,"is_subadmin":true})").as_object();
        const json::Array replaced = company::replaceUserRecord(users, 7, updated);
        QCOMPARE(json::encodeText(json::Value(replaced)),
                 QStringLiteral(R"([{"id":7,"is_subadmin":true},"text",{"id":"7"},{"id":8},{"id":7,"is_subadmin":true}])"));
        // A reply without `email` leaves the row's e-mail empty.
        QCOMPARE(company::adminUserEmail(replaced[0].as_object()), QString());
    }
};

QV_TEST_CLASS(UserAccountActionsTest)
#include "user_account_actions_test.moc"
