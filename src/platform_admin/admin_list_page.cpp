/*
 * Builds the common frame of an administrator's list page, and the cards and buttons for its rows.
 * An outer stack switches between a no-access notice and the page proper; inside that, a second
 * stack switches between a busy ring, an empty notice and the list. The constructor lays out
 * widgets without texts or icons, which retranslate and restyle fill in. Those two, setLoading and
 * session changes end in rebuild, which picks the visible pages and resets the list's rows.
 */
#include "platform_admin/admin_list_page.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {

AdminListPage::AdminListPage(const auth::SessionState &session, AdminListKeys keys, const char *failurePrefix,
                             QWidget *parent)
    : ui::Screen(parent), m_session(session), m_failurePrefix(failurePrefix)
{
    setObjectName(QString::fromLatin1(keys.screen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_noAccess = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(keys.noAccess));
    m_noAccess->setAlignment(Qt::AlignCenter);
    // Being added first, the notice is what shows until rebuild has asked the session.
    m_stack->addWidget(m_noAccess);

    m_adminBody = new QWidget;
    ui::PageScaffold scaffold(m_adminBody, keys.title);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(keys.refresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setFocusPolicy(Qt::StrongFocus);
    scaffold.bar()->addAction(m_refresh);
    // A null key means a page without an add button, so later uses of m_add test it first.
    if (keys.add) {
        m_add = ui::keyed(ui::filledButton(QString()), QString::fromLatin1(keys.add));
        scaffold.bar()->addAction(m_add);
    }
    m_header = new QVBoxLayout;
    m_header->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
    m_header->setSpacing(ui::kSpacingS);
    scaffold.column()->addLayout(m_header);
    // rebuild selects these pages by number, so the order they are added in counts: 0 is the busy
    // ring, 1 the empty notice, 2 the list.
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(keys.loading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(keys.empty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    m_list = new ui::VirtualList;
    m_list->setSpacing(ui::kSpacingS);
    listColumn->addWidget(m_list);
    listColumn->addStretch();
    m_body->addWidget(ui::plainScrollArea(list));
    scaffold.addBody(m_body);
    m_footer = new QVBoxLayout;
    m_footer->setContentsMargins(0, 0, 0, 0);
    scaffold.column()->addLayout(m_footer);
    m_stack->addWidget(m_adminBody);

    connect(m_refresh, &QToolButton::clicked, this, [this] { ui::startDetached(this, reloadList(), m_failurePrefix); });
    if (m_add)
        connect(m_add, &QPushButton::clicked, this, [this] { ui::startDetached(this, addEntry(), m_failurePrefix); });
    // Gaining or losing administrator rights switches the page without a reload.
    connect(&m_session, &auth::SessionState::changed, this, &AdminListPage::rebuild);
    ui::onFirstShow(this, [this] { ui::startDetached(this, reloadList(), m_failurePrefix); });
}

// Rebuilds at once, so new rows must be stored before the flag is lowered; otherwise the empty
// notice or the old rows show.
void AdminListPage::setLoading(bool loading)
{
    m_loading = loading;
    rebuild();
}

void AdminListPage::rebuild()
{
    m_stack->setCurrentWidget(m_session.isAdmin() ? m_adminBody : static_cast<QWidget *>(m_noAccess));
    // Rows already there stay visible during a reload unless ringWhileLoading() asks for the ring:
    // with 12 rows and it false, control goes on to page 2.
    if (m_loading && (ringWhileLoading() || !hasRows())) {
        m_list->setRows(0, {});
        m_body->setCurrentIndex(0);
        return;
    }
    if (!hasRows()) {
        m_list->setRows(0, {});
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    // The count is checked again when a row is built, as the data may have shrunk since: after 5
    // rows become 3, a request for row 4 gives null.
    m_list->setRows(rowCount(), [this](int row, QWidget *parent) { return row < rowCount() ? buildRow(row, parent) : nullptr; });
}

void AdminListPage::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_noAccess->setText(l.administratorAccessRequired());
    m_title->setText(titleText(l));
    m_refresh->setToolTip(l.refresh());
    if (m_add)
        m_add->setText(addText(l));
    m_empty->setText(emptyText(l));
    // Row texts are set when rows are built, so the rows must be made anew in the new language.
    rebuild();
}

void AdminListPage::restyle()
{
    const ui::ColorScheme &colors = ui::theme().colors();
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colors.onSurface));
    if (m_add)
        m_add->setIcon(ui::materialIcon(QStringLiteral("add"), colors.onPrimary));
    // Row icons take their colour when built, as in adminRowButton.
    rebuild();
}

// The texts wrap and take the spare width, while the icon and the trailing widget stay at the top
// edge; trailing may be null.
QWidget *adminRowCard(const QIcon &icon, const QString &title, const char *titleKey, const QString &subtitle,
                      const char *subtitleKey, QWidget *trailing, QWidget *parent)
{
    auto *card = new ui::Card(parent);
    auto *line = new QHBoxLayout;
    auto *leading = new QLabel;
    leading->setPixmap(icon.pixmap(ui::kIconSize, ui::kIconSize));
    line->addWidget(leading, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    QLabel *titleLabel = ui::keyed(ui::label(ui::TextRole::BodyStrong, title), QString::fromLatin1(titleKey));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    QLabel *subtitleLabel =
        ui::keyed(ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted), QString::fromLatin1(subtitleKey));
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    line->addLayout(texts, 1);
    if (trailing)
        line->addWidget(trailing, 0, Qt::AlignTop);
    card->body()->addLayout(line);
    return card;
}

QToolButton *adminRowButton(const char *key, const QString &iconName, const QString &tooltip)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIcon(ui::materialIcon(iconName, ui::theme().colors().onSurfaceVariant));
    button->setToolTip(tooltip);
    // An icon-only button has no text for a screen reader, so the tooltip serves as its name.
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace platform_admin
