/*
 * Reduces JSON values of mixed form to one text or number, so that callers need not care whether a
 * reply holds "7", 7 or 7.0. Two text forms run side by side: textOf, which leaves lists and
 * objects to the JSON writer, and compactText, which writes their reals itself. The member readers
 * look up a key and pass the possibly null result to one of these; they differ mainly in when the
 * fallback applies. Nothing here throws for a missing key or an unexpected type.
 */
#include "core/json_coercion.h"

#include "core/number_text.h"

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
    // Shortest form drops a zero fraction, so the real 7.0 becomes "7" here, where compactText
    // writes it with its decimal.
    if (value->is_double())
        return QString::number(value->get_double(), 'g', QLocale::FloatingPointShortest);
    if (value->is_bool())
        return value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only lists and objects get this far. Their reals take the JSON writer's form: a list holding
    // 37.5 reads "[3.75E1]" here but "[37.5]" from compactText.
    return encodeText(*value);
}

std::optional<qint64> coerceInt(const Value *value)
{
    // Reals are handled before integer() because that reader refuses fractions. Truncation gives 7
    // for 7.9 and -7 for -7.9, and the 9.2e18 bound keeps the cast within qint64.
    if (value && value->is_double()) {
        const double d = std::trunc(value->get_double());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    // Integers and integer texts: the lenient reader of the JSON layer.
    return integer(value);
}

// A result of 0 may mean a real zero or an unreadable value; a caller that must tell them apart
// needs coerceInt.
qint64 parseIntLoose(const Value *value) { return coerceInt(value).value_or(0); }

double parseDoubleLoose(const Value *value) { return number(value).value_or(0.0); }

namespace {

// Walks the value and appends to one shared string. Lists, objects and reals are written here, so
// that reals at any depth get the numtext form; other kinds go to encodeText.
void appendCompactJson(QString &out, const Value &value)
{
    switch (value.kind()) {
    case boost::json::kind::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &member : value.get_object()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            // Serializing the key alone adds its quotes and escapes any quote, backslash or
            // control character in it.
            out += QString::fromStdString(boost::json::serialize(boost::json::string_view(member.key())));
            out += QLatin1Char(':');
            appendCompactJson(out, member.value());
        }
        out += QLatin1Char('}');
        return;
    }
    case boost::json::kind::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const Value &item : value.get_array()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendCompactJson(out, item);
        }
        out += QLatin1Char(']');
        return;
    }
    case boost::json::kind::double_: {
        const double d = value.get_double();
        // A non-finite real has no JSON form: null, as encode() writes it.
        out += std::isfinite(d) ? numtext::shortest(d) : QStringLiteral("null");
        return;
    }
    default:
        out += encodeText(value);
        return;
    }
}

} // namespace

QString memberText(const json::Object &row, std::string_view key)
{
    return json::textOf(row.if_contains(key)).value_or(QString());
}

QString memberTextOr(const json::Object &row, std::string_view key, const QString &fallback)
{
    return json::textOf(row.if_contains(key)).value_or(fallback);
}

std::vector<const json::Object *> rowList(const json::Value *value)
{
    std::vector<const json::Object *> rows;
    if (!value || !value->is_array())
        return rows;
    const json::Array &array = value->get_array();
    rows.reserve(array.size());
    // Entries that are not objects are skipped, so an index into the result need not match the
    // index in the list.
    for (const json::Value &entry : array)
        if (entry.is_object())
            rows.push_back(&entry.get_object());
    return rows;
}

QStringList textList(const json::Value *value)
{
    QStringList texts;
    if (!value || !value->is_array())
        return texts;
    for (const json::Value &entry : value->get_array()) {
        // A null entry has no text and is dropped together with empty strings; numbers and
        // booleans are kept as text.
        const QString text = json::textOf(&entry).value_or(QString());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QString compactText(const Value *value)
{
    if (!value || value->is_null())
        return QString();
    // A string standing alone comes back without quotes, while a string inside a list or object is
    // quoted and escaped by the walk below.
    if (value->is_string())
        return toQString(value->get_string());
    if (value->is_double())
        return numtext::shortest(value->get_double());
    QString out;
    appendCompactJson(out, *value);
    return out;
}

QString memberString(const json::Object &row, std::string_view key, const QString &fallback)
{
    const json::Value *value = row.if_contains(key);
    // For a member holding the number 7 this gives the fallback, where memberText gives "7".
    return value && value->is_string() ? toQString(value->get_string()) : fallback;
}

QString filledMemberTextOr(const json::Object &row, std::string_view key, const QString &fallback)
{
    const QString text = memberText(row, key);
    return text.isEmpty() ? fallback : text;
}

QString memberCompactText(const json::Object &row, std::string_view key)
{
    return compactText(row.if_contains(key));
}

QString memberCompactTextOr(const json::Object &row, std::string_view key, const QString &fallback)
{
    const json::Value *value = row.if_contains(key);
    // Only an absent or null member takes the fallback: an empty string stays empty here, unlike
    // in filledMemberTextOr.
    return value && !value->is_null() ? compactText(value) : fallback;
}

QString trimmedMemberText(const json::Object &row, std::string_view key)
{
    return compactText(row.if_contains(key)).trimmed();
}

} // namespace json
