#pragma once
// Parts of file names made from data (a symbol, a date from a reply): only characters that are
// safe in a file name on every platform.
#include <QString>

namespace files {

// Every character other than A-Z, a-z, 0-9, ".", "_" and "-" removed.
QString keepFileNameCharacters(const QString &text);
// The same characters, and never ".." (a run of dots becomes one): no folder part can come in.
QString safeFileNamePart(const QString &text);

} // namespace files
