#pragma once
// Readers for the members of exchange stream messages and REST items. They are lenient (a
// wrong type gives nothing) and never throw: every trade and liquidation message of the live
// streams goes through them.
#include "core/lifetime_bound.h"

#include <QtGlobal>

#include <boost/json/fwd.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <optional>
#include <string>
#include <string_view>

namespace market::fields {

// One member's value, as a decoded document or a streaming parse yields it.
struct FieldValue {
    enum class Kind : quint8 { Absent, Null, Bool, Int, UInt, Double, Text, Other };
    Kind kind = Kind::Absent;
    bool boolean = false;
    qint64 int64 = 0;
    quint64 uint64 = 0;
    double real = 0;
    std::string text;

    bool absentOrNull() const { return kind == Kind::Absent || kind == Kind::Null; }
};

// The object a message stands for: the value itself when it is an object, and its member
// `data` instead when that is an object (the combined-stream envelope); else null.
const boost::json::object *eventObject(const boost::json::value &message QV_LIFETIMEBOUND);
// The member `key` of `object`; Absent when there is none.
FieldValue member(const boost::json::object &object, std::string_view key);
// The object held by the member `key`, or null.
const boost::json::object *memberObject(const boost::json::object &object QV_LIFETIMEBOUND, std::string_view key);

// A whole decimal text as a double: white space around it and one leading "+" are allowed ("+-1"
// is not); nothing for an empty text, one with anything else in it, or one out of range.
// Infinities and NaN come back as read ("inf", "nan"): a caller that refuses them checks.
std::optional<double> decimalText(std::string_view text);
// The text of the value read as a decimal number: a number as it is, a text such as
// "0.001" or " 25000.5 " parsed whole; nothing for other values and non-finite results.
std::optional<double> decimal(const FieldValue &v);
// The integer part of a number value; nothing for texts and other values.
std::optional<qint64> integerPart(const FieldValue &v);
// The value is the text `expected`.
bool isText(const FieldValue &v, std::string_view expected);
// The value is the boolean true.
bool isTrue(const FieldValue &v);

// The first byte from `p` on that a text of the quick scans does not hold as it is: a quote, a
// backslash, a control character or a byte beyond ASCII; `end` when there is none.
inline const char *plainTextEnd(const char *p, const char *end)
{
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes a step: a signed compare below 0x20 also finds the bytes at or above 0x80.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmplt_epi8(bytes, space));
        if (const int mask = _mm_movemask_epi8(stop))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
    }
    return end;
}

} // namespace market::fields
