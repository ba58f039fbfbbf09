#pragma once
// The API servers page: the server regions the backend publishes, in reply order, with an add
// button, an edit and an enable/disable entry per row. After each change the shared registry
// re-checks the application's own server choice before the list is reloaded.
#include "core/json.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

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

class ApiServersPage : public ui::Screen {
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

    bool loading() const { return m_loading; }
    const QList<json::Object> &rows() const { return m_rows; }
    QCoro::Task<void> loadApiServers();
    QCoro::Task<void> changeApiServerStatus(json::Object row, bool enabled);
    QCoro::Task<void> openApiServerForm(std::optional<json::Object> row);

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    QCoro::Task<void> openRowMenu(QToolButton *anchor, json::Object row);

    ApiServersServices m_services;
    bool m_loading = true;
    bool m_shownOnce = false;
    QList<json::Object> m_rows;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_adminBody = nullptr;
    QLabel *m_noAccess = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_add = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
};

} // namespace platform_admin
