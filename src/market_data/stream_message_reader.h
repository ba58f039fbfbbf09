#pragma once
// Reads the members of one stream message while it is parsed, without building a document:
// those of the top-level object, or of its `data` object when it has one (the combined-stream
// envelope; the last `data` member counts, as the last of any repeated member does). The result
// is what `eventObject` and `member` would read from the decoded message.
//
// `Fields` holds the members to read: default-constructible, with
// `fields::FieldValue *slot(std::string_view key)` giving the place of a key, or null.
#include "market_data/stream_fields.h"

#include <boost/json/basic_parser_impl.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace market::fields {

template<typename Fields>
class MessageReader {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    const Fields &fields() const { return m_dataIsObject ? m_inner : m_outer; }

    bool on_document_begin(boost::json::error_code &) { return true; }
    bool on_document_end(boost::json::error_code &) { return true; }

    bool on_object_begin(boost::json::error_code &)
    {
        if (m_depth == 1 && m_outerKeyIsData) {
            m_dataIsObject = true;
            if (m_innerUsed)  // an earlier `data` object
                m_inner = Fields{};
            m_innerUsed = true;
            m_inData = true;
        } else if (m_depth > 0) {
            other();
        }
        ++m_depth;
        return true;
    }
    bool on_object_end(std::size_t, boost::json::error_code &)
    {
        if (--m_depth == 1)
            m_inData = false;
        return true;
    }
    bool on_array_begin(boost::json::error_code &)
    {
        if (m_depth == 0)
            return false;  // not an object
        other();
        ++m_depth;
        return true;
    }
    bool on_array_end(std::size_t, boost::json::error_code &)
    {
        --m_depth;
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t n, boost::json::error_code &)
    {
        if (n == s.size())
            m_key.assign(s.data(), s.size());
        else
            m_key.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t n, boost::json::error_code &)
    {
        // A key that comes in one piece is read where it is.
        std::string_view key(s.data(), s.size());
        if (n != s.size()) {
            m_key.append(s.data(), s.size());
            key = m_key;
        }
        if (m_depth == 1) {
            m_outerKeyIsData = key == "data";
            m_outerSlot = m_outer.slot(key);
        } else if (m_depth == 2 && m_inData) {
            m_innerSlot = m_inner.slot(key);
        }
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t n, boost::json::error_code &)
    {
        FieldValue *v = scalar();
        if (m_depth == 0)
            return false;
        if (v) {
            if (n == s.size()) {
                v->kind = FieldValue::Kind::Text;
                v->text.assign(s.data(), s.size());
            } else {
                v->text.append(s.data(), s.size());
            }
        }
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t n, boost::json::error_code &ec)
    {
        return on_string_part(s, n, ec);
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code &)
    {
        if (FieldValue *v = scalar()) {
            v->kind = FieldValue::Kind::Int;
            v->int64 = i;
        }
        return m_depth > 0;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code &)
    {
        if (FieldValue *v = scalar()) {
            v->kind = FieldValue::Kind::UInt;
            v->uint64 = u;
        }
        return m_depth > 0;
    }
    bool on_double(double d, boost::json::string_view, boost::json::error_code &)
    {
        if (FieldValue *v = scalar()) {
            v->kind = FieldValue::Kind::Double;
            v->real = d;
        }
        return m_depth > 0;
    }
    bool on_bool(bool b, boost::json::error_code &)
    {
        if (FieldValue *v = scalar()) {
            v->kind = FieldValue::Kind::Bool;
            v->boolean = b;
        }
        return m_depth > 0;
    }
    bool on_null(boost::json::error_code &)
    {
        if (FieldValue *v = scalar())
            v->kind = FieldValue::Kind::Null;
        return m_depth > 0;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }

private:
    // The slot the value now starting belongs to, or null.
    FieldValue *target() const
    {
        if (m_depth == 1)
            return m_outerSlot;
        if (m_depth == 2 && m_inData)
            return m_innerSlot;
        return nullptr;
    }
    // A scalar value starts: a `data` member that is not an object no longer counts.
    FieldValue *scalar()
    {
        if (m_depth == 1 && m_outerKeyIsData)
            m_dataIsObject = false;
        return target();
    }
    // An object or array starts where a member might be read.
    void other()
    {
        if (m_depth == 1 && m_outerKeyIsData)
            m_dataIsObject = false;
        if (FieldValue *v = target()) {
            v->kind = FieldValue::Kind::Other;
            v->text.clear();
        }
    }

    Fields m_outer;
    Fields m_inner;
    FieldValue *m_outerSlot = nullptr;
    FieldValue *m_innerSlot = nullptr;
    std::string m_key;
    int m_depth = 0;
    bool m_outerKeyIsData = false;
    bool m_inData = false;
    bool m_dataIsObject = false;
    bool m_innerUsed = false;
};

// A quick reading of the usual shape of a stream message: an object whose members are strings
// without escapes (ASCII only), integers of up to 18 digits, true, false, null, or objects of
// such members (the envelope's `data`). It calls `reader` as the full parser would and returns
// true when it read the whole text; on anything else, valid JSON or not, it returns false and
// the full parser reads the text again with a fresh reader.

template<typename Handler>
bool scanPlainMessage(Handler &reader, const char *p, const char *end)
{
    boost::json::error_code ec;
    // The loops walk a local cursor: `p` is shared by the lambdas and the reader's calls, so a
    // loop on it would store it at every byte.
    const auto skipSpace = [&] {
        if (p == end || static_cast<unsigned char>(*p) > ' ')
            return;  // the usual case: no space at all
        const char *q = p;
        while (q != end && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t'))
            ++q;
        p = q;
    };
    // At a quote: the text up to the closing quote.
    const auto text = [&](std::string_view &out) {
        const char *start = p + 1;
        const char *q = plainTextEnd(start, end);
        if (q == end || *q != '"') {
            p = q;
            return false;
        }
        out = std::string_view(start, std::size_t(q - start));
        p = q + 1;
        return true;
    };
    const auto word = [&](std::string_view w) {
        if (std::size_t(end - p) < w.size() || std::string_view(p, w.size()) != w)
            return false;
        p += w.size();
        return true;
    };
    const auto scalar = [&]() -> bool {
        const char c = *p;
        if (c == '"') {
            std::string_view s;
            return text(s) && reader.on_string({s.data(), s.size()}, s.size(), ec);
        }
        if (c >= '0' && c <= '9') {
            const char *start = p;
            const char *q = p;
            std::int64_t value = 0;
            for (; q != end && *q >= '0' && *q <= '9'; ++q) {
                if (q - start == 18)
                    return false;  // 19 digits may not fit: the full parser reads it
                value = value * 10 + (*q - '0');
            }
            p = q;
            const std::size_t digits = std::size_t(p - start);
            if ((c == '0' && digits > 1) || (p != end && (*p == '.' || *p == 'e' || *p == 'E')))
                return false;
            return reader.on_int64(value, {start, digits}, ec);
        }
        if (word("true"))
            return reader.on_bool(true, ec);
        if (word("false"))
            return reader.on_bool(false, ec);
        if (word("null"))
            return reader.on_null(ec);
        return false;
    };
    // After the opening brace of an object at `depth` (1: the message, 2: a member's object).
    const auto object = [&](int depth, const auto &self) -> bool {
        ++p;
        skipSpace();
        if (p != end && *p == '}') {
            ++p;
            return reader.on_object_end(0, ec);
        }
        std::size_t members = 0;
        while (true) {
            skipSpace();
            std::string_view key;
            if (p == end || *p != '"' || !text(key) || !reader.on_key({key.data(), key.size()}, key.size(), ec))
                return false;
            skipSpace();
            if (p == end || *p != ':')
                return false;
            ++p;
            skipSpace();
            if (p == end)
                return false;
            if (*p == '{') {
                if (depth > 1 || !reader.on_object_begin(ec) || !self(depth + 1, self))
                    return false;
            } else if (!scalar()) {
                return false;
            }
            ++members;
            skipSpace();
            if (p == end)
                return false;
            if (*p == '}') {
                ++p;
                return reader.on_object_end(members, ec);
            }
            if (*p != ',')
                return false;
            ++p;
        }
    };
    skipSpace();
    if (p == end || *p != '{' || !reader.on_document_begin(ec) || !reader.on_object_begin(ec) || !object(1, object))
        return false;
    skipSpace();
    return p == end && reader.on_document_end(ec);
}

// What `read` makes of the members of the message's event object (a std::optional), read by
// the full parser; nothing when the text is not JSON (valid UTF-8) or not an object. Never throws.
template<typename Fields, typename Read>
auto readParsedMessageFields(const char *utf8, std::size_t size, Read read)
    -> decltype(read(std::declval<const Fields &>()))
{
    try {
        boost::json::basic_parser<MessageReader<Fields>> parser(boost::json::parse_options{});
        boost::json::error_code ec;
        const std::size_t used = parser.write_some(false, utf8, size, ec);
        if (ec || used != size)
            return std::nullopt;
        return read(parser.handler().fields());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The same, through the quick reading where the message has the usual shape.
template<typename Fields, typename Read>
auto readMessageFields(const char *utf8, std::size_t size, Read read) -> decltype(read(std::declval<const Fields &>()))
{
    try {
        MessageReader<Fields> reader;
        if (scanPlainMessage(reader, utf8, utf8 + size))
            return read(reader.fields());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return readParsedMessageFields<Fields>(utf8, size, read);
}

} // namespace market::fields
