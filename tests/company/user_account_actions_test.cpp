/*
 * Drives the account actions of an administrator's users list at three depths: the API client
 * alone, the list state with a rig that answers its questions, and the whole screen with its
 * dialog. Each test scripts the backend's replies first, runs an action, then compares what was
 * recorded: requests, questions and notices. An action passes through a confirmation, a request,
 * and then either a row swapped for the reply or a reload of the list. Scripts must be in place
 * before the action that uses them, and scripting the same path again changes the reply for later
 * calls.
 */
#include "users_admin_rig.h"
#include "users_screen_rig.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/admin_user_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "shell/app_context.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

class UserAccountActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Calls the API client directly, without state or dialog, so the checks concern only the
    // method, path, headers and body of each request.
    void changesSendTheirBodies()
    {
        ScreenFixture f;
        // The token must be set before the calls, since the Authorization header checked below is
        // built from it: "tk-admin" gives "Bearer tk-admin".
        f.context->session.setToken(QStringLiteral("tk-admin"));
        f.backend.onJson("PUT", QStringLiteral("/admin/users/7/subadmin"), 200, R"({"id":7,"is_subadmin":true})");
        f.backend.onJson("PUT", QStringLiteral("/admin/users/7/active"), 200, R"({"id":7,"is_active":false})");
        // An empty object is the least a reset accepts as a reply; an empty body or a list makes
        // the call throw, as the next test shows.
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
        // The path alone names the user and the operation, so a reset carries no body.
        QVERIFY(reset.body.isEmpty());
    }

    // Qt Test runs this slot first and then the test once per row. Both replies come with status
    // 200, so the failure can come only from the body: the first holds no JSON at all, the second
    // is valid JSON but not an object.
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

    // Each row pairs a user record with the question, request and notice that must follow from it.
    // The body is the opposite of the record's flag: "is_subadmin":true asks for removal and sends
    // false, while a record without the flag counts as false and sends true.
    void flowsAskThenSend_data()
    {
        QTest::addColumn<int>("flow");  // 0 sub-administrator, 1 active
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("grant") << 0 << QByteArray(R"({"id":2,"email":"sub@acme.test"})") << "Grant SubAdmin"
                               << "Grant SubAdmin access to sub@acme.test? This allows access to Announcements and Trading."
                               << "Cancel" << "Grant SubAdmin" << "/admin/users/2/subadmin" << QByteArray(R"({"is_subadmin":true})") << "";
        QTest::newRow("remove") << 0 << QByteArray(R"({"id":2,"email":"sub@acme.test","is_subadmin":true})") << "Remove SubAdmin"
                                << "Remove SubAdmin access from sub@acme.test?" << "Cancel" << "Remove SubAdmin"
                                << "/admin/users/2/subadmin" << QByteArray(R"({"is_subadmin":false})") << "";
        QTest::newRow("deactivate") << 1 << QByteArray(R"({"id":2,"email":"sub@acme.test","is_active":true})") << "Deactivate User"
                                    << "Deactivate sub@acme.test? The user will be unable to access the system." << "Close"
                                    << "Deactivate" << "/admin/users/2/active" << QByteArray(R"({"is_active":false})")
                                    << "User deactivated successfully";
        // Only a JSON true counts as active. The text "true" does not, so this flow offers
        // activation and sends true. The record also lacks an e-mail, which leaves nothing between
        // "Activate " and the question mark.
        QTest::newRow("activate") << 1 << QByteArray(R"({"id":2,"is_active":"true"})") << "Activate User"
                                  << "Activate ? The user will receive a welcome email and can log in after 2FA." << "Close"
                                  << "Activate" << "/admin/users/2/active" << QByteArray(R"({"is_active":true})")
                                  << "User activated successfully";
    }
    void flowsAskThenSend()
    {
        QFETCH(int, flow);
        QFETCH(QByteArray, record);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, cancel);
        QFETCH(QString, confirm);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        UsersAdminRig r;
        r.prepare();
        // The reply is the same for every row and has both flags true, even where the request asks
        // for false. The row check below therefore tells a row taken from the reply from one
        // worked out from the request.
        r.backend().onJson("PUT", path, 200, R"({"id":2,"is_subadmin":true,"is_active":true})");
        // The list has to be loaded before the flow runs, because the reply replaces a row that is
        // already there.
        r.load();
        const company::AdminUserTarget object = company::readAdminUserTarget(json::decode(record).as_object());
        // Both runs below start from the same record, so the cancelled and the confirmed run ask
        // the same question.
        const auto start = [&] {
            return flow == 0 ? r.state->toggleUserSubadmin(object) : r.state->toggleUserActive(object);
        };
        // Cancelled or dismissed: nothing is sent.
        r.answer = false;
        run(start());
        QCOMPARE(r.asked.size(), 1);
        QCOMPARE(r.asked[0].title, title);
        QCOMPARE(r.asked[0].text, text);
        QCOMPARE(r.asked[0].cancelLabel, cancel);
        QCOMPARE(r.asked[0].confirmLabel, confirm);
        QCOMPARE(r.backend().countOf(path), 0);
        // Confirmed: the body, the row replaced by the reply, the notice.
        r.answer = true;
        run(start());
        const QList<RecordedRequest> sent = r.backend().requestsTo(path);
        // The count spans both runs on this rig, so exactly one request means the cancelled run
        // added none and the confirmed run did not send twice.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, body);
        // The row is the reply's record: {"id":2,"is_subadmin":true,"is_active":true}.
        const std::optional<company::AdminUser> row = r.state->users().at(1);
        QVERIFY(row);
        QCOMPARE(row->id, std::optional<qint64>(2));
        // The reply has no e-mail, so the row must have none either: the record is replaced whole,
        // not merged with the loaded one.
        QCOMPARE(row->email, QString());
        QVERIFY(row->subadmin && row->active && !row->admin && !row->authenticator);
        // An empty notice in the table stands for no notice at all, so it is compared with an
        // empty list and not with a list holding one empty string.
        QCOMPARE(r.notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
    }

    // The id here is the text "3" and not a number, so there is no usable id to put in a path. The
    // flows must stop without a request, a reload or a notice.
    void aTextIdSendsNothing()
    {
        UsersAdminRig r;
        r.prepare();
        r.load();
        const company::AdminUserTarget record =
            company::readAdminUserTarget(json::decode(R"({"id":"3","email":"t@x","is_active":true,"totp_enabled":true})").as_object());
        run(r.state->toggleUserActive(record));
        run(r.state->toggleUserSubadmin(record));
        run(r.state->resetUserAuthenticatorFlow(record));
        // All three flows still put their question, so a missing id does not hold the question
        // back.
        QCOMPARE(r.asked.size(), 3);
        QCOMPARE(r.backend().countOf(QStringLiteral("/admin/users/3/active")), 0);
        QCOMPARE(r.backend().requestsTo(QStringLiteral("/admin/users/3/totp/reset")).size(), 0);
        // The single load is the one made by the test itself above.
        QCOMPARE(r.loads(), 1);
        QVERIFY(r.notices.isEmpty());
    }

    void aResetReloadsThenReports()
    {
        UsersAdminRig r;
        r.prepare();
        // Search and status are set one after the other but lead to a single load; the total of 2
        // after the reset depends on that.
        r.state->setSearchText(QStringLiteral("odd"));
        r.state->setAccountStatusFilter(QStringLiteral("active"));
        r.waitForLoads(1);
        r.backend().onJson("POST", QStringLiteral("/admin/users/5/totp/reset"), 200, "{}");
        // Scripted only after the first load has finished, so that the list is loaded once
        // normally and only the reload after the reset fails.
        r.backend().onJson("GET", kAdminUsersPath, 500, R"({"error":{"code":"internal","message":"boom"}})");
        const company::AdminUserTarget record =
            company::readAdminUserTarget(json::decode(R"({"id":5,"email":"odd@acme.test","totp_enabled":true})").as_object());
        run(r.state->resetUserAuthenticatorFlow(record));
        QCOMPARE(r.asked.last().text,
                 QStringLiteral("Reset authenticator access for odd@acme.test? The user must configure a new authenticator at their next sign-in."));
        QCOMPARE(r.asked.last().cancelLabel, QStringLiteral("Close"));
        QCOMPARE(r.loads(), 2);
        // The reload must keep the search and the filter in force, otherwise the administrator
        // would suddenly see a different list.
        QCOMPARE(r.lastQuery(), QStringLiteral("search=odd&account_status=active"));
        // The order shows that the reload finishes before success is reported, and that a failed
        // reload does not hide the fact that the reset itself worked.
        QCOMPARE(r.notices.size(), 2);
        QVERIFY2(r.notices[0].startsWith(QStringLiteral("Error fetching users: ")), qPrintable(r.notices[0]));
        QCOMPARE(r.notices[1], QStringLiteral("Authenticator reset successfully"));
        // A reset refused by the backend reports it and does not reload.
        r.backend().onJson("POST", QStringLiteral("/admin/users/5/totp/reset"), 200, "");
        run(r.state->resetUserAuthenticatorFlow(record));
        QCOMPARE(r.loads(), 2);
        QVERIFY2(r.notices.last().startsWith(QStringLiteral("Error updating user: ")), qPrintable(r.notices.last()));
    }

    // Of the five entries, the first and last have the number 7 as id and are both swapped. The
    // bare text, the text id "7" and the id 8 pass through unchanged, and the order is kept.
    // Duplicates are thus all updated, and entries of an unexpected shape are neither dropped nor
    // an error.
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
    // The row's toggle on the screen: the dialog answered three ways; only the confirming button sends.
    void theScreenAsksInADialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("dismissed") << "escape";
        QTest::newRow("confirmed") << "confirm";
    }
    void theScreenAsksInADialog()
    {
        QFETCH(QString, answer);
        using Row = company::AdminUserRow;
        UsersScreenRig r;
        r.prepareAdmin();
        // The reply turns the account inactive, which is what later changes the row's toggle to
        // offer activation.
        r.backend().onJson("PUT", QStringLiteral("/admin/users/2/active"), 200,
                           R"({"id":2,"email":"sub@acme.test","is_active":false,"is_subadmin":true})");
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        company::AdminUsersListView *list = screen->list();
        // Row widgets do not exist as soon as the data is loaded, so the test waits for the row
        // before looking for its button.
        QTRY_VERIFY(list->rowWidget(1));
        // The button's key is made from a prefix and the row index, not the user id: index 1 is
        // the row of user 2.
        click(require<QToolButton>(list, UsersScreenRig::key(Row::kActivePrefix, 1)));
        QTRY_VERIFY(ui::currentModal(r.window()));
        QWidget *dialog = ui::currentModal(r.window());
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Deactivate User")));
        QVERIFY(texts.contains(QStringLiteral("Deactivate sub@acme.test? The user will be unable to access the system.")));
        QCOMPARE(require<QPushButton>(dialog, company::UsersAdminScreen::kConfirmCancel)->text(), QStringLiteral("Close"));
        QCOMPARE(require<QPushButton>(dialog, company::UsersAdminScreen::kConfirmOk)->text(), QStringLiteral("Deactivate"));
        // The picture has to be taken while the dialog is still open, so it comes before the
        // answer.
        if (answer == QLatin1String("confirm"))
            saveScreenshotAndMalay(dialog->window(), QStringLiteral("user_deactivate_dialog"));
        if (answer == QLatin1String("cancel")) {
            click(require<QPushButton>(dialog, company::UsersAdminScreen::kConfirmCancel));
        } else if (answer == QLatin1String("escape")) {
            // Key presses depend on the window being active; failing here is clearer than a dialog
            // that never closes.
            QVERIFY(activateWindowOf(dialog));
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            click(require<QPushButton>(dialog, company::UsersAdminScreen::kConfirmOk));
        }
        QTRY_VERIFY(!ui::currentModal(r.window()));
        const bool sent = answer == QLatin1String("confirm");
        if (sent) {
            // The dialog closes before the request is necessarily sent, so the count is polled.
            QTRY_COMPARE(r.backend().countOf(QStringLiteral("/admin/users/2/active")), 1);
            QCOMPARE(r.backend().requestsTo(QStringLiteral("/admin/users/2/active")).first().body, QByteArray(R"({"is_active":false})"));
            QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("User deactivated successfully")});
            // The row shows the reply: an inactive account, the toggle offering activation.
            // The rows are built again as they come into view: wait for the new one.
            const auto toggleTip = [&] {
                // The button is looked up afresh on every poll, because a pointer kept from before
                // could refer to a deleted widget. While no button exists the tip is empty and
                // polling goes on.
                auto *toggle = findOrNull<QToolButton>(list, UsersScreenRig::key(Row::kActivePrefix, 1));
                return toggle ? toggle->toolTip() : QString();
            };
            QTRY_COMPARE(toggleTip(), QStringLiteral("Activate User"));
        } else {
            // There is no event to wait for when nothing should be sent, so the event loop runs
            // briefly to give an unwanted request time to show up.
            pump(50);
            QCOMPARE(r.backend().countOf(QStringLiteral("/admin/users/2/active")), 0);
            QVERIFY(r.messages().isEmpty());
        }
        // Still only the opening load: the changed row comes from the reply, without fetching the
        // list again.
        QCOMPARE(r.userLoads(), 1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output included below is needed for its
// slots to be found and run.
QV_TEST_CLASS(UserAccountActionsTest)
#include "user_account_actions_test.moc"
