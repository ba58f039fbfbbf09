#pragma once
// Parts of file names made from data (a symbol, a date from a reply): only characters that are
// safe in a file name on every platform.
#include <QString>

namespace files {

// Every character other than A-Z, a-z, 0-9, ".", "_" and "-" removed.
QString keepFileNameCharacters(const QString &text);
// The same characters, and never ".." (a run of dots becomes one): no folder part can come in.
QString safeFileNamePart(const QString &text);
// Trimmed, every run of characters other than A-Z, a-z, 0-9, ".", "_" and "-" made one "-", and
// the "-" runs at either end removed; `fallback` when nothing is left. No separator can come in.
QString cleanFileNamePart(const QString &text, const QString &fallback);

} // namespace files
