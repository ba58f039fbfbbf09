#pragma once
// "Support & legal": the Contact Us address and the Privacy Policy, Terms and Account Deletion
// links of the company's public information. A save sends these four (trimmed) and no Telegram
// keys; the application's site settings then take the stored values over at once, so the links
// of the sign-in screens follow without a restart.
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace ui { class FormField; class LoadingBody; class PageReload; }

namespace company {

struct SupportLegalServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::CompanySiteSettings *site = nullptr;  // none: nothing else follows a save
};

class SupportLegalScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "SupportLegalScreen";
    static constexpr char kTitle[] = "company-support-legal-title";
    static constexpr char kLoading[] = "company-support-legal-loading";
    static constexpr char kSupportEmail[] = "company_support_email";
    static constexpr char kPrivacyUrl[] = "company_privacy_url";
    static constexpr char kTermsUrl[] = "company_terms_url";
    static constexpr char kAccountDeletionUrl[] = "company_account_deletion_url";
    static constexpr char kSave[] = "company_support_legal_save";

    explicit SupportLegalScreen(SupportLegalServices services, QWidget *parent = nullptr);
    ~SupportLegalScreen() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> loadPublicInfo();
    QCoro::Task<void> savePublicInfo();

protected:
    void retranslate() override;

private:
    void applyPublicInfo(const CompanyPublicInfo &info);

    SupportLegalServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    bool m_loading = true;
    bool m_saving = false;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    ui::FormField *m_email = nullptr;
    ui::FormField *m_privacy = nullptr;
    ui::FormField *m_terms = nullptr;
    ui::FormField *m_deletion = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace company
