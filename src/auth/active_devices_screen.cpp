/*
 * Fetches the signed-in user's backend sessions and draws one row per session, with sign-out for
 * the others. The rows come from m_sessions alone, which loadSessions() replaces whole after a
 * successful fetch; rebuildRows() then draws them, and runs again on a language or theme change
 * without a new request. The revocations go through revokeThenReload(), which ends in
 * loadSessions(), so a row disappears because the next reply lacks it. The page can be destroyed
 * while a request is pending, so the coroutines that use it after an await hold a QPointer to it
 * and test that first.
 */
#include "auth/active_devices_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kActiveDevicesErrorMs = 4000;

// Serves the app bar and the rows alike. The button has neither icon nor text yet: the caller must
// set the icon, tooltip and accessible name, and place it in a layout or bar that gives it a
// parent.
QToolButton *activeDevicesBarButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

// Tolerates incomplete objects: a missing field keeps its empty default and the session still gets
// a row. With no device_model, os_name "Linux" and browser_name "Firefox", deviceParts holds two
// texts and the title becomes "Linux · Firefox".
ActiveSession readActiveSession(const json::Object &session)
{
    ActiveSession read;
    read.id = json::coerceInt(json::find(session, QStringLiteral("id")));
    for (const char *key : {"device_model", "os_name", "browser_name"}) {
        const std::optional<QString> text = json::textOf(json::find(session, QString::fromLatin1(key)));
        if (text && !text->isEmpty())
            read.deviceParts << *text;
    }
    // Absent and null differ here: an absent address leaves the optional empty and the subtitle
    // has one line, while null stores "" and the subtitle starts with a blank line.
    if (const json::Value *ip = json::find(session, QStringLiteral("ip_address")))
        read.ipAddress = json::textOf(ip).value_or(QString());
    read.lastSeenAt = json::textOf(json::find(session, QStringLiteral("last_seen_at"))).value_or(QString());
    const json::Value *current = json::find(session, QStringLiteral("current"));
    // The string "true" or the number 1 does not count; such a session is drawn as another device,
    // with a sign-out button in place of the chip.
    read.current = current && current->is_bool() && current->get_bool();
    return read;
}

QCoro::Task<QList<ActiveSession>> fetchSessions(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/sessions");
    call.rule = api::SuccessRule::Only200;
    const json::Array list = co_await client.fetchList(std::move(call));
    QList<ActiveSession> out;
    // Entries that are not objects are skipped, so row numbers count the kept sessions: an object,
    // a number and an object give rows 0 and 1.
    for (const json::Value &item : list)
        if (item.is_object())
            out.append(readActiveSession(item.as_object()));
    co_return out;
}

QCoro::Task<void> revokeSessionRequest(api::ApiClient &client, qint64 id)
{
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/sessions/") + api::segment(id);
    co_await client.perform(std::move(call));
}

QCoro::Task<void> revokeOtherSessionsRequest(api::ApiClient &client)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/sessions/revoke-others");
    co_await client.perform(std::move(call));
}

QString sessionTitle(const ActiveSession &session, const QString &unknownDevice)
{
    return session.deviceParts.isEmpty() ? unknownDevice : session.deviceParts.join(QStringLiteral(" · "));
}

// Without a messenger for the screen the error is dropped silently.
void showErrorSnackBar(QWidget *screen, const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    if (ui::Messenger *messenger = ui::messengerOf(screen))
        messenger->showText(api::localizedErrorMessage(l, error), kActiveDevicesErrorMs);
}

void showAdminErrorSnackBar(QWidget *screen, const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    if (ui::Messenger *messenger = ui::messengerOf(screen))
        messenger->showText(l.adminErrorPrefix(api::localizedErrorMessage(l, error)), kActiveDevicesErrorMs);
}

// The stack's order matters: the ring is page 0, shown at first, and the list is page 1, the index
// loadSessions() switches to.
ActiveDevicesScreen::ActiveDevicesScreen(SessionState &session, api::ApiClient &client, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = activeDevicesBarButton(kRefresh);
    m_signOutOthers = activeDevicesBarButton(kSignOutOthers);
    m_signOutOthers->setEnabled(false);
    scaffold.bar()->addAction(m_refresh);
    scaffold.bar()->addAction(m_signOutOthers);

    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);

    m_rows = new QWidget;
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    m_rowsColumn->setSpacing(0);
    // This stretch must stay the column's last item. It keeps a short list at the top, and
    // rebuildRows() counts on it when it clears the rows and inserts new ones before it.
    m_rowsColumn->addStretch();
    m_body->addWidget(ui::keyed(ui::plainScrollArea(m_rows), QString::fromLatin1(kList)));
    scaffold.addBody(m_body);

    connect(m_refresh, &QToolButton::clicked, this, &ActiveDevicesScreen::refresh);
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WindowShortcut);  // only while this page is the one shown
    connect(f5, &QShortcut::activated, this, &ActiveDevicesScreen::refresh);
    connect(m_signOutOthers, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, revokeOtherSessions(), "Signing out other devices failed: "); });
    // Comes after the widgets are built, because retranslate() and restyle() dereference the
    // title, the buttons and the rows' column.
    applyTextsAndStyle();
    // Constructing the page sends no request; the first load waits until the page is shown.
    ui::onFirstShow(this, [this] { ui::startDetached(this, loadSessions(), "Unable to load the active devices: "); });
}

void ActiveDevicesScreen::refresh()
{
    ui::startDetached(this, loadSessions(), "Unable to refresh the active devices: ");
}

// Without a token it sends nothing and shows no message, but still replaces the ring with the
// list.
QCoro::Task<void> ActiveDevicesScreen::loadSessions()
{
    QPointer<ActiveDevicesScreen> self(this);
    if (m_session.hasToken()) {
        try {
            QList<ActiveSession> sessions = co_await fetchSessions(m_client);
            if (!self)
                co_return;
            // Assigned only once the whole reply has been read, so a failed fetch leaves the
            // previous sessions and their rows untouched.
            m_sessions = std::move(sessions);
            rebuildRows();
        } catch (const std::exception &e) {
            // A failure can also arrive after the page is gone, so the guard is needed here as
            // well as after the await.
            if (!self)
                co_return;
            showErrorSnackBar(this, e);
        }
    }
    // Reached after success, failure or a missing token, so the ring cannot stay up after the
    // first load. Later loads find m_loading false and keep the list visible while they run.
    if (m_loading) {
        m_loading = false;
        m_body->setCurrentIndex(1);
    }
}

// `revoke` is taken by value so that the callable lives in the coroutine's frame while its task is
// awaited; a reference to the caller's temporary would dangle after the first suspension. It is
// called only after the token check, so no request starts without a token.
QCoro::Task<void> ActiveDevicesScreen::revokeThenReload(std::function<QCoro::Task<void>()> revoke)
{
    if (!m_session.hasToken())
        co_return;
    QPointer<ActiveDevicesScreen> self(this);
    try {
        co_await revoke();
    } catch (const std::exception &e) {
        if (self)
            showErrorSnackBar(this, e);
        // A failed revocation ends here without a reload, and the rows stay as they were.
        co_return;
    }
    if (self)
        co_await loadSessions();
}

// The lambda captures the client's address and the id, not the page, so the request does not
// depend on the page still existing.
QCoro::Task<void> ActiveDevicesScreen::revokeSession(qint64 id)
{
    return revokeThenReload([client = &m_client, id] { return revokeSessionRequest(*client, id); });
}

QCoro::Task<void> ActiveDevicesScreen::revokeOtherSessions()
{
    return revokeThenReload([client = &m_client] { return revokeOtherSessionsRequest(*client); });
}

void ActiveDevicesScreen::rebuildRows()
{
    // Must be read before the rows are deleted, since deleting the focused button loses the focus.
    const bool hadFocus = m_rows->isAncestorOf(QApplication::focusWidget());
    // Stops at one item, the trailing stretch. Deleting a layout item does not delete its widget,
    // so both are deleted.
    while (m_rowsColumn->count() > 1) {
        QLayoutItem *item = m_rowsColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    bool anyOther = false;
    for (int i = 0; i < m_sessions.size(); ++i) {
        const ActiveSession &session = m_sessions.at(i);
        const bool current = session.current;
        // Only a list with at least one session not marked current enables "sign out others": one
        // current session gives false, a current and another give true, an empty list gives false.
        anyOther = anyOther || !current;
        auto *row = ui::keyed(new QWidget, QString::fromLatin1(kRowPrefix) + QString::number(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        line->setSpacing(ui::kSpacingL);
        auto *icon = new QLabel;
        icon->setFixedSize(ui::kIconSize, ui::kIconSize);
        icon->setPixmap(ui::materialIcon(current ? QStringLiteral("smartphone") : QStringLiteral("devices"), c.onSurfaceVariant)
                            .pixmap(ui::kIconSize));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        texts->addWidget(ui::keyed(ui::label(ui::TextRole::Body, sessionTitle(session, l.unknownDevice())),
                                   QString::fromLatin1(kRowTitle)));
        QStringList subtitle;
        if (session.ipAddress)
            subtitle << *session.ipAddress;
        subtitle << l.lastActive(session.lastSeenAt);
        QLabel *sub = ui::keyed(ui::label(ui::TextRole::BodySmall, subtitle.join(QLatin1Char('\n')), ui::Tone::Muted),
                                QString::fromLatin1(kRowSubtitle));
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        if (current) {
            auto *chip = ui::keyed(new ui::InfoChip(l.currentDevice(), c.primary), QString::fromLatin1(kCurrentChip));
            chip->setChipSize(ui::AppChipSize::Regular);
            chip->setEmphasised(true);
            line->addWidget(chip, 0, Qt::AlignVCenter);
        } else {
            QToolButton *signOut = activeDevicesBarButton(kSignOutDevice);
            signOut->setIcon(ui::materialIcon(QStringLiteral("logout"), c.onSurfaceVariant));
            signOut->setToolTip(l.signOutDevice());
            signOut->setAccessibleName(l.signOutDevice());
            // Without an id there is no path to send the DELETE to, so the button is shown
            // disabled and left unconnected.
            const std::optional<qint64> id = session.id;
            signOut->setEnabled(id.has_value());
            // The id is captured by value because `session` refers into m_sessions, which the next
            // load replaces.
            if (id)
                connect(signOut, &QToolButton::clicked, this, [this, value = *id] {
                    ui::startDetached(this, revokeSession(value), "Signing out a device failed: ");
                });
            line->addWidget(signOut, 0, Qt::AlignVCenter);
        }
        m_rowsColumn->insertWidget(i, row);
    }
    m_signOutOthers->setEnabled(anyOther);
    // The focused row button no longer exists, so focus goes to the refresh button, which outlives
    // each rebuild and keeps keyboard users on the page.
    if (hadFocus)
        m_refresh->setFocus(Qt::OtherFocusReason);
}

// Row texts are translated when a row is built, so the rows are rebuilt as well.
void ActiveDevicesScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.activeDevices());
    m_refresh->setToolTip(l.refresh());
    m_refresh->setAccessibleName(l.refresh());
    m_signOutOthers->setToolTip(l.signOutAllOtherDevices());
    m_signOutOthers->setAccessibleName(l.signOutAllOtherDevices());
    rebuildRows();
}

// Icons are rendered in a fixed colour, so a theme change needs new ones, in the bar and in the
// rows.
void ActiveDevicesScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), c.onSurface));
    m_signOutOthers->setIcon(ui::materialIcon(QStringLiteral("phonelink_erase"), c.onSurface));
    rebuildRows();
}

} // namespace auth
