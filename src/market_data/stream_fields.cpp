#include "market_data/stream_fields.h"

#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace market::fields {

const boost::json::object *eventObject(const boost::json::value &message)
{
    const boost::json::object *object = message.if_object();
    if (!object)
        return nullptr;
    if (const boost::json::value *data = object->if_contains("data"))
        if (const boost::json::object *inner = data->if_object())
            return inner;
    return object;
}

const boost::json::value *member(const boost::json::object &object, std::string_view key)
{
    return object.if_contains(boost::json::string_view(key.data(), key.size()));
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<double> decimalText(const char *begin, const char *end)
{
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && *begin == '-')
            return std::nullopt;
    }
    if (begin == end)
        return std::nullopt;
    double out = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || ptr != end || !std::isfinite(out))
        return std::nullopt;
    return out;
}

} // namespace

std::optional<double> decimal(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    switch (v->kind()) {
    case boost::json::kind::string: {
        const boost::json::string &text = v->get_string();
        return decimalText(text.data(), text.data() + text.size());
    }
    case boost::json::kind::double_:
        return std::isfinite(v->get_double()) ? std::optional<double>(v->get_double()) : std::nullopt;
    case boost::json::kind::int64:
        return double(v->get_int64());
    case boost::json::kind::uint64:
        return double(v->get_uint64());
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integerPart(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    switch (v->kind()) {
    case boost::json::kind::int64:
        return v->get_int64();
    case boost::json::kind::uint64:
        if (v->get_uint64() > uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v->get_uint64());
    case boost::json::kind::double_: {
        const double d = v->get_double();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    default:
        return std::nullopt;
    }
}

bool isText(const boost::json::value *v, std::string_view expected)
{
    if (!v || !v->is_string())
        return false;
    const boost::json::string &text = v->get_string();
    return std::string_view(text.data(), text.size()) == expected;
}

bool isTrue(const boost::json::value *v) { return v && v->is_bool() && v->get_bool(); }

} // namespace market::fields
