#pragma once
// Failures of backend calls: the structured API error, the plain failure with a message only,
// and the format and state errors raised while reading replies.
#include "core/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace api {

// Codes made on the device.
inline constexpr char kRequestTimeout[] = "request_timeout";
inline constexpr char kNetworkUnavailable[] = "network_unavailable";
inline constexpr char kReplyTooLarge[] = "reply_too_large";

// A backend error: its code, its message (may be absent) and its parameters (empty when absent).
class ApiError : public std::exception {
public:
    explicit ApiError(QString code, std::optional<QString> message = std::nullopt, json::Object params = {});
    ~ApiError() override = default;

    const QString &code() const { return m_code; }
    const std::optional<QString> &message() const { return m_message; }
    const json::Object &params() const { return m_params; }

    // "ApiError(<code>)" or "ApiError(<code>: <message>)".
    const char *what() const noexcept override { return m_what.c_str(); }

    static ApiError requestTimeout();
    static ApiError networkUnavailable();

private:
    QString m_code;
    std::optional<QString> m_message;
    json::Object m_params;
    std::string m_what;
};

// A failed reply that carried no structured error: the backend's `detail` text, or the status
// as a decimal number ("404").
class ApiPlainFailure : public std::exception {
public:
    explicit ApiPlainFailure(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// A reply that cannot be read as expected: a bad content type, malformed bytes for its
// character set, or JSON of the wrong type.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// An operation that cannot go on in the current state ("Workspace token is missing").
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace api
