#pragma once
// "App icon": the icon of the company's own app (Android, web), uploaded, replaced or removed
// here, with the company site and the app ID that the platform team sets. The backend checks the
// picture; the page only keeps files over 1 MB and other types than PNG from leaving the device.
// A picked file is read once: the bytes whose size was checked are sent and shown.
#include "company/common/upload_choice.h"
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class LoadingBody; class PageReload; }

namespace company {

struct ActionHost;

inline constexpr qint64 kAppIconMaxBytes = 1048576;
inline constexpr int kAppIconPreviewSize = 128;
inline constexpr int kAppIconPreviewRadius = 24;

struct CompanyAppIconServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

class CompanyAppIconScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyAppIconScreen";
    static constexpr char kTitle[] = "company-app-icon-title";
    static constexpr char kLoading[] = "company-app-icon-loading";
    static constexpr char kPreview[] = "company_app_icon_preview";
    static constexpr char kUpload[] = "company_app_icon_upload";
    static constexpr char kRemove[] = "company_app_icon_remove";
    static constexpr char kSite[] = "company-app-icon-site";
    static constexpr char kAppId[] = "company_app_icon_app_id";

    explicit CompanyAppIconScreen(CompanyAppIconServices services, QWidget *parent = nullptr);
    ~CompanyAppIconScreen() override;

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QByteArray> &icon() const { return m_icon; }
    const AppIconInfo &info() const { return m_info; }

    QCoro::Task<void> loadCompanyAppIcon();
    QCoro::Task<void> uploadIcon();
    QCoro::Task<void> removeIcon();

protected:
    void retranslate() override;
    void restyle() override;

private:
    ActionHost actionHost();
    void showState();

    CompanyAppIconServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    AppIconInfo m_info;
    std::optional<QByteArray> m_icon;
    bool m_loading = true;
    bool m_busy = false;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_preview = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_siteHeading = nullptr;
    QLabel *m_site = nullptr;
    QLabel *m_appIdHeading = nullptr;
    QLabel *m_appId = nullptr;
};

} // namespace company
