#pragma once
// The readers every platform administration family applies to the backend's records.
#include "core/json.h"

#include <QString>

#include <optional>

namespace platform_admin {

// The value at `key` as text (numbers in decimal), the empty text when absent or null.
// Whether the value at `key` is the JSON value true.
bool adminIsTrue(const json::Object &row, const char *key);
// A whole number at `key` (an integer, or a real without fraction); nothing otherwise.
std::optional<qint64> adminWholeNumber(const json::Object &row, const char *key);
// The record's `id`; throws when it is not a whole number.
qint64 adminRecordId(const json::Object &row);
// The trimmed text read as a whole number (a sign allowed); nothing otherwise.
std::optional<qint64> adminParseWholeNumber(const QString &text);

} // namespace platform_admin
