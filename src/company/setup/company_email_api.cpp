#include "company/setup/company_email_api.h"

#include "api/api_client.h"
#include "auth/confirm_identity.h"
#include "core/json_coercion.h"

namespace company {

namespace {

api::Call mailCall(const char *method, const char *path, std::optional<json::Object> body = std::nullopt)
{
    api::Call call;
    call.method = method;
    call.path = QString::fromLatin1(path);
    if (body)
        call.body = json::Value(std::move(*body));
    return call;
}

bool mailFlagIs(const json::Object &settings, const char *key, bool value)
{
    const json::Value *v = json::find(settings, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool() == value;
}

} // namespace

int companyEmailPortOf(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok ? port : 0;
}

json::Object companyEmailSettingsBody(const CompanyEmailForm &form, const auth::IdentityConfirmation &proof)
{
    json::Object body;
    body["host"] = json::str(form.host.trimmed());
    body["port"] = companyEmailPortOf(form.port);
    body["security"] = json::str(form.security);
    body["username"] = json::str(form.username.trimmed());
    body["smtp_password"] = json::str(form.smtpPassword);
    body["from_email"] = json::str(form.fromEmail.trimmed());
    body["from_name"] = json::str(form.fromName.trimmed());
    body["enabled"] = form.enabled;
    auth::addIdentityProof(body, proof);
    return body;
}

CompanyEmailStatus companyEmailStatusOf(const json::Object &settings)
{
    if (mailFlagIs(settings, "configured", false))
        return CompanyEmailStatus::NotSetUp;
    if (mailFlagIs(settings, "enabled", false))
        return CompanyEmailStatus::TurnedOff;
    if (mailFlagIs(settings, "verified", true))
        return CompanyEmailStatus::Working;
    return CompanyEmailStatus::NotTested;
}

bool companyEmailFlag(const json::Object &settings, const char *key) { return mailFlagIs(settings, key, true); }

QCoro::Task<json::Object> CompanyEmailApi::fetchCompanyEmailSettings()
{
    co_return co_await m_client.fetchObject(mailCall("GET", "/company/smtp-settings"));
}

QCoro::Task<std::optional<QByteArray>> CompanyEmailApi::fetchCompanyEmailLogo()
{
    co_return co_await m_client.fetchBytes(mailCall("GET", "/company/logo"), api::NotFound::IsNothing);
}

QCoro::Task<json::Object> CompanyEmailApi::putCompanyEmailSettings(json::Object body)
{
    co_return co_await m_client.fetchObject(mailCall("PUT", "/company/smtp-settings", std::move(body)));
}

QCoro::Task<json::Object> CompanyEmailApi::postCompanyTestEmail()
{
    co_return co_await m_client.fetchObject(mailCall("POST", "/company/smtp-settings/test"));
}

QCoro::Task<json::Object> CompanyEmailApi::deleteCompanyEmailSettings(const auth::IdentityConfirmation &proof)
{
    json::Object body;
    auth::addIdentityProof(body, proof);
    co_return co_await m_client.fetchObject(mailCall("POST", "/company/smtp-settings/delete", std::move(body)));
}

QCoro::Task<json::Object> CompanyEmailApi::putCompanyEmailDomain(QString domain, const auth::IdentityConfirmation &proof)
{
    json::Object body;
    body["domain"] = json::str(domain);
    auth::addIdentityProof(body, proof);
    co_return co_await m_client.fetchObject(mailCall("PUT", "/company/email-domain", std::move(body)));
}

QCoro::Task<json::Object> CompanyEmailApi::putCompanyEmailLogo(QByteArray bytes, QString fileName)
{
    api::Call call = mailCall("PUT", "/company/logo");
    call.multipart = QList<net::MultipartField>{net::MultipartField{QByteArray("logo"), std::move(bytes), std::move(fileName),
                                                                    QByteArray("application/octet-stream")}};
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyEmailApi::deleteCompanyEmailLogo()
{
    co_return co_await m_client.fetchObject(mailCall("POST", "/company/logo/delete"));
}

} // namespace company
