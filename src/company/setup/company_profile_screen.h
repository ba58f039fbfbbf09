#pragma once
// "Edit company information": the company's legal and contact details that the backend keeps
// (name, registration ID, e-mail, website, telephone, postal address and country), edited in a
// centred form of at most 900 px whose fields stand in two columns from 700 px. Every required
// field needs two characters after trimming, checked on Save only; the country comes from the
// list and an unknown code blocks the save. The company ID is shown, never sent.
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>

class QLabel;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class BusyRing; class FormField; class LoadingBody; class PageReload; }

namespace company {

class CountryPicker;

inline constexpr int kProfileFormMaxWidth = 900;
inline constexpr int kProfileTwoColumnWidth = 700;
inline constexpr int kProfileColumnGap = 20;
inline constexpr int kProfileRowGap = 8;
inline constexpr int kProfileSaveRingSize = 16;

// The width of one field in a form `formWidth` wide: the whole width below 700 px, else
// (width - 20) / 2.
int profileFieldWidth(int formWidth);

struct CompanyProfileServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

class CompanyProfileScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyProfileScreen";
    static constexpr char kTitle[] = "company-profile-title";
    static constexpr char kLoading[] = "company-profile-loading";
    static constexpr char kForm[] = "company-profile-form";
    static constexpr char kCompanyId[] = "company-profile-id";
    static constexpr char kFieldPrefix[] = "company_profile_";  // + the profile key
    static constexpr char kCountry[] = "company_country_code";
    static constexpr char kSave[] = "save_company_profile";

    explicit CompanyProfileScreen(CompanyProfileServices services, QWidget *parent = nullptr);
    ~CompanyProfileScreen() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString countryCode() const { return m_countryCode; }
    QString companyId() const { return m_companyId; }
    CountryPicker *countryPicker() const { return m_country; }

    QCoro::Task<void> loadCompanyProfile();
    QCoro::Task<void> saveCompanyProfile();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void fillCompanyProfileForm(const CompanyProfile &profile);
    bool validate();
    void showSaving();

    CompanyProfileServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    bool m_loading = true;
    bool m_saving = false;
    QString m_companyId;
    QString m_countryCode;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_idLine = nullptr;
    QHash<QString, ui::FormField *> m_fields;
    CountryPicker *m_country = nullptr;
    QPushButton *m_save = nullptr;
    ui::BusyRing *m_saveRing = nullptr;
};

} // namespace company
