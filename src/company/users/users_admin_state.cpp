/*
 * Keeps a list of accounts in step with a search text and two filters, and makes single account
 * changes once they are confirmed. A settled or submitted search and a filter choice lead through
 * startLoad() to loadAdminUsers(), which queries with the current fields and replaces the list.
 * Account changes pass through confirmedChange(), which asks, checks and sends; two of them update
 * the list from the reply, the third reloads it. Tickets guard the waits: one from m_mount ends
 * with the state, one from m_loads when a newer load starts.
 */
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
    // Unmounting ends the tickets, so a coroutine that resumes later returns before it touches the
    // list or the listeners.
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
    // Listeners hear only real changes: m_loading starts as true, so the first load's
    // setLoading(true) notifies nobody.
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
    // Changes at 0, 100 and 250 ms give one load, at about 550 ms.
    m_searchTimer->start(kUserSearchDelay, [this] { startLoad(); });
}

void UsersAdminState::submitUserSearch()
{
    // Without this, a wait still running would load the same search a second time.
    m_searchTimer->cancel();
    startLoad();
}

void UsersAdminState::setRoleFilter(const QString &value)
{
    // An empty value keeps the current filter, yet listeners are still notified and the list still
    // reloads.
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
    // The fields are reset first, so a listener reads the cleared values here.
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
    const ui::Generation::Ticket mounted = m_mount.ticket();
    if (!mounted)
        co_return;
    // Only the newest load applies: an older reply (an earlier search or filter) is dropped.
    const ui::Generation::Ticket ticket = m_loads.next();
    // The load ticket is already taken, so even a load without a token makes an earlier reply
    // stale. That earlier load will then not end the loading state, so it ends here.
    if (!m_setup.services.session.hasToken()) {
        setLoading(false);
        co_return;
    }
    setLoading(true);
    UsersQuery query{m_search, m_role, m_status};
    try {
        json::Array users = co_await m_api.fetchAdminUsers(std::move(query));
        // A stale load leaves m_loading alone: if B starts while A waits, A returns here and B
        // ends the loading state.
        if (!mounted || !ticket)
            co_return;
        m_users = readAdminUsersReply(std::move(users));
        // Set directly instead of through setLoading(), so the new list and the flag reach
        // listeners in one notification.
        m_loading = false;
        notifyListeners();
    } catch (const std::exception &e) {
        if (!mounted || !ticket)
            co_return;
        qDebug().noquote() << "Error fetching users:" << e.what();
        setLoading(false);
        report(texts().uaErrorFetchingUsers(errorText(e)));
    }
}

QCoro::Task<bool> UsersAdminState::confirmedChange(AdminUserTarget user, UserActionConfirmation question, ChangeCall send)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    // Without a confirm callback the change counts as not confirmed.
    if (!m_setup.confirm || !co_await m_setup.confirm(std::move(question)))
        co_return false;
    // The ticket is tested first because the state may have gone while the question was open, and
    // the next test reads a member.
    if (!ticket || !m_setup.services.session.hasToken() || !user.id)
        co_return false;
    try {
        // This coroutine holds `send` by value, which keeps the lambda's captures alive while the
        // call is suspended.
        co_await send(*user.id, ticket);
        // False if the state was disposed during the call, even though the change was sent;
        // callers then stop before using members.
        co_return bool(ticket);
    } catch (const std::exception &e) {
        if (ticket)
            report(texts().uaErrorUpdatingUser(errorText(e)));
    }
    co_return false;
}

QCoro::Task<void> UsersAdminState::toggleUserSubadmin(AdminUserTarget user)
{
    const auto &l = texts();
    // The new value is fixed before the question, so what is sent matches what was asked: a row
    // with `subadmin` true sends false.
    const bool grant = !user.subadmin;
    const QString title = grant ? l.uaGrantSubAdmin() : l.uaRemoveSubAdmin();
    UserActionConfirmation question{title, grant ? l.uaGrantSubAdminText(user.email) : l.uaRemoveSubAdminText(user.email), l.cancel(), title};
    ChangeCall send = [this, grant](qint64 id, ui::Generation::Ticket alive) -> QCoro::Task<void> {
        const json::Object updated = co_await m_api.setUserSubadmin(id, grant);
        if (!alive)
            co_return;
        m_users = m_users.withRecord(id, updated);
        notifyListeners();
    };
    co_await confirmedChange(std::move(user), std::move(question), std::move(send));
}

QCoro::Task<void> UsersAdminState::resetUserAuthenticatorFlow(AdminUserTarget user)
{
    const auto &l = texts();
    UserActionConfirmation question{l.uaResetAuthenticator(), l.uaResetAuthenticatorText(user.email), l.uaClose(),
                                    l.uaResetAuthenticator()};
    // The ticket goes unused because nothing in the state is touched after the call.
    ChangeCall send = [this](qint64 id, ui::Generation::Ticket) -> QCoro::Task<void> {
        co_await m_api.resetUserAuthenticator(id);
    };
    if (!co_await confirmedChange(std::move(user), std::move(question), std::move(send)))
        co_return;
    // The reload suspends again, so the state needs a fresh test before the message.
    const ui::Generation::Ticket ticket = m_mount.ticket();
    // The reload reports its own failure; the success message follows it all the same.
    co_await loadAdminUsers();
    if (ticket)
        report(texts().uaAuthenticatorResetDone());
}

QCoro::Task<void> UsersAdminState::toggleUserActive(AdminUserTarget user)
{
    // `l` serves the question only; the closing message calls texts() again after the wait.
    const auto &l = texts();
    const QString email = user.email;
    const bool activate = !user.active;
    UserActionConfirmation question{activate ? l.uaActivateUser() : l.uaDeactivateUser(),
                                    activate ? l.uaActivateText(email) : l.uaDeactivateText(email), l.uaClose(),
                                    activate ? l.uaActivate() : l.uaDeactivate()};
    ChangeCall send = [this, activate](qint64 id, ui::Generation::Ticket alive) -> QCoro::Task<void> {
        const json::Object updated = co_await m_api.setUserActive(id, activate);
        if (!alive)
            co_return;
        m_users = m_users.withRecord(id, updated);
        notifyListeners();
    };
    if (!co_await confirmedChange(std::move(user), std::move(question), std::move(send)))
        co_return;
    // No ticket is needed here: true from confirmedChange() means the state was still mounted.
    report(activate ? texts().uaUserActivated() : texts().uaUserDeactivated());
}

} // namespace company
