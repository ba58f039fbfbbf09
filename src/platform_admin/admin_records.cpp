/*
 * Reads single values from the backend's JSON records and from typed text. A value of the wrong
 * kind gives false or nothing, and adminRecordId turns a missing id into an exception.
 */
#include "platform_admin/admin_records.h"

#include "core/json_coercion.h"

#include <limits>
#include <stdexcept>

namespace platform_admin {

bool adminIsTrue(const json::Object &row, const char *key)
{
    // The number 1 and the text "true" both count as false.
    const json::Value *v = json::find(row, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

std::optional<qint64> adminWholeNumber(const json::Object &row, const char *key)
{
    const json::Value *v = json::find(row, QString::fromLatin1(key));
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // An unsigned value above the qint64 maximum fails this test and ends as nothing instead of
    // wrapping to a negative number.
    if (v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v->get_uint64());
    if (v->is_double() && v->get_double() == double(qint64(v->get_double())))
        return qint64(v->get_double());
    return std::nullopt;
}

qint64 adminRecordId(const json::Object &row)
{
    if (const std::optional<qint64> id = adminWholeNumber(row, "id"))
        return *id;
    throw std::runtime_error("An administration record without a numeric id");
}

std::optional<qint64> adminParseWholeNumber(const QString &text)
{
    bool ok = false;
    // " 42 " gives 42; "4.2", empty text and numbers beyond the qint64 range clear ok and give
    // nothing.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace platform_admin
