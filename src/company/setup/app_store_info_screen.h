#pragma once
// "App store info": the company app's name under its icon (30 characters; empty: the company
// name) and, for every language the company offers, an optional name of its own and the short
// (80) and full (4000) store descriptions. Whether the listing is ready for the store is the
// backend's word alone, shown from its latest reply. Typed texts are sent trimmed, for the listed
// languages only.
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; class PageReload; }

namespace company {

inline constexpr int kAppNameMaxLength = 30;
inline constexpr int kAppShortMaxLength = 80;
inline constexpr int kAppFullMaxLength = 4000;
inline constexpr int kAppFullMinLines = 4;
inline constexpr int kAppFullMaxLines = 12;

struct AppStoreInfoServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

// "Simplified Chinese", "Traditional Chinese", "Bahasa Malaysia"; "English" for any other code.
QString appStoreLanguageName(const l10n::AppLocalizations &l, const QString &code);

class AppStoreInfoScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "AppStoreInfoScreen";
    static constexpr char kTitle[] = "company-app-store-title";
    static constexpr char kLoading[] = "company-app-store-loading";
    static constexpr char kAppId[] = "company-app-store-app-id";
    static constexpr char kStatus[] = "company_app_store_status";
    static constexpr char kName[] = "company_app_store_name";
    static constexpr char kNameCounter[] = "company-app-store-name-counter";
    static constexpr char kNamePrefix[] = "company_app_store_name_";    // + language code
    static constexpr char kNameHelpPrefix[] = "company-app-store-name-help-";  // + language code
    static constexpr char kShortPrefix[] = "company_app_store_short_";  // + language code
    static constexpr char kFullPrefix[] = "company_app_store_full_";    // + language code
    static constexpr char kSectionPrefix[] = "company-app-store-section-";  // + language code
    static constexpr char kSave[] = "company_app_store_save";

    explicit AppStoreInfoScreen(AppStoreInfoServices services, QWidget *parent = nullptr);
    ~AppStoreInfoScreen() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool ready() const { return m_ready; }
    const QStringList &languages() const { return m_languages; }

    QCoro::Task<void> loadAppStoreInfo();
    QCoro::Task<void> saveAppStoreInfo();

protected:
    void retranslate() override;
    void restyle() override;

private:
    using LanguageFields = AppStoreListing;
    void applyAppStoreNames(const AppStoreInfo &info);
    void rebuild();
    void followMainName();
    void keepFieldsTyped();

    AppStoreInfoServices m_services;
    ui::Mount m_mount;
    ui::PageReload *m_reload = nullptr;
    bool m_loading = true;
    bool m_saving = false;
    bool m_ready = false;
    QString m_mainName;
    QString m_fallbackName;
    std::optional<QString> m_appId;
    QString m_defaultLanguage = QStringLiteral("en");
    QStringList m_languages;
    QHash<QString, LanguageFields> m_fields;  // every language seen, listed or not

    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_formColumn = nullptr;
};

} // namespace company
