/*
 * Draws menu pages from a list of row descriptions and opens a page or starts an action when a row
 * is clicked. The concrete hubs only supply rows or a message; the base class stores them and
 * makes the widgets anew whenever the data, the language or the theme changes. Texts are kept as
 * functions of the catalogue, so the stored rows stay valid across languages. An opened page is
 * followed by a coroutine until it closes, then the focus returns to the row and pageClosed runs.
 */
#include "shell/admin_hubs.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {
namespace {

using L = l10n::AppLocalizations;

QLabel *hubIconLabel(const QString &icon, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(ui::materialIcon(icon, color).pixmap(ui::kIconSize));
    return label;
}

} // namespace

namespace hubflow {

// Holds the hub's flag however the flow ends, while the hub lives.
QCoro::Task<void> runHubFlow(ui::BusyScope running, std::function<QCoro::Task<void>()> flow)
{
    // Both parameters live in the coroutine frame, so the callable and its captures stay alive
    // while the task it made is suspended.
    co_await flow();
}

} // namespace hubflow

// Builds only the empty frame. The title text is set by retranslate, and the hubs below call
// applyTextsAndStyle at the end of their own constructors, once their rows or message are in
// place.
HubScreen::HubScreen(const char *screenName, CatalogueText title, QWidget *parent)
    : ui::Screen(parent), m_titleText(std::move(title))
{
    setObjectName(QString::fromLatin1(screenName));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *content = new QWidget;
    ui::setStyleProperty(content, "role", QStringLiteral("plain"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    // The header has its own column because rebuild empties the list column completely; a header
    // placed there would be lost with the rows.
    m_headerColumn = new QVBoxLayout;
    m_headerColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(m_headerColumn);
    m_list = new QWidget;
    ui::setStyleProperty(m_list, "role", QStringLiteral("plain"));
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    m_listColumn->setSpacing(0);
    contentColumn->addWidget(m_list, 1);
    scaffold.addScrollBody(content);
}

QStringList HubScreen::rowTitles() const
{
    QStringList titles;
    // Finds only current rows, since rebuild detaches the old ones from the list at once. While a
    // message is shown the result is empty.
    for (QLabel *label : m_list->findChildren<QLabel *>(QString::fromLatin1(kRowTitle)))
        titles << label->text();
    return titles;
}

QStringList HubScreen::sectionTitles() const
{
    QStringList titles;
    // The texts come back in upper case, as rebuild writes them into the labels.
    for (QLabel *label : m_list->findChildren<QLabel *>(QString::fromLatin1(kSectionTitle)))
        titles << label->text();
    return titles;
}

void HubScreen::setHeader(QWidget *header)
{
    // Passing the current header again must change nothing, or it would be scheduled for deletion
    // and then added back.
    if (m_header == header)
        return;
    if (m_header) {
        m_header->hide();
        // Deleted later, so a header may be replaced from a handler of its own signal; hiding it
        // first takes it off the screen immediately.
        m_header->deleteLater();
    }
    m_header = header;
    if (header)
        m_headerColumn->addWidget(header);
}

void HubScreen::setRows(QList<HubRow> rows)
{
    m_rows = std::move(rows);
    // Rows and message exclude each other: each setter clears the other, and rebuild draws the
    // message whenever one is set.
    m_message = nullptr;
    rebuild();
}

void HubScreen::runFlow(std::function<QCoro::Task<void>()> flow, const char *failurePrefix)
{
    if (m_flowRunning)
        return;
    // The scope is made as an argument, before the flow is called, so the flag is already held
    // when the flow's own code begins.
    ui::startDetached(this, hubflow::runHubFlow(ui::BusyScope(this, m_flowRunning), std::move(flow)), failurePrefix);
}

void HubScreen::setMessage(CatalogueText text)
{
    m_rows.clear();
    m_message = std::move(text);
    rebuild();
}

void HubScreen::rebuild()
{
    // The row that has the focus now gets it back once the rows are made again.
    QString focusedKey;
    // Climbs from the focused widget to the direct child of the list that contains it. Only a
    // button counts, and its object name is noted before the rows are hidden, which would move the
    // focus. With the focus outside the list, the key stays empty.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == m_list) {
            if (qobject_cast<QAbstractButton *>(w))
                focusedKey = w->objectName();
            break;
        }
    }
    // A layout item taken out belongs to the caller, and deleting it does not delete its widget,
    // so the two are disposed of separately. The widget goes later because a rebuild can start
    // from the click of the very row being removed.
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const L &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    if (m_message) {
        QLabel *text = ui::keyed(ui::label(ui::TextRole::Body, m_message(l)), QString::fromLatin1(kNoAccess));
        text->setAlignment(Qt::AlignCenter);
        // The stretches above and below centre the message vertically.
        m_listColumn->addStretch();
        m_listColumn->addWidget(text);
        m_listColumn->addStretch();
        return;
    }
    for (const HubRow &row : m_rows) {
        // Section title and divider belong to the row that carries them and are drawn above it in
        // that order, so leaving out a row also leaves out its heading.
        if (row.section) {
            QLabel *section = ui::keyed(ui::label(ui::TextRole::CaptionStrong, row.section(l).toUpper(), ui::Tone::Primary),
                                        QString::fromLatin1(kSectionTitle));
            section->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingXs);
            m_listColumn->addWidget(section);
        }
        if (row.dividerBefore) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            m_listColumn->addWidget(divider);
        }
        auto *button = new ui::TappableRow;
        // The key becomes the button's object name, by which the focus finds the row again after a
        // rebuild or a closed page. A row without a key does not get the focus back.
        if (!row.key.isEmpty())
            ui::keyed(button, row.key);
        // The visible title is in a child label, so the button itself needs a name for screen
        // readers.
        button->setAccessibleName(row.title(l));
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        line->setSpacing(ui::kSpacingL);
        line->addWidget(hubIconLabel(row.icon, row.danger ? c.error : c.primary));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        texts->addWidget(ui::keyed(ui::label(ui::TextRole::Body, row.title(l), row.danger ? ui::Tone::Error : ui::Tone::Normal),
                                   QString::fromLatin1(kRowTitle)));
        if (row.subtitle)
            texts->addWidget(ui::label(ui::TextRole::BodySmall, row.subtitle(l), ui::Tone::Muted));
        line->addLayout(texts, 1);
        if (row.badge) {
            auto *badge = ui::keyed(new ui::InfoChip(row.badge(l), c.primary), QString::fromLatin1(kRowBadge));
            badge->setChipSize(ui::AppChipSize::Small);
            badge->setEmphasised(true);
            line->addWidget(badge, 0, Qt::AlignVCenter);
        }
        if (!row.danger)
            line->addWidget(hubIconLabel(QStringLiteral("chevron_right"), c.onSurfaceVariant));
        // The handler gets its own copies, because a click may lead to setRows, which replaces the
        // list that `row` refers to.
        std::function<QWidget *()> open = row.open;
        std::function<void()> run = row.run;
        // An action wins over a page when both are set; with neither, the click does nothing.
        connect(button, &QAbstractButton::clicked, this, [this, open, run] {
            if (run)
                run();
            else if (open)
                pushPage(open());
        });
        m_listColumn->addWidget(button);
        if (!focusedKey.isEmpty() && button->objectName() == focusedKey)
            button->setFocus(Qt::OtherFocusReason);
    }
    // Takes the height left over, so a short list stays at the top.
    m_listColumn->addStretch();
}

void HubScreen::pushPage(QWidget *page)
{
    if (!page)
        return;
    // The control that opened the page gets the focus back when it closes.
    QWidget *focused = QApplication::focusWidget();
    // Remembered by name and not by pointer, since a change of language or theme while the page is
    // open replaces the row. Focus outside this hub is not recorded.
    const QString opener = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    ui::startDetached(this, followPage(page, opener), "Opening a page failed: ");
}

QCoro::Task<void> HubScreen::followPage(QWidget *page, QString openerKey)
{
    ui::Navigator *navigator = ui::navigatorOf(this);
    // Without a navigator nobody takes over the page, so it is deleted here and pageClosed is not
    // called.
    if (!navigator) {
        delete page;
        co_return;
    }
    // The hub can be destroyed while the page is open, so the guard is checked after the wait
    // before any member is used.
    QPointer<HubScreen> self(this);
    const ui::Future<ui::RouteResult> closed = navigator->push(page);
    co_await closed;
    if (!self)
        co_return;
    // Looks the row up afresh; one that has gone or is hidden in the meantime is passed over.
    if (QWidget *opener = openerKey.isEmpty() ? nullptr : findChild<QWidget *>(openerKey); opener && opener->isVisible())
        opener->setFocus(Qt::OtherFocusReason);
    pageClosed();
}

void HubScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(m_titleText(l));
    rebuild();
}

void HubScreen::restyle()
{
    // Icons are pixmaps painted in a theme colour and badges receive theirs when made, so new
    // colours need new rows.
    rebuild();
}

// ---- Systems ---------------------------------------------------------------------------------

SystemsHub::SystemsHub(const auth::SessionState &session, std::function<QWidget *()> alertControls,
                       AdminPageFactories pages, QWidget *parent)
    : HubScreen("SystemsHub", [](const L &l) { return l.systems(); }, parent), m_session(session),
      m_alertControls(std::move(alertControls)), m_pages(std::move(pages))
{
    // The session is held by reference and must outlive the hub. The signal reports only later
    // changes, hence the direct call that follows.
    connect(&session, &auth::SessionState::changed, this, &SystemsHub::follow);
    follow();
    applyTextsAndStyle();
}

void SystemsHub::follow()
{
    const bool admin = m_session.isAdmin();
    // An administrator counts as 2 even if the session also reports a sub-administrator. The
    // initial -1 matches no role, so the first call always fills the page.
    const int role = admin ? 2 : m_session.isSubadmin() ? 1 : 0;
    if (role == m_shownRole)
        return;
    m_shownRole = role;
    if (!admin && !m_session.isSubadmin()) {
        setMessage([](const L &l) { return l.administratorAccessRequired(); });
        return;
    }
    // Wraps a catalogue method as a row text that is looked up at each rebuild, not fixed now.
    const auto text = [](QString (L::*member)() const) { return [member](const L &l) { return (l.*member)(); }; };
    QList<HubRow> rows;
    // Administrators get these six rows plus the two below, eight in all; sub-administrators get
    // only the two.
    if (admin) {
        // The values are icon, title, subtitle, key and page factory; empty braces mean no
        // subtitle or no key. The two nested hubs are made on click from copies of the factories,
        // so their rows do not depend on this hub's members.
        rows << HubRow{QStringLiteral("dns"), text(&L::apiServers), {}, {},
                       m_pages.apiServers}
             << HubRow{QStringLiteral("system_update"), text(&L::applicationReleases), {}, {},
                       m_pages.appReleases}
             << HubRow{QStringLiteral("history"), text(&L::auditTrail), {}, {}, m_pages.auditTrail}
             << HubRow{QStringLiteral("tune"), text(&L::macdSettings), {}, {}, [alertControls = m_alertControls, pages = m_pages] { return new MacdSettingsHub(alertControls, pages); }}
             << HubRow{QStringLiteral("leaderboard"), text(&L::dashboardDisplay), text(&L::summaryRankings),
                       QString::fromLatin1(kDashboardDisplay), m_pages.summaryRankings}
             << HubRow{QStringLiteral("bar_chart"), text(&L::reporting), {}, {}, [pages = m_pages] { return new ReportingHub(pages); }};
    }
    rows << HubRow{QStringLiteral("inventory_2"), text(&L::forecastRegistry), text(&L::forecastRegistrySubtitle),
                   QString::fromLatin1(kForecastRegistry), m_pages.forecastRegistry}
         << HubRow{QStringLiteral("stacked_line_chart"), text(&L::priceOi), text(&L::thresholds),
                   QString::fromLatin1(kPriceOi), m_pages.priceOiThresholds};
    setRows(std::move(rows));
}

// ---- Reporting and MACD settings -------------------------------------------------------------

ReportingHub::ReportingHub(AdminPageFactories pages, QWidget *parent)
    : HubScreen("ReportingHub", [](const L &l) { return l.reporting(); }, parent)
{
    // If the page factory is empty, the row is still shown but opens nothing.
    setRows({HubRow{QStringLiteral("smartphone"), [](const L &l) { return l.userDevices(); }, {}, {},
                    pages.deviceInstallations}});
    applyTextsAndStyle();
}

MacdSettingsHub::MacdSettingsHub(std::function<QWidget *()> alertControls, AdminPageFactories pages, QWidget *parent)
    : HubScreen("MacdSettingsHub", [](const L &l) { return l.macdSettings(); }, parent)
{
    // The alert controls factory is moved into its row, so the parameter must not be used after
    // this call.
    setRows({HubRow{QStringLiteral("notifications_active"), [](const L &l) { return l.alertControls(); }, {}, {},
                    std::move(alertControls)},
             HubRow{QStringLiteral("tune"), [](const L &l) { return l.profilePresets(); }, {}, {},
                    pages.macdPresets}});
    applyTextsAndStyle();
}

} // namespace shell
