#pragma once
// The company e-mail settings reply as the screen shows it. Read once where a reply arrives
// (`readCompanyEmailSettings`, in company_email_api.cpp); the screen keeps only this record.
#include <QString>

#include <optional>

namespace boost::json { class object; }

namespace company {

struct CompanyEmailSettings {
    QString companyDomain, suggestedDomain;
    QString host, username, fromEmail, fromName;
    // The text at "port" when the member is there at all (the form shows the default without it).
    std::optional<QString> port;
    QString security;
    // Only JSON booleans: the status card tells "false" from a missing member.
    std::optional<bool> configured, enabled, verified;
    bool hasPassword = false, hasLogo = false;
    // Only a string counts.
    QString lastTestError;
    QString companyName, companyWebsite;

    bool isConfigured() const { return configured.value_or(false); }
};

CompanyEmailSettings readCompanyEmailSettings(const boost::json::object &reply);

// The status card's line: the first rule whose member holds that value.
enum class CompanyEmailStatus { NotSetUp, TurnedOff, Working, NotTested };
CompanyEmailStatus companyEmailStatusOf(const CompanyEmailSettings &settings);

} // namespace company
