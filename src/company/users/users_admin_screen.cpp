/*
 * Shows the accounts in a list that can be searched and filtered, and starts the account changes
 * and pages its rows offer. Input from the search field and drop-downs goes to m_state; its
 * changed signal comes back to rebuildRows(), which hands the rows to the list, and follow(),
 * which sets the controls and the visible page. Row actions look the account up again by row
 * number, then either run a flow of the state or push a page on the navigator. Flows that need a
 * confirmation reach confirm() through a callback given to the state.
 */
#include "company/users/users_admin_screen.h"

#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "company/users/admin_user_types.h"
#include "company/users/admin_users_list_view.h"
#include "company/users/audit_log_screens.h"
#include "company/users/device_risk_screen.h"
#include "company/users/users_admin_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/widget_kinds.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

// A view state that is no map, or has no search entry, gives an empty text and so an unfiltered
// start.
QString initialSearchOf(const widget_kit::HostedWidgetParams &params)
{
    return params.viewState.toMap().value(QStringLiteral("search")).toString().trimmed();
}

} // namespace

UsersAdminScreen::UsersAdminScreen(CompanyUsersServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_params(params)
{
    // The callbacks hold a guarded pointer because a flow may call them after the screen is gone.
    // A message is then dropped, and a question is answered with false, as if declined.
    QPointer<UsersAdminScreen> self(this);
    m_state = new UsersAdminState(
        UsersAdminState::Setup{services,
                               [self](const QString &text) {
                                   if (self)
                                       showSnackBarKeepingCurrent(self, text);
                               },
                               [self](UserActionConfirmation question) -> QCoro::Task<bool> {
                                   if (!self)
                                       co_return false;
                                   co_return co_await self->confirm(std::move(question));
                               },
                               {}},
        this);

    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, m_params.onBack, m_title);
    m_reload = new ui::PageReload(this, [this] { startFlow(m_state->loadAdminUsers(), "Loading users failed: "); });
    m_reload->addRefreshButton(scaffold.bar(), kRefresh);

    // The filter bar: the search with its clear button, then the two drop-downs.
    auto *bar = new QWidget;
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingM);
    barColumn->setSpacing(kUserFilterGap);
    barColumn->addLayout(searchFieldRow(kSearch, m_search, kClearFilters, m_clear, false));
    m_filters = new QWidget;
    auto *flow = new ui::FlowLayout(m_filters, kUserFilterGap, kUserFilterGap);
    // Builds a label above a drop-down and hands all three widgets back through the reference
    // parameters, so both filters share one layout. The label and the items stay empty until
    // retranslate() fills them.
    const auto filterGroup = [flow](QWidget *&group, QLabel *&label, QComboBox *&combo, const char *key) {
        group = new QWidget;
        auto *groupColumn = new QVBoxLayout(group);
        groupColumn->setContentsMargins(0, 0, 0, 0);
        groupColumn->setSpacing(ui::kSpacingXs);
        label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        combo = ui::keyed(new QComboBox, QString::fromLatin1(key));
        combo->setMinimumHeight(ui::kControlHeight);
        groupColumn->addWidget(label);
        groupColumn->addWidget(combo);
        flow->addWidget(group);
    };
    filterGroup(m_roleGroup, m_roleLabel, m_roleFilter, kRoleFilter);
    filterGroup(m_statusGroup, m_statusLabel, m_statusFilter, kStatusFilter);
    barColumn->addWidget(m_filters);
    scaffold.column()->addWidget(bar);
    auto *divider = new QFrame;
    ui::setStyleProperty(divider, "role", QStringLiteral("divider"));
    divider->setFixedHeight(ui::kBorderWidth);
    scaffold.column()->addWidget(divider);

    // The order in which pages enter m_body matters: follow() selects them by number, 0 for
    // loading, 1 for the list and 2 for the empty notice. A page added in between shifts those
    // numbers.
    m_body = loadingStack(kLoading, m_ring);
    m_list = ui::keyed(new AdminUsersListView, QString::fromLatin1(kList));
    m_body->addWidget(m_list);
    auto *emptyPlace = new QWidget;
    ui::setStyleProperty(emptyPlace, "role", QStringLiteral("plain"));
    auto *emptyColumn = new QVBoxLayout(emptyPlace);
    emptyColumn->setContentsMargins(ui::kSpacingL, kUserEmptyMargin, ui::kSpacingL, kUserEmptyMargin);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch();
    m_body->addWidget(ui::plainScrollArea(emptyPlace));
    scaffold.addBody(m_body);

    // The first search is in the field before it is listened to: the start makes one request.
    const QString initial = initialSearchOf(m_params);
    m_search->setText(initial);
    m_state->setSearchText(initial);
    // The text is stored before onUserSearchChanged() runs, so the new value is in place by then.
    // follow() updates the clear button with the typing instead of waiting for the next
    // notification.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state->setSearchText(text);
        m_state->onUserSearchChanged();
        follow();
    });
    // Moving the cursor or changing the selection is reported to the state in the same way as
    // typing, but without a new text.
    connect(m_search, &QLineEdit::cursorPositionChanged, m_state, &UsersAdminState::onUserSearchChanged);
    connect(m_search, &QLineEdit::selectionChanged, m_state, &UsersAdminState::onUserSearchChanged);
    connect(m_search, &QLineEdit::returnPressed, m_state, &UsersAdminState::submitUserSearch);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        {
            // Emptying the field is part of the clearing, not a search of its own.
            const QSignalBlocker quiet(m_search);
            m_search->clear();
        }
        // With its signals blocked, the emptied field has not reached the state through
        // textChanged; this call is what resets the search there together with the filters.
        m_state->clearUserFilters();
    });
    // activated is emitted only when the user picks an entry, not when code sets the index, so
    // follow() cannot trigger a filter change. The value comes from the item data, since the
    // visible text is translated.
    connect(m_roleFilter, &QComboBox::activated, this, [this](int index) {
        m_state->setRoleFilter(m_roleFilter->itemData(index).toString());
    });
    connect(m_statusFilter, &QComboBox::activated, this, [this](int index) {
        m_state->setAccountStatusFilter(m_statusFilter->itemData(index).toString());
    });
    connect(m_state, &ui::Notifier::changed, this, [this] {
        // The list is hidden while a load runs; it takes the rows when they are shown again.
        if (!m_state->loading())
            rebuildRows();
        // Runs after the rows are set, so the list already holds the new ones when its page comes
        // up.
        follow();
    });
    // Has to stay last: the texts and drop-down entries come from retranslate(), which needs the
    // widgets and m_state to exist.
    applyTextsAndStyle();
}

// The state is a child object and is deleted only in the base class destructor; disposing it here
// ends its work while the members of the screen still exist.
UsersAdminScreen::~UsersAdminScreen() { m_state->dispose(); }

// New parameters are only stored: the back action and the first search were taken in the
// constructor and stay as they are.
void UsersAdminScreen::setHostParams(const widget_kit::HostedWidgetParams &params) { m_params = params; }

// Common start for reloads and row changes, which nobody awaits; the prefix tells in the failure
// report which kind of flow it was.
void UsersAdminScreen::startFlow(QCoro::Task<void> flow, const char *failurePrefix)
{
    ui::startDetached(this, std::move(flow), failurePrefix);
}

void UsersAdminScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.uaUsers());
    m_search->setPlaceholderText(l.uaSearchCriteria());
    m_search->setAccessibleName(l.uaSearchCriteria());
    m_clear->setToolTip(l.uaClearFilters());
    m_clear->setAccessibleName(l.uaClearFilters());
    m_roleLabel->setText(l.uaRole());
    m_roleFilter->setAccessibleName(l.uaRole());
    m_statusLabel->setText(l.uaAccountStatus());
    m_statusFilter->setAccessibleName(l.uaAccountStatus());
    m_empty->setText(l.uaNoUsersFound());
    // Refilling the drop-downs in the new language loses their selection, so follow() must come
    // after it to restore the state's values.
    fillFilters();
    rebuildRows();
    follow();
}

void UsersAdminScreen::restyle()
{
    // The icon is made in a theme colour, so it has to be made again when the theme changes.
    m_clear->setIcon(ui::materialIcon(QStringLiteral("clear"), ui::theme().colors().onSurfaceVariant));
    rebuildRows();
}

void UsersAdminScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    placeFilters();
}

void UsersAdminScreen::placeFilters()
{
    // Below 640 px of window width each drop-down takes the bar's whole width.
    const QWidget *top = window();
    // The width of the window decides, not that of the screen, which may fill only part of it: at
    // 639 px the groups stack, at 640 px they stay 200 px wide.
    const bool stacked = (top ? top->width() : width()) < kUserFilterStackWidth;
    // The width between the bar's side margins, but at least 200 / 2 = 100 px, so a very narrow
    // screen cannot produce a negative width.
    const int full = qMax(kUserFilterWidth / 2, width() - 2 * ui::kSpacingL);
    for (QWidget *group : {m_roleGroup, m_statusGroup})
        group->setFixedWidth(stacked ? full : kUserFilterWidth);
}

void UsersAdminScreen::fillFilters()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Each entry pairs the translated text with the untranslated filter value as item data, which
    // the activated handlers and follow() read. Signals are blocked because clearing and adding
    // entries moves the current index.
    const auto fill = [](QComboBox *combo, const QStringList &values, const auto &text) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const QString &value : values)
            combo->addItem(text(value), value);
    };
    fill(m_roleFilter, roleFilterValues(), [&](const QString &v) { return roleFilterText(l, v); });
    fill(m_statusFilter, accountStatusFilterValues(), [&](const QString &v) { return accountStatusFilterText(l, v); });
}

// Brings the controls in line with the state without changing the state, so it can be called at
// any time after construction, and repeatedly.
void UsersAdminScreen::follow()
{
    const auto show = [](QComboBox *combo, const QString &value) {
        const QSignalBlocker quiet(combo);
        // findData gives -1 for a value that has no entry; qMax turns that into 0, so the first
        // entry is shown instead of a blank box.
        combo->setCurrentIndex(qMax(0, combo->findData(value)));
    };
    show(m_roleFilter, m_state->roleFilter());
    show(m_statusFilter, m_state->accountStatusFilter());
    m_clear->setVisible(m_state->hasActiveUserFilters());
    // Loading is tested before the row count, so the notice that no users were found does not
    // appear while a load is still running.
    if (m_state->loading())
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentIndex(m_state->users().empty() ? 2 : 1);
}

void UsersAdminScreen::rebuildRows()
{
    // m_list is null until the constructor has created it; before that there is nothing to fill.
    if (!m_list)
        return;
    QPointer<UsersAdminScreen> self(this);
    // Reads the account when an action runs, not when the rows are built. The sign is tested first
    // because -1 cast to size_t would become a huge index.
    const auto record = [self](int row) -> std::optional<AdminUserTarget> {
        const std::optional<AdminUser> user = self && row >= 0 ? self->m_state->users().at(size_t(row)) : std::nullopt;
        if (!user)
            return std::nullopt;
        return readAdminUserTarget(*user);
    };
    // Makes a row action from a pointer to one of the state's member functions, so the three
    // account changes share the lookup and the start. self needs no test of its own: record gives
    // nothing once the screen is gone.
    const auto flow = [self, record](QCoro::Task<void> (UsersAdminState::*change)(AdminUserTarget)) {
        return [self, record, change](int row) {
            if (const std::optional<AdminUserTarget> r = record(row))
                self->startFlow((self->m_state->*change)(*r), "Changing a user failed: ");
        };
    };
    AdminUserRowActions actions;
    actions.toggleActive = flow(&UsersAdminState::toggleUserActive);
    actions.resetAuthenticator = flow(&UsersAdminState::resetUserAuthenticatorFlow);
    actions.toggleSubadmin = flow(&UsersAdminState::toggleUserSubadmin);
    actions.openDeviceRisk = [self](int row) {
        if (self)
            self->openUserPage(row, true);
    };
    actions.openAuditLog = [self](int row) {
        if (self)
            self->openUserPage(row, false);
    };
    m_list->setRecords(m_state->users(), std::move(actions), m_services.colors);
}

void UsersAdminScreen::openUserPage(int row, bool deviceRisk)
{
    const std::optional<AdminUser> user = row < 0 ? std::nullopt : m_state->users().at(size_t(row));
    if (!user)
        return;
    // Only an integer id opens the account's pages.
    const std::optional<qint64> &id = user->id;
    // Looked up before the page is created, so that without a navigator no page is left over with
    // nowhere to go.
    ui::Navigator *navigator = ui::navigatorOf(this);
    if (!id || !navigator)
        return;
    const QString &email = user->email;
    // The casts give both branches the same type, as the conditional operator finds no common one
    // for pointers to two different screen classes. The id and e-mail refer to the local copy of
    // the account, which lives until the page is built.
    QWidget *page = deviceRisk ? static_cast<QWidget *>(new DeviceRiskScreen(m_services, *id, email))
                               : static_cast<QWidget *>(new AuditLogScreen(m_services, *id, email));
    navigator->push(page, deviceRisk ? QStringLiteral("device-risk") : QStringLiteral("user-audit-log"));
}

QCoro::Task<bool> UsersAdminScreen::confirm(UserActionConfirmation question)
{
    // The text names another person's e-mail: plain text, as every question shows it.
    ActionQuestion ask;
    ask.heading = question.title;
    ask.text = question.text;
    ask.confirm = question.confirmLabel;
    ask.cancel = question.cancelLabel;
    ask.confirmKey = kConfirmOk;
    ask.cancelKey = kConfirmCancel;
    ask.dialogKey = kConfirmDialog;
    ask.headingTitlesDialog = true;
    // This is a plain function, not a coroutine: it returns the dialog's task for the caller to
    // await. The question is moved into the call because the local object ends with this function.
    return askActionQuestion(this, std::move(ask));
}

void registerCompanyUsersKinds(widget_kit::WidgetKinds &kinds, CompanyUsersServices services)
{
    // The services are captured by value, since the factory is called after this function has
    // returned; each call creates a new screen with its own state.
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kUsersAdmin),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new UsersAdminScreen(services, params, parent);
                          });
}

} // namespace company
