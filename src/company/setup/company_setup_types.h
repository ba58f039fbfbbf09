#pragma once
// The company setup replies as records, each read once by its reader (the lenient readers of
// core/json_coercion.h) and shown by its screen: the company's languages, its app store listing,
// its profile, its members' agreement in one language, its app icon and its public information.
#include "core/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace company {

struct CompanyLanguages {
    QStringList languages;                        // each entry's text, "null" for a null entry
    QString defaultLanguage = QStringLiteral("en");  // "en" when missing or null
};
CompanyLanguages readCompanyLanguagesReply(const json::Object &reply);

struct AppStoreListing {
    QString name, shortText, fullText;
};
struct AppStoreInfo {
    QString mainName;                 // app_name
    QString fallbackName;             // default_app_name
    std::optional<QString> appId;     // none when missing or null
    bool ready = false;               // only a JSON true
    QString defaultLanguage = QStringLiteral("en");  // "en" also for an empty text
    QStringList languages;            // each entry's text, "null" for a null entry
    QHash<QString, AppStoreListing> listings;  // one per language; empty texts without a listing
};
AppStoreInfo readAppStoreInfoReply(const json::Object &reply);

struct CompanyProfile {
    QString companyId;                // corp_id
    QHash<QString, QString> fields;   // each of companyProfileFieldKeys(), "" when missing or null
    QString countryCode;              // trimmed, upper case
};
CompanyProfile readCompanyProfileReply(const json::Object &reply);

struct AgreementSettings {
    std::optional<QString> customText;  // the company's own text; none when missing or null
    QString templateText;               // the standard text; "" when missing or null
    std::optional<int> maxLength;       // a number's whole part within 0 .. INT_MAX; none otherwise
};
AgreementSettings readAgreementSettingsReply(const json::Object &reply);

struct AppIconInfo {
    bool hasIcon = false;            // only a JSON true
    std::optional<QString> siteUrl;  // none when missing or null
    std::optional<QString> appId;
};
AppIconInfo readAppIconInfoReply(const json::Object &reply);

// The public information: each text as memberText reads it ("" when missing or null).
struct CompanyPublicInfo {
    QString supportEmail, privacyUrl, termsUrl, accountDeletionUrl;
    QString telegramUrl, telegramTitle, telegramDescription;
    bool operator==(const CompanyPublicInfo &) const = default;
};
CompanyPublicInfo readCompanyPublicInfoReply(const json::Object &reply);

} // namespace company
