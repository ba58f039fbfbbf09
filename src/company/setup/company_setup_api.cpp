#include "company/setup/company_setup_api.h"

#include "api/api_client.h"

#include <QHash>

namespace company {

namespace {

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

const QStringList &companyProfileFieldKeys()
{
    static const QStringList keys{QStringLiteral("name"),          QStringLiteral("registration_id"), QStringLiteral("business_email"),
                                  QStringLiteral("website"),       QStringLiteral("telephone"),       QStringLiteral("address_line1"),
                                  QStringLiteral("address_line2"), QStringLiteral("city"),            QStringLiteral("state_region"),
                                  QStringLiteral("postal_code")};
    return keys;
}

json::Object companyProfileBody(const QHash<QString, QString> &typed, const QString &countryCode)
{
    json::Object body;
    for (const QString &key : companyProfileFieldKeys()) {
        const QString text = typed.value(key).trimmed();
        if (key == QLatin1String("address_line2") && text.isEmpty())
            continue;
        body[key.toStdString()] = json::str(text);
    }
    body["country_code"] = json::str(countryCode);
    return body;
}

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

QCoro::Task<json::Object> CompanySetupApi::putCompanyLanguages(QStringList languages, QString defaultLanguage)
{
    json::Array list;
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

QCoro::Task<json::Object> CompanySetupApi::fetchAgreementSettings(QString localeKey)
{
    api::Call call = setupCall("GET", kAgreementPath);
    call.query.append({QStringLiteral("locale"), localeKey});
    co_return co_await m_client.fetchObject(std::move(call));
}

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

QCoro::Task<std::optional<QByteArray>> CompanySetupApi::fetchAppIconImage()
{
    co_return co_await m_client.fetchBytes(setupCall("GET", QStringLiteral("/company/app-icon")), api::NotFound::IsNothing);
}

QCoro::Task<json::Object> CompanySetupApi::uploadAppIcon(QByteArray bytes, QString fileName)
{
    api::Call call = setupCall("PUT", QStringLiteral("/company/app-icon"));
    call.multipart = QList<net::MultipartField>{net::MultipartField{QByteArray("icon"), std::move(bytes), std::move(fileName),
                                                                    QByteArray("application/octet-stream")}};
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanySetupApi::deleteAppIcon()
{
    co_return co_await m_client.fetchObject(setupCall("POST", QStringLiteral("/company/app-icon/delete")));
}

} // namespace company
