#pragma once
// What the company's Telegram screens share: the four services in their fixed order with their
// titles, and the readers of the groups (owner) and subscription (member) replies. Pure: no widget.
#include "core/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace company {

// "trend_summaries", "trend_status", "my_strategies", "smc_setups": the order of every list.
const QStringList &telegramServiceKeys();
// The first, second and fourth keys have their titles; anything else reads "My Strategies".
QString telegramServiceTitle(const l10n::AppLocalizations &l, const QString &key);

// The object of `key` under `groups` of a reply; an empty object when either is missing or no object.
json::Object telegramServiceObject(const json::Object &reply, const QString &key);
// Only a JSON true counts.
bool telegramFlag(const json::Object &object, const char *key);

// The owner's side: one service of the groups reply (an empty object for a missing one).
enum class TelegramGroupStatus { Ready, NeedsRights, CheckFailed, NotSetUp };
inline constexpr int kTelegramIntervals[] = {15, 30, 60, 240};
struct TelegramGroup {
    bool configured = false;        // only a JSON true
    TelegramGroupStatus status = TelegramGroupStatus::NotSetUp;  // VERIFIED, NEEDS_RIGHTS as strings
    QString chatId;                 // compactText; "" when missing or null
    QString chatTitle, botUsername, lastError;  // memberText
    bool audienceAll = true;        // anything but false counts as true
    QList<qint64> audienceIds;      // audience_group_ids as whole numbers, once each, ascending
    int summaryInterval = 15;       // summary_interval_minutes; 15 when absent
};
TelegramGroup readTelegramGroup(const json::Object &group);
struct TelegramMemberGroup {
    std::optional<qint64> id;  // coerceInt
    QString name;              // memberCompactText
};
struct TelegramGroups {
    QHash<QString, TelegramGroup> groups;  // one per telegramServiceKeys()
    QList<TelegramMemberGroup> memberGroups;  // the object entries of member_groups, in order
};
TelegramGroups readTelegramGroupsReply(const json::Object &reply);

// The member's side: one service of the subscription reply (an empty object for a missing one).
struct TelegramServiceSubscription {
    QString status = QStringLiteral("NOT_SUBSCRIBED");  // textOf; NOT_SUBSCRIBED when missing or null
    bool available = false;            // only available == true
    QString title;                     // memberText; "" when missing or null
    bool notYourGroup = false;         // unavailable_reason is the string NOT_YOUR_GROUP
    std::optional<QString> removeAfter;  // only a string that is not empty
    bool removedNotYourGroup = false;  // removed_reason is the string NOT_YOUR_GROUP
};
TelegramServiceSubscription readTelegramServiceSubscription(const json::Object &service);
struct TelegramSubscription {
    QHash<QString, TelegramServiceSubscription> services;  // one per telegramServiceKeys()
    std::optional<QString> telegramId;  // compactText; none when missing or null
    QMap<QString, QString> inviteUrls;  // invite_urls as texts, by key
};
TelegramSubscription readTelegramSubscriptionReply(const json::Object &reply);

bool isTelegramSubscribed(const TelegramServiceSubscription &service);  // ACTIVE or INVITED
// ^@?[A-Za-z][A-Za-z0-9_]{4,31}$ on the whole text as given (trim it first).
bool isValidTelegramUsername(const QString &username);
// The scheduled removal's time (read with parseServerTimestamp, so any zone offset), while the
// member is still subscribed; nothing otherwise.
std::optional<QDateTime> telegramRemovalTime(const TelegramServiceSubscription &service);
// "…You will be removed on yyyy-MM-dd HH:mm." in the user's time zone `timeZone`, the removal for
// another group, or nothing.
std::optional<QString> telegramRemovalNotice(const l10n::AppLocalizations &l, const TelegramServiceSubscription &service,
                                             const QString &timeZone);

} // namespace company
