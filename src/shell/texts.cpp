#include "shell/texts.h"

#include "l10n/catalogue.h"

namespace shell::texts {
namespace {
const l10n::AppLocalizations &l() { return l10n::CurrentCatalogue::instance().catalogue(); }
} // namespace

QString sessionExpired() { return l().sessionExpired(); }
QString serverNotConfigured() { return l().serverNotConfigured(); }
QString sectionCouldNotBeDisplayed() { return l().sectionCouldNotBeDisplayed(); }
QString emailAddress() { return l().emailAddress(); }
QString password() { return l().password(); }
QString login() { return l().login(); }
QString rememberMe() { return l().rememberMe(); }
QString passwordCannotBeEmpty() { return l().passwordCannotBeEmpty(); }
QString loginFailed() { return l().loginFailed(); }
QString logout() { return l().logout(); }

} // namespace shell::texts
