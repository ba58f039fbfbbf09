#pragma once
// The calls of the company setup screens (under /company/) on a backend client bound to the
// session: the company profile, its languages, its public support, legal and Telegram details,
// the members' agreement per language and the company app's icon. Every call carries the
// session's token, runs under the client's 15 s limit and accepts any status below 400.
#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace api { class ApiClient; }
namespace settings { class CompanySiteSettings; }

namespace company {

// The eleven editable fields of the company profile, in form order (corp_id is never sent).
const QStringList &companyProfileFieldKeys();
// The body of a profile save: every field trimmed, address_line2 only when not empty, the chosen
// country code as given.
json::Object companyProfileBody(const QHash<QString, QString> &typed, const QString &countryCode);

// The Telegram part of the public information; absent from a save of the support screen.
struct TelegramLink {
    QString url, title, description;
};
struct PublicInfoSave {
    QString supportEmail, privacyUrl, termsUrl, accountDeletionUrl;
    std::optional<TelegramLink> telegram;
};
// The four support and legal keys, then the three Telegram keys only when given, as given.
json::Object publicInfoBody(const PublicInfoSave &save);

class CompanySetupApi {
public:
    explicit CompanySetupApi(api::ApiClient &client) : m_client(client) {}

    // GET / PUT /company/profile.
    QCoro::Task<json::Object> fetchCompanyProfile();
    QCoro::Task<json::Object> putCompanyProfile(json::Object body);

    // GET / PUT {languages, default_language} /company/languages.
    QCoro::Task<json::Object> fetchCompanyLanguages();
    QCoro::Task<json::Object> putCompanyLanguages(QStringList languages, QString defaultLanguage);

    // GET / PUT /company/public-info.
    QCoro::Task<json::Object> fetchCompanyPublicInfo();
    QCoro::Task<json::Object> saveCompanyPublicInfo(PublicInfoSave save);

    // GET / PUT {text} /company/agreement/settings?locale=<key>.
    QCoro::Task<json::Object> fetchAgreementSettings(QString localeKey);
    QCoro::Task<json::Object> putAgreementSettings(QString localeKey, QString text);

    // GET /company/app-icon/info; GET /company/app-icon (404: no icon); PUT /company/app-icon as
    // multipart with the file part "icon" under the file's own name; POST /company/app-icon/delete.
    QCoro::Task<json::Object> fetchAppIconInfo();
    QCoro::Task<std::optional<QByteArray>> fetchAppIconImage();
    QCoro::Task<json::Object> uploadAppIcon(QByteArray bytes, QString fileName);
    QCoro::Task<json::Object> deleteAppIcon();

private:
    api::ApiClient &m_client;
};

// The site settings take a stored public information over: the settings' current values (the
// brand override's while one is in force, else the stored site information) with the reply's keys
// put over them, the settings' own company_name and site_url kept. A brand override is replaced
// in memory (applyBrandSiteInfo for its company); otherwise the stored site information is saved.
// The reply's members pass through as they came (the stored document keeps keys it does not know).
void applyPublicInfoToSiteSettings(settings::CompanySiteSettings &site, const json::Object &reply);

} // namespace company
