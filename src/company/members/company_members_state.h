#pragma once
// The state behind the company members screen: the shown page of members with the company's
// invitations, the search text, filters and paging, and the changes the screen asks for (a role
// or status, an invitation, a revoke, an ownership transfer). Every change reloads the page.
// Only the newest load applies its reply and ends the loading flag (a slower one for an earlier
// page, search or filter is dropped); nothing is applied once the state is disposed.
#include "company/common/company_api.h"
#include "company/members/company_member_types.h"
#include "core/one_shot_timer.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }

namespace company {

struct ActionHost;

inline constexpr std::chrono::milliseconds kMemberSearchDelay{300};
inline constexpr int kDefaultMembersPageSize = 10;

// What the root hands the members screen.
struct CompanyMembersServices {
    auth::SessionState &session;
    api::ApiClient &client;
    timing::TimerFactory timers;  // empty: Qt timers
};

// How the owner proves who they are for a transfer: the typed password, or a provider road.
struct TransferProof {
    std::optional<QString> provider;  // set: re-authenticate with it
    QString password;                 // the typed password otherwise (not trimmed)
};

class CompanyMembersState : public ui::Notifier {
    Q_OBJECT
public:
    struct Setup {
        CompanyMembersServices services;
        // Shows a 4 s notice after those already shown.
        std::function<void(const QString &text)> showMessage;
        std::function<const l10n::AppLocalizations &()> texts;
    };

    explicit CompanyMembersState(Setup setup, QObject *parent = nullptr);
    ~CompanyMembersState() override;

    auth::SessionState &session() const { return m_setup.services.session; }
    CompanyApi &api() { return m_api; }

    const QList<CompanyMember> &members() const { return m_members; }
    const QList<CompanyInvitation> &invitations() const { return m_invitations; }
    qint64 total() const { return m_total; }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    const std::optional<QString> &roleFilter() const { return m_roleFilter; }
    const QString &statusFilter() const { return m_statusFilter; }
    bool loading() const { return m_loading; }
    bool canGoBack() const { return !m_loading && m_page > 1; }
    bool canGoForward() const { return !m_loading && qint64(m_page) * m_pageSize < m_total; }
    bool searchPending() const;

    // The search field's text, read by every load.
    void setSearchText(const QString &text) { m_searchText = text; }
    const QString &searchText() const { return m_searchText; }
    // A change of the search field (text, cursor or selection): back to page 1 and a load once
    // the field has been still for 300 ms.
    void scheduleSearch();

    // Applies the given filters (role "ALL" clears the role filter) and page size, goes back to
    // page 1 and loads.
    void applyFilters(std::optional<QString> role, std::optional<QString> status, std::optional<int> pageSize);
    // Moves to page n (> 0, another page) and loads.
    void goToPage(int n);

    // The page and the invitations, requested together; a failure of either keeps what is shown
    // and reports "Unable to load company members: ...".
    QCoro::Task<void> loadCompanyMembers();
    // PATCH one role or status (the screen has asked), reload, "Company member updated".
    QCoro::Task<void> updateMember(CompanyMember member, std::optional<QString> role, std::optional<QString> status);
    // Creates an invitation and reloads; the creation reply, or nothing when it failed (reported).
    QCoro::Task<std::optional<CreatedInvitation>> inviteMember(QString email, QString role);
    // The same, for a dialog that shows the refusal itself: a failure of the creation is passed
    // on, not reported (StateError without a token).
    QCoro::Task<CreatedInvitation> createInvitation(QString email, QString role);
    // DELETE the invitation and reload; nothing without an id.
    QCoro::Task<void> revokeInvitation(CompanyInvitation invitation);
    // Hands the company to `member` with `proof` (a provider road runs first) for a dialog that
    // shows the refusal itself: a refused transfer or a failed provider road is passed on, not
    // reported, and changes nothing (StateError without a token). False when nothing was sent (a
    // member without a user id).
    QCoro::Task<bool> sendOwnershipTransfer(CompanyMember member, TransferProof proof);
    // After a transfer that went through: reads the workspaces again, reloads and reports
    // "Company ownership transferred." (then a failed workspace read).
    QCoro::Task<void> finishOwnershipTransfer();

    // Ends the state: the search timer is cancelled and no reply is applied afterwards.
    void dispose();

private:
    ActionHost actionHost();
    void setLoading(bool loading);
    void startLoad();
    void reportFailure(const QString &prefix, const std::exception &error);
    const l10n::AppLocalizations &texts() const;

    Setup m_setup;
    CompanyApi m_api;
    QList<CompanyMember> m_members;
    QList<CompanyInvitation> m_invitations;
    qint64 m_total = 0;
    int m_page = 1;
    int m_pageSize = kDefaultMembersPageSize;
    std::optional<QString> m_roleFilter;
    QString m_statusFilter;
    QString m_searchText;
    bool m_loading = true;
    std::unique_ptr<timing::OneShotTimer> m_searchTimer;
    ui::Mount m_mount;
    ui::Generation m_loads;
};

} // namespace company
