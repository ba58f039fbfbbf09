#pragma once
// Trimming and whitespace rules for stored and received texts (values read through json::textOf).
#include "core/json.h"

#include <QString>
#include <optional>

namespace auth {

// The text trimmed; nothing when absent or empty after trimming.
std::optional<QString> trimmedOrNull(const json::Value *value);
std::optional<QString> trimmedOrNull(const std::optional<QString> &text);

// The text trimmed with every run of whitespace made one space; nothing when absent or empty.
std::optional<QString> collapseWhitespaceOrNull(const json::Value *value);
std::optional<QString> collapseWhitespaceOrNull(const std::optional<QString> &text);

} // namespace auth
