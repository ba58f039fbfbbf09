/*
 * Checks the audit log of a single user, first through the API client and the paging helpers, then
 * on the screen built for that user's id. In both tests one scripted reply claims to be page 3 of
 * 120 entries, and the pager is expected to follow the reply. The scripted entries hold values of
 * unusual types, to show how the rows turn them into text.
 */
#include "users_screen_rig.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/audit_log_screens.h"
#include "company/users/audit_log_state.h"
#include "company/users/audit_log_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "ui/theme.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

class UserAuditLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Takes a reply from request to parsed page, then asks the paging helpers about it. With 50
    // entries a page, pages 1 and 2 hold 100 of the 120 entries and page 3 the last 20, so there
    // is a previous page but no next one.
    void oneUsersLogIsPagedUnderItsId()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        const QString path = QStringLiteral("/admin/users/42/audit-logs");
        f.backend.onJson("GET", path, 200, R"({"data":[{"action":"auth.login","ip_address":7}],"total":120,"page":3})");
        company::CompanyUsersApi api(f.context->backend);
        const company::AuditPage page = company::parseAuditPage(run(api.fetchUserAuditLogs(42, 3, QStringLiteral("Asia/Kuala_Lumpur"))), 3);
        // The query is compared in its encoded form, where the slash in the zone name must appear
        // as %2F.
        QCOMPARE(f.backend.requestsTo(path).first().query.query(QUrl::FullyEncoded),
                 QStringLiteral("page=3&page_size=50&timezone=Asia%2FKuala_Lumpur"));
        QVERIFY(company::auditPagerShown(page.total));
        QVERIFY(company::auditHasPrevious(page.page));
        QVERIFY(!company::auditHasNext(page.page, page.total));
    }
    // The markup in the first e-mail must reach the heading as written. The second row opens the
    // screen with no e-mail, where the heading still exists but is empty.
    void theScreenShowsOneUsersLog_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("with an e-mail") << "<b>sub</b>@acme.test";
        QTest::newRow("without") << "";
    }
    void theScreenShowsOneUsersLog()
    {
        QFETCH(QString, email);
        // Set before the rig and the screen exist, because the time zone sent in the query is
        // taken from the environment and would otherwise differ between machines.
        qputenv("TZ", "UTC");
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/users/42/audit-logs");
        // The address is a number and the user agent an object, where text would be usual. The
        // second entry has neither, only details to be put into words.
        r.backend().onJson("GET", path, 200,
                           R"({"data":[{"action":"auth.login","user_email":"sub@acme.test","created_at":"2024-03-05T02:00:00Z","ip_address":7,)"
                           R"("user_agent":{"app":"Quorvane"}},{"action":"telegram_trend_subscription.requested",)"
                           R"("details":{"service":"trend_status","status":"SUBSCRIBED"}}],"total":120,"page":3})");
        auto *screen = r.open(new company::AuditLogScreen(r.services(), 42, email), QStringLiteral("user-audit-log"));
        // A counted request may not have been processed yet, so the test also waits for loading to
        // end before it reads the rows.
        QTRY_VERIFY(r.backend().countOf(path) == 1 && !screen->state().loading());
        QCOMPARE(r.backend().requestsTo(path).first().query.query(QUrl::FullyEncoded), QStringLiteral("page=1&page_size=50&timezone=UTC"));
        QCOMPARE(require<QLabel>(screen, company::AuditEntriesPage::kHeading)->text(), email);
        // The log of one user has no search box.
        QVERIFY(!findOrNull(screen, company::AuditEntriesPage::kSearch));
        // No e-mail line; the address and the user agent in the text form of any value.
        QWidget *row = require<QWidget>(screen, QStringLiteral("audit-entry:0"));
        QStringList texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Signed in")));
        // The number 7 is shown as "7" and the object as compact JSON, each on its own line at the
        // end of the label.
        QVERIFY(std::any_of(texts.begin(), texts.end(),
                            [](const QString &t) { return t.endsWith(QStringLiteral("\n7\nUser-Agent: {\"app\":\"Quorvane\"}")); }));
        // The entry does carry an e-mail, but the row leaves it out, since the whole log belongs
        // to one user.
        QVERIFY(std::none_of(texts.begin(), texts.end(), [](const QString &t) { return t.contains(QStringLiteral("sub@acme.test")); }));
        QWidget *telegram = require<QWidget>(screen, QStringLiteral("audit-entry:1"));
        QStringList telegramTexts;
        for (QLabel *label : telegram->findChildren<QLabel *>())
            telegramTexts << label->text();
        // The codes "trend_status" and "SUBSCRIBED" become readable words joined by a dot.
        QVERIFY(std::any_of(telegramTexts.begin(), telegramTexts.end(),
                            [](const QString &t) { return t.endsWith(QStringLiteral("Details: Trend Status · Subscribed")); }));
        // Page 3 of 120: Next is off, Previous on.
        QVERIFY(isShown(screen, company::AuditEntriesPage::kPager));
        // The screen asked for page 1, yet the label says 3: the number shown comes from the reply
        // and not from the request.
        QCOMPARE(require<QLabel>(screen, company::AuditEntriesPage::kPageLabel)->text(), QStringLiteral("Page 3"));
        QVERIFY(!require<QToolButton>(screen, company::AuditEntriesPage::kNext)->isEnabled());
        QVERIFY(require<QToolButton>(screen, company::AuditEntriesPage::kPrevious)->isEnabled());
        if (!email.isEmpty()) {
            // The mode is fixed so that the picture does not depend on an earlier theme, and the
            // row is awaited again afterwards in case the change rebuilds it.
            ui::theme().setMode(ui::ThemeMode::Light);
        QTRY_VERIFY(isShown(screen, QStringLiteral("audit-entry:0")));
            saveScreenshotAndMalay(r.window(), QStringLiteral("user_audit_log"));
        }
    }
};

QV_TEST_CLASS(UserAuditLogTest)
#include "user_audit_log_test.moc"
