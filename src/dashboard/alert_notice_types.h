#pragma once
// The notifications of the dashboard's alert lists (the Market Brief's recent alerts and those
// since the previous visit, the Recent Alerts page), read once into records in the state's apply
// step. A notice's text follows the language and is built from its message code and free-form
// parameters, so the record keeps the notification as sent (shared, never copied) and renders it
// when a row asks. Defined in notification_list_item.cpp.
#include "core/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace dashboard {

struct AlertNotice {
    QString symbol;                    // the text form of `symbol`; "" when absent, null or no text
    std::optional<QString> timeframe;  // the text form of `timeframe` when present and not null
    std::shared_ptr<const json::Value> record;  // the notification as sent (an object)

    // The trimmed symbol the Recent Alerts filter compares.
    QString trimmedSymbol() const { return symbol.trimmed(); }
    // The notice in the catalogue's language (alerts::renderNotificationMessage).
    QString message(const l10n::AppLocalizations &l10n) const;
    // The row's time in `timeZone` (alerts::notificationTimeText).
    QString timeText(bool showFullTime, const QString &timeZone) const;

    friend bool operator==(const AlertNotice &a, const AlertNotice &b)
    {
        if (a.record == b.record)
            return true;
        return a.record && b.record && *a.record == *b.record;
    }
};

using AlertNotices = std::vector<AlertNotice>;

// One notification object.
AlertNotice readAlertNotice(const json::Object &row);
// The objects of a list, in order (other values are left out).
AlertNotices readAlertNotices(const json::Array &rows);

// The Market Brief's alert rows of an announcements reply: the objects of `data` with a message
// or, failing that, a message code (the text form trimmed), at most the first `cap`.
AlertNotices readBriefAlertNotices(const json::Object &reply, int cap);

// The Recent Alerts page's rows: the objects of `data` whose `message` or `message_code` is a
// non-blank text. `malformed` when `data` is present, not null and no list.
struct RecentAlertsReply {
    AlertNotices rows;
    bool malformed = false;
};
RecentAlertsReply readRecentAlertsReply(const json::Object &reply);

} // namespace dashboard
