#pragma once
// Coercions for stored and received values.
#include "core/json.h"

#include <QString>
#include <optional>

namespace auth {

// The text of a JSON value: a string as it is, a number or boolean written out, nothing for null.
std::optional<QString> textOf(const json::Value *value);

// An integer as it is, another number truncated, else the value's text parsed as a decimal integer.
std::optional<qint64> coerceInt(const json::Value *value);
inline std::optional<qint64> coerceInt(const json::Value &value) { return coerceInt(&value); }
std::optional<qint64> coerceInt(const std::optional<QString> &text);

// The text trimmed; nothing when absent or empty after trimming.
std::optional<QString> trimmedOrNull(const json::Value *value);
std::optional<QString> trimmedOrNull(const std::optional<QString> &text);

// The text trimmed with every run of whitespace made one space; nothing when absent or empty.
std::optional<QString> collapseWhitespaceOrNull(const json::Value *value);
std::optional<QString> collapseWhitespaceOrNull(const std::optional<QString> &text);

} // namespace auth
