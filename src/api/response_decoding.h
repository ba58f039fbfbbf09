#pragma once
// Reading reply bodies: text by the declared character set (strict), JSON, and copies into objects.
#include "core/http.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api {

enum class Charset { Utf8, Latin1, Ascii };

// The character set named by a Content-Type value: application/json without charset is UTF-8,
// known UTF-8/Latin-1/ASCII names map to theirs, anything else (or no header) is Latin-1.
// Throws FormatError when the value is not a valid media type.
Charset charsetOf(const std::optional<QByteArray> &contentType);

// The body as text in the reply's character set. Throws FormatError on malformed bytes.
QString decodeResponseText(const net::HttpReply &reply);
// The body as text and then JSON; nothing when either step fails.
std::optional<json::Value> tryDecodeResponseJson(const net::HttpReply &reply);

// The body decoded as text and parsed as JSON on the UI thread (json::DecodeError when invalid).
json::Value decodeResponseJson(const net::HttpReply &reply);
// The same, required to be an object or a list (FormatError otherwise).
json::Object decodeResponseObject(const net::HttpReply &reply);
json::Array decodeResponseList(const net::HttpReply &reply);

// Parses `text` on a short-lived worker; the result must be a JSON object (FormatError otherwise).
QCoro::Task<json::Object> decodeJsonMapInBackground(QString text);

// A copy of one decoded JSON object; FormatError when the value is not an object.
json::Object toStringDynamicMap(const json::Value &value);

} // namespace api
