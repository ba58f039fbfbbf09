/*
 * Builds the requests for the company's mail server, domain and logo, and translates between JSON
 * and the plain structs the screen works with. Each request starts in mailCall and goes out
 * through the shared client. Replies come back as raw JSON objects, which the caller passes to
 * readCompanyEmailSettings; companyEmailStatusOf then reduces the result to one status. Flags the
 * status depends on stay optional on the way, so "not reported" remains different from "false".
 */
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
    // Without a body the field stays untouched, which differs from passing an empty object.
    if (body)
        call.body = json::Value(std::move(*body));
    return call;
}

// Takes JSON booleans only: a missing member, a null, the text "true" or the number 1 all give
// nullopt.
std::optional<bool> mailFlag(const json::Object &settings, const char *key)
{
    const json::Value *v = json::find(settings, QString::fromLatin1(key));
    if (v && v->is_bool())
        return v->get_bool();
    return std::nullopt;
}

} // namespace

int companyEmailPortOf(const QString &text)
{
    bool ok = false;
    // " 587 " gives 587, while "587a", an empty text or a number too big for int gives 0. Base 10
    // is fixed, so "0x10" is no number here.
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
    // Not trimmed like its neighbours, because a space at either end may belong to the password.
    body["smtp_password"] = json::str(form.smtpPassword);
    body["from_email"] = json::str(form.fromEmail.trimmed());
    body["from_name"] = json::str(form.fromName.trimmed());
    body["enabled"] = form.enabled;
    // The proof goes into the same object as the settings, so one request carries both.
    auth::addIdentityProof(body, proof);
    return body;
}

CompanyEmailSettings readCompanyEmailSettings(const json::Object &reply)
{
    CompanyEmailSettings s;
    s.companyDomain = json::memberText(reply, "company_domain");
    s.suggestedDomain = json::memberText(reply, "suggested_domain");
    s.host = json::memberText(reply, "host");
    s.username = json::memberText(reply, "username");
    s.fromEmail = json::memberText(reply, "from_email");
    s.fromName = json::memberText(reply, "from_name");
    // A missing port leaves s.port empty instead of an empty text, which lets the screen fill in
    // its default of 587.
    if (json::find(reply, QStringLiteral("port")))
        s.port = json::memberText(reply, "port");
    s.security = json::memberText(reply, "security");
    s.configured = mailFlag(reply, "configured");
    s.enabled = mailFlag(reply, "enabled");
    s.verified = mailFlag(reply, "verified");
    s.hasPassword = mailFlag(reply, "has_password").value_or(false);
    s.hasLogo = mailFlag(reply, "has_logo").value_or(false);
    // A null or any other non-text value leaves lastTestError as it was initialised, and the
    // status card then has no error to show.
    const json::Value *lastError = json::find(reply, QStringLiteral("last_test_error"));
    if (lastError && lastError->is_string())
        s.lastTestError = json::memberText(reply, "last_test_error");
    s.companyName = json::memberText(reply, "company_name");
    s.companyWebsite = json::memberText(reply, "company_website");
    return s;
}

// The order decides: settings that are configured and verified but switched off count as
// TurnedOff. An empty optional equals neither true nor false, so a reply without the three flags
// falls through to NotTested.
CompanyEmailStatus companyEmailStatusOf(const CompanyEmailSettings &settings)
{
    if (settings.configured == false)
        return CompanyEmailStatus::NotSetUp;
    if (settings.enabled == false)
        return CompanyEmailStatus::TurnedOff;
    if (settings.verified == true)
        return CompanyEmailStatus::Working;
    return CompanyEmailStatus::NotTested;
}

QCoro::Task<json::Object> CompanyEmailApi::fetchCompanyEmailSettings()
{
    co_return co_await m_client.fetchObject(mailCall("GET", "/company/smtp-settings"));
}

QCoro::Task<std::optional<QByteArray>> CompanyEmailApi::fetchCompanyEmailLogo()
{
    // A 404 is an ordinary answer here and gives nullopt; the caller need not treat it as an
    // error.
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
    // The proof is a reference, so it is read into the body before the first wait.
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
    // Built without a JSON body, as the picture travels as a multipart field. Its content type is
    // the general one for bytes, whatever the file name ends in.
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
