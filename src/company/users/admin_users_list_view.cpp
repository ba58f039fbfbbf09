#include "company/users/admin_users_list_view.h"

#include "company/users/device_risk_types.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

constexpr int kUserAvatarSize = 40;
constexpr int kUserLayoutBatch = 100;
constexpr int kUserChipLineGap = 6;
constexpr int kUserToggleIconSize = 36;
constexpr QRgb kUserTelegramBlue = 0xFF2196F3;
constexpr QRgb kUserSubAdminPurple = 0xFF673AB7;
constexpr QRgb kUserToggleRed = 0xFFF44336;

// The circle in front of a row, with the administrator's or a person's icon.
class UserAvatar : public QWidget {
public:
    explicit UserAvatar(bool admin) : m_admin(admin) { setFixedSize(kUserAvatarSize, kUserAvatarSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.primaryContainer);
        p.drawEllipse(rect());
        const QIcon icon = ui::materialIcon(m_admin ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"),
                                            c.onPrimaryContainer, ui::kIconSize);
        const QRect box((width() - ui::kIconSize) / 2, (height() - ui::kIconSize) / 2, ui::kIconSize, ui::kIconSize);
        icon.paint(&p, box);
    }

private:
    bool m_admin;
};

QToolButton *userRowButton(const QString &key, const QString &icon, const QColor &color, const QString &tip, int px = ui::kIconSize)
{
    auto *button = ui::keyed(new QToolButton, key);
    button->setAutoRaise(true);
    button->setIconSize(QSize(px, px));
    button->setIcon(ui::materialIcon(icon, color, px));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QColor risingColor(const settings::ColorPreferences *colors, const QColor &red)
{
    const settings::MarketColorScheme scheme = colors ? colors->scheme() : settings::MarketColorScheme();
    return scheme.upColor(QColor::fromRgba(settings::kBaseGreen), red);
}

QColor fallingColor(const settings::ColorPreferences *colors, const QColor &red)
{
    const settings::MarketColorScheme scheme = colors ? colors->scheme() : settings::MarketColorScheme();
    return scheme.downColor(QColor::fromRgba(settings::kBaseGreen), red);
}

} // namespace

ui::InfoChip *adminUserChip(const QString &icon, const QString &label, const QColor &color)
{
    auto *chip = new ui::InfoChip(label, color);
    chip->setIcon(icon);
    chip->setChipSize(ui::AppChipSize::Regular);
    chip->setEmphasised(false);
    return chip;
}

// ---- One row ------------------------------------------------------------------------------------

AdminUserRow::AdminUserRow(int row, const json::Object &record, const AdminUserRowActions &actions,
                           const settings::ColorPreferences *colors, QWidget *parent)
    : QWidget(parent), m_row(row)
{
    setObjectName(QString::fromLatin1(kRowPrefix) + QString::number(row));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const QString index = QString::number(row);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingS, ui::kSpacingM);
    line->setSpacing(ui::kSpacingM);
    line->addWidget(new UserAvatar(jsonTrue(record, "is_admin")), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXs);
    auto *email = ui::keyed(new ui::PaintedText(adminUserEmail(record)), QString::fromLatin1(kEmailPrefix) + index);
    const ui::TextStyle strong = ui::textStyle(ui::TextRole::BodyStrong);
    email->setTextStyle(strong.px, strong.weight);
    email->setMaxLines(1);
    texts->addWidget(email);
    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, kUserChipLineGap);
    const QString level = adminUserRiskLevel(record);
    for (const AdminUserChipSpec &spec : adminUserChips(l, record)) {
        QString icon;
        QColor color;
        switch (spec.kind) {
        case AdminUserChipKind::Active: icon = QStringLiteral("check_circle"); color = risingColor(colors, c.error); break;
        case AdminUserChipKind::Inactive: icon = QStringLiteral("cancel"); color = fallingColor(colors, c.error); break;
        case AdminUserChipKind::AdminRole: icon = QStringLiteral("verified_user"); color = c.primary; break;
        case AdminUserChipKind::UserRole: icon = QStringLiteral("person_outline"); color = c.primary; break;
        case AdminUserChipKind::Telegram: icon = QStringLiteral("telegram"); color = QColor::fromRgba(kUserTelegramBlue); break;
        case AdminUserChipKind::SubAdmin: icon = QStringLiteral("shield"); color = QColor::fromRgba(kUserSubAdminPurple); break;
        case AdminUserChipKind::ApprovalPending: icon = QStringLiteral("pending_actions"); color = c.tertiary; break;
        case AdminUserChipKind::Authenticator: icon = QStringLiteral("security"); color = c.secondary; break;
        case AdminUserChipKind::DeviceRisk: icon = QStringLiteral("gpp_maybe"); color = deviceRiskColor(level, c.error, c.outline); break;
        }
        ui::InfoChip *chip = adminUserChip(icon, spec.label, color);
        m_chips << chip;
        flow->addWidget(chip);
    }
    texts->addWidget(chips);
    line->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    const auto run = [this](const std::function<void(int)> &action) {
        return [this, action] {
            if (action)
                action(m_row);
        };
    };
    for (AdminUserButton kind : adminUserButtons(record)) {
        QToolButton *button = nullptr;
        switch (kind) {
        case AdminUserButton::DeviceRisk:
            button = userRowButton(QString::fromLatin1(kDeviceRiskPrefix) + index, QStringLiteral("devices"), c.onSurfaceVariant,
                                   l.uaDeviceRiskSignals());
            connect(button, &QToolButton::clicked, this, run(actions.openDeviceRisk));
            break;
        case AdminUserButton::AuditLog:
            button = userRowButton(QString::fromLatin1(kAuditLogPrefix) + index, QStringLiteral("history"), c.onSurfaceVariant,
                                   l.uaAuditLog());
            connect(button, &QToolButton::clicked, this, run(actions.openAuditLog));
            break;
        case AdminUserButton::ResetAuthenticator:
            button = userRowButton(QString::fromLatin1(kResetPrefix) + index, QStringLiteral("restart_alt"), c.onSurfaceVariant,
                                   l.uaResetAuthenticator());
            connect(button, &QToolButton::clicked, this, run(actions.resetAuthenticator));
            break;
        case AdminUserButton::RemoveSubAdmin:
        case AdminUserButton::GrantSubAdmin: {
            const bool remove = kind == AdminUserButton::RemoveSubAdmin;
            button = userRowButton(QString::fromLatin1(kSubAdminPrefix) + index, QStringLiteral("shield"),
                                   remove ? QColor::fromRgba(kUserSubAdminPurple) : c.outline,
                                   remove ? l.uaRemoveSubAdmin() : l.uaGrantSubAdmin());
            connect(button, &QToolButton::clicked, this, run(actions.toggleSubadmin));
            break;
        }
        case AdminUserButton::Deactivate:
        case AdminUserButton::Activate: {
            const bool active = kind == AdminUserButton::Deactivate;
            const QColor on = colors ? colors->scheme().upColor(QColor::fromRgba(settings::kBaseGreen), QColor::fromRgba(kUserToggleRed))
                                     : settings::MarketColorScheme().upColor(QColor::fromRgba(settings::kBaseGreen),
                                                                             QColor::fromRgba(kUserToggleRed));
            button = userRowButton(QString::fromLatin1(kActivePrefix) + index,
                                   active ? QStringLiteral("toggle_on") : QStringLiteral("toggle_off"), active ? on : c.outline,
                                   active ? l.uaDeactivateUser() : l.uaActivateUser(), kUserToggleIconSize);
            connect(button, &QToolButton::clicked, this, run(actions.toggleActive));
            break;
        }
        }
        buttons->addWidget(button);
    }
    line->addLayout(buttons);
}

int AdminUserRow::heightForWidth(int width) const { return layout()->heightForWidth(width); }

// ---- The list -----------------------------------------------------------------------------------

class AdminUsersListView::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setCount(int count)
    {
        beginResetModel();
        m_count = count;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    int m_count = 0;
};

class AdminUsersListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(AdminUsersListView *view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(m_view->viewport()->width(), m_view->rowHeight(index.row()));
    }
    // A row widget takes the item's whole rectangle (the style's text rectangle is smaller).
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (option.rect.height() <= 0 || index.row() + 1 >= m_view->rowCount())
            return;
        // The divider below every row but the last.
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), ui::kBorderWidth),
                          ui::theme().colors().outlineVariant);
    }

private:
    AdminUsersListView *m_view;
};

AdminUsersListView::AdminUsersListView(QWidget *parent)
    : QListView(parent), m_model(new Model(this)), m_delegate(new Delegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Thousands of rows are laid out a batch per turn of the event loop: the first rows show at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(kUserLayoutBatch);
    ui::setStyleProperty(this, "role", QStringLiteral("plain"));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(ui::kSpacingXl);
    QPointer<AdminUsersListView> self(this);
    connect(qApp, &QApplication::focusChanged, this, [self](QWidget *, QWidget *now) {
        if (self)
            self->followFocus(now);
    });
}

AdminUsersListView::~AdminUsersListView() = default;

void AdminUsersListView::setRecords(const json::Array *records, AdminUserRowActions actions, const settings::ColorPreferences *colors)
{
    // The focus goes back to the control of the same key once its row is built again.
    if (QWidget *focused = QApplication::focusWidget(); focused && viewport()->isAncestorOf(focused))
        m_focusKey = focused->objectName();
    m_records = records;
    m_actions = std::move(actions);
    m_colors = colors;
    const int count = records ? int(records->size()) : 0;
    m_heights.assign(size_t(count), 0);
    m_heightsWidth = viewport()->width();
    m_model->setCount(count);  // drops every row widget
}

int AdminUsersListView::rowCount() const { return m_model->rowCount(); }

AdminUserRow *AdminUsersListView::rowWidget(int row) const
{
    return qobject_cast<AdminUserRow *>(indexWidget(m_model->index(row, 0)));
}

int AdminUsersListView::builtRowCount() const
{
    int built = 0;
    for (int row = 0; row < rowCount(); ++row)
        built += rowWidget(row) ? 1 : 0;
    return built;
}

int AdminUsersListView::rowHeight(int row) const
{
    if (!m_records || row < 0 || row >= int(m_records->size()) || !(*m_records)[size_t(row)].is_object())
        return 0;
    const int built = m_heights[size_t(row)];
    if (built > 0)
        return built;
    return m_estimate > 0 ? m_estimate : kUserAvatarSize + 2 * ui::kSpacingXxl;
}

bool AdminUsersListView::eventFilter(QObject *watched, QEvent *event)
{
    // A row whose content changed size after it was measured (its chips restyled once shown) is
    // measured again.
    if (event->type() == QEvent::LayoutRequest) {
        if (auto *row = qobject_cast<AdminUserRow *>(watched); row && row->row() < int(m_heights.size())) {
            const int height = row->heightForWidth(viewport()->width());
            if (height != m_heights[size_t(row->row())]) {
                m_heights[size_t(row->row())] = height;
                scheduleDelayedItemsLayout();
            }
        }
    }
    return QListView::eventFilter(watched, event);
}

void AdminUsersListView::doItemsLayout()
{
    QListView::doItemsLayout();
    buildVisibleRows();
}

void AdminUsersListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const int width = viewport()->width();
    if (width != m_heightsWidth) {
        // The built rows wrap their chips anew.
        m_heightsWidth = width;
        for (int row = 0; row < int(m_heights.size()); ++row) {
            if (AdminUserRow *widget = rowWidget(row))
                m_heights[size_t(row)] = widget->heightForWidth(width);
        }
        scheduleDelayedItemsLayout();
    }
    buildVisibleRows();
}

void AdminUsersListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    buildVisibleRows();
}

void AdminUsersListView::buildVisibleRows()
{
    if (m_building || !m_records || !isVisible() || rowCount() == 0)
        return;
    m_building = true;
    const int width = viewport()->width();
    const int bottom = viewport()->height();
    QModelIndex index = indexAt(QPoint(0, 0));
    int row = index.isValid() ? index.row() : 0;
    bool grown = false;
    // The rows from the first in view down to the bottom edge, by their (possibly estimated) places.
    for (; row < rowCount(); ++row) {
        const QRect place = visualRect(m_model->index(row, 0));
        if (place.top() > bottom)
            break;
        const json::Value &value = (*m_records)[size_t(row)];
        if (!value.is_object() || rowWidget(row))
            continue;
        auto *widget = new AdminUserRow(row, value.as_object(), m_actions, m_colors);
        setIndexWidget(m_model->index(row, 0), widget);
        // Measured with the fonts of the style sheet, which apply once the row is polished.
        widget->ensurePolished();
        const int height = widget->heightForWidth(width);
        m_heights[size_t(row)] = height;
        if (m_estimate == 0)
            m_estimate = height;
        grown = grown || height != place.height();
    }
    m_building = false;
    if (!m_focusKey.isEmpty()) {
        if (QWidget *again = viewport()->findChild<QWidget *>(m_focusKey)) {
            m_focusKey.clear();
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    if (grown)
        scheduleDelayedItemsLayout();
}

void AdminUsersListView::followFocus(QWidget *now)
{
    for (QWidget *w = now; w && w != viewport(); w = w->parentWidget()) {
        if (auto *row = qobject_cast<AdminUserRow *>(w)) {
            if (row->parentWidget() == viewport())
                scrollTo(m_model->index(row->row(), 0));
            return;
        }
    }
}

} // namespace company
