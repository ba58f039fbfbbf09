/*
 * Declares the widget that shows the rows, filters and page held by a CompanyMembersState. Rows
 * are made by two card builders, one for members and one for invitations, and each kind has its
 * own virtual list. Work that has to wait for a reply or an answer runs as a coroutine that owns
 * copies of its data, because a reload may replace the state's lists in the meantime.
 */
#pragma once
// The "Company members" page: search, the role and status filters, the invite button, the
// company's invitations, the members of the page with their action menus, and the paging bar.
// Opened by owners and administrators; it hides what the session's company role may not do and
// leaves every decision to the backend. The first load starts when the page is first shown.
#include "company/members/company_members_state.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ui {
class BusyRing;
class FormField;
class VirtualList;
}

namespace company {

class CompanyMembersScreen : public ui::Screen {
    Q_OBJECT
public:
    // Names ending in Prefix are completed at run time with the part noted beside them, so the
    // member row for user id 42 is "company-member:42". Separators differ: most prefixes end in a
    // colon, kDatesPrefix in an underscore.
    static constexpr char kScreen[] = "CompanyMembersScreen";
    static constexpr char kTitle[] = "company-members-title";
    static constexpr char kRefresh[] = "company-members-refresh";
    static constexpr char kSearch[] = "company_members_search";
    static constexpr char kRoleFilter[] = "company_members_role_filter";
    static constexpr char kStatusFilter[] = "company_members_status_filter";
    static constexpr char kInvite[] = "invite_company_member";
    static constexpr char kInvitationsTitle[] = "company-invitations-title";
    static constexpr char kInvitationRowPrefix[] = "company-invitation:";  // + id
    static constexpr char kResendPrefix[] = "resend_invitation:";          // + id
    static constexpr char kRevokePrefix[] = "revoke_invitation:";          // + id
    static constexpr char kCount[] = "company-members-count";
    static constexpr char kLoading[] = "company-members-loading";
    static constexpr char kEmpty[] = "company-members-empty";
    static constexpr char kInvitationList[] = "company-invitations-list";
    static constexpr char kMemberList[] = "company-members-list";
    static constexpr char kMemberRowPrefix[] = "company-member:";          // + user id
    static constexpr char kMemberTitle[] = "company-member-title";
    static constexpr char kMemberRoleChip[] = "company-member-role";
    static constexpr char kMemberStatusChip[] = "company-member-status";
    static constexpr char kMemberMenuPrefix[] = "company-member-menu:";     // + user id
    static constexpr char kDatesPrefix[] = "company_member_dates_";        // + user id
    static constexpr char kActionPrefix[] = "company-member-action:";      // + choice
    static constexpr char kUpdateDialog[] = "update-company-member-dialog";
    static constexpr char kUpdateClose[] = "update-company-member-close";
    static constexpr char kUpdateConfirm[] = "update-company-member-confirm";
    static constexpr char kPagination[] = "company_members_pagination";
    static constexpr char kPageSize[] = "company_members_page_size";
    static constexpr char kPageSummary[] = "company_members_page_summary";
    static constexpr char kPreviousPage[] = "company_members_previous_page";
    static constexpr char kNextPage[] = "company_members_next_page";

    // The services hold references to the session and the API client, so both must outlive the
    // screen.
    explicit CompanyMembersScreen(CompanyMembersServices services, QWidget *parent = nullptr);
    ~CompanyMembersScreen() override;

    // The pointer is not owning. Code that keeps it across a suspension should hold it in a
    // QPointer, as transferOwnership does.
    CompanyMembersState *state() const { return m_state; }
    // The members and the invitations: only the rows in view are built.
    ui::VirtualList *memberRows() const { return m_rows; }
    ui::VirtualList *invitationRows() const { return m_invitationRows; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    void follow();
    void fillFilters();
    void rebuildInvitations();
    void rebuildMembers();
    // The state's canGoBack and canGoForward are both false while a load runs. With 21 members at
    // 10 a page, page 2 can go forward (20 < 21) and page 3 cannot (30 is past 21).
    void updatePaging();
    void placePagingGroups();
    // The prefix is a bare pointer and the flow may finish much later, so pass a string literal or
    // other text that lives as long.
    void startFlow(QCoro::Task<void> flow, const char *failurePrefix);
    QWidget *memberCard(const CompanyMember &member, QWidget *parent);
    QWidget *invitationCard(const CompanyInvitation &invitation, QWidget *parent);
    // The member is taken by value so that the coroutine frame owns it: a reference into the
    // state's list would dangle once a load replaced that list. The card builders are plain calls
    // and can take references. The anchor is a raw pointer and has no such protection across a
    // suspension.
    QCoro::Task<void> openMemberMenu(QWidget *anchor, CompanyMember member);
    QCoro::Task<void> confirmAndUpdateMember(CompanyMember member, QString choice);

    CompanyMembersServices m_services;
    CompanyMembersState *m_state = nullptr;

    QLabel *m_title = nullptr;
    ui::FormField *m_search = nullptr;
    QLabel *m_roleLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_roleFilter = nullptr;
    QComboBox *m_statusFilter = nullptr;
    QPushButton *m_invite = nullptr;
    QWidget *m_invitations = nullptr;
    QLabel *m_invitationsTitle = nullptr;
    ui::VirtualList *m_invitationRows = nullptr;
    QLabel *m_count = nullptr;
    ui::BusyRing *m_loadingRing = nullptr;
    QLabel *m_empty = nullptr;
    ui::VirtualList *m_rows = nullptr;
    QWidget *m_paging = nullptr;
    QBoxLayout *m_pagingLine = nullptr;
    QWidget *m_pagingLeft = nullptr;
    QWidget *m_pagingRight = nullptr;
    QLabel *m_rowsPerPage = nullptr;
    QComboBox *m_pageSize = nullptr;
    QLabel *m_pageSummary = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
};

} // namespace company
