/*
 * Translates between the company setup screens and the backend's JSON: builders make request
 * bodies, the CompanySetupApi coroutines send them, and readers turn replies into plain structs.
 * The requests return the raw JSON object, and the caller passes it to the matching reader. The
 * readers tolerate absent or mistyped members by falling back to defaults, so a partial reply
 * still gives a usable struct. The last function merges a public info reply into the application's
 * site settings.
 */
#include "company/setup/company_setup_api.h"

#include "api/api_client.h"
#include "company/setup/company_setup_types.h"
#include "core/json_coercion.h"
#include "settings/company_site_settings.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace company {

namespace {

// Without a body the call's body stays empty. Query and multipart parts are added by the callers
// that need them.
api::Call setupCall(const char *method, QString path, std::optional<json::Value> body = std::nullopt)
{
    api::Call call;
    call.method = method;
    call.path = std::move(path);
    call.body = std::move(body);
    return call;
}

const QString kAgreementPath = QStringLiteral("/company/agreement/settings");

} // namespace

// The order matters: the form lays out its fields in it and validate focuses the first refused one
// by it. The list is static, so the returned reference stays valid.
const QStringList &companyProfileFieldKeys()
{
    static const QStringList keys{QStringLiteral("name"),          QStringLiteral("registration_id"), QStringLiteral("business_email"),
                                  QStringLiteral("website"),       QStringLiteral("telephone"),       QStringLiteral("address_line1"),
                                  QStringLiteral("address_line2"), QStringLiteral("city"),            QStringLiteral("state_region"),
                                  QStringLiteral("postal_code")};
    return keys;
}

// Each key is sent, with "" for one missing from typed, except an empty second address line.
json::Object companyProfileBody(const QHash<QString, QString> &typed, const QString &countryCode)
{
    json::Object body;
    for (const QString &key : companyProfileFieldKeys()) {
        const QString text = typed.value(key).trimmed();
        // The one optional field is left out of the body when blank, not sent as "".
        if (key == QLatin1String("address_line2") && text.isEmpty())
            continue;
        body[key.toStdString()] = json::str(text);
    }
    body["country_code"] = json::str(countryCode);
    return body;
}

// The four plain values are always sent, even when empty. The three telegram members go together
// or not at all, so a save without telegram does not mention them.
json::Object publicInfoBody(const PublicInfoSave &save)
{
    json::Object body;
    body["support_email"] = json::str(save.supportEmail);
    body["privacy_url"] = json::str(save.privacyUrl);
    body["terms_url"] = json::str(save.termsUrl);
    body["account_deletion_url"] = json::str(save.accountDeletionUrl);
    if (save.telegram) {
        body["telegram_url"] = json::str(save.telegram->url);
        body["telegram_title"] = json::str(save.telegram->title);
        body["telegram_description"] = json::str(save.telegram->description);
    }
    return body;
}

QCoro::Task<json::Object> CompanySetupApi::fetchCompanyProfile()
{
    co_return co_await m_client.fetchObject(setupCall("GET", QStringLiteral("/company/profile")));
}

QCoro::Task<json::Object> CompanySetupApi::putCompanyProfile(json::Object body)
{
    co_return co_await m_client.fetchObject(setupCall("PUT", QStringLiteral("/company/profile"), json::Value(std::move(body))));
}

QCoro::Task<json::Object> CompanySetupApi::fetchCompanyLanguages()
{
    co_return co_await m_client.fetchObject(setupCall("GET", QStringLiteral("/company/languages")));
}

// The arguments are taken by value because the coroutine can outlive the caller's own strings
// while it waits for the reply.
QCoro::Task<json::Object> CompanySetupApi::putCompanyLanguages(QStringList languages, QString defaultLanguage)
{
    json::Array list;
    // Keeps the caller's order and does not filter or remove duplicates.
    for (const QString &code : languages)
        list.emplace_back(json::str(code));
    json::Object body;
    body["languages"] = std::move(list);
    body["default_language"] = json::str(defaultLanguage);
    co_return co_await m_client.fetchObject(setupCall("PUT", QStringLiteral("/company/languages"), json::Value(std::move(body))));
}

QCoro::Task<json::Object> CompanySetupApi::fetchCompanyPublicInfo()
{
    co_return co_await m_client.fetchObject(setupCall("GET", QStringLiteral("/company/public-info")));
}

QCoro::Task<json::Object> CompanySetupApi::saveCompanyPublicInfo(PublicInfoSave save)
{
    co_return co_await m_client.fetchObject(setupCall("PUT", QStringLiteral("/company/public-info"), json::Value(publicInfoBody(save))));
}

// The locale travels in the query for reading and writing alike, so one path serves the texts of
// all languages.
QCoro::Task<json::Object> CompanySetupApi::fetchAgreementSettings(QString localeKey)
{
    api::Call call = setupCall("GET", kAgreementPath);
    call.query.append({QStringLiteral("locale"), localeKey});
    co_return co_await m_client.fetchObject(std::move(call));
}

// An empty text is sent as "", not left out.
QCoro::Task<json::Object> CompanySetupApi::putAgreementSettings(QString localeKey, QString text)
{
    json::Object body;
    body["text"] = json::str(text);
    api::Call call = setupCall("PUT", kAgreementPath, json::Value(std::move(body)));
    call.query.append({QStringLiteral("locale"), localeKey});
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanySetupApi::fetchAppIconInfo()
{
    co_return co_await m_client.fetchObject(setupCall("GET", QStringLiteral("/company/app-icon/info")));
}

// NotFound::IsNothing lets an icon that does not exist come back as an empty optional, apart from
// a failed request.
QCoro::Task<std::optional<QByteArray>> CompanySetupApi::fetchAppIconImage()
{
    co_return co_await m_client.fetchBytes(setupCall("GET", QStringLiteral("/company/app-icon")), api::NotFound::IsNothing);
}

QCoro::Task<json::Object> CompanySetupApi::uploadAppIcon(QByteArray bytes, QString fileName)
{
    api::Call call = setupCall("PUT", QStringLiteral("/company/app-icon"));
    // The content type is the generic one whatever the file is, so the part says nothing about the
    // image format.
    call.multipart = QList<net::MultipartField>{net::MultipartField{QByteArray("icon"), std::move(bytes), std::move(fileName),
                                                                    QByteArray("application/octet-stream")}};
    co_return co_await m_client.fetchObject(std::move(call));
}

// Deleting is a POST to its own path, not a DELETE on the icon's path.
QCoro::Task<json::Object> CompanySetupApi::deleteAppIcon()
{
    co_return co_await m_client.fetchObject(setupCall("POST", QStringLiteral("/company/app-icon/delete")));
}

namespace company_setup_readers {

// A missing member or one that is no array gives an empty list. An item without a text form
// becomes the word "null" instead of being dropped, so the list keeps its length.
QStringList companyLanguageList(const json::Object &reply)
{
    QStringList languages;
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("languages")))) {
        for (const json::Value &item : *list)
            languages << json::textOf(&item).value_or(QStringLiteral("null"));
    }
    return languages;
}

} // namespace company_setup_readers

CompanyLanguages readCompanyLanguagesReply(const json::Object &reply)
{
    CompanyLanguages read;
    read.languages = company_setup_readers::companyLanguageList(reply);
    // Falls back to "en" only when there is no text at all; readAppStoreInfoReply also does so for
    // an empty text.
    read.defaultLanguage = json::textOf(json::find(reply, QStringLiteral("default_language"))).value_or(QStringLiteral("en"));
    return read;
}

AppStoreInfo readAppStoreInfoReply(const json::Object &reply)
{
    AppStoreInfo info;
    info.mainName = json::memberText(reply, "app_name");
    info.fallbackName = json::memberText(reply, "default_app_name");
    const json::Value *id = json::find(reply, QStringLiteral("app_id"));
    // An explicit null is treated like an absent id, before textOf could make text of it.
    info.appId = id && !id->is_null() ? json::textOf(id) : std::nullopt;
    const json::Value *ready = json::find(reply, QStringLiteral("ready"));
    // Only a JSON true counts: the string "true" or the number 1 reads as not ready.
    info.ready = ready && ready->is_bool() && ready->as_bool();
    const QString language = json::memberText(reply, "default_language");
    info.defaultLanguage = language.isEmpty() ? QStringLiteral("en") : language;
    info.languages = company_setup_readers::companyLanguageList(reply);
    const json::Value *listings = json::find(reply, QStringLiteral("listings"));
    // The language list decides which listings exist. A listing for a language outside it is
    // ignored, and a language with no listing still gets an entry, read from the empty object.
    // That object is static because listing keeps pointing at it after the declaration.
    for (const QString &code : info.languages) {
        static const json::Object kNoListing;
        const json::Object *listing = &kNoListing;
        if (listings && listings->is_object()) {
            if (const json::Value *one = json::find(listings->as_object(), code); one && one->is_object())
                listing = &one->as_object();
        }
        info.listings[code] = AppStoreListing{json::memberText(*listing, "app_name"), json::memberText(*listing, "short_description"),
                                              json::memberText(*listing, "full_description")};
    }
    return info;
}

AgreementSettings readAgreementSettingsReply(const json::Object &reply)
{
    AgreementSettings read;
    const json::Value *custom = json::find(reply, QStringLiteral("custom_text"));
    // Null or absent leaves customText as the struct starts it; any other value sets it, if need
    // be to an empty text. That keeps "no custom text" apart from "an empty one".
    if (custom && !custom->is_null())
        read.customText = json::textOf(custom).value_or(QString());
    read.templateText = json::textOf(json::find(reply, QStringLiteral("template_text"))).value_or(QString());
    const json::Value *limit = json::find(reply, QStringLiteral("max_length"));
    if (limit && limit->is_number()) {
        // Cuts off the fraction, so 5000.9 becomes 5000. The range is checked before the cast
        // because converting a double that does not fit an int is undefined; a value out of range
        // leaves maxLength at its default.
        const double whole = std::trunc(limit->to_number<double>());
        if (whole >= 0 && whole <= double(std::numeric_limits<int>::max()))
            read.maxLength = int(whole);
    }
    return read;
}

AppIconInfo readAppIconInfoReply(const json::Object &reply)
{
    AppIconInfo info;
    const json::Value *hasIcon = json::find(reply, QStringLiteral("has_icon"));
    info.hasIcon = hasIcon && hasIcon->is_bool() && hasIcon->as_bool();
    // The address and the id stay optional, so a caller can tell absent from empty.
    info.siteUrl = json::textOf(json::find(reply, QStringLiteral("site_url")));
    info.appId = json::textOf(json::find(reply, QStringLiteral("app_id")));
    return info;
}

CompanyPublicInfo readCompanyPublicInfoReply(const json::Object &reply)
{
    CompanyPublicInfo info;
    info.supportEmail = json::memberText(reply, "support_email");
    info.privacyUrl = json::memberText(reply, "privacy_url");
    info.termsUrl = json::memberText(reply, "terms_url");
    info.accountDeletionUrl = json::memberText(reply, "account_deletion_url");
    info.telegramUrl = json::memberText(reply, "telegram_url");
    info.telegramTitle = json::memberText(reply, "telegram_title");
    info.telegramDescription = json::memberText(reply, "telegram_description");
    return info;
}

// Every profile key gets an entry, whether or not the reply carries it.
CompanyProfile readCompanyProfileReply(const json::Object &reply)
{
    CompanyProfile profile;
    profile.companyId = json::memberText(reply, "corp_id");
    for (const QString &key : companyProfileFieldKeys())
        profile.fields.insert(key, json::memberText(reply, key.toStdString()));
    // Normalised on reading, so " sg " becomes "SG" before the screen checks it against the known
    // codes.
    profile.countryCode = json::memberText(reply, "country_code").trimmed().toUpper();
    return profile;
}

namespace {

// An unset value becomes JSON null, which stays distinct from "".
json::Value siteValue(const std::optional<QString> &value) { return value ? json::str(*value) : json::Value(nullptr); }

} // namespace

// Merges in three layers, each overriding the one before: the current settings, the reply, then
// the company name and site address. The order of these steps decides which value wins.
void applyPublicInfoToSiteSettings(settings::CompanySiteSettings &site, const json::Object &reply)
{
    // Starting from the settings' own values keeps what the reply does not carry (the published
    // sign-in design, the company id) instead of erasing it.
    const settings::SiteInfo &current = site.brandSiteInfo() ? *site.brandSiteInfo() : site.storedSiteInfo();
    json::Object copy;
    for (const QString &key : settings::siteInfoKeys())
        copy[key.toStdString()] = siteValue(current.value(key));
    // Replaces current values with all that the reply carries, nulls and keys outside siteInfoKeys
    // included.
    for (const auto &entry : reply)
        copy[entry.key()] = entry.value();
    // These two are set last from the site's own settings, so a reply that carries them cannot
    // change them.
    copy["company_name"] = siteValue(site.siteSetting(QStringLiteral("company_name")));
    copy["site_url"] = siteValue(site.siteSetting(QStringLiteral("site_url")));
    // Brand settings are updated only when both the brand info and its tenant id are there;
    // otherwise the copy is saved as the company's own. current may refer to data inside site, so
    // the copy has to be complete before either call.
    if (site.brandSiteInfo() && site.brandTenantId())
        site.applyBrandSiteInfo(*site.brandTenantId(), copy);
    else
        site.saveCompanySiteInfo(copy);
}

} // namespace company
