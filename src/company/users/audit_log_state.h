#pragma once
// The state behind both audit screens: the page of entries from the last good reply, its page and
// total, and for the audit trail the search text with its 300 ms wait. With a user id it reads that
// user's log (no search); without one the whole trail. Only the newest load applies its reply (a
// slower one for an earlier page or search is dropped); nothing is applied once the state is disposed.
#include "company/users/users_admin_state.h"
#include "company/users/audit_log_types.h"

#include <optional>

namespace company {

class AuditLogState : public ui::Notifier {
    Q_OBJECT
public:
    struct Setup {
        CompanyUsersServices services;
        std::optional<qint64> userId;  // set: one user's log
        std::function<void(const QString &text)> showMessage;
        std::function<const l10n::AppLocalizations &()> texts;
    };

    explicit AuditLogState(Setup setup, QObject *parent = nullptr);
    ~AuditLogState() override;

    const AuditEntries &entries() const { return m_entries; }
    int page() const { return m_page; }
    qint64 total() const { return m_total; }
    bool loading() const { return m_loading; }
    bool searchPending() const;

    void setSearchText(const QString &text) { m_search = text; }
    const QString &searchText() const { return m_search; }
    // A change of the search field: page 1 loads once the field has been still for 300 ms.
    void onSearchChanged();

    // Loads `page` (the current one when none); without a token nothing happens at all. A failure
    // keeps the rows, page and total and reports "Error fetching audit log: ...".
    QCoro::Task<void> loadPage(std::optional<int> page = std::nullopt);

    void dispose();

private:
    void setLoading(bool loading);
    const l10n::AppLocalizations &texts() const;

    Setup m_setup;
    CompanyUsersApi m_api;
    AuditEntries m_entries;
    int m_page = 1;
    qint64 m_total = 0;
    QString m_search;
    bool m_loading = true;
    std::unique_ptr<timing::OneShotTimer> m_searchTimer;
    ui::Mount m_mount;
    ui::Generation m_loads;
};

} // namespace company
