/*
 * Builds the company members screen and keeps it in step with CompanyMembersState. The constructor
 * creates the widgets once; after that, user input goes to the state (search text, filters, page),
 * and the state's changed signal leads back to follow(), which writes the state into the widgets.
 * The member and invitation cards are not updated in place but built anew from the state's lists,
 * with their texts, colours and allowed actions fixed at that moment. Actions that wait for a
 * dialog or the backend run as coroutines started through startFlow, and must check that the
 * screen still exists after each wait before using it.
 */
#include "company/members/company_members_screen.h"

#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/page_parts.h"
#include "company/members/company_invitations.h"
#include "company/members/company_member_types.h"
#include "company/members/ownership_transfer.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace company {
namespace {

using L = l10n::AppLocalizations;

// The width of each filter drop-down.
constexpr int kMemberFilterWidth = 240;
// The gap between the invitations and the members count.
constexpr int kInvitationsGap = ui::kSpacingXl;

// The colour is painted into the pixmap, so an icon made here does not follow a theme change by
// itself; restyle() rebuilds the cards for that reason.
QLabel *membersIcon(const QString &name, const QColor &color)
{
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(name, color).pixmap(ui::kIconSize));
    return icon;
}

// Takes the same three branches as memberStatusText, so an unknown or missing status gets the
// error colour together with the word for suspended.
QColor statusChipColor(const std::optional<QString> &status)
{
    const ui::ColorScheme &c = ui::theme().colors();
    if (status == QLatin1String(kStatusActive))
        return c.primary;
    if (status == QLatin1String(kStatusLeft))
        return c.onSurfaceVariant;
    return c.error;
}

} // namespace

CompanyMembersScreen::CompanyMembersScreen(CompanyMembersServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    // The state's callbacks hold this guarded pointer instead of the bare one: it turns null once
    // the screen is destroyed, and a message that arrives later is dropped.
    QPointer<CompanyMembersScreen> self(this);
    // The catalogue is fetched at each call, so messages use the language in force at that time.
    // The written return type keeps the second callback returning a reference; without it the
    // lambda would return a copy.
    m_state = new CompanyMembersState(
        CompanyMembersState::Setup{services,
                                   [self](const QString &text) {
                                       if (self)
                                           showSnackBarKeepingCurrent(self, text);
                                   },
                                   [self]() -> const L & { return l10n::catalogueOf(self.data()); }},
        this);

    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    // The refresh button in the bar uses this loader, which goes through startFlow like the other
    // actions.
    auto *reload = new ui::PageReload(this, [this] { startFlow(m_state->loadCompanyMembers(), "Loading company members failed: "); });
    reload->addRefreshButton(scaffold.bar(), kRefresh);

    auto *content = new QWidget;
    ui::setStyleProperty(content, "role", QStringLiteral("plain"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);

    m_search = new ui::FormField;
    ui::keyed(m_search->input(), QString::fromLatin1(kSearch));
    ui::setLeadingIcon(m_search->input(), QStringLiteral("search"));
    m_search->input()->setClearButtonEnabled(true);
    column->addWidget(m_search);

    auto *filters = new QWidget;
    auto *filterFlow = new ui::FlowLayout(filters, ui::kSpacingM, ui::kSpacingS);
    // Takes the label and combo pointers by reference and assigns the members themselves, so both
    // filter groups are built by the same code. The label starts empty and gets its text in
    // retranslate(); the entries of the combo come from fillFilters().
    const auto filterGroup = [filterFlow](QLabel *&label, QComboBox *&combo, const char *key) {
        auto *group = new QWidget;
        auto *groupColumn = new QVBoxLayout(group);
        groupColumn->setContentsMargins(0, 0, 0, 0);
        groupColumn->setSpacing(ui::kSpacingXs);
        label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        combo = ui::keyed(new QComboBox, QString::fromLatin1(key));
        combo->setFixedWidth(kMemberFilterWidth);
        combo->setMinimumHeight(ui::kControlHeight);
        groupColumn->addWidget(label);
        groupColumn->addWidget(combo);
        filterFlow->addWidget(group);
    };
    filterGroup(m_roleLabel, m_roleFilter, kRoleFilter);
    filterGroup(m_statusLabel, m_statusFilter, kStatusFilter);
    column->addWidget(filters);

    m_invite = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(kInvite));
    column->addWidget(m_invite, 0, Qt::AlignLeft);

    m_invitations = new QWidget;
    auto *invitationsColumn = new QVBoxLayout(m_invitations);
    // The column adds its own kSpacingM below this widget, so the margin is only the remainder:
    // together they make kInvitationsGap. As the margin belongs to the widget, the extra gap goes
    // away when the invitations are hidden.
    invitationsColumn->setContentsMargins(0, 0, 0, kInvitationsGap - ui::kSpacingM);
    invitationsColumn->setSpacing(ui::kSpacingS);
    m_invitationsTitle = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kInvitationsTitle));
    invitationsColumn->addWidget(m_invitationsTitle);
    m_invitationRows = ui::keyed(new ui::VirtualList, QString::fromLatin1(kInvitationList));
    m_invitationRows->setSpacing(ui::kSpacingS);
    invitationsColumn->addWidget(m_invitationRows);
    column->addWidget(m_invitations);

    m_count = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kCount));
    column->addWidget(m_count);
    m_loadingRing = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
    column->addWidget(m_loadingRing, 0, Qt::AlignHCenter);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    m_rows = ui::keyed(new ui::VirtualList, QString::fromLatin1(kMemberList));
    m_rows->setSpacing(ui::kSpacingS);
    column->addWidget(m_rows);

    // The two ends of the bar are separate widgets so that placePagingGroups can measure each one
    // and turn the line from horizontal to vertical.
    m_paging = ui::keyed(new QWidget, QString::fromLatin1(kPagination));
    m_pagingLine = new QBoxLayout(QBoxLayout::LeftToRight, m_paging);
    m_pagingLine->setContentsMargins(0, 0, 0, 0);
    m_pagingLeft = new QWidget;
    auto *left = new QHBoxLayout(m_pagingLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_rowsPerPage = ui::label(ui::TextRole::BodySmall);
    m_pageSize = ui::keyed(new QComboBox, QString::fromLatin1(kPageSize));
    // The number is stored as item data beside its text; the activated handler reads it back and
    // updatePaging searches by it.
    for (int size : kMembersPageSizes)
        m_pageSize->addItem(QString::number(size), size);
    left->addWidget(m_rowsPerPage);
    left->addWidget(m_pageSize);
    m_pagingRight = new QWidget;
    auto *right = new QHBoxLayout(m_pagingRight);
    right->setContentsMargins(0, 0, 0, 0);
    m_pageSummary = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kPageSummary));
    m_previous = flatIconButton(QString::fromLatin1(kPreviousPage), false);
    m_next = flatIconButton(QString::fromLatin1(kNextPage), false);
    right->addWidget(m_pageSummary);
    right->addWidget(m_previous);
    right->addWidget(m_next);
    m_pagingLine->addWidget(m_pagingLeft, 0, Qt::AlignLeft);
    m_pagingLine->addStretch();
    m_pagingLine->addWidget(m_pagingRight, 0, Qt::AlignRight);
    column->addWidget(m_paging);
    column->addStretch();
    scaffold.addScrollBody(content);

    // Every change of the field's value, its cursor or its selection restarts the wait.
    QLineEdit *search = m_search->input();
    // The text is stored before the wait is restarted, so a search that starts after it finds the
    // newest text.
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state->setSearchText(text);
        m_state->scheduleSearch();
    });
    connect(search, &QLineEdit::cursorPositionChanged, m_state, &CompanyMembersState::scheduleSearch);
    connect(search, &QLineEdit::selectionChanged, m_state, &CompanyMembersState::scheduleSearch);
    // Listens to activated, which Qt emits for a user's choice and not for setCurrentIndex.
    // follow() can therefore set the combos from the state without triggering another filter
    // change. Each handler passes only its own value and leaves the other two arguments empty.
    connect(m_roleFilter, &QComboBox::activated, this, [this](int index) {
        m_state->applyFilters(m_roleFilter->itemData(index).toString(), std::nullopt, std::nullopt);
    });
    connect(m_statusFilter, &QComboBox::activated, this, [this](int index) {
        m_state->applyFilters(std::nullopt, m_statusFilter->itemData(index).toString(), std::nullopt);
    });
    connect(m_pageSize, &QComboBox::activated, this, [this](int index) {
        const int size = m_pageSize->itemData(index).toInt();
        // Qt emits activated also when the entry already selected is picked again; without this
        // test that would apply the same page size once more.
        if (size != m_state->pageSize())
            m_state->applyFilters(std::nullopt, std::nullopt, size);
    });
    // No bounds are checked in these two handlers: updatePaging disables the buttons when the
    // state says there is no page on that side.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_state->goToPage(m_state->page() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_state->goToPage(m_state->page() + 1); });
    connect(m_invite, &QPushButton::clicked, this,
            [this] { startFlow(openInviteMemberDialog(this, *m_state), "Inviting a member failed: "); });
    // The single way back from the state to the widgets: the handlers above change the state and
    // leave the display to follow().
    connect(m_state, &ui::Notifier::changed, this, &CompanyMembersScreen::follow);
    // The rights follow the session's company role (after an ownership transfer, for one).
    connect(&services.session, &auth::SessionState::workspaceChanged, this, &CompanyMembersScreen::rebuildMembers);
    // Has to stay after the creation of the widgets and of m_state, because retranslate() and
    // restyle() use them without a null check.
    applyTextsAndStyle();
}

// Disposes of the state while the screen's own members still exist; the object itself goes later,
// with the screen's other children.
CompanyMembersScreen::~CompanyMembersScreen() { m_state->dispose(); }

// The width decides whether the paging groups fit side by side, so the choice is made again at
// each resize.
void CompanyMembersScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    placePagingGroups();
}

// Signal handlers cannot co_await, so they hand their coroutine over here. The prefix says which
// action failed and ends in ": " to take the error after it.
void CompanyMembersScreen::startFlow(QCoro::Task<void> flow, const char *failurePrefix)
{
    ui::startDetached(this, std::move(flow), failurePrefix);
}

void CompanyMembersScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(l.companyMembers());
    m_search->setLabel(l.searchByNameOrEmail());
    m_roleLabel->setText(l.memberRole());
    m_roleFilter->setAccessibleName(l.memberRole());
    m_statusLabel->setText(l.membershipStatus());
    m_statusFilter->setAccessibleName(l.membershipStatus());
    m_invite->setText(l.inviteMember());
    m_invitationsTitle->setText(l.companyInvitations());
    m_empty->setText(l.noCompanyMembersFound());
    m_rowsPerPage->setText(l.rowsPerPage());
    m_pageSize->setAccessibleName(l.rowsPerPage());
    m_previous->setToolTip(l.previousPage());
    m_previous->setAccessibleName(l.previousPage());
    m_next->setToolTip(l.nextPage());
    m_next->setAccessibleName(l.nextPage());
    // Must come before follow(): refilling the combos loses their selection, and follow() sets it
    // again from the state. follow() also renews the count, the paging summary and the cards,
    // whose texts were fixed when they were made.
    fillFilters();
    follow();
}

void CompanyMembersScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_invite->setIcon(ui::materialIcon(QStringLiteral("person_add"), c.primary, ui::kSmallIconSize));
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c.onSurface));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurface));
    // Cards carry their colours in pixmaps and chips, so both lists are rebuilt to take on the new
    // theme.
    rebuildInvitations();
    rebuildMembers();
}

// The visible text is translated while the item data keeps the code, so handlers and findData work
// the same in any language. Clearing leaves the selection to be restored by the caller.
void CompanyMembersScreen::fillFilters()
{
    const L &l = l10n::catalogueOf(this);
    m_roleFilter->clear();
    // "All roles" goes first because follow() falls back to index 0.
    m_roleFilter->addItem(l.allRoles(), QString::fromLatin1(kRoleFilterAll));
    for (const char *role : {kRoleOwner, kRoleAdmin, kRoleMember, kRoleViewer})
        m_roleFilter->addItem(roleText(l, QString::fromLatin1(role)), QString::fromLatin1(role));
    m_statusFilter->clear();
    for (const QString &value : statusFilterValues())
        m_statusFilter->addItem(statusFilterText(l, value), value);
}

// Copies the whole state into the widgets and can be run at any time with the same result. It
// relies on fillFilters() having filled the combos, since it selects their entries by code.
void CompanyMembersScreen::follow()
{
    const L &l = l10n::catalogueOf(this);
    const bool loading = m_state->loading();
    const QString role = m_state->roleFilter().value_or(QString::fromLatin1(kRoleFilterAll));
    // findData gives -1 for a code that is not in the list; the max turns this into the first
    // entry, "All roles" here and the current members in the status filter below, instead of an
    // empty combo.
    m_roleFilter->setCurrentIndex(std::max(0, m_roleFilter->findData(role)));
    m_statusFilter->setCurrentIndex(std::max(0, m_statusFilter->findData(m_state->statusFilter())));
    // Both filters are locked during a load, so a second filter change cannot be made from them
    // meanwhile. The search field stays open for typing.
    m_roleFilter->setEnabled(!loading);
    m_statusFilter->setEnabled(!loading);
    m_count->setText(memberCountText(l, m_state->total()));
    m_loadingRing->setVisible(loading);
    rebuildInvitations();
    rebuildMembers();
    updatePaging();
}

void CompanyMembersScreen::rebuildInvitations()
{
    // The whole section, title included, is hidden while loading and when there are no
    // invitations.
    const bool shown = !m_state->loading() && !m_state->invitations().isEmpty();
    m_invitations->setVisible(shown);
    if (!shown) {
        // Also drops the row builder, so that the hidden list keeps no cards of the former
        // invitations.
        m_invitationRows->setRows(0, {});
        return;
    }
    // The builder is kept by the list and reads the state afresh for each row it is asked for. The
    // state's list may have become shorter than the count given here, hence the bounds test, which
    // answers with no widget instead of reading past the end.
    m_invitationRows->setRows(int(m_state->invitations().size()), [this](int row, QWidget *parent) -> QWidget * {
        const QList<CompanyInvitation> &invitations = m_state->invitations();
        return row < invitations.size() ? invitationCard(invitations[row], parent) : nullptr;
    });
}

// Builds one card from the invitation as it stands. A row without an id still gets a card, but the
// card has no key of its own.
QWidget *CompanyMembersScreen::invitationCard(const CompanyInvitation &invitation, QWidget *parent)
{
    const L &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const std::optional<qint64> id = invitationId(invitation);
    const QString idText = id ? QString::number(*id) : QString();
    auto *card = new ui::Card(parent);
    if (id)
        ui::keyed(card, QString::fromLatin1(kInvitationRowPrefix) + idText);
    auto *line = new QHBoxLayout;
    line->setSpacing(ui::kSpacingM);
    line->addWidget(membersIcon(QStringLiteral("mail"), c.primary));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    QLabel *email = ui::label(ui::TextRole::BodyStrong, invitationEmail(invitation));
    email->setWordWrap(true);
    texts->addWidget(email);
    // The line shows a fallback word for an unknown status, while the buttons below go by the code
    // as sent. Such an invitation reads as pending and has no buttons.
    const std::optional<QString> &status = invitation.status;
    texts->addWidget(ui::label(ui::TextRole::BodySmall,
                               roleText(l, invitationRole(invitation)) + QStringLiteral(" · ") + invitationStatusText(l, status),
                               ui::Tone::Muted));
    line->addLayout(texts, 1);
    if (invitationOffersResend(invitation)) {
        QToolButton *resend = flatIconButton(QString::fromLatin1(kResendPrefix) + idText, false);
        resend->setIcon(ui::materialIcon(QStringLiteral("forward_to_inbox"), c.primary));
        resend->setToolTip(l.resendInvitation());
        resend->setAccessibleName(l.resendInvitation());
        line->addWidget(resend);
        // Captures the invitation by value: the parameter refers into the state's list, which may
        // be replaced between building the card and the click.
        connect(resend, &QToolButton::clicked, this, [this, invitation] {
            startFlow(resendInvitation(this, *m_state, invitation), "Resending an invitation failed: ");
        });
    }
    if (invitationOffersRevoke(invitation)) {
        QToolButton *revoke = flatIconButton(QString::fromLatin1(kRevokePrefix) + idText, false);
        revoke->setIcon(ui::materialIcon(QStringLiteral("cancel"), c.error));
        revoke->setToolTip(l.revokeInvitation());
        revoke->setAccessibleName(l.revokeInvitation());
        line->addWidget(revoke);
        // Like the resend button, it holds its own copy of the invitation. The request goes
        // straight to the state, with no dialog opened by this screen.
        connect(revoke, &QToolButton::clicked, this, [this, invitation] {
            startFlow(m_state->revokeInvitation(invitation), "Revoking an invitation failed: ");
        });
    }
    card->body()->addLayout(line);
    return card;
}

// Besides follow() and restyle(), a change of the session's workspace runs this, because the menu
// button on a card depends on the session's company role. The filters and paging do not, so they
// are left alone then.
void CompanyMembersScreen::rebuildMembers()
{
    const bool loading = m_state->loading();
    const bool none = m_state->members().isEmpty();
    // With the ring that follow() shows during a load, this leaves one of three things visible:
    // the ring, the "none found" text or the list.
    m_empty->setVisible(!loading && none);
    m_rows->setVisible(!loading && !none);
    if (loading || none) {
        m_rows->setRows(0, {});
        return;
    }
    // Follows the same pattern as the invitations: rows are read from the state when built, and an
    // index past the end gives no widget.
    m_rows->setRows(int(m_state->members().size()), [this](int row, QWidget *parent) -> QWidget * {
        const QList<CompanyMember> &members = m_state->members();
        return row < members.size() ? memberCard(members[row], parent) : nullptr;
    });
}

// Everything on the card is worked out once, here. A new language, theme, session role or member
// list shows only after the list has been rebuilt.
QWidget *CompanyMembersScreen::memberCard(const CompanyMember &member, QWidget *parent)
{
    const L &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const std::optional<qint64> id = memberUserId(member);
    const QString idText = id ? QString::number(*id) : QString();
    auto *card = new ui::Card(parent);
    if (id)
        ui::keyed(card, QString::fromLatin1(kMemberRowPrefix) + idText);
    auto *line = new QHBoxLayout;
    line->setSpacing(ui::kSpacingM);
    line->addWidget(membersIcon(QStringLiteral("person"), c.primary), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXs);
    // For a member without a name the title is already the e-mail, so the address then appears on
    // both lines.
    QLabel *title = ui::keyed(ui::label(ui::TextRole::BodyStrong, memberTitle(member)), QString::fromLatin1(kMemberTitle));
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *email = ui::label(ui::TextRole::BodySmall, memberEmail(member), ui::Tone::Muted);
    email->setWordWrap(true);
    texts->addWidget(email);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(ui::kSpacingS);
    auto *roleChip = ui::keyed(new ui::InfoChip(roleText(l, memberRole(member)), c.primary), QString::fromLatin1(kMemberRoleChip));
    roleChip->setChipSize(ui::AppChipSize::Small);
    const std::optional<QString> status = memberStatus(member);
    // Text and colour come from the same status value, so the two cannot disagree.
    auto *statusChip = ui::keyed(new ui::InfoChip(memberStatusText(l, status), statusChipColor(status)),
                                 QString::fromLatin1(kMemberStatusChip));
    statusChip->setChipSize(ui::AppChipSize::Small);
    chips->addWidget(roleChip);
    chips->addWidget(statusChip);
    chips->addStretch();
    texts->addLayout(chips);
    // Times are shown in the session's time zone. The text is empty when the member has neither a
    // joining date nor a leaving date to show, and the line is then left out instead of taking up
    // a blank row.
    const QString dates = memberDatesText(l, member, m_services.session.timezone());
    if (!dates.isEmpty()) {
        QLabel *datesLine = ui::label(ui::TextRole::Caption, dates, ui::Tone::Muted);
        if (id)
            ui::keyed(datesLine, QString::fromLatin1(kDatesPrefix) + idText);
        datesLine->setWordWrap(true);
        texts->addWidget(datesLine);
    }
    line->addLayout(texts, 1);
    // The only gate in front of the menu: openMemberMenu lists its choices without asking again,
    // so a card for an owner or for someone who has left must not get the button.
    if (canManageMember(member, m_services.session.tenantRole())) {
        QToolButton *menu = flatIconButton(QString::fromLatin1(kMemberMenuPrefix) + idText, false);
        menu->setIcon(ui::materialIcon(QStringLiteral("more_vert"), c.onSurfaceVariant));
        menu->setToolTip(l.manageMember());
        menu->setAccessibleName(l.manageMember());
        line->addWidget(menu, 0, Qt::AlignTop);
        // The member is copied for the same reason as on the invitation cards. The bare menu
        // pointer is good at the time of the click, as the button itself sends the signal.
        connect(menu, &QToolButton::clicked, this, [this, menu, member] {
            startFlow(openMemberMenu(menu, member), "Changing a company member failed: ");
        });
    }
    card->body()->addLayout(line);
    return card;
}

void CompanyMembersScreen::updatePaging()
{
    const L &l = l10n::catalogueOf(this);
    const bool loading = m_state->loading();
    m_paging->setVisible(!loading);
    m_pageSize->setEnabled(!loading);
    // As in follow(), an unknown size selects the first entry, and setting the index does not
    // apply the size again.
    m_pageSize->setCurrentIndex(std::max(0, m_pageSize->findData(m_state->pageSize())));
    // For page 2 of 10 rows with a total of 14 the summary gets 11, 14 and 14; without members it
    // gets 0, 0 and 0.
    const RowRange range = rowRangeOf(m_state->page(), m_state->pageSize(), m_state->total());
    m_pageSummary->setText(l.pageRange(range.first, range.last, m_state->total()));
    m_previous->setEnabled(m_state->canGoBack());
    m_next->setEnabled(m_state->canGoForward());
    // The new summary may be wider or narrower than the old one, so the fit is tested again
    // without waiting for a resize.
    placePagingGroups();
}

// Compares size hints and not present sizes, so the outcome does not depend on which direction the
// line has now.
void CompanyMembersScreen::placePagingGroups()
{
    // Side by side at the two ends of the line, one above the other when the line is too short.
    const int needed = m_pagingLeft->sizeHint().width() + m_pagingRight->sizeHint().width() + ui::kSpacingL;
    // When the bar has no width yet, the screen's width less the content's left and right margins
    // stands in for it.
    const int available = m_paging->width() > 0 ? m_paging->width() : width() - 2 * ui::kSpacingL;
    // An exact fit stays on one line; only a greater need stacks the groups.
    m_pagingLine->setDirection(needed > available ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// The member is taken by value because the coroutine is suspended while the menu is open, and a
// reference into a card or the state's list might not last that long.
QCoro::Task<void> CompanyMembersScreen::openMemberMenu(QWidget *anchor, CompanyMember member)
{
    QPointer<CompanyMembersScreen> self(this);
    const L &l = l10n::catalogueOf(this);
    QList<ui::MenuItem> items;
    // The session's role is read when the menu opens, not when the card was built.
    for (const QString &choice : memberActionChoices(member, m_services.session.tenantRole())) {
        ui::MenuItem item;
        item.value = choice;
        item.text = memberActionText(l, member, choice);
        item.objectName = QString::fromLatin1(kActionPrefix) + choice;
        // The status entry comes last in the choices, so the divider sets it apart from the
        // transfer and role entries.
        item.separatorBefore = choice == QLatin1String(kActionStatus);
        items << item;
    }
    const std::optional<QString> chosen = co_await ui::showMenu(anchor, items);
    // The screen may have been destroyed while the menu was open, so self is tested before
    // anything of this object is touched. Closing the menu without a choice also ends here.
    if (!self || !chosen)
        co_return;
    // Handled apart since memberChangeFor knows no change for a transfer, and the general path
    // would end without doing anything.
    if (*chosen == QLatin1String(kActionTransfer)) {
        co_await transferOwnership(this, *m_state, std::move(member));
        co_return;
    }
    co_await confirmAndUpdateMember(std::move(member), *chosen);
}

// Turns the choice into a change, asks for confirmation and then sends it. Both arguments are
// taken by value, as they have to outlast the wait for the dialog.
QCoro::Task<void> CompanyMembersScreen::confirmAndUpdateMember(CompanyMember member, QString choice)
{
    // Worked out before the question is asked, from the member as listed when the card was built.
    // "status" on an ACTIVE member means SUSPENDED even if the list is reloaded while the dialog
    // is open.
    const std::optional<MemberChange> change = memberChangeFor(member, choice);
    // Without a known change, a session token or a user id there is nothing to send, so the flow
    // ends quietly and no dialog appears.
    if (!change || !m_services.session.hasToken() || !memberUserId(member))
        co_return;
    QPointer<CompanyMembersScreen> self(this);
    const L &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingL);
    content->setMinimumWidth(ui::kFormWidth);
    QLabel *heading = ui::label(ui::TextRole::Title, l.updateCompanyMember());
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel *question = ui::label(ui::TextRole::Body, l.applyMembershipChange(memberEmail(member)));
    question->setWordWrap(true);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(kUpdateClose));
    // Keeps this button from becoming the default when it has the focus, so that Enter stays with
    // the confirm button set up below.
    close->setAutoDefault(false);
    QPushButton *confirm = ui::keyed(ui::filledButton(l.confirm()), QString::fromLatin1(kUpdateConfirm));
    // Maximum stops the button from growing beyond its size hint when the row has room to spare.
    confirm->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    confirm->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The two closures give the dialog its result, false or true. With content as the context
    // object, the connections end together with it.
    connect(close, &QPushButton::clicked, content, ui::popDialogFalseClosure(content));
    connect(confirm, &QPushButton::clicked, content, ui::popDialogTrueClosure(content));
    ui::DialogOptions options;
    options.title = l.updateCompanyMember();
    options.objectName = QString::fromLatin1(kUpdateDialog);
    const ui::RouteResult answer = co_await ui::showDialog(this, content, options);
    // Only an explicit true goes on. An answer may also be empty, so it is tested before its value
    // is read, and the screen is tested first because it may be gone by now.
    if (!self || !answer || !answer->toBool())
        co_return;
    // One of the two optionals is set and the other is empty, as memberChangeFor built them. The
    // list is not touched here: the display is renewed when the state reports a change.
    co_await m_state->updateMember(std::move(member), change->role, change->status);
}

} // namespace company
