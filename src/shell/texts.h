#pragma once
// The texts of the shell's own screens, in the current language.
#include <QString>

namespace shell::texts {

QString serverNotConfigured();
QString sectionCouldNotBeDisplayed();

} // namespace shell::texts
