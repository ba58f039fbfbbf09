#pragma once
// What the company and administration screens share: server timestamps read and written in the
// user's time zone or the device's, and the screens' plain 4 s notices. Pure: Qt and core/ only,
// so the platform administration screens use it too.
#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace company {

inline constexpr int kCompanyMessageMs = 4000;

// The instant of a server timestamp: an ISO 8601 text with a "T" or a blank between date and time
// and an optional zone suffix ("Z", "+08:00", "+0800"). A date and time without a suffix is UTC; a
// bare date is local midnight. Any other JSON value is read as its text; null, an absent value, a
// blank text or a text that is no timestamp give nothing.
std::optional<QDateTime> parseServerTimestamp(const json::Value *value);
std::optional<QDateTime> parseServerTimestamp(const QString &text);

// The date ("yMd") and time ("jm") of a server timestamp in `timeZone` (an IANA name; an empty,
// "Etc/UTC", "Etc/GMT", "GMT" or unknown name is UTC), as written in the language `localeTag`
// ("en", "ms", "zh", "zh_Hant"; any other is English), then " (" zone ")". A value that is no
// timestamp comes back as its text ("" for none).
QString formatServerDateInZone(const json::Value *value, const QString &timeZone, const QString &localeTag);
QString formatServerDateInZone(const QString &text, const QString &timeZone, const QString &localeTag);
// The same date without the time of day and without the zone.
QString formatServerDayInZone(const json::Value *value, const QString &timeZone, const QString &localeTag);
QString formatServerDayInZone(const QString &text, const QString &timeZone, const QString &localeTag);
// The two patterns for an instant already read.
QString formatDateTimeInZone(const QDateTime &instant, const QString &timeZone, const QString &localeTag);
QString formatDayInZone(const QDateTime &instant, const QString &timeZone, const QString &localeTag);

// A server timestamp (parseServerTimestamp: a text without a zone suffix is UTC) in `timeZone` (an
// IANA name; an empty or unknown name is UTC) as "yyyy-MM-dd HH:mm:ss", the year padded to four
// digits. A value that is no timestamp comes back as its text ("" for none).
QString formatTimestampInZone(const json::Value *value, const QString &timeZone);
QString formatTimestampInZone(const QString &text, const QString &timeZone);

// Hides the snack bar on screen, if any, and shows `text` for 4 s.
void showMessageSnackBar(QWidget *screen, const QString &text);
// Shows `text` for 4 s after the snack bars already shown or waiting.
void showSnackBarKeepingCurrent(QWidget *screen, const QString &text);

} // namespace company
