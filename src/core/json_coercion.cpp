#include "core/json_coercion.h"

#include <QLocale>

#include <cmath>

namespace json {

std::optional<QString> textOf(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return toQString(value->get_string());
    if (value->is_int64())
        return QString::number(value->get_int64());
    if (value->is_uint64())
        return QString::number(value->get_uint64());
    if (value->is_double())
        return QString::number(value->get_double(), 'g', QLocale::FloatingPointShortest);
    if (value->is_bool())
        return value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return encodeText(*value);
}

std::optional<qint64> coerceInt(const Value *value)
{
    if (value && value->is_double()) {
        const double d = std::trunc(value->get_double());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    // Integers and integer texts: the lenient reader of the JSON layer.
    return integer(value);
}

} // namespace json
