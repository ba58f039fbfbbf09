#include "auth/string_coercion.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace auth {

std::optional<QString> textOf(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return json::toQString(value->as_string());
    if (value->is_int64())
        return QString::number(value->as_int64());
    if (value->is_uint64())
        return QString::number(value->as_uint64());
    if (value->is_double())
        return QString::number(value->as_double(), 'g', QLocale::FloatingPointShortest);
    if (value->is_bool())
        return value->as_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return json::encodeText(*value);
}

std::optional<qint64> coerceInt(const std::optional<QString> &text)
{
    const QString t = text.value_or(QString()).trimmed();
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> coerceInt(const json::Value *value)
{
    if (value && value->is_int64())
        return value->as_int64();
    if (value && value->is_uint64()) {
        const auto u = value->as_uint64();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return std::nullopt;
    }
    if (value && value->is_double()) {
        const double d = std::trunc(value->as_double());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    return coerceInt(textOf(value));
}

std::optional<QString> trimmedOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> trimmedOrNull(const json::Value *value) { return trimmedOrNull(textOf(value)); }

std::optional<QString> collapseWhitespaceOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = text->simplified();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> collapseWhitespaceOrNull(const json::Value *value)
{
    return collapseWhitespaceOrNull(textOf(value));
}

} // namespace auth
