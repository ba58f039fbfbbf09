#pragma once
// Notification records from the backend in the user's language: the text of a record built from
// its message code and parameters, or the server's own message when the code is unknown or a
// value the text needs is missing. Never a half-filled text.
#include "core/json.h"

#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace alerts {

// The label helpers of the signal tables that the notification texts use. The stand-in gives the
// plain fallbacks; the signal tables replace it with their localized labels.
class NotificationLabels {
public:
    virtual ~NotificationLabels() = default;
    // The display label of a signal field value for a column ("direction", "preset_name",
    // "reason", "action", "status"), optionally within a named table ("market_collapse_states").
    // An absent value reads "Not set"; a blank one gives the empty text.
    virtual QString signalFieldValue(const l10n::AppLocalizations &l10n, const QString &column,
                                     const std::optional<QString> &value, const QString &table) const;
    // The label of a participation action ("Neutral" for an absent or blank one).
    virtual QString participationAction(const l10n::AppLocalizations &l10n, const QString &action) const;
    // The label of a trend lifecycle code; nothing for a code without a label.
    virtual std::optional<QString> trendLifecycle(const l10n::AppLocalizations &l10n, const QString &code) const;
    // The text without a leading "<symbol> <timeframe>" and the separators after it.
    virtual QString stripSymbolTimeframePrefix(const QString &text, const QString &symbol,
                                               const QString &timeframe) const;
};

// The labels in use until the signal tables install their own.
const NotificationLabels &defaultNotificationLabels();

// The record's text in the catalogue's language, else its trimmed `message`, else the empty text.
// Pure: keeps no state.
QString renderNotificationMessage(const l10n::AppLocalizations &l10n, const json::Value &record,
                                  const NotificationLabels &labels = defaultNotificationLabels());

// The time of a notification row: the record's trimmed `timestamp`, or for a compact row of a
// text of 16 characters or more its month, day, hours and minutes ("01-31 08:05").
QString notificationTimeText(const json::Value &record, bool showFullTime);

// A count read loosely: an integer as it is, another number rounded half away from zero, a text
// parsed as a whole number (blanks around it allowed); 0 for anything else.
qint64 parseIntOrZero(const json::Value *value);

// A price read leniently (a number, or a text without its grouping) in the price pattern
// "#,##0.00######"; "-" when it does not read as a number.
QString formatPriceValue(const json::Value *value);

} // namespace alerts
