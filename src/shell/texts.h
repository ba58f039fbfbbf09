#pragma once
// The texts of the shell's own screens, in the current language.
#include <QString>

namespace shell::texts {

QString sessionExpired();
QString serverNotConfigured();
QString sectionCouldNotBeDisplayed();
QString emailAddress();
QString password();
QString login();
QString rememberMe();
QString passwordCannotBeEmpty();
QString loginFailed();
QString logout();

} // namespace shell::texts
