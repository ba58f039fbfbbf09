#pragma once
// The audit screens of platform administration: `AuditTrailScreen`, every account's entries with a
// search on the server (300 ms after the field last changed, from page 1), and `AuditLogScreen`,
// one account's entries under its e-mail. Both list a page of 50 entries as rows (a history icon,
// the action as title, the entry's lines below) and page from 51 entries on; the refresh button
// and F5 reload the current page while no load runs, the pager buttons whenever.
#include "company/users/company_users_services.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui { class BusyRing; class PageReload; class VirtualList; }

namespace company {

class AuditLogState;

class AuditEntriesPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "audit-title";
    static constexpr char kRefresh[] = "audit-refresh";
    static constexpr char kSearch[] = "audit-search";
    static constexpr char kClearSearch[] = "audit-clear-search";
    static constexpr char kHeading[] = "audit-email-heading";
    static constexpr char kLoading[] = "audit-loading";
    static constexpr char kEmpty[] = "audit-empty";
    static constexpr char kPager[] = "audit-pager";
    static constexpr char kPrevious[] = "audit-previous";
    static constexpr char kNext[] = "audit-next";
    static constexpr char kPageLabel[] = "audit-page";
    static constexpr char kList[] = "audit-list";
    static constexpr char kEntryPrefix[] = "audit-entry:";  // + index on the page

    AuditLogState &state() const { return *m_state; }
    // The entries of the page: only those in view are built.
    ui::VirtualList *rows() const { return m_rows; }

protected:
    // `userId` set: one account's log under `email`; none: the whole trail with its search.
    AuditEntriesPage(const char *screenName, CompanyUsersServices services, std::optional<qint64> userId, QString email,
                     QWidget *parent);
    ~AuditEntriesPage() override;

    void retranslate() override;
    void restyle() override;

private:
    void follow();
    void rebuildRows();
    QWidget *entryRow(int index, QWidget *parent);
    void loadPage(std::optional<int> page);

    bool m_oneUser;
    QString m_email;
    const auth::SessionState &m_session;  // its time zone, in which the entries' times show
    AuditLogState *m_state = nullptr;
    ui::PageReload *m_reload = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QLabel *m_empty = nullptr;
    ui::VirtualList *m_rows = nullptr;
    QWidget *m_pager = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
};

class AuditTrailScreen : public AuditEntriesPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "AuditTrailScreen";
    explicit AuditTrailScreen(CompanyUsersServices services, QWidget *parent = nullptr);
};

class AuditLogScreen : public AuditEntriesPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "AuditLogScreen";
    AuditLogScreen(CompanyUsersServices services, qint64 userId, QString email, QWidget *parent = nullptr);
};

} // namespace company
