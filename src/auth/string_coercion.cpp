/*
 * Normalises optional text, given directly or as a JSON value, so that missing and blank input
 * both come back as nullopt and callers have one case to test.
 */
#include "auth/string_coercion.h"

#include "core/json_coercion.h"

namespace auth {

std::optional<QString> trimmedOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> trimmedOrNull(const json::Value *value) { return trimmedOrNull(json::textOf(value)); }

std::optional<QString> collapseWhitespaceOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // simplified() also trims the ends, so "  a   b " becomes "a b".
    QString t = text->simplified();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> collapseWhitespaceOrNull(const json::Value *value)
{
    return collapseWhitespaceOrNull(json::textOf(value));
}

} // namespace auth
