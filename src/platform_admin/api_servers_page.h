#pragma once
// The API servers page: the server regions the backend publishes, in reply order, with an add
// button, an edit and an enable/disable entry per row. After each change the shared registry
// re-checks the application's own server choice before the list is reloaded.
#include "platform_admin/api_servers_types.h"
#include "platform_admin/admin_list_page.h"

#include <QCoro/QCoroTask>
#include <QList>

class QToolButton;

namespace api {
class ApiClient;
class ServerRegistry;
}
namespace auth { class SessionState; }

namespace platform_admin {

struct ApiServersServices {
    const auth::SessionState &session;
    api::ApiClient &client;
    api::ServerRegistry &registry;
};

class ApiServersPage : public AdminListPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "api-servers-page";
    static constexpr char kTitle[] = "api-servers-title";
    static constexpr char kRefresh[] = "api-servers-refresh";
    static constexpr char kAdd[] = "api-servers-add";
    static constexpr char kNoAccess[] = "api-servers-no-access";
    static constexpr char kEmpty[] = "api-servers-empty";
    static constexpr char kLoading[] = "api-servers-loading";
    static constexpr char kRowTitle[] = "api-servers-row-title";
    static constexpr char kRowSubtitle[] = "api-servers-row-subtitle";
    static constexpr char kRowMenu[] = "api-servers-row-menu";

    explicit ApiServersPage(ApiServersServices services, QWidget *parent = nullptr);

    const ApiServerRows &rows() const { return m_rows; }
    QCoro::Task<void> loadApiServers();
    QCoro::Task<void> changeApiServerStatus(ApiServer row, bool enabled);
    QCoro::Task<void> openApiServerForm(std::optional<ApiServer> row);

protected:
    QCoro::Task<void> reloadList() override { return loadApiServers(); }
    QCoro::Task<void> addEntry() override { return openApiServerForm(std::nullopt); }
    bool hasRows() const override { return !m_rows.isEmpty(); }
    int rowCount() const override { return int(m_rows.size()); }
    QWidget *buildRow(int row, QWidget *parent) override;
    QString titleText(const l10n::AppLocalizations &l) const override;
    QString addText(const l10n::AppLocalizations &l) const override;
    QString emptyText(const l10n::AppLocalizations &l) const override;

private:
    QCoro::Task<void> openRowMenu(QToolButton *anchor, ApiServer row);

    ApiServersServices m_services;
    ApiServerRows m_rows;
};

} // namespace platform_admin
