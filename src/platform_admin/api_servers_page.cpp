/*
 * Fills the shared administration list with the API server regions and runs the actions on them.
 * Loads replace m_rows, from which buildRow makes one card at a time; a card's menu leads to the
 * form or to a status change. After a successful change the server choice is revalidated, a notice
 * is shown and the list is loaded again, so the cards show the backend's state and not a local
 * guess. The coroutines can outlive the page, so they hold a QPointer and test it after an await
 * before touching members.
 */
#include "platform_admin/api_servers_page.h"

#include "core/json_coercion.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "auth/active_devices_screen.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform_admin/api_servers_api.h"
#include "platform_admin/api_servers_dialog.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

constexpr int kApiServersNoticeMs = 4000;

// Without a token nothing is sent (and the dialog closes as before the request).
QCoro::Task<void> apiServersNothingSent() { co_return; }

} // namespace

ApiServersPage::ApiServersPage(ApiServersServices services, QWidget *parent)
    : AdminListPage(services.session,
                    {kScreen, kTitle, kRefresh, kAdd, kNoAccess, kEmpty, kLoading},
                    "Error with the API servers: ", parent),
      m_services(services)
{
    // Called from this constructor because the title, add and empty texts come from overrides in
    // this class, which a virtual call from the base constructor would not reach.
    applyTextsAndStyle();
}

QCoro::Task<void> ApiServersPage::loadApiServers()
{
    // Without a token the rows and the loading flag stay as they are.
    if (!m_services.session.hasToken())
        co_return;
    QPointer<ApiServersPage> self(this);
    setLoading(true);
    try {
        // Held in a local first: the page may be destroyed during the await, and m_rows must not
        // be written then.
        ApiServerRows rows = co_await fetchAdminApiServers(m_services.client);
        if (!self)
            co_return;
        m_rows = std::move(rows);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The earlier rows stay in place after a failed load, and control goes on to the line that
        // ends the loading state.
        auth::showAdminErrorSnackBar(this, e);
    }
    setLoading(false);
}

// Takes the row by value, because the coroutine keeps using it after awaits during which a reload
// may replace m_rows.
QCoro::Task<void> ApiServersPage::changeApiServerStatus(ApiServer row, bool enabled)
{
    if (!m_services.session.hasToken())
        co_return;
    QPointer<ApiServersPage> self(this);
    try {
        // apiServerId throws for a row without a usable id; inside the try that shows as an error
        // message and nothing is sent.
        co_await setApiServerEnabled(m_services.client, apiServerId(row), enabled);
        if (!self)
            co_return;
        // Runs once the backend has accepted the change, since the server chosen in this app may
        // be the one just switched. If it throws, the notice and the reload are skipped.
        co_await m_services.registry.revalidateServerChoice();
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).apiServersStatusUpdated(), kApiServersNoticeMs);
        // loadApiServers reports its own request errors, so a failed reload adds a message but
        // does not undo the success notice.
        co_await loadApiServers();
    } catch (const std::exception &e) {
        if (self)
            auth::showAdminErrorSnackBar(this, e);
    }
}

QCoro::Task<void> ApiServersPage::openApiServerForm(std::optional<ApiServer> row)
{
    QPointer<ApiServersPage> self(this);
    // The dialog sends and stays open until the save succeeds, so a refusal keeps what was typed.
    api::ApiClient *client = &m_services.client;
    const auth::SessionState *session = &m_services.session;
    // Holds the client, the session and a copy of the row, but not the page, so sending does not
    // depend on the page still existing. The copied row also decides between update and create.
    ApiServerFormDialog::Send send = [client, session, row](ApiServerForm form) -> QCoro::Task<void> {
        // Tested again at each send, because the session can lose its token while the dialog is
        // open.
        if (!session->hasToken())
            return apiServersNothingSent();
        if (row)
            return updateApiServer(*client, apiServerId(*row), apiServerBody(form));
        return createApiServer(*client, apiServerBody(form));
    };
    // The pointer reaches into this coroutine's own row, and the dialog copies the form while it
    // is constructed. Null opens it for adding.
    auto *dialog = new ApiServerFormDialog(row ? &row->form : nullptr, std::move(send));
    const ui::Future<ui::RouteResult> shown = ui::showDialog(this, dialog);
    // The keyboard starts in the first field.
    if (QWidget *first = dialog->findChild<QWidget *>(QString::fromLatin1(ApiServerFormDialog::kRegionCode)))
        first->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult result = co_await shown;
    // An empty result means the dialog was cancelled. The token test also covers a send that did
    // nothing for lack of a token: the dialog closes with true, yet no success may be announced.
    if (!self || !result || !m_services.session.hasToken())
        co_return;
    try {
        co_await m_services.registry.revalidateServerChoice();
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).apiServersSaved(), kApiServersNoticeMs);
        co_await loadApiServers();
    } catch (const std::exception &e) {
        if (self)
            auth::showAdminErrorSnackBar(this, e);
    }
}

QCoro::Task<void> ApiServersPage::openRowMenu(QToolButton *anchor, ApiServer row)
{
    // This reference and the texts taken from it are used before the await; nothing reads it after
    // the menu closes.
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool enabled = row.enabled;
    QList<ui::MenuItem> items;
    const auto item = [](const char *value, const QString &text) {
        ui::MenuItem m;
        m.value = QString::fromLatin1(value);
        m.text = text;
        m.objectName = QStringLiteral("api-servers-menu-") + m.value;
        return m;
    };
    items.append(item("edit", l.apiServersEdit()));
    // Offers just the opposite of the current state. For an enabled row the value is "disable",
    // which the last branch below turns into false.
    items.append(enabled ? item("disable", l.apiServersDisable()) : item("enable", l.apiServersEnable()));
    QPointer<ApiServersPage> self(this);
    const std::optional<QString> choice = co_await ui::showMenu(anchor, items);
    // No choice means the menu was dismissed.
    if (!self || !choice)
        co_return;
    if (*choice == QLatin1String("edit"))
        co_await openApiServerForm(row);
    else
        co_await changeApiServerStatus(row, *choice == QLatin1String("enable"));
}

QWidget *ApiServersPage::buildRow(int index, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    // The enabled icon uses the market colour scheme's colour for rising prices, picked from the
    // base green and base red, so it follows that setting.
    const QColor rising = settings::currentMarketColorScheme().upColor(QColor::fromRgba(settings::kBaseGreen),
                                                                      QColor::fromRgba(settings::kBaseRed));
    // at() parses the record and returns a copy, which the click handler below can keep even after
    // m_rows is replaced.
    const ApiServer row = m_rows.at(index);
    const bool enabled = row.enabled;
    const QIcon icon = ui::materialIcon(enabled ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"),
                                        enabled ? rising : colors.onSurfaceVariant, ui::kIconSize);
    const QString &code = row.regionCode;
    // The URL takes the first line. The second joins the state, the default mark if set and the
    // sort order with " · ", so an order of 100 ends the line with ": 100".
    QString subtitle = row.baseUrl + QLatin1Char('\n')
                       + (enabled ? l.apiServersEnabled() : l.apiServersDisabled());
    if (row.isDefault)
        subtitle += QStringLiteral(" · ") + l.apiServersDefault();
    subtitle += QStringLiteral(" · ") + l.apiServersSortOrder() + QStringLiteral(": ")
                + row.sortOrder;
    QToolButton *menu = adminRowButton(kRowMenu, QStringLiteral("more_vert"), l.apiServersActions());
    // The lambda owns its copy of the row, so the menu acts on the server shown on this card,
    // whatever index it has after a reload.
    connect(menu, &QToolButton::clicked, this, [this, menu, row] {
        ui::startDetached(this, openRowMenu(menu, row), "Error changing an API server: ");
    });
    // The region code follows the name in brackets, which tells apart servers that share a display
    // name.
    return adminRowCard(icon, apiServerRowName(row, l.localeTag()) + QStringLiteral(" (") + code + QStringLiteral(")"), kRowTitle,
                        subtitle, kRowSubtitle, menu, parent);
}

QString ApiServersPage::titleText(const l10n::AppLocalizations &l) const { return l.apiServers(); }
QString ApiServersPage::addText(const l10n::AppLocalizations &l) const { return l.apiServersAdd(); }
QString ApiServersPage::emptyText(const l10n::AppLocalizations &l) const { return l.apiServersNone(); }

} // namespace platform_admin
