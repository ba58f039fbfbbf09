#include "company/telegram/telegram_types.h"

#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "widget_kit/candle_times.h"

#include <QRegularExpression>

#include <algorithm>

namespace company {

const QStringList &telegramServiceKeys()
{
    static const QStringList keys{"trend_summaries", "trend_status", "my_strategies", "smc_setups"};
    return keys;
}

QString telegramServiceTitle(const l10n::AppLocalizations &l, const QString &key)
{
    if (key == QLatin1String("trend_summaries"))
        return l.tgServiceTrendSummary();
    if (key == QLatin1String("trend_status"))
        return l.tgServiceTrendStatus();
    if (key == QLatin1String("smc_setups"))
        return l.tgServiceSmcSetups();
    return l.tgServiceMyStrategies();
}

json::Object telegramServiceObject(const json::Object &reply, const QString &key)
{
    const json::Value *groups = json::find(reply, QStringLiteral("groups"));
    if (!groups || !groups->is_object())
        return {};
    const json::Value *service = json::find(groups->as_object(), key);
    return service && service->is_object() ? service->as_object() : json::Object();
}

bool telegramFlag(const json::Object &object, const char *key)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool();
}

TelegramGroupStatus telegramGroupStatusOf(const json::Object &group)
{
    if (!telegramFlag(group, "configured"))
        return TelegramGroupStatus::NotSetUp;
    const json::Value *status = json::find(group, QStringLiteral("status"));
    const QString text = status && status->is_string() ? json::toQString(status->get_string()) : QString();
    if (text == QLatin1String("VERIFIED"))
        return TelegramGroupStatus::Ready;
    if (text == QLatin1String("NEEDS_RIGHTS"))
        return TelegramGroupStatus::NeedsRights;
    return TelegramGroupStatus::CheckFailed;
}

bool telegramAudienceAll(const json::Object &group)
{
    const json::Value *value = json::find(group, QStringLiteral("audience_all"));
    return !(value && value->is_bool() && !value->get_bool());
}

QList<qint64> telegramAudienceIds(const json::Object &group)
{
    QList<qint64> ids;
    const json::Value *list = json::find(group, QStringLiteral("audience_group_ids"));
    if (list && list->is_array()) {
        for (const json::Value &item : list->as_array()) {
            if (const std::optional<qint64> id = json::coerceInt(&item); id && !ids.contains(*id))
                ids << *id;
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

int telegramSummaryInterval(const json::Object &group)
{
    const std::optional<qint64> minutes = json::coerceInt(json::find(group, QStringLiteral("summary_interval_minutes")));
    return minutes ? int(*minutes) : 15;
}

QList<TelegramMemberGroup> telegramMemberGroups(const json::Object &reply)
{
    QList<TelegramMemberGroup> groups;
    for (const json::Object *item : json::rowList(json::find(reply, QStringLiteral("member_groups")))) {
        const json::Value *id = json::find(*item, QStringLiteral("id"));
        groups << TelegramMemberGroup{id ? *id : json::Value(nullptr), json::memberCompactText(*item, "name")};
    }
    return groups;
}

json::Object telegramGroupBody(const QString &token, const QString &chatId)
{
    json::Object body;
    const QString trimmed = token.trimmed();
    body["bot_token"] = trimmed.isEmpty() ? json::Value(nullptr) : json::str(trimmed);
    body["chat_id"] = json::str(chatId.trimmed());
    return body;
}

QString telegramSubscriptionStatus(const json::Object &service)
{
    const json::Value *status = json::find(service, QStringLiteral("status"));
    if (!status || status->is_null())
        return QStringLiteral("NOT_SUBSCRIBED");
    return json::textOf(status).value_or(QStringLiteral("NOT_SUBSCRIBED"));
}

bool isTelegramSubscribed(const json::Object &service)
{
    const QString status = telegramSubscriptionStatus(service);
    return status == QLatin1String("ACTIVE") || status == QLatin1String("INVITED");
}

bool isTelegramServiceAvailable(const json::Object &service) { return telegramFlag(service, "available"); }

bool isValidTelegramUsername(const QString &username)
{
    static const QRegularExpression pattern(QStringLiteral("^@?[A-Za-z][A-Za-z0-9_]{4,31}$"));
    return pattern.match(username).hasMatch();
}

std::optional<QDateTime> telegramRemovalTime(const json::Object &service)
{
    const json::Value *removeAfter = json::find(service, QStringLiteral("remove_after"));
    if (!removeAfter || !removeAfter->is_string() || removeAfter->get_string().empty() || !isTelegramSubscribed(service))
        return std::nullopt;
    return parseServerTimestamp(json::toQString(removeAfter->get_string()));
}

std::optional<QString> telegramRemovalNotice(const l10n::AppLocalizations &l, const json::Object &service,
                                             const QString &timeZone)
{
    if (telegramRemovalTime(service))
        return l.tgRemovalScheduled(widget_kit::dateTimeText(json::textOf(json::find(service, QStringLiteral("remove_after"))).value_or(QString()),
                                                             timeZone));
    const json::Value *reason = json::find(service, QStringLiteral("removed_reason"));
    if (reason && reason->is_string() && reason->get_string() == "NOT_YOUR_GROUP" && !isTelegramSubscribed(service))
        return l.tgRemovedNotYourGroup();
    return std::nullopt;
}

QMap<QString, QString> telegramInviteUrls(const json::Object &reply)
{
    QMap<QString, QString> urls;
    const json::Value *invites = json::find(reply, QStringLiteral("invite_urls"));
    if (!invites || !invites->is_object())
        return urls;
    for (const auto &entry : invites->as_object())
        urls.insert(QString::fromStdString(std::string(entry.key())), json::compactText(&entry.value()));
    return urls;
}

} // namespace company
