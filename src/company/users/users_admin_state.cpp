#include "company/users/users_admin_state.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/users/admin_user_types.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QDebug>

namespace company {

UsersAdminState::UsersAdminState(Setup setup, QObject *parent)
    : ui::Notifier(parent), m_setup(std::move(setup)), m_api(m_setup.services.client),
      m_role(QString::fromLatin1(kFilterAll)), m_status(QString::fromLatin1(kFilterAll))
{
    m_searchTimer = m_setup.services.timers ? m_setup.services.timers() : timing::makeQtOneShotTimer();
}

UsersAdminState::~UsersAdminState() { dispose(); }

void UsersAdminState::dispose()
{
    m_mount.unmount();
    if (m_searchTimer)
        m_searchTimer->cancel();
}

const l10n::AppLocalizations &UsersAdminState::texts() const
{
    return m_setup.texts ? m_setup.texts() : l10n::catalogueOf(this);
}

bool UsersAdminState::searchPending() const { return m_searchTimer && m_searchTimer->isActive(); }

bool UsersAdminState::hasActiveUserFilters() const
{
    return !m_search.trimmed().isEmpty() || m_role != QLatin1String(kFilterAll) || m_status != QLatin1String(kFilterAll);
}

void UsersAdminState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
}

void UsersAdminState::startLoad()
{
    ui::startDetached(this, loadAdminUsers(), "Loading users failed: ");
}

void UsersAdminState::onUserSearchChanged()
{
    if (!m_mount.isMounted())
        return;
    m_searchTimer->start(kUserSearchDelay, [this] { startLoad(); });
}

void UsersAdminState::submitUserSearch()
{
    m_searchTimer->cancel();
    startLoad();
}

void UsersAdminState::setRoleFilter(const QString &value)
{
    m_role = value.isEmpty() ? m_role : value;
    notifyListeners();
    startLoad();
}

void UsersAdminState::setAccountStatusFilter(const QString &value)
{
    m_status = value.isEmpty() ? m_status : value;
    notifyListeners();
    startLoad();
}

void UsersAdminState::clearUserFilters()
{
    m_searchTimer->cancel();
    m_search.clear();
    m_role = QString::fromLatin1(kFilterAll);
    m_status = QString::fromLatin1(kFilterAll);
    notifyListeners();
    // Clearing the field has just started a wait of its own.
    m_searchTimer->cancel();
    startLoad();
}

void UsersAdminState::report(const QString &text)
{
    if (m_setup.showMessage)
        m_setup.showMessage(text);
}

QString UsersAdminState::errorText(const std::exception &error) const
{
    return api::localizedErrorMessage(texts(), error);
}

QCoro::Task<void> UsersAdminState::loadAdminUsers()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket)
        co_return;
    if (!m_setup.services.session.hasToken()) {
        setLoading(false);
        co_return;
    }
    setLoading(true);
    UsersQuery query{m_search, m_role, m_status};
    try {
        json::Array users = co_await m_api.fetchAdminUsers(std::move(query));
        if (!ticket)
            co_return;
        m_users = std::move(users);
        m_loading = false;
        notifyListeners();
    } catch (const std::exception &e) {
        if (!ticket)
            co_return;
        qDebug().noquote() << "Error fetching users:" << e.what();
        setLoading(false);
        report(texts().uaErrorFetchingUsers(errorText(e)));
    }
}

QCoro::Task<void> UsersAdminState::toggleUserSubadmin(json::Object record)
{
    const auto &l = texts();
    const QString email = adminUserEmail(record);
    const bool grant = !jsonTrue(record, "is_subadmin");
    UserActionConfirmation question;
    question.title = grant ? l.uaGrantSubAdmin() : l.uaRemoveSubAdmin();
    question.text = grant ? l.uaGrantSubAdminText(email) : l.uaRemoveSubAdminText(email);
    question.cancelLabel = l.cancel();
    question.confirmLabel = question.title;
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!m_setup.confirm || !co_await m_setup.confirm(question))
        co_return;
    const std::optional<qint64> id = adminUserId(record);
    if (!ticket || !m_setup.services.session.hasToken() || !id)
        co_return;
    try {
        json::Object updated = co_await m_api.setUserSubadmin(*id, grant);
        if (!ticket)
            co_return;
        m_users = replaceUserRecord(m_users, *id, updated);
        notifyListeners();
    } catch (const std::exception &e) {
        if (ticket)
            report(texts().uaErrorUpdatingUser(errorText(e)));
    }
}

QCoro::Task<void> UsersAdminState::resetUserAuthenticatorFlow(json::Object record)
{
    const auto &l = texts();
    UserActionConfirmation question{l.uaResetAuthenticator(), l.uaResetAuthenticatorText(adminUserEmail(record)), l.uaClose(),
                                    l.uaResetAuthenticator()};
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!m_setup.confirm || !co_await m_setup.confirm(question))
        co_return;
    const std::optional<qint64> id = adminUserId(record);
    if (!ticket || !m_setup.services.session.hasToken() || !id)
        co_return;
    try {
        co_await m_api.resetUserAuthenticator(*id);
    } catch (const std::exception &e) {
        if (ticket)
            report(texts().uaErrorUpdatingUser(errorText(e)));
        co_return;
    }
    if (!ticket)
        co_return;
    // The reload reports its own failure; the success message follows it all the same.
    co_await loadAdminUsers();
    if (ticket)
        report(texts().uaAuthenticatorResetDone());
}

QCoro::Task<void> UsersAdminState::toggleUserActive(json::Object record)
{
    const auto &l = texts();
    const QString email = adminUserEmail(record);
    const bool activate = !jsonTrue(record, "is_active");
    UserActionConfirmation question;
    question.title = activate ? l.uaActivateUser() : l.uaDeactivateUser();
    question.text = activate ? l.uaActivateText(email) : l.uaDeactivateText(email);
    question.cancelLabel = l.uaClose();
    question.confirmLabel = activate ? l.uaActivate() : l.uaDeactivate();
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!m_setup.confirm || !co_await m_setup.confirm(question))
        co_return;
    const std::optional<qint64> id = adminUserId(record);
    if (!ticket || !m_setup.services.session.hasToken() || !id)
        co_return;
    try {
        json::Object updated = co_await m_api.setUserActive(*id, activate);
        if (!ticket)
            co_return;
        m_users = replaceUserRecord(m_users, *id, updated);
        notifyListeners();
        report(activate ? texts().uaUserActivated() : texts().uaUserDeactivated());
    } catch (const std::exception &e) {
        if (ticket)
            report(texts().uaErrorUpdatingUser(errorText(e)));
    }
}

} // namespace company
