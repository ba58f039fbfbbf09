#pragma once
// "SMC setup": whether the company shares SMC setup alerts with its members, the rule's
// parameters, the events that raise an alert, the member groups that receive them and the post to
// the SMC Setups Telegram group. The fourteen edited keys are sent whole on Save; nothing before.
#include "core/json.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class LoadingBody; class PageReload; }

namespace company {

// The banner's tint behind and its border, of the status colour.
inline constexpr double kCompanySmcBannerTint = 0.10;
inline constexpr double kCompanySmcBannerBorder = 0.50;

struct CompanySmcSetupServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

class CompanySmcSetupScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanySmcSetupScreen";
    static constexpr char kTitle[] = "company-smc-title";
    static constexpr char kLoading[] = "company-smc-loading";
    static constexpr char kError[] = "company_smc_error";
    static constexpr char kUnavailable[] = "company_smc_unavailable";
    static constexpr char kBanner[] = "company_smc_banner";
    static constexpr char kBannerLabel[] = "company_smc_banner_label";
    static constexpr char kBannerText[] = "company_smc_banner_text";
    static constexpr char kDefaults[] = "company_smc_defaults";
    static constexpr char kAudienceAll[] = "company_smc_audience_all";
    static constexpr char kTelegram[] = "company_smc_telegram";
    static constexpr char kTelegramNote[] = "company_smc_telegram_note";
    static constexpr char kSave[] = "company_smc_save";
    // "company_smc_" + a setting key, "company_smc_event_" + a code, "company_smc_group_" + an id.
    static QString controlKey(const QString &settingKey) { return QStringLiteral("company_smc_") + settingKey; }
    static QString eventKey(const QString &code) { return QStringLiteral("company_smc_event_") + code; }
    static QString groupKey(qint64 id) { return QStringLiteral("company_smc_group_") + QString::number(id); }

    explicit CompanySmcSetupScreen(CompanySmcSetupServices services, QWidget *parent = nullptr);
    ~CompanySmcSetupScreen() override;

    const std::optional<json::Object> &loaded() const { return m_loaded; }
    const json::Object &edited() const { return m_edited; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> load();
    QCoro::Task<void> submitSmcSetup();
    void setSmcSetting(const QString &key, json::Value value);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    QWidget *buildForm();
    QComboBox *choiceField(QVBoxLayout *column, const QString &key, const QString &label,
                           const std::vector<json::Value> &choices, const QStringList &texts);

    CompanySmcSetupServices m_services;
    ui::Mount m_mount;
    ui::PageReload *m_reload = nullptr;
    std::optional<json::Object> m_loaded;
    json::Object m_edited;
    std::optional<QString> m_error;
    bool m_saving = false;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace company
