// Only the newest load applies, in every company list: a slower reply to an earlier search,
// filter, page or refresh arrives last and is dropped, and a decision's reply is not undone by a
// load that was under way before it.
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/finished_replies.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/members/company_members_state.h"
#include "company/members/signup_approval_screen.h"
#include "company/users/admin_user_types.h"
#include "company/users/audit_log_state.h"
#include "company/users/device_risk_state.h"
#include "company/users/users_admin_state.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace testsupport;

namespace {

// The static pointer holds the catalogue for the rest of the run, so the reference stays valid for
// the states that ask for it through their callbacks.
const l10n::AppLocalizations &english()
{
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    return *en;
}

// A reply that waits for `gate` when `held` says so.
FakeResponse heldIf(bool held, const std::shared_ptr<ResponseGate> &gate, const QByteArray &body)
{
    FakeResponse response = FakeResponse::json(200, body);
    // Without a gate the reply is not held back, so a single handler can serve both the slow and
    // the quick request.
    if (held)
        response.gate = gate;
    return response;
}

// A row that yields no user is left out, so it shows up as a missing address in the comparison.
QStringList emailsOf(const company::AdminUserRows &rows)
{
    QStringList out;
    for (size_t row = 0; row < rows.size(); ++row)
        if (const std::optional<company::AdminUser> user = rows.at(row))
            out << user->email;
    return out;
}

QStringList emailsOf(const QList<company::CompanyMember> &rows)
{
    QStringList out;
    for (const company::CompanyMember &row : rows)
        out << row.email;
    return out;
}

// Unlike the users above, an entry without an address still counts: it adds an empty text, so the
// number of entries stays visible.
QStringList emailsOf(const company::AuditEntries &rows)
{
    QStringList out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out << rows[i].email.value_or(QString());
    return out;
}

// The timer factory refers to `clock` instead of copying it, so the clock must outlive the state
// built from these services. The member clock does, as the states are locals of the tests.
company::CompanyUsersServices usersServices(ScreenFixture &f, ManualClock &clock)
{
    return company::CompanyUsersServices{f.context->session, f.context->backend, [&clock] { return clock.makeTimer(); }};
}

} // namespace

// The tests force one order of events: the older load starts and its reply is held at the gate,
// the newer one runs to its end, then the gate opens and the older reply arrives last. The wait
// for the older request to reach the backend matters, because without it the newer request could
// be served first and the roles would be swapped. The checks are repeated after the late reply,
// when the newer result must still stand.
class StaleLoadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // The tests take timers from this clock and do nothing else with it, so they start their loads
    // themselves.
    ManualClock clock;
    // Collects what the states report to the user. It must stay empty, since a dropped reply is no
    // news, not even when it is a failure.
    QStringList notices;
    // Shared with the replies that wait on it. Each test gets a new one from init(), as the
    // previous test has opened its own.
    std::shared_ptr<ResponseGate> gate;

    // Signs in as the owner of a company workspace. It writes to the session inside `f`, so the
    // fixture has to exist first.
    void signIn()
    {
        f->context->session.setToken(QStringLiteral("tk-admin"));
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = QStringLiteral("OWNER");
        f->context->session.setWorkspace(workspace);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        signIn();
        notices.clear();
        gate = std::make_shared<ResponseGate>();
    }
    void cleanup() { f.reset(); }

    // Search "a", then "ab": the "a" reply comes last and the list keeps the "ab" answer.
    void usersSearch()
    {
        // Both searches go to the same path and are told apart by their query. "a" yields two rows
        // and "ab" one, so the list itself reveals which reply was applied.
        f->backend.onHandler("GET", QStringLiteral("/admin/users"), [this](const RecordedRequest &request) {
            const QString search = request.query.queryItemValue(QStringLiteral("search"));
            return heldIf(search == u"a", gate,
                          search == u"a" ? "[{\"id\":1,\"email\":\"anna@acme.test\"},{\"id\":2,\"email\":\"abe@acme.test\"}]"
                                         : "[{\"id\":2,\"email\":\"abe@acme.test\"}]");
        });
        company::UsersAdminState state({usersServices(*f, clock), [this](const QString &t) { notices << t; }, {},
                                        [] () -> const l10n::AppLocalizations & { return english(); }});
        state.setSearchText(QStringLiteral("a"));
        // A QCoro task starts running when it is called, so the request for "a" is on its way
        // although nothing awaits the task yet.
        QCoro::Task<void> older = state.loadAdminUsers();
        // Only once the request for "a" is recorded may the text change; otherwise the load could
        // still pick up "ab".
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/admin/users")), 1);
        state.setSearchText(QStringLiteral("ab"));
        run(state.loadAdminUsers());
        QCOMPARE(emailsOf(state.users()), QStringList{"abe@acme.test"});
        gate->open();
        // Waiting for the older task to end makes sure its reply has been handled; a check made
        // straight after opening the gate could pass just by being early. The task is moved
        // because it cannot be copied.
        run(std::move(older));
        QCOMPARE(emailsOf(state.users()), QStringList{"abe@acme.test"});
        QVERIFY(!state.loading());
        QVERIFY(notices.isEmpty());
    }

    // Role filter admin, then member: the admin reply comes last and is dropped, and the loading
    // flag stays with the newest load.
    void membersRoleFilter()
    {
        // The test holds no task from applyFilters() to wait for, so this counts finished replies
        // and tells when the late one is in.
        FinishedReplies finished;
        f->backend.onJson("GET", QStringLiteral("/company/invitations"), 200, "{\"data\":[]}");
        f->backend.onHandler("GET", QStringLiteral("/company/members"), [this](const RecordedRequest &request) {
            const QString role = request.query.queryItemValue(QStringLiteral("role"));
            return heldIf(role == u"ADMIN", gate,
                          role == u"ADMIN" ? "{\"data\":[{\"user_id\":2,\"email\":\"adam@acme.test\",\"role\":\"ADMIN\"}],\"total\":1}"
                                           : "{\"data\":[{\"user_id\":3,\"email\":\"mia@acme.test\",\"role\":\"MEMBER\"}],\"total\":1}");
        });
        company::CompanyMembersState state({company::CompanyMembersServices{f->context->session, f->context->backend,
                                                                            [this] { return clock.makeTimer(); }},
                                            [this](const QString &t) { notices << t; },
                                            [] () -> const l10n::AppLocalizations & { return english(); }});
        state.applyFilters(QStringLiteral("ADMIN"), std::nullopt, std::nullopt);
        // The ADMIN request must be at the backend before the filter changes, or there would be no
        // older load to drop.
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/company/members")), 1);
        state.applyFilters(QStringLiteral("MEMBER"), std::nullopt, std::nullopt);
        QTRY_COMPARE(emailsOf(state.members()), QStringList{"mia@acme.test"});
        QTRY_VERIFY(!state.loading());
        gate->open();
        // The role is part of the condition because the MEMBER reply on the same path has finished
        // long before; without it the count would not single out the late one.
        QTRY_COMPARE(finished.countOf(QStringLiteral("/company/members"), {{QStringLiteral("role"), QStringLiteral("ADMIN")}}), 1);
        QCOMPARE(emailsOf(state.members()), QStringList{"mia@acme.test"});
        // The late rows must not bring their filter back either.
        QCOMPARE(state.roleFilter(), std::optional<QString>(QStringLiteral("MEMBER")));
        QVERIFY(!state.loading());
        QVERIFY(notices.isEmpty());
    }

    // Page 2, then page 3: page 2's rows come last and are dropped.
    void auditPages()
    {
        f->backend.onHandler("GET", QStringLiteral("/admin/audit-logs"), [this](const RecordedRequest &request) {
            const QString page = request.query.queryItemValue(QStringLiteral("page"));
            return heldIf(page == u"2", gate,
                          "{\"data\":[{\"id\":" + page.toUtf8() + "0,\"action\":\"auth.login\",\"user_email\":\"page" + page.toUtf8()
                              + "@acme.test\"}],\"total\":150,\"page\":" + page.toUtf8() + "}");
        });
        company::AuditLogState state({usersServices(*f, clock), std::nullopt, [this](const QString &t) { notices << t; },
                                      [] () -> const l10n::AppLocalizations & { return english(); }});
        QCoro::Task<void> older = state.loadPage(2);
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/admin/audit-logs")), 1);
        run(state.loadPage(3));
        QCOMPARE(state.page(), 3);
        gate->open();
        run(std::move(older));
        // Had the late reply been applied, this would read 2, the page number which that reply
        // carries.
        QCOMPARE(state.page(), 3);
        QCOMPARE(emailsOf(state.entries()), QStringList{"page3@acme.test"});
        QVERIFY(!state.loading());
        QVERIFY(notices.isEmpty());
    }

    // Two refreshes: the first one's report, and its failure, come last and change nothing.
    void deviceRiskRefresh_data()
    {
        // With 500 the older load ends in a failure, which must neither replace the newer report
        // nor raise a notice.
        QTest::addColumn<int>("olderStatus");
        QTest::newRow("older report") << 200;
        QTest::newRow("older failure") << 500;
    }
    void deviceRiskRefresh()
    {
        QFETCH(int, olderStatus);
        // Shared, so that the handler's copy and the test see the same number.
        auto served = std::make_shared<int>(0);
        f->backend.onHandler("GET", QStringLiteral("/admin/users/7/device-risk"), [this, served, olderStatus](const RecordedRequest &) {
            // Both requests are identical, so only their order tells them apart. The old count is
            // compared before it goes up: the first request sees 0 and is held, the second sees 1
            // and is answered at once.
            const bool first = (*served)++ == 0;
            FakeResponse response = FakeResponse::json(first ? olderStatus : 200, first ? "{\"risk_level\":\"low\"}" : "{\"risk_level\":\"high\"}");
            if (first)
                response.gate = gate;
            return response;
        });
        company::DeviceRiskState state({usersServices(*f, clock), 7, [this](const QString &t) { notices << t; },
                                        [] () -> const l10n::AppLocalizations & { return english(); }});
        QCoro::Task<void> older = state.loadDeviceRisk();
        QTRY_COMPARE(*served, 1);
        run(state.loadDeviceRisk());
        // The report is optional and is dereferenced below, so the test stops here if the newer
        // load left none.
        QVERIFY(state.report());
        gate->open();
        run(std::move(older));
        // The level is read in capitals: "high" from the second reply gives HIGH, where LOW would
        // mean that the older one had won.
        QCOMPARE(state.report()->level, QStringLiteral("HIGH"));
        QVERIFY(!state.loading());
        QVERIFY(notices.isEmpty());
    }

    // A refresh under way when a sign-up is approved answers from before the approval: the
    // approved sign-up does not come back.
    void signUpApprovalRefresh()
    {
        // This test runs on the rig with its own fixture, so the one from init() goes first;
        // cleanup() then resets an empty pointer, which does nothing.
        f.reset();
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        FinishedReplies finished;
        const QString path = QStringLiteral("/company/registration");
        const QByteArray bothPending = FakeBackend::fixture(QStringLiteral("company/registration_two_pending.json"));
        auto served = std::make_shared<int>(0);
        r.backend().onHandler("GET", path, [this, served, bothPending](const RecordedRequest &) {
            // The count before this request is 0 for the opening load, which passes, and 1 for the
            // refresh, which is held. Both would answer with the two sign-ups.
            return heldIf((*served)++ == 1, gate, bothPending);
        });
        r.backend().onJson("POST", path + QStringLiteral("/41/approve"), 200,
                           "{\"requires_approval\":true,\"pending\":[{\"user_id\":42,\"email\":\"quinn@example.test\"}]}");
        auto *screen = r.open(new company::SignUpApprovalScreen(company::SignUpApprovalServices{r.session(), r.client()}),
                              QStringLiteral("signup"));
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->pending().size(), 2);
        click(require<QWidget>(screen, QString::fromLatin1(company::SignUpApprovalScreen::kRefresh)));
        // The refresh must have reached the backend before the approval is clicked, so that its
        // answer dates from before the decision.
        QTRY_COMPARE(*served, 2);
        click(require<QPushButton>(screen, QString::fromLatin1(company::SignUpApprovalScreen::kApprovePrefix) + QStringLiteral("41")));
        // The gate is still closed, so the drop from two to one can come only from the approval's
        // own reply.
        QTRY_COMPARE(screen->pending().size(), 1);
        gate->open();
        // Two finished GETs on this path are the opening load and the released refresh; the
        // approval has a path of its own.
        QTRY_COMPARE(finished.countOf(path), 2);
        // An applied refresh would make this 2 again, with the approved 41 back in the list.
        QCOMPARE(screen->pending().size(), 1);
        QCOMPARE(screen->pending().first().userId, std::optional<qint64>(42));
        QVERIFY(!findOrNull(screen, QString::fromLatin1(company::SignUpApprovalScreen::kApprovePrefix) + QStringLiteral("41")));
    }
};

QV_TEST_CLASS(StaleLoadsTest)
#include "stale_loads_test.moc"
