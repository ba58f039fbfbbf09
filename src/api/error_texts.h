#pragma once
// Any failure or backend message turned into one text of the current language.
#include "core/json.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace api {

class ApiError;

// The slot where the texts read the site company's name, for a site-access refusal that names no
// company. The application context fills it and empties it when it goes; empty, the name is "".
void setSiteCompanyNameHook(std::function<std::optional<QString>()> hook);

// The parsed form of a structured error or message.
struct ApiErrorInfo {
    QString code;
    std::optional<QString> message;
    json::Object params;
};

// An ApiError as it is; a JSON object with a non-empty text `code`, else its `error` object,
// else its `message_info` object; nothing for anything else.
ApiErrorInfo parseStructuredError(const ApiError &error);
std::optional<ApiErrorInfo> parseStructuredError(const json::Value &value);

// The table's text for the code, "Request failed with status N" for an unknown "http_" code,
// nothing for any other unknown code.
std::optional<QString> errorCodeMessage(const l10n::AppLocalizations &l, const ApiErrorInfo &info);

// The text of a plain value: "Exception: " removed once, then trimmed; empty for nothing.
QString errorText(const QString &text);

// "name", "subject" and "description" in the current language; other names unchanged.
QString fieldLabel(const l10n::AppLocalizations &l, const QString &field);

// A number truncated; any other value's text parsed as a decimal integer; 0 otherwise.
qint64 intParam(const json::Object &params, const QString &key);

// An ISO 8601 date-time shown in a time zone with the catalogue's locale, followed by
// " (zone)"; a text that is not a date-time comes back unchanged.
QString formatInTimeZone(const l10n::AppLocalizations &l, const QString &dateTime, const QString &zone);

// The text to show for a failure: structured codes by the error table, known sentences of older
// endpoints in their localized form, bare statuses as "Request failed with status N"; anything else
// as the backend wrote it, or `fallback` when given. Never fails; "Error" when nothing is left.
// The result may hold backend text: show it as plain text (Qt::PlainText), never as rich text.
QString localizedErrorMessage(const l10n::AppLocalizations &l, const std::exception &error,
                              const std::optional<QString> &fallback = std::nullopt);
QString localizedErrorMessage(const l10n::AppLocalizations &l, std::exception_ptr error,
                              const std::optional<QString> &fallback = std::nullopt);
// A backend error object or message (`message_info`, `message`, a status text or number).
QString localizedErrorMessage(const l10n::AppLocalizations &l, const json::Value &value,
                              const std::optional<QString> &fallback = std::nullopt);
// A plain message text.
QString localizedErrorMessage(const l10n::AppLocalizations &l, const QString &text,
                              const std::optional<QString> &fallback = std::nullopt);

} // namespace api
