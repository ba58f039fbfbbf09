#pragma once
// The state behind the users administration screen: the whole list of accounts as last loaded,
// the search text with its 300 ms wait, the role and account status filters, and the three account
// changes, each behind a confirmation. Only the newest load applies its reply (a slower one for an
// earlier search or filter is dropped); nothing is applied once the state is disposed.
#include "company/users/admin_user_types.h"
#include "company/users/company_users_api.h"
#include "company/users/company_users_services.h"
#include "core/one_shot_timer.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }

namespace company {

inline constexpr std::chrono::milliseconds kUserSearchDelay{300};

// The question an account change asks before it sends anything.
struct UserActionConfirmation {
    QString title;
    QString text;
    QString cancelLabel;
    QString confirmLabel;
};

class UsersAdminState : public ui::Notifier {
    Q_OBJECT
public:
    struct Setup {
        CompanyUsersServices services;
        // Shows a 4 s notice after those already shown.
        std::function<void(const QString &text)> showMessage;
        // Asks; true only for the confirming button (a dismissed dialog is false).
        std::function<QCoro::Task<bool>(UserActionConfirmation)> confirm;
        std::function<const l10n::AppLocalizations &()> texts;
    };

    explicit UsersAdminState(Setup setup, QObject *parent = nullptr);
    ~UsersAdminState() override;

    const AdminUserRows &users() const { return m_users; }
    bool loading() const { return m_loading; }
    const QString &roleFilter() const { return m_role; }
    const QString &accountStatusFilter() const { return m_status; }
    const QString &searchText() const { return m_search; }
    bool searchPending() const;
    bool hasActiveUserFilters() const;

    // The search field's text, read by every load (set without a wait).
    void setSearchText(const QString &text) { m_search = text; }
    // A change of the search field (text, cursor or selection): a load once it has been still for 300 ms.
    void onUserSearchChanged();
    // The keyboard's search action: the pending wait is cancelled and the list loads at once.
    void submitUserSearch();
    // A dropdown choice: stored and loaded at once; a pending wait still runs.
    void setRoleFilter(const QString &value);
    void setAccountStatusFilter(const QString &value);
    // Empties the search, both filters to "all", one load without a query.
    void clearUserFilters();

    // Loads the list; without a token nothing is requested. A failure keeps the list and reports
    // "Error fetching users: ...".
    QCoro::Task<void> loadAdminUsers();

    // The three account changes of a row, each confirmed first; nothing is sent without a token or
    // an integer `id`.
    QCoro::Task<void> toggleUserSubadmin(AdminUserTarget user);
    QCoro::Task<void> resetUserAuthenticatorFlow(AdminUserTarget user);
    QCoro::Task<void> toggleUserActive(AdminUserTarget user);

    void dispose();

private:
    // Sends the change for the user id and applies its reply while `alive` is current.
    using ChangeCall = std::function<QCoro::Task<void>(qint64 userId, ui::Generation::Ticket alive)>;
    // Asks `question`; once confirmed, while the state lives, with a token and an integer id, sends
    // `send` for that id. True when it went through; false when not confirmed, not sent, or on a
    // failure (reported as "Error updating user: ...").
    QCoro::Task<bool> confirmedChange(AdminUserTarget user, UserActionConfirmation question, ChangeCall send);
    void setLoading(bool loading);
    void startLoad();
    void report(const QString &text);
    QString errorText(const std::exception &error) const;
    const l10n::AppLocalizations &texts() const;

    Setup m_setup;
    CompanyUsersApi m_api;
    AdminUserRows m_users;
    QString m_role;
    QString m_status;
    QString m_search;
    bool m_loading = true;
    std::unique_ptr<timing::OneShotTimer> m_searchTimer;
    ui::Mount m_mount;
    ui::Generation m_loads;
};

} // namespace company
