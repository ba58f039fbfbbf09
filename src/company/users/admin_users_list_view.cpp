/*
 * Turns account records into row widgets that are built on demand. `setRecords` stores the
 * records, the callbacks and the colour preferences, then gives the virtual list a row count and a
 * factory; the factory reads one record and builds one `AdminUserRow` when the list asks for it.
 * Which chips and buttons a row has comes from `adminUserChips` and `adminUserButtons`; the row's
 * constructor maps each kind to an icon, a colour and a callback. A click goes back out as nothing
 * but the row's index, so the receiver looks the account up itself.
 */
#include "company/users/admin_users_list_view.h"

#include "company/common/picture_painting.h"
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
#include "ui/widgets/virtual_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

constexpr int kUserAvatarSize = 40;
constexpr int kUserChipLineGap = 6;
constexpr int kUserToggleIconSize = 36;
// `QColor::fromRgba` takes the top byte as alpha. The leading FF keeps these colours opaque; a
// value written with six digits would be fully transparent.
constexpr QRgb kUserTelegramBlue = 0xFF2196F3;
constexpr QRgb kUserSubAdminPurple = 0xFF673AB7;
constexpr QRgb kUserToggleRed = 0xFFF44336;

// The circle in front of a row, with the administrator's or a person's icon.
class UserAvatar : public QWidget {
public:
    // The fixed size keeps the row's layout from stretching the disc when wrapped chips make the
    // row taller.
    UserAvatar(bool admin, QWidget *parent) : QWidget(parent), m_admin(admin) { setFixedSize(kUserAvatarSize, kUserAvatarSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours and icon are looked up at every paint, so a repaint after a theme change shows
        // the new ones. The chips and buttons of a row get their colours once, when the row is
        // built.
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        paintDisc(p, rect(), c.primaryContainer);
        const QIcon icon = ui::materialIcon(m_admin ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"),
                                            c.onPrimaryContainer, ui::kIconSize);
        // Centres the icon by splitting the spare space in half: in the 40 pixel circle an icon of
        // 24 pixels would start at (40 - 24) / 2 = 8.
        const QRect box((width() - ui::kIconSize) / 2, (height() - ui::kIconSize) / 2, ui::kIconSize, ui::kIconSize);
        icon.paint(&p, box);
    }

private:
    bool m_admin;
};

// Builds one icon-only button as a child of the row. It has no visible text, so `tip` is both its
// tooltip and the name that screen readers get.
QToolButton *userRowButton(QWidget *row, const QString &key, const QString &icon, const QColor &color, const QString &tip,
                           int px = ui::kIconSize)
{
    auto *button = ui::keyed(new QToolButton(row), key);
    button->setAutoRaise(true);
    // The same `px` goes to the button and to the icon's rendering. Without it the button would
    // use the style's default icon size and the large toggle would not come out larger.
    button->setIconSize(QSize(px, px));
    button->setIcon(ui::materialIcon(icon, color, px));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // A tool button takes focus from the Tab key alone by default; this adds focus by click.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The scheme decides which of the two hues stands for a rise: if it draws rises in red, an active
// account's chip takes `red` rather than green. The caller passes the red, because chips use the
// theme's error colour and the toggle a fixed one. Null preferences fall back to a
// default-constructed scheme.
QColor risingColor(const settings::ColorPreferences *colors, const QColor &red)
{
    const settings::MarketColorScheme scheme = colors ? colors->scheme() : settings::MarketColorScheme();
    return scheme.upColor(QColor::fromRgba(settings::kBaseGreen), red);
}

// The counterpart for inactive accounts. It needs the same `red` as the `risingColor` call beside
// it, so that the two states draw on one pair of hues.
QColor fallingColor(const settings::ColorPreferences *colors, const QColor &red)
{
    const settings::MarketColorScheme scheme = colors ? colors->scheme() : settings::MarketColorScheme();
    return scheme.downColor(QColor::fromRgba(settings::kBaseGreen), red);
}

} // namespace

ui::InfoChip *adminUserChip(const QString &icon, const QString &label, const QColor &color, QWidget *parent)
{
    // A regular, plain chip: a new chip's own size and weight (each setter styles it again).
    auto *chip = new ui::InfoChip(label, color, parent);
    chip->setIcon(icon);
    return chip;
}

// ---- One row ------------------------------------------------------------------------------------

AdminUserRow::AdminUserRow(int row, const AdminUser &user, const AdminUserRowActions &actions,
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
    // Each part is made a child of the row (or of the chips' line) where it is shown: a polished
    // widget that changes parent is polished again, with its children, by the style sheet.
    line->addWidget(new UserAvatar(user.admin, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXs);
    auto *email = ui::keyed(new ui::PaintedText(user.email, this), QString::fromLatin1(kEmailPrefix) + index);
    const ui::TextStyle strong = ui::textStyle(ui::TextRole::BodyStrong);
    email->setTextStyle(strong.px, strong.weight);
    // One line at most, so a long address cannot add to the row's height; only the chips wrap.
    email->setMaxLines(1);
    texts->addWidget(email);
    // The chips get a widget of their own because the flow layout needs one to wrap them in; the
    // row's height then follows from how many lines they take at its width.
    auto *chips = new QWidget(this);
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, kUserChipLineGap);
    // A chip's spec carries just its kind and label, so the colour of the risk chip is worked out
    // from the user's level here.
    const QString &level = user.riskLevel;
    for (const AdminUserChipSpec &spec : adminUserChips(l, user)) {
        QString icon;
        QColor color;
        // A new chip kind needs a case here: without one its chip would get an empty icon name and
        // an invalid colour.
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
        ui::InfoChip *chip = adminUserChip(icon, spec.label, color, chips);
        m_chips << chip;
        flow->addWidget(chip);
    }
    texts->addWidget(chips);
    line->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // Makes the click handler for one callback. The inner lambda holds a copy of the function,
    // since `actions` is a reference that need not outlive the constructor. An unset callback
    // makes the click do nothing, where calling an empty `std::function` would throw.
    const auto run = [this](const std::function<void(int)> &action) {
        return [this, action] {
            if (action)
                action(m_row);
        };
    };
    // The buttons appear in the order `adminUserButtons` gives. Each case must assign `button`,
    // because it is added to the layout right after the switch.
    for (AdminUserButton kind : adminUserButtons(user)) {
        QToolButton *button = nullptr;
        switch (kind) {
        case AdminUserButton::DeviceRisk:
            button = userRowButton(this, QString::fromLatin1(kDeviceRiskPrefix) + index, QStringLiteral("devices"), c.onSurfaceVariant,
                                   l.uaDeviceRiskSignals());
            connect(button, &QToolButton::clicked, this, run(actions.openDeviceRisk));
            break;
        case AdminUserButton::AuditLog:
            button = userRowButton(this, QString::fromLatin1(kAuditLogPrefix) + index, QStringLiteral("history"), c.onSurfaceVariant,
                                   l.uaAuditLog());
            connect(button, &QToolButton::clicked, this, run(actions.openAuditLog));
            break;
        case AdminUserButton::ResetAuthenticator:
            button = userRowButton(this, QString::fromLatin1(kResetPrefix) + index, QStringLiteral("restart_alt"), c.onSurfaceVariant,
                                   l.uaResetAuthenticator());
            connect(button, &QToolButton::clicked, this, run(actions.resetAuthenticator));
            break;
        // Both kinds share one key and one callback, and differ in colour and tooltip. The
        // callback learns the index but not the direction, so its receiver has to read that from
        // the record.
        case AdminUserButton::RemoveSubAdmin:
        case AdminUserButton::GrantSubAdmin: {
            const bool remove = kind == AdminUserButton::RemoveSubAdmin;
            button = userRowButton(this, QString::fromLatin1(kSubAdminPrefix) + index, QStringLiteral("shield"),
                                   remove ? QColor::fromRgba(kUserSubAdminPurple) : c.outline,
                                   remove ? l.uaRemoveSubAdmin() : l.uaGrantSubAdmin());
            connect(button, &QToolButton::clicked, this, run(actions.toggleSubadmin));
            break;
        }
        case AdminUserButton::Deactivate:
        case AdminUserButton::Activate: {
            // The kind names what a click will do, not the present state: an account offered
            // `Deactivate` is active now, so it shows `toggle_on` in the rising colour.
            const bool active = kind == AdminUserButton::Deactivate;
            // The same choice as `risingColor`, with the toggle's own red in place of the theme's
            // error colour.
            const QColor on = colors ? colors->scheme().upColor(QColor::fromRgba(settings::kBaseGreen), QColor::fromRgba(kUserToggleRed))
                                     : settings::MarketColorScheme().upColor(QColor::fromRgba(settings::kBaseGreen),
                                                                             QColor::fromRgba(kUserToggleRed));
            button = userRowButton(this, QString::fromLatin1(kActivePrefix) + index,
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

// The layout knows how many lines the chips wrap to at `width`, so a narrower row answers with a
// greater height.
int AdminUserRow::heightForWidth(int width) const { return layout()->heightForWidth(width); }

// ---- The list -----------------------------------------------------------------------------------

AdminUsersListView::AdminUsersListView(QWidget *parent) : QScrollArea(parent), m_rows(new ui::VirtualList)
{
    setFrameShape(QFrame::NoFrame);
    // The list widget takes the viewport's width, so the rows wrap their chips to the visible
    // width and no horizontal scrolling is needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(this, "role", QStringLiteral("plain"));
    verticalScrollBar()->setSingleStep(ui::kSpacingXl);
    m_rows->setDividers(true);
    // The list was created without a parent; from here on the scroll area owns and deletes it.
    setWidget(m_rows);
}

AdminUsersListView::~AdminUsersListView() = default;

void AdminUsersListView::setRecords(AdminUserRows records, AdminUserRowActions actions, const settings::ColorPreferences *colors)
{
    // The three members are set before `setRows`, because the factory reads them whenever it
    // builds a row.
    m_records = std::move(records);
    m_actions = std::move(actions);
    // Kept as a plain pointer and not owned: the preferences must stay alive as long as rows can
    // still be built. Null is allowed.
    m_colors = colors;
    // The factory captures `this` and no record, so a row scrolled into view later is built from
    // what the members hold at that moment.
    m_rows->setRows(int(m_records.size()), [this](int row, QWidget *parent) -> QWidget * {
        // The sign is tested before the cast, since -1 as `size_t` would become a huge index. A
        // missing record gives a null widget, which the list shows as a row of no height.
        const std::optional<AdminUser> user = row < 0 ? std::nullopt : m_records.at(size_t(row));
        if (!user)
            return nullptr;
        return new AdminUserRow(row, *user, m_actions, m_colors, parent);
    });
}

int AdminUsersListView::rowCount() const { return m_rows->count(); }

// Null for a row that is not built: `qobject_cast` passes a null pointer through.
AdminUserRow *AdminUsersListView::rowWidget(int row) const { return qobject_cast<AdminUserRow *>(m_rows->rowWidget(row)); }

int AdminUsersListView::builtRowCount() const { return m_rows->builtCount(); }

int AdminUsersListView::rowHeight(int row) const
{
    // A row without a record answers 0 here without asking the list. Only negative indexes are
    // turned away by the first test.
    if (row < 0 || !m_records.at(size_t(row)))
        return 0;
    return m_rows->rowRect(row).height();
}

} // namespace company
