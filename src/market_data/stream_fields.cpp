/*
 * Turns members of a parsed JSON message into plain values without throwing on an unexpected type.
 * eventObject finds the object that holds the event, member copies one entry into a FieldValue
 * tagged with its kind, and decimal, integerPart, isText and isTrue read that value according to
 * the tag. A value of the wrong kind gives an empty optional or false, so callers must check
 * before use.
 */
#include "market_data/stream_fields.h"

#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace market::fields {

const boost::json::object *eventObject(const boost::json::value &message)
{
    const boost::json::object *object = message.if_object();
    if (!object)
        return nullptr;
    // Combined streams wrap the event in "data". If that member is absent or is not an object, the
    // message itself is taken as the event.
    if (const boost::json::object *inner = memberObject(*object, "data"))
        return inner;
    return object;
}

const boost::json::object *memberObject(const boost::json::object &object, std::string_view key)
{
    const boost::json::value *v = object.if_contains(boost::json::string_view(key.data(), key.size()));
    return v ? v->if_object() : nullptr;
}

FieldValue member(const boost::json::object &object, std::string_view key)
{
    FieldValue out;
    const boost::json::value *v = object.if_contains(boost::json::string_view(key.data(), key.size()));
    if (!v)
        return out;
    switch (v->kind()) {
    case boost::json::kind::null:
        out.kind = FieldValue::Kind::Null;
        break;
    case boost::json::kind::bool_:
        out.kind = FieldValue::Kind::Bool;
        out.boolean = v->get_bool();
        break;
    case boost::json::kind::int64:
        out.kind = FieldValue::Kind::Int;
        out.int64 = v->get_int64();
        break;
    case boost::json::kind::uint64:
        out.kind = FieldValue::Kind::UInt;
        out.uint64 = v->get_uint64();
        break;
    case boost::json::kind::double_:
        out.kind = FieldValue::Kind::Double;
        out.real = v->get_double();
        break;
    case boost::json::kind::string:
        out.kind = FieldValue::Kind::Text;
        out.text.assign(v->get_string().data(), v->get_string().size());
        break;
    default:
        // Arrays and nested objects carry no value here; memberObject is the way to reach an
        // object.
        out.kind = FieldValue::Kind::Other;
        break;
    }
    return out;
}

namespace {

bool fieldIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A short plain decimal ("-12.0025": an optional minus, digits, and a point with digits) of at most
// 15 digits: its digits as a whole number and the digits after the point. Both that number (below
// 2^53) and the power of ten (at most 1e15) are exact doubles, so one division rounds the value as
// from_chars does.
std::optional<double> shortDecimal(const char *begin, const char *end)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = begin < end && *begin == '-';
    const char *p = negative ? begin + 1 : begin;
    std::int64_t whole = 0;
    int digits = 0;
    int after = -1;  // digits after the point; -1 without a point
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Leading zeros count as well, so "0.00001234" uses nine digits. A longer number goes
            // to from_chars, since its digits might not fit a double exactly.
            if (++digits > 15)
                return std::nullopt;
            whole = whole * 10 + (*p - '0');
            if (after >= 0)
                ++after;
        } else if (*p == '.' && after < 0 && digits > 0) {
            after = 0;
        } else {
            // An exponent, a second point or a point without a digit before it is not judged here;
            // decimalText passes such text to from_chars.
            return std::nullopt;
        }
    }
    if (digits == 0 || after == 0)
        return std::nullopt;
    // For "-12.0025" whole is 120025 and after is 4, so 120025 / 10000 gives 12.0025 and the sign
    // is applied last. Negating the double also keeps "-0" as negative zero.
    const double value = after > 0 ? double(whole) / kPowers[after] : double(whole);
    return negative ? -value : value;
}

} // namespace

std::optional<double> decimalText(std::string_view text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin < end && fieldIsSpace(*begin))
        ++begin;
    while (end > begin && fieldIsSpace(end[-1]))
        --end;
    // from_chars accepts no leading plus, so it is skipped. "+-5" must be refused here, or the
    // rest would be read as -5.
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && *begin == '-')
            return std::nullopt;
    }
    if (begin == end)
        return std::nullopt;
    if (const std::optional<double> quick = shortDecimal(begin, end))
        return quick;
    double out = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    // Requiring ptr to reach the end refuses text such as "12abc", of which from_chars reads only
    // the start.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return out;
}

std::optional<double> decimal(const FieldValue &v)
{
    switch (v.kind) {
    case FieldValue::Kind::Text: {
        const std::optional<double> parsed = decimalText(v.text);
        // from_chars also accepts "inf" and "nan", which must not pass as numbers.
        return parsed && std::isfinite(*parsed) ? parsed : std::nullopt;
    }
    case FieldValue::Kind::Double:
        return std::isfinite(v.real) ? std::optional<double>(v.real) : std::nullopt;
    case FieldValue::Kind::Int:
        return double(v.int64);
    case FieldValue::Kind::UInt:
        return double(v.uint64);
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integerPart(const FieldValue &v)
{
    switch (v.kind) {
    case FieldValue::Kind::Int:
        return v.int64;
    case FieldValue::Kind::UInt:
        // 2^63 and above has no qint64 value and would turn negative in the cast.
        if (v.uint64 > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v.uint64);
    case FieldValue::Kind::Double:
        // The limit lies just under 2^63, about 9.223e18; casting a double outside the range is
        // undefined. Within it the fraction is dropped towards zero, so -2.7 gives -2.
        if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(v.real));
    default:
        // Text is not converted, unlike in decimal: "123" in quotes gives nothing.
        return std::nullopt;
    }
}

bool isText(const FieldValue &v, std::string_view expected)
{
    return v.kind == FieldValue::Kind::Text && std::string_view(v.text) == expected;
}

// Only a JSON true counts, not the number 1 or the text "true".
bool isTrue(const FieldValue &v) { return v.kind == FieldValue::Kind::Bool && v.boolean; }

} // namespace market::fields
