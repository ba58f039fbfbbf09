#pragma once
// The users administration state on a fixture of its own: a signed-in administrator, the fake
// backend answering the users list, the notices in the order they were shown, scripted answers
// to the confirmations and the search wait on a clock the test moves.
#include "support/fake_backend.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/users_admin_state.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"

#include <QTest>

#include <memory>

namespace testsupport {

inline const QString kAdminUsersPath = QStringLiteral("/admin/users");

class UsersAdminRig {
public:
    std::unique_ptr<ScreenFixture> f;
    ManualClock clock;
    std::unique_ptr<company::UsersAdminState> state;
    QStringList notices;
    QList<company::UserActionConfirmation> asked;
    bool answer = true;

    FakeBackend &backend() const { return f->backend; }

    void prepare(bool withToken = true)
    {
        f = std::make_unique<ScreenFixture>();
        if (withToken)
            f->context->session.setToken(QStringLiteral("tk-admin"));
        backend().onJson("GET", kAdminUsersPath, 200, FakeBackend::fixture(QStringLiteral("company/admin_users.json")));
        company::UsersAdminState::Setup setup{
            company::CompanyUsersServices{f->context->session, f->context->backend, [this] { return clock.makeTimer(); }},
            [this](const QString &text) { notices << text; },
            [this](company::UserActionConfirmation question) -> QCoro::Task<bool> {
                asked << question;
                co_return answer;
            },
            [] () -> const l10n::AppLocalizations & { return *english(); }};
        state = std::make_unique<company::UsersAdminState>(std::move(setup));
    }
    static const l10n::CataloguePtr &english()
    {
        static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        return en;
    }
    void load() { run(state->loadAdminUsers()); }
    int loads() const { return backend().countOf(kAdminUsersPath); }
    QString lastQuery() const { return backend().requestsTo(kAdminUsersPath).last().query.query(QUrl::FullyEncoded); }
    void waitForLoads(int n)
    {
        QTRY_COMPARE_WITH_TIMEOUT(loads(), n, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
    }
};

} // namespace testsupport
