/*
 * Keeps one page of company members and the invitations in step with the backend. Filter, paging
 * and search changes alter the query fields and start a load, which reads those fields, sends two
 * requests and publishes both results together. Role, invitation and revoke changes mostly go
 * through runConfirmedAction and then load again, while the ownership transfer is split into a
 * sending and a finishing step. Two kinds of ticket guard the code after each wait: one from
 * m_mount for the life of the state, one from m_loads for the newest load.
 */
#include "company/members/company_members_state.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "auth/linked_identities.h"
#include "auth/session_state.h"
#include "company/common/confirmed_action.h"
#include "company/members/company_member_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QDebug>

#include <exception>

namespace company {

// m_api takes its client from m_setup, not from the moved parameter, so m_setup must stay declared
// before m_api. The status filter starts with a value, whereas the role filter starts unset.
CompanyMembersState::CompanyMembersState(Setup setup, QObject *parent)
    : ui::Notifier(parent), m_setup(std::move(setup)), m_api(m_setup.services.client),
      m_statusFilter(QString::fromLatin1(kStatusFilterCurrent))
{
    m_searchTimer = m_setup.services.timers ? m_setup.services.timers() : timing::makeQtOneShotTimer();
}

CompanyMembersState::~CompanyMembersState() { dispose(); }

// Safe to run more than once, as happens when an owner calls it before the destructor does.
// Unmounting invalidates the tickets held by suspended coroutines, and cancelling the timer stops
// a callback that captured this.
void CompanyMembersState::dispose()
{
    m_mount.unmount();
    if (m_searchTimer)
        m_searchTimer->cancel();
}

const l10n::AppLocalizations &CompanyMembersState::texts() const
{
    return m_setup.texts ? m_setup.texts() : l10n::catalogueOf(this);
}

bool CompanyMembersState::searchPending() const { return m_searchTimer && m_searchTimer->isActive(); }

// m_loading starts true, so turning it on for the very first load notifies nobody.
void CompanyMembersState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
}

void CompanyMembersState::startLoad()
{
    ui::startDetached(this, loadCompanyMembers(), "Loading company members failed: ");
}

void CompanyMembersState::scheduleSearch()
{
    if (!m_mount.isMounted())
        return;
    // The page goes back at once, not when the timer fires, so a load started by something else
    // during the wait already asks for page 1 of the new search text.
    m_page = 1;
    m_searchTimer->start(kMemberSearchDelay, [this] { startLoad(); });
}

// An argument left empty keeps its current value. On page 3, a call with role "ALL", no status and
// page size 25 clears the role filter, keeps the status and asks for page 1 with 25 rows.
void CompanyMembersState::applyFilters(std::optional<QString> role, std::optional<QString> status, std::optional<int> pageSize)
{
    if (role)
        m_roleFilter = *role == QLatin1String(kRoleFilterAll) ? std::nullopt : std::optional<QString>(*role);
    if (status)
        m_statusFilter = *status;
    if (pageSize)
        m_pageSize = *pageSize;
    m_page = 1;
    notifyListeners();
    startLoad();
}

void CompanyMembersState::goToPage(int n)
{
    // There is no upper bound here; canGoForward is what tells a caller whether a next page
    // exists.
    if (n <= 0 || n == m_page)
        return;
    m_page = n;
    notifyListeners();
    startLoad();
}

void CompanyMembersState::reportFailure(const QString &prefix, const std::exception &error)
{
    const QString message = api::localizedErrorMessage(texts(), error);
    if (m_setup.showMessage)
        m_setup.showMessage(prefix.isEmpty() ? message : prefix + QStringLiteral(": ") + message);
}

// Both replies must arrive before anything is stored, so the members and invitations shown come
// from the same load. Failures derived from std::exception are reported here and not passed on, so
// callers continue normally after a failed reload.
QCoro::Task<void> CompanyMembersState::loadCompanyMembers()
{
    if (!session().hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    if (!mounted)
        co_return;
    // Only the newest load applies (an older page, search or filter reply is dropped), and the
    // loading flag is the newest load's.
    const ui::Generation::Ticket ticket = m_loads.next();
    // The ticket check keeps an older load that ends late from switching off the flag while a
    // newer one is still running.
    ui::BusyScope busy(this, [this, ticket](bool on) {
        if (ticket)
            setLoading(on);
    });
    MembersQuery query;
    query.page = m_page;
    query.pageSize = m_pageSize;
    query.search = m_searchText;
    query.role = m_roleFilter;
    query.memberStatus = m_statusFilter;
    // Both requests are under way before either is awaited.
    QCoro::Task<json::Object> pageLoad = m_api.fetchMembersPage(query);
    // A QCoro task starts running when it is called, so this request does not wait for the members
    // reply.
    QCoro::Task<QList<json::Object>> invitationsLoad = m_api.fetchInvitations();
    std::optional<MembersPageReply> page;
    std::optional<QList<CompanyInvitation>> invitations;
    std::exception_ptr failure;
    try {
        const json::Object reply = co_await std::move(pageLoad);
        page = readMembersPage(reply);
    } catch (...) {
        // The exception is kept instead of ending the load, so the second task is still awaited.
        // If both fail, the first one is reported.
        failure = std::current_exception();
    }
    try {
        const QList<json::Object> rows = co_await std::move(invitationsLoad);
        // Engages the optional even for zero rows, since it is dereferenced below whenever there
        // was no failure.
        invitations.emplace();
        for (const json::Object &row : rows)
            invitations->append(readCompanyInvitation(row));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Must come before any use of a member: the state may have been destroyed during the waits,
    // while the tickets live in the coroutine frame.
    if (!mounted || !ticket)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to load company members:" << e.what();
            // Ends the loading flag before the notice is shown.
            busy.release();
            reportFailure(texts().unableToLoadCompanyMembers(), e);
        }
        co_return;
    }
    m_members = std::move(page->rows);
    m_total = page->total;
    m_invitations = std::move(*invitations);
    // One change: the rows and the loading flag together.
    m_loading = false;
    // The flag is already false, so the scope's own setLoading(false) returns early and the call
    // below is the single notification.
    busy.release();
    notifyListeners();
}

// The callbacks capture this, and the host refers to the mount so that an action can tell when the
// state has ended.
ActionHost CompanyMembersState::actionHost()
{
    ActionHost host(nullptr, m_mount, session(), m_setup.services.client);
    host.show = [this](const QString &text) {
        if (m_setup.showMessage)
            m_setup.showMessage(text);
    };
    host.texts = [this]() -> const l10n::AppLocalizations & { return texts(); };
    return host;
}

QCoro::Task<void> CompanyMembersState::updateMember(CompanyMember member, std::optional<QString> role,
                                                    std::optional<QString> status)
{
    const std::optional<qint64> userId = memberUserId(member);
    ConfirmedAction action;
    // The call below dereferences the id, so a member without one has to be stopped by this check.
    action.check = [userId] { return userId.has_value(); };
    action.call = [this, userId, role, status](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await m_api.updateMember(*userId, role, status);
    };
    action.apply = [](json::Object) { return QString(); };
    // The message follows the reload.
    action.then = [this]() -> QCoro::Task<void> {
        // The reload suspends, so the state may end before the message. A reload that fails
        // reports itself and returns, and the success message still follows, since the update did
        // go through.
        const ui::Generation::Ticket ticket = m_mount.ticket();
        co_await loadCompanyMembers();
        if (ticket && m_setup.showMessage)
            m_setup.showMessage(texts().companyMemberUpdated());
    };
    co_await runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<std::optional<CreatedInvitation>> CompanyMembersState::inviteMember(QString email, QString role)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    // The reply arrives in the apply callback, while the result is read after the action ends; the
    // shared value links the two. It stays empty if apply never runs.
    auto created = std::make_shared<std::optional<CreatedInvitation>>();
    ConfirmedAction action;
    action.call = [this, email, role](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await m_api.createInvitation(email, role);
    };
    action.apply = [created](json::Object reply) {
        *created = readCreatedInvitation(reply);
        return QString();
    };
    action.then = [this] { return loadCompanyMembers(); };
    co_await runConfirmedAction(actionHost(), std::move(action));
    if (!ticket)
        co_return std::nullopt;
    co_return *created;
}

// Errors from the creation reach the caller, but a failed reload does not: it is reported by
// loadCompanyMembers and the created invitation is still returned. If the state ended meanwhile,
// the reload is skipped.
QCoro::Task<CreatedInvitation> CompanyMembersState::createInvitation(QString email, QString role)
{
    if (!session().hasToken())
        throw api::StateError(texts().noTokenFound());
    const ui::Generation::Ticket ticket = m_mount.ticket();
    const CreatedInvitation created = readCreatedInvitation(co_await m_api.createInvitation(std::move(email), std::move(role)));
    if (ticket)
        co_await loadCompanyMembers();
    co_return created;
}

// Not a coroutine itself: it builds the action and returns its task, so the invitation is needed
// only until its id has been read.
QCoro::Task<void> CompanyMembersState::revokeInvitation(CompanyInvitation invitation)
{
    const std::optional<qint64> id = invitationId(invitation);
    ConfirmedAction action;
    action.check = [id] { return id.has_value(); };
    action.call = [this, id](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_await m_api.deleteInvitation(*id);
        co_return json::Object{};
    };
    action.apply = [](json::Object) { return QString(); };
    action.then = [this] { return loadCompanyMembers(); };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<bool> CompanyMembersState::sendOwnershipTransfer(CompanyMember member, TransferProof proof)
{
    const QString token = session().token();
    if (token.isEmpty())
        throw api::StateError(texts().noTokenFound());
    const std::optional<qint64> userId = memberUserId(member);
    if (!userId)
        co_return false;
    const ui::Generation::Ticket ticket = m_mount.ticket();
    api::ApiClient &client = m_setup.services.client;
    IdentityProof sent;
    // A provider road that gives no re-authentication token fails before anything is sent: an
    // irreversible change never goes out without its proof.
    if (proof.provider)
        sent.reauthToken = co_await auth::reauthenticateWithProvider(client, *proof.provider, token);
    else
        sent.password = proof.password;
    // The provider road can take long enough for the screen to close; in that case the transfer is
    // not sent.
    if (!ticket)
        co_return false;
    co_await m_api.transferOwnership(*userId, std::move(sent));
    co_return true;
}

QCoro::Task<void> CompanyMembersState::finishOwnershipTransfer()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket)
        co_return;
    // The transfer went through: a failed workspace refresh is reported after the success.
    std::optional<QString> refreshFailure;
    // The failure is kept as text so that the reload and the success notice still happen.
    try {
        co_await session().loadTenantMemberships();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to load workspaces after an ownership transfer:" << e.what();
        if (ticket)
            refreshFailure = api::localizedErrorMessage(texts(), e);
    }
    if (!ticket)
        co_return;
    co_await loadCompanyMembers();
    if (!ticket || !m_setup.showMessage)
        co_return;
    m_setup.showMessage(texts().companyOwnershipTransferred());
    if (refreshFailure)
        m_setup.showMessage(*refreshFailure);
}

} // namespace company
