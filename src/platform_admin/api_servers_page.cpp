#include "platform_admin/api_servers_page.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "auth/active_devices_screen.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform_admin/api_servers_api.h"
#include "platform_admin/api_servers_dialog.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

constexpr int kApiServersNoticeMs = 4000;

} // namespace

ApiServersPage::ApiServersPage(ApiServersServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_noAccess = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kNoAccess));
    m_noAccess->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noAccess);

    m_adminBody = new QWidget;
    ui::PageScaffold scaffold(m_adminBody, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(kRefresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setFocusPolicy(Qt::StrongFocus);
    scaffold.bar()->addAction(m_refresh);
    m_add = ui::keyed(ui::filledButton(QString()), QString::fromLatin1(kAdd));
    scaffold.bar()->addAction(m_add);
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_list = new QWidget;
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    m_listColumn->setSpacing(ui::kSpacingS);
    m_body->addWidget(ui::plainScrollArea(m_list));
    scaffold.addBody(m_body);
    m_stack->addWidget(m_adminBody);

    connect(m_refresh, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, loadApiServers(), "Error loading API servers: "); });
    connect(m_add, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, openApiServerForm(std::nullopt), "Error saving an API server: "); });
    connect(&m_services.session, &auth::SessionState::changed, this, &ApiServersPage::rebuild);
    rebuild();
    applyTextsAndStyle();
}

void ApiServersPage::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    ui::startDetached(this, loadApiServers(), "Error loading API servers: ");
}

QCoro::Task<void> ApiServersPage::loadApiServers()
{
    if (!m_services.session.hasToken())
        co_return;
    QPointer<ApiServersPage> self(this);
    m_loading = true;
    rebuild();
    try {
        QList<json::Object> rows = co_await fetchAdminApiServers(m_services.client);
        if (!self)
            co_return;
        m_rows = std::move(rows);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        auth::showAdminErrorSnackBar(this, e);
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<void> ApiServersPage::changeApiServerStatus(json::Object row, bool enabled)
{
    if (!m_services.session.hasToken())
        co_return;
    QPointer<ApiServersPage> self(this);
    try {
        co_await setApiServerEnabled(m_services.client, apiServerId(row), enabled);
        if (!self)
            co_return;
        co_await m_services.registry.revalidateServerChoice();
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).apiServersStatusUpdated(), kApiServersNoticeMs);
        co_await loadApiServers();
    } catch (const std::exception &e) {
        if (self)
            auth::showAdminErrorSnackBar(this, e);
    }
}

QCoro::Task<void> ApiServersPage::openApiServerForm(std::optional<json::Object> row)
{
    QPointer<ApiServersPage> self(this);
    auto *dialog = new ApiServerFormDialog(row ? &*row : nullptr);
    const ui::RouteResult result = co_await ui::showDialog(this, dialog);
    if (!self || !result || !m_services.session.hasToken())
        co_return;
    try {
        const json::Value decoded = json::decode(result->toString().toUtf8());
        json::Object body = decoded.as_object();
        if (row)
            co_await updateApiServer(m_services.client, apiServerId(*row), std::move(body));
        else
            co_await createApiServer(m_services.client, std::move(body));
        if (!self)
            co_return;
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

QCoro::Task<void> ApiServersPage::openRowMenu(QToolButton *anchor, json::Object row)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool enabled = apiServerEnabled(row);
    QList<ui::MenuItem> items;
    const auto item = [](const char *value, const QString &text) {
        ui::MenuItem m;
        m.value = QString::fromLatin1(value);
        m.text = text;
        m.objectName = QStringLiteral("api-servers-menu-") + m.value;
        return m;
    };
    items.append(item("edit", l.apiServersEdit()));
    items.append(enabled ? item("disable", l.apiServersDisable()) : item("enable", l.apiServersEnable()));
    QPointer<ApiServersPage> self(this);
    const std::optional<QString> choice = co_await ui::showMenu(anchor, items);
    if (!self || !choice)
        co_return;
    if (*choice == QLatin1String("edit"))
        co_await openApiServerForm(row);
    else
        co_await changeApiServerStatus(row, *choice == QLatin1String("enable"));
}

void ApiServersPage::rebuild()
{
    const bool admin = m_services.session.isAdmin();
    m_stack->setCurrentWidget(admin ? static_cast<QWidget *>(m_adminBody) : m_noAccess);
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_rows.isEmpty()) {
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    for (const json::Object &row : m_rows) {
        auto *card = new ui::Card;
        auto *line = new QHBoxLayout;
        const bool enabled = apiServerEnabled(row);
        auto *icon = new QLabel;
        icon->setPixmap(ui::materialIcon(enabled ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"),
                                         enabled ? colors.primary : colors.onSurfaceVariant, ui::kIconSize)
                            .pixmap(ui::kIconSize, ui::kIconSize));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        const QString code = json::string(json::find(row, QStringLiteral("region_code"))).value_or(QString());
        texts->addWidget(ui::keyed(ui::label(ui::TextRole::BodyStrong,
                                             apiServerRowName(row, l.localeTag()) + QStringLiteral(" (") + code + QStringLiteral(")")),
                                   QString::fromLatin1(kRowTitle)));
        QString subtitle = json::string(json::find(row, QStringLiteral("base_url"))).value_or(QString()) + QLatin1Char('\n')
                           + (enabled ? l.apiServersEnabled() : l.apiServersDisabled());
        if (apiServerIsDefault(row))
            subtitle += QStringLiteral(" · ") + l.apiServersDefault();
        subtitle += QStringLiteral(" · ") + l.apiServersSortOrder() + QStringLiteral(": ")
                    + json::compactText(json::find(row, QStringLiteral("sort_order")));
        texts->addWidget(ui::keyed(ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted), QString::fromLatin1(kRowSubtitle)));
        line->addLayout(texts, 1);
        auto *menu = ui::keyed(new QToolButton, QString::fromLatin1(kRowMenu));
        menu->setAutoRaise(true);
        menu->setFocusPolicy(Qt::StrongFocus);
        menu->setIcon(ui::materialIcon(QStringLiteral("more_vert"), colors.onSurfaceVariant));
        menu->setToolTip(l.apiServersActions());
        connect(menu, &QToolButton::clicked, this, [this, menu, row] {
            ui::startDetached(this, openRowMenu(menu, row), "Error changing an API server: ");
        });
        line->addWidget(menu, 0, Qt::AlignTop);
        card->body()->addLayout(line);
        m_listColumn->addWidget(card);
    }
    m_listColumn->addStretch();
}

void ApiServersPage::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_noAccess->setText(l.administratorAccessRequired());
    m_title->setText(l.apiServers());
    m_refresh->setToolTip(l.refresh());
    m_add->setText(l.apiServersAdd());
    m_empty->setText(l.apiServersNone());
    rebuild();
}

void ApiServersPage::restyle()
{
    const ui::ColorScheme &colors = ui::theme().colors();
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colors.onSurface));
    m_add->setIcon(ui::materialIcon(QStringLiteral("add"), colors.onPrimary));
    rebuild();
}

} // namespace platform_admin
