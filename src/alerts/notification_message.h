#pragma once
// Notification records from the backend in the user's language: the text of a record built from
// its message code and parameters, or the server's own message when the code is unknown or a
// value the text needs is missing. Never a half-filled text.
#include "core/json.h"

#include <QString>

namespace l10n { class AppLocalizations; }

namespace alerts {

// The record's text in the catalogue's language, else its trimmed `message`, else the empty text.
// The signal values it names (direction, preset, participation action, trend lifecycles, the
// market-collapse reason, action and status) read as the signal vocabulary labels them. Pure:
// keeps no state.
QString renderNotificationMessage(const l10n::AppLocalizations &l10n, const json::Value &record);

// The time of a notification row, the record's `timestamp` in the user's time zone `timeZone`:
// "2025-01-31 08:05:09", or for a compact row its month, day, hours and minutes ("01-31 08:05");
// a text that is no time trimmed, as it came.
QString notificationTimeText(const json::Value &record, bool showFullTime, const QString &timeZone);

// A count read loosely: an integer as it is, another number rounded half away from zero, a text
// parsed as a whole number (blanks around it allowed); 0 for anything else.
qint64 parseIntOrZero(const json::Value *value);

} // namespace alerts
