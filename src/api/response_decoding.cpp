/*
 * Decides how the bytes of a reply become text, then parses that text as JSON. charsetOf parses
 * the Content-Type value with a small cursor-based parser and picks one of three character sets,
 * which decodeResponseText applies. The JSON functions build on that text and differ in the shape
 * they demand and in how they report failure. Text is turned back into UTF-8 before parsing, so
 * the JSON parser sees one encoding whatever the server sent.
 */
#include "api/response_decoding.h"

#include "api/api_error.h"

#include <QStringDecoder>

namespace api {

namespace {

bool isTokenChar(char c)
{
    // Excludes control characters, space and DEL. Bytes above 127 fail too, whether char is signed
    // (they are negative) or unsigned.
    if (c <= 32 || c >= 127)
        return false;
    static const QByteArray separators("()<>@,;:\\\"/[]?={}");
    return !separators.contains(c);
}

// Reads a token at `pos`; empty when there is none.
QByteArray readToken(const QByteArray &s, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < s.size() && isTokenChar(s.at(pos)))
        ++pos;
    return s.mid(start, pos - start);
}

void skipSpace(const QByteArray &s, qsizetype &pos)
{
    while (pos < s.size() && (s.at(pos) == ' ' || s.at(pos) == '\t'))
        ++pos;
}

// Marked noreturn, so the parser can go on after each check knowing that the condition held.
[[noreturn]] void badMediaType(const QByteArray &value)
{
    throw FormatError(QStringLiteral("Invalid media type: ") + QString::fromLatin1(value));
}

struct MediaType {
    QByteArray type;
    QByteArray subtype;
    std::optional<QByteArray> charset;
};

// type "/" subtype *( ";" attribute "=" ( token | quoted-string ) )
MediaType parseMediaType(const QByteArray &value)
{
    MediaType mt;
    qsizetype pos = 0;
    skipSpace(value, pos);
    mt.type = readToken(value, pos);
    // The size test comes first because readToken may stop at the very end of the value, where
    // at(pos) would be out of range.
    if (mt.type.isEmpty() || pos >= value.size() || value.at(pos) != '/')
        badMediaType(value);
    ++pos;
    mt.subtype = readToken(value, pos);
    if (mt.subtype.isEmpty())
        badMediaType(value);
    skipSpace(value, pos);
    // Each pass consumes one ";attribute=value" and the spaces after it. A trailing ";" as in
    // "text/html;" is rejected, because an attribute must follow.
    while (pos < value.size()) {
        if (value.at(pos) != ';')
            badMediaType(value);
        ++pos;
        skipSpace(value, pos);
        const QByteArray attribute = readToken(value, pos);
        if (attribute.isEmpty() || pos >= value.size() || value.at(pos) != '=')
            badMediaType(value);
        ++pos;
        QByteArray v;
        if (pos < value.size() && value.at(pos) == '"') {
            ++pos;
            bool closed = false;
            while (pos < value.size()) {
                const char c = value.at(pos++);
                // A backslash takes the next character literally, so an escaped quote does not end
                // the string: "a\"b" yields a"b.
                if (c == '\\' && pos < value.size()) {
                    v += value.at(pos++);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    v += c;
                }
            }
            if (!closed)
                badMediaType(value);
        } else {
            v = readToken(value, pos);
            // An unquoted value must not be empty, whereas the quoted form "" is accepted as an
            // empty value.
            if (v.isEmpty())
                badMediaType(value);
        }
        // The first charset wins; later ones are still checked for syntax but ignored.
        if (attribute.toLower() == "charset" && !mt.charset)
            mt.charset = v;
        skipSpace(value, pos);
    }
    mt.type = mt.type.toLower();
    mt.subtype = mt.subtype.toLower();
    return mt;
}

// Matches without regard to case and returns nothing for an unknown name, leaving the fallback to
// charsetOf.
std::optional<Charset> charsetByName(const QByteArray &name)
{
    static const QList<QByteArray> utf8{"utf-8", "csutf8"};
    static const QList<QByteArray> latin1{"iso-8859-1", "iso_8859-1", "iso_8859-1:1987", "iso-ir-100", "latin1",
                                          "l1", "ibm819", "cp819", "csisolatin1"};
    static const QList<QByteArray> ascii{"us-ascii", "ascii", "us", "ibm367", "cp367", "csascii", "iso-ir-6",
                                         "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991", "iso646-us"};
    const QByteArray lower = name.toLower();
    if (utf8.contains(lower))
        return Charset::Utf8;
    if (latin1.contains(lower))
        return Charset::Latin1;
    if (ascii.contains(lower))
        return Charset::Ascii;
    return std::nullopt;
}

} // namespace

Charset charsetOf(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return Charset::Latin1;
    const MediaType mt = parseMediaType(*contentType);
    // The UTF-8 default needs exactly application/json: "application/problem+json" without a
    // charset gives Latin-1. The comparison works in any case because parseMediaType lowercases
    // both parts.
    if (!mt.charset)
        return mt.type == "application" && mt.subtype == "json" ? Charset::Utf8 : Charset::Latin1;
    return charsetByName(*mt.charset).value_or(Charset::Latin1);
}

QString decodeResponseText(const net::HttpReply &reply)
{
    const QByteArray &body = reply.body;
    switch (charsetOf(reply.header("Content-Type"))) {
    case Charset::Latin1:
        return QString::fromLatin1(body);
    case Charset::Ascii:
        for (char c : body)
            if (static_cast<unsigned char>(c) > 127)
                throw FormatError(QStringLiteral("Invalid ASCII in the reply body"));
        return QString::fromLatin1(body);
    case Charset::Utf8: {
        // A decoder object is used because it records invalid sequences, which QString::fromUtf8
        // would silently replace.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(body);
        if (decoder.hasError())
            throw FormatError(QStringLiteral("Invalid UTF-8 in the reply body"));
        return text;
    }
    }
    return QString::fromLatin1(body);
}

std::optional<json::Value> tryDecodeResponseJson(const net::HttpReply &reply)
{
    try {
        return json::decode(decodeResponseText(reply).toUtf8());
    } catch (const std::exception &) {
        // The reason for the failure is dropped here; callers that need it use decodeResponseJson.
        return std::nullopt;
    }
}

json::Value decodeResponseJson(const net::HttpReply &reply)
{
    return json::decode(decodeResponseText(reply).toUtf8());
}

json::Object decodeResponseObject(const net::HttpReply &reply)
{
    return toStringDynamicMap(decodeResponseJson(reply));
}

json::Array decodeResponseList(const net::HttpReply &reply)
{
    json::Value value = decodeResponseJson(reply);
    if (!value.is_array())
        throw FormatError(QStringLiteral("Expected a JSON list in the reply"));
    // `value` is local, so its array can be moved out instead of copied.
    return std::move(value.as_array());
}

QCoro::Task<json::Object> decodeJsonMapInBackground(QString text)
{
    json::Value value = co_await json::decodeInBackground(text.toUtf8());
    // Moved out, not copied: a copy of a large reply costs the UI thread as much as its decoding.
    if (!value.is_object())
        throw FormatError(QStringLiteral("Expected a JSON object"));
    co_return std::move(value.as_object());
}

json::Object toStringDynamicMap(const json::Value &value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("Expected a JSON object"));
    // The argument is const and stays intact, so this is a deep copy, and decodeResponseObject
    // pays for it as well.
    return value.as_object();
}

} // namespace api
