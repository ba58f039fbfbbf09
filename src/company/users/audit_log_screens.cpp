/*
 * Builds the one page behind both audit screens and keeps it in step with an `AuditLogState`.
 * Whether a user id was given decides between e-mail heading and search field, and also the title,
 * the address form and whether rows name the account. The controls do not touch the rows: they ask
 * the state to load, the state notifies, and `follow()` sets pager, rows and visible panel from
 * its values. `retranslate()` and `restyle()` rebuild the rows too, since these carry translated
 * texts and coloured icons.
 */
#include "company/users/audit_log_screens.h"

#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/page_parts.h"
#include "company/users/audit_log_state.h"
#include "company/users/audit_log_types.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

AuditEntriesPage::AuditEntriesPage(const char *screenName, CompanyUsersServices services, std::optional<qint64> userId,
                                   QString email, QWidget *parent)
    : ui::Screen(parent), m_oneUser(userId.has_value()), m_email(std::move(email)), m_session(services.session)
{
    setObjectName(QString::fromLatin1(screenName));
    // The message callback is stored in the state, so it holds a guarded pointer: once the page is
    // destroyed the pointer is null and a late message is dropped.
    QPointer<AuditEntriesPage> self(this);
    m_state = new AuditLogState(AuditLogState::Setup{services, userId,
                                                     [self](const QString &text) {
                                                         if (self)
                                                             showSnackBarKeepingCurrent(self, text);
                                                     },
                                                     {}},
                                this);

    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    // No page number means the page last applied, so a reload on page 3 asks for page 3 again.
    m_reload = new ui::PageReload(this, [this] { loadPage(std::nullopt); });
    m_reload->addRefreshButton(scaffold.bar(), kRefresh);

    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    topColumn->setSpacing(ui::kSpacingS);
    // `m_search` and `m_clear` are filled only in the branch with the search field. For one user
    // they stay null, which is why later uses test them first.
    if (m_oneUser) {
        // Another person's e-mail: plain text.
        QLabel *heading = ui::keyed(ui::label(ui::TextRole::SectionTitle, m_email), QString::fromLatin1(kHeading));
        topColumn->addWidget(heading);
    } else {
        topColumn->addLayout(searchFieldRow(kSearch, m_search, kClearSearch, m_clear));
    }
    scaffold.column()->addWidget(top);

    // The order of the panels matters, because `follow()` picks them by number: 0 is the busy
    // ring, 1 the empty text, 2 the list. A panel inserted between them would shift those numbers.
    m_body = loadingStack(kLoading, m_ring);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_rows = ui::keyed(new ui::VirtualList, QString::fromLatin1(kList));
    m_rows->setDividers(true);
    m_body->addWidget(ui::plainScrollArea(m_rows));
    scaffold.addBody(m_body);

    m_pager = ui::keyed(new QWidget, QString::fromLatin1(kPager));
    auto *pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingL, ui::kSpacingXs);
    pagerRow->addStretch();
    m_previous = flatIconButton(QString::fromLatin1(kPrevious));
    m_pageLabel = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kPageLabel));
    m_next = flatIconButton(QString::fromLatin1(kNext));
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_pageLabel);
    pagerRow->addWidget(m_next);
    pagerRow->addStretch();
    scaffold.column()->addWidget(m_pager);

    if (m_search) {
        // Every change of the field's value (text, cursor, selection) restarts the wait.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The text is stored before the wait starts, because the load takes it from the state
            // when the timer fires. Typing "ab" quickly gives one load, with "ab".
            m_state->setSearchText(text);
            m_clear->setVisible(!text.isEmpty());
            m_state->onSearchChanged();
        });
        // Moving the cursor or selecting text counts as a change as well, so either one leads to a
        // load of page 1 even if the text stays the same.
        connect(m_search, &QLineEdit::cursorPositionChanged, m_state, &AuditLogState::onSearchChanged);
        connect(m_search, &QLineEdit::selectionChanged, m_state, &AuditLogState::onSearchChanged);
        // Clearing the field emits `textChanged`, so it takes the same path as typing and loads
        // after the same wait.
        connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
        // No `textChanged` has come yet to hide the button for the empty field.
        m_clear->setVisible(false);
    }
    // The page is read at the click and changes only when a reply is applied. Two quick clicks on
    // next from page 2 therefore both ask for page 3, and the newer load wins. On page 1 this
    // button is disabled, so page 0 is not asked for.
    connect(m_previous, &QToolButton::clicked, this, [this] { loadPage(m_state->page() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { loadPage(m_state->page() + 1); });
    connect(m_state, &ui::Notifier::changed, this, &AuditEntriesPage::follow);
    // Stays last, as `retranslate()` and `restyle()` use the pager buttons and labels made above
    // without testing them for null.
    applyTextsAndStyle();
}

// The state is a child object and is deleted later, by the base class. Disposing of it here stops
// the search timer and makes replies still under way count for nothing while the page is taken
// down.
AuditEntriesPage::~AuditEntriesPage() { m_state->dispose(); }

void AuditEntriesPage::loadPage(std::optional<int> page)
{
    ui::startDetached(this, m_state->loadPage(page), "Loading the audit log failed: ");
}

void AuditEntriesPage::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_oneUser ? l.uaAuditLog() : l.auditTrailTitle());
    if (m_search) {
        m_search->setPlaceholderText(l.auditSearchHint());
        m_search->setAccessibleName(l.auditSearchHint());
        m_clear->setToolTip(l.uaClearFilters());
        m_clear->setAccessibleName(l.uaClearFilters());
    }
    m_empty->setText(l.auditNoActivity());
    m_previous->setToolTip(l.auditPrevious());
    m_previous->setAccessibleName(l.auditPrevious());
    m_next->setToolTip(l.auditNext());
    m_next->setAccessibleName(l.auditNext());
    // The page label and the rows contain translated text as well, and `follow()` writes both
    // anew.
    follow();
}

void AuditEntriesPage::restyle()
{
    // Icons are drawn in a fixed colour when they are made, so a new theme needs new ones. The
    // rows hold such an icon too and are rebuilt for the same reason.
    const ui::ColorScheme &c = ui::theme().colors();
    if (m_clear)
        m_clear->setIcon(ui::materialIcon(QStringLiteral("clear"), c.onSurfaceVariant));
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c.onSurface));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurface));
    rebuildRows();
}

void AuditEntriesPage::follow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool loading = m_state->loading();
    // A running load disables refresh but not the pager, so a user can move on without waiting for
    // the current page.
    m_reload->button()->setEnabled(!loading);
    m_pager->setVisible(auditPagerShown(m_state->total()));
    m_previous->setEnabled(auditHasPrevious(m_state->page()));
    m_next->setEnabled(auditHasNext(m_state->page(), m_state->total()));
    m_pageLabel->setText(l.auditPage(m_state->page()));
    rebuildRows();
    // The ring covers the old rows during a load. The state keeps them, so after a failed load the
    // same rows show again.
    if (loading)
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentIndex(m_state->entries().empty() ? 1 : 2);
}

void AuditEntriesPage::rebuildRows()
{
    if (!m_rows)
        return;
    // The factory reads the state's entries each time a row is built and holds no copy of them, so
    // the list has to be given its rows again after each change of the entries.
    m_rows->setRows(int(m_state->entries().size()), [this](int index, QWidget *parent) { return entryRow(index, parent); });
}

QWidget *AuditEntriesPage::entryRow(int index, QWidget *parent)
{
    const AuditEntries &entries = m_state->entries();
    if (index < 0 || index >= entries.size())
        return nullptr;
    const AuditEntry entry = entries[index];
    // An entry that is not an object takes no place.
    if (!entry.isObject)
        return nullptr;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    // Picks which pair of address and user agent fields `auditEntryLines` shows: the log of one
    // user takes the fields read from any value, the whole trail those read from strings.
    const AuditAddressForm form = m_oneUser ? AuditAddressForm::AnyValue : AuditAddressForm::TextOnly;
    // The index counts within the page, so keys start at 0 again on each page.
    auto *row = ui::keyed(new QWidget(parent), QString::fromLatin1(kEntryPrefix) + QString::number(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
    line->setSpacing(ui::kSpacingL);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("history"), c.onSurfaceVariant).pixmap(ui::kIconSize, ui::kIconSize));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    QLabel *title = ui::label(ui::TextRole::BodyStrong, auditEntryTitle(l, entry));
    title->setWordWrap(true);
    texts->addWidget(title);
    // All lines go into one label, so a mouse selection can run across them.
    QStringList lines = auditEntryLines(l, entry, m_session.timezone(), form);
    // The whole trail mixes accounts, so each row starts with its e-mail, or "-" if the entry has
    // none. For one user the heading already shows it.
    if (!m_oneUser)
        lines.prepend(auditEntryEmail(entry));
    // E-mails, addresses, user agents and details come from other people's requests: plain text.
    QLabel *subtitle = ui::label(ui::TextRole::BodySmall, lines.join(QLatin1Char('\n')), ui::Tone::Muted);
    subtitle->setWordWrap(true);
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(subtitle);
    // The stretch gives the texts all the width beside the icon, which is the width their word
    // wrap works with.
    line->addLayout(texts, 1);
    return row;
}

// Passing no user id selects the search field and the entries of all accounts.
AuditTrailScreen::AuditTrailScreen(CompanyUsersServices services, QWidget *parent)
    : AuditEntriesPage(kScreen, services, std::nullopt, QString(), parent)
{
}

AuditLogScreen::AuditLogScreen(CompanyUsersServices services, qint64 userId, QString email, QWidget *parent)
    : AuditEntriesPage(kScreen, services, userId, std::move(email), parent)
{
}

} // namespace company
