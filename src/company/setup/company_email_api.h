#pragma once
// The company's own mail server, e-mail domain and e-mail logo (under /company/): the calls, the
// save body and the rules of the status card. Every call carries the session's token, runs under
// the client's 15 s limit and answers with the settings object (the logo download with bytes).
#include "company/setup/company_email_types.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api { class ApiClient; }
namespace auth { struct IdentityConfirmation; }

namespace company {

// A logo of more bytes than this is refused before it is sent (300 KB of 1,024 bytes).
inline constexpr qsizetype kCompanyEmailLogoMaxBytes = 307200;
inline constexpr int kCompanyEmailDefaultPort = 587;

// What the mail-server form holds when Save is pressed, as typed.
struct CompanyEmailForm {
    QString host, port, security, username, smtpPassword, fromEmail, fromName;
    bool enabled = true;
};

// The port field read as a whole number (trimmed); 0 when it is not one.
int companyEmailPortOf(const QString &text);
// host, port (a number), security, username, smtp_password (as typed; empty keeps the stored
// one), from_email, from_name, enabled (a boolean), then the proof of identity.
json::Object companyEmailSettingsBody(const CompanyEmailForm &form, const auth::IdentityConfirmation &proof);


class CompanyEmailApi {
public:
    explicit CompanyEmailApi(api::ApiClient &client) : m_client(client) {}

    QCoro::Task<json::Object> fetchCompanyEmailSettings();
    // The stored logo's bytes; nothing on 404.
    QCoro::Task<std::optional<QByteArray>> fetchCompanyEmailLogo();
    QCoro::Task<json::Object> putCompanyEmailSettings(json::Object body);
    QCoro::Task<json::Object> postCompanyTestEmail();
    QCoro::Task<json::Object> deleteCompanyEmailSettings(const auth::IdentityConfirmation &proof);
    // An empty domain asks for the saved one to be removed.
    QCoro::Task<json::Object> putCompanyEmailDomain(QString domain, const auth::IdentityConfirmation &proof);
    // Multipart with the one file part "logo" under the file's own name.
    QCoro::Task<json::Object> putCompanyEmailLogo(QByteArray bytes, QString fileName);
    QCoro::Task<json::Object> deleteCompanyEmailLogo();

private:
    api::ApiClient &m_client;
};

} // namespace company
