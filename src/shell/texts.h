#pragma once
// The texts of the shell's own screens, in the current language.
#include <QString>

namespace shell::texts {

QString serverNotConfigured();

} // namespace shell::texts
