#pragma once
// Preference keys that belong to one user (and workspace) end in "_" and the scope.
#include <QString>

#include <optional>

namespace core {

// key + "_" + the scope trimmed and lower-cased; the key alone without a scope.
inline QString withUserSuffix(const QString &key, const std::optional<QString> &scope)
{
    const QString s = scope ? scope->trimmed().toLower() : QString();
    return s.isEmpty() ? key : key + QLatin1Char('_') + s;
}

} // namespace core
