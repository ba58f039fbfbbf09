#pragma once
// What the company's Telegram screens share: the four services in their fixed order with their
// titles, and the readers of the groups (owner) and subscription (member) replies. Pure: no widget.
#include "core/json.h"

#include <QDateTime>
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

// The owner's side.
enum class TelegramGroupStatus { Ready, NeedsRights, CheckFailed, NotSetUp };
TelegramGroupStatus telegramGroupStatusOf(const json::Object &group);
// audience_all: anything but false counts as true.
bool telegramAudienceAll(const json::Object &group);
// audience_group_ids as whole numbers, ascending.
QList<qint64> telegramAudienceIds(const json::Object &group);
// summary_interval_minutes; 15 when absent.
int telegramSummaryInterval(const json::Object &group);
inline constexpr int kTelegramIntervals[] = {15, 30, 60, 240};
struct TelegramMemberGroup {
    json::Value id;
    QString name;
};
QList<TelegramMemberGroup> telegramMemberGroups(const json::Object &reply);
// bot_token (null when the trimmed text is empty) and chat_id (trimmed text, also when empty).
json::Object telegramGroupBody(const QString &token, const QString &chatId);

// The member's side.
QString telegramSubscriptionStatus(const json::Object &service);  // "NOT_SUBSCRIBED" when missing
bool isTelegramSubscribed(const json::Object &service);           // ACTIVE or INVITED
bool isTelegramServiceAvailable(const json::Object &service);     // only available == true
// ^@?[A-Za-z][A-Za-z0-9_]{4,31}$ on the whole text as given (trim it first).
bool isValidTelegramUsername(const QString &username);
// The scheduled removal's time (read with parseServerTimestamp, so any zone offset), while the
// member is still subscribed; nothing otherwise.
std::optional<QDateTime> telegramRemovalTime(const json::Object &service);
// "…You will be removed on yyyy-MM-dd HH:mm." in the user's time zone `timeZone`, the removal for
// another group, or nothing.
std::optional<QString> telegramRemovalNotice(const l10n::AppLocalizations &l, const json::Object &service,
                                             const QString &timeZone);
// invite_urls as texts, by key.
QMap<QString, QString> telegramInviteUrls(const json::Object &reply);

} // namespace company
