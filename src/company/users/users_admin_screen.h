#pragma once
// "Users": every account of the service for a platform administrator, narrowed by a search text
// (300 ms after the field was last changed, at once on Enter) and by role and account status; each
// row opens the account's device risk and audit log and offers the account changes, each behind a
// confirmation. The screen checks no right itself: a refused load shows its error and keeps the
// rows. It takes its first search from the host's view state (`{"search": e-mail}`), trimmed and set
// before the field is listened to, so the start makes one request.
#include "company/users/company_users_services.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace ui { class BusyRing; class FlowLayout; class PageReload; }

namespace company {

class AdminUsersListView;
class UsersAdminState;
struct UserActionConfirmation;

inline constexpr int kUserFilterWidth = 200;
inline constexpr int kUserFilterStackWidth = 640;  // below this window width the drop-downs stack
inline constexpr int kUserFilterGap = 10;
inline constexpr int kUserEmptyMargin = 48;

class UsersAdminScreen : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "UsersAdminScreen";
    static constexpr char kTitle[] = "users-admin-title";
    static constexpr char kRefresh[] = "users-admin-refresh";
    static constexpr char kSearch[] = "users-admin-search";
    static constexpr char kClearFilters[] = "users-admin-clear-filters";
    static constexpr char kRoleFilter[] = "users-admin-role";
    static constexpr char kStatusFilter[] = "users-admin-account-status";
    static constexpr char kLoading[] = "users-admin-loading";
    static constexpr char kList[] = "users-admin-list";
    static constexpr char kEmpty[] = "users-admin-empty";
    static constexpr char kConfirmDialog[] = "users-admin-confirm-dialog";
    static constexpr char kConfirmCancel[] = "users-admin-confirm-cancel";
    static constexpr char kConfirmOk[] = "users-admin-confirm-ok";

    UsersAdminScreen(CompanyUsersServices services, const widget_kit::HostedWidgetParams &params = {}, QWidget *parent = nullptr);
    ~UsersAdminScreen() override;

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    UsersAdminState &state() const { return *m_state; }
    AdminUsersListView *list() const { return m_list; }

protected:
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<bool> confirm(UserActionConfirmation question);
    void follow();
    void fillFilters();
    void placeFilters();
    void rebuildRows();
    void openUserPage(int row, bool deviceRisk);
    void startFlow(QCoro::Task<void> flow, const char *failurePrefix);

    CompanyUsersServices m_services;
    widget_kit::HostedWidgetParams m_params;
    UsersAdminState *m_state = nullptr;
    ui::PageReload *m_reload = nullptr;

    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_roleGroup = nullptr;
    QWidget *m_statusGroup = nullptr;
    QLabel *m_roleLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_roleFilter = nullptr;
    QComboBox *m_statusFilter = nullptr;
    QWidget *m_filters = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::BusyRing *m_ring = nullptr;
    AdminUsersListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace company
