#include "shell/texts.h"

// TEMPORARY: English until the catalogue carries these messages.
namespace shell::texts {

QString sessionExpired() { return QStringLiteral("Your session has expired. Please log in again."); }
QString serverNotConfigured() { return QStringLiteral("This build is not configured for a server."); }
QString sectionCouldNotBeDisplayed() { return QStringLiteral("This section could not be displayed."); }
QString emailAddress() { return QStringLiteral("Email Address"); }
QString password() { return QStringLiteral("Password"); }
QString login() { return QStringLiteral("Login"); }
QString rememberMe() { return QStringLiteral("Remember Me"); }
QString passwordCannotBeEmpty() { return QStringLiteral("Password cannot be empty"); }
QString loginFailed() { return QStringLiteral("Login failed"); }
QString logout() { return QStringLiteral("Logout"); }

} // namespace shell::texts
