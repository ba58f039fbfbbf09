#pragma once
// The rows of the users administration screen: `AdminUserRow` (avatar, e-mail, the chips and the
// buttons of one account) and `AdminUsersListView`, the scrolling list of the whole reply on a
// `ui::VirtualList`: only the rows in view exist as widgets (and only their records are read), so a
// list of thousands of accounts costs about one screenful of widgets. A row without a record (an
// element of the reply that is no object) is a row of no height. The keyboard focus moving onto a row's button scrolls that row into view.
#include "company/users/admin_user_types.h"

#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace settings { class ColorPreferences; }
namespace ui { class InfoChip; class PaintedText; class VirtualList; }

namespace company {

// A regular chip with a leading icon, its label drawn in the chip's colour.
ui::InfoChip *adminUserChip(const QString &icon, const QString &label, const QColor &color,
                             QWidget *parent = nullptr);

// What a row's buttons ask for, by the row's index in the list.
struct AdminUserRowActions {
    std::function<void(int row)> toggleActive;
    std::function<void(int row)> resetAuthenticator;
    std::function<void(int row)> toggleSubadmin;
    std::function<void(int row)> openDeviceRisk;
    std::function<void(int row)> openAuditLog;
};

class AdminUserRow : public QWidget {
    Q_OBJECT
public:
    // Keys, followed by the row's index.
    static constexpr char kRowPrefix[] = "users-admin-row:";
    static constexpr char kEmailPrefix[] = "users-admin-email:";
    static constexpr char kDeviceRiskPrefix[] = "users-admin-device-risk:";
    static constexpr char kAuditLogPrefix[] = "users-admin-audit-log:";
    static constexpr char kResetPrefix[] = "users-admin-reset-authenticator:";
    static constexpr char kSubAdminPrefix[] = "users-admin-subadmin:";
    static constexpr char kActivePrefix[] = "users-admin-active:";

    AdminUserRow(int row, const AdminUser &user, const AdminUserRowActions &actions,
                 const settings::ColorPreferences *colors, QWidget *parent = nullptr);

    int row() const { return m_row; }
    QList<ui::InfoChip *> chips() const { return m_chips; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    int m_row;
    QList<ui::InfoChip *> m_chips;
};

class AdminUsersListView : public QScrollArea {
    Q_OBJECT
public:
    explicit AdminUsersListView(QWidget *parent = nullptr);
    ~AdminUsersListView() override;

    // The rows of a new reply (or of a changed record): the rows in view are made again.
    void setRecords(AdminUserRows records, AdminUserRowActions actions, const settings::ColorPreferences *colors);
    int rowCount() const;
    // The row widget of `row`, while it is built (in view).
    AdminUserRow *rowWidget(int row) const;
    int builtRowCount() const;
    // The height of `row` (0 for a row without a record; estimated until it is built).
    int rowHeight(int row) const;
    ui::VirtualList *rows() const { return m_rows; }

private:
    ui::VirtualList *m_rows;
    AdminUserRows m_records;
    AdminUserRowActions m_actions;
    const settings::ColorPreferences *m_colors = nullptr;
};

} // namespace company
