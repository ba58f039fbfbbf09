/*
 * Reads the shell's texts from the current catalogue at each call, caching nothing.
 */
#include "shell/texts.h"

#include "l10n/catalogue.h"

namespace shell::texts {
namespace {
const l10n::AppLocalizations &l() { return l10n::CurrentCatalogue::instance().catalogue(); }
} // namespace

QString serverNotConfigured() { return l().serverNotConfigured(); }

} // namespace shell::texts
