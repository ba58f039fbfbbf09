#pragma once
// How the background alert jobs read one stored alert of a backend list: loose flags and texts,
// and the id that every later request names.
#include "core/json.h"

#include <QString>

namespace services {

// True only for a JSON `true` under `key`.
bool alertFlag(const json::Value &alert, const char *key);
// The text form of `key`, empty when absent.
QString alertText(const json::Value &alert, const char *key);
// The alert's id: a number, truncated; anything else throws std::runtime_error naming `what`.
qint64 alertId(const json::Value &alert, const char *what);

} // namespace services
