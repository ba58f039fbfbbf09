/*
 * Turns the JSON replies about Telegram groups into plain structs and answers questions about the
 * result. Both reply readers walk telegramServiceKeys() and fetch each service through
 * telegramServiceObject, so a missing or malformed service still gets an entry, filled with
 * defaults. On the member's side the subscribed test decides whether a removal time counts, and
 * that time in turn decides which notice is shown.
 */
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
    // Built once on the first call; the returned reference stays valid afterwards, so callers need
    // no copy.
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

// Returns a copy, so the result does not depend on the reply staying alive. An empty object lets
// the readers run without a special case for a missing service.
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
    // The type is tested before the value is read, so the text "true" or the number 1 gives false.
    return value && value->is_bool() && value->get_bool();
}

TelegramGroup readTelegramGroup(const json::Object &group)
{
    TelegramGroup read;
    read.configured = telegramFlag(group, "configured");
    // The status text counts only for a configured group: VERIFIED next to configured = false
    // still leaves NotSetUp. Once configured, a missing, non-text or unknown status becomes
    // CheckFailed, so NotSetUp always means not configured.
    if (read.configured) {
        const json::Value *status = json::find(group, QStringLiteral("status"));
        const QString text = status && status->is_string() ? json::toQString(status->get_string()) : QString();
        read.status = text == QLatin1String("VERIFIED")       ? TelegramGroupStatus::Ready
                      : text == QLatin1String("NEEDS_RIGHTS") ? TelegramGroupStatus::NeedsRights
                                                              : TelegramGroupStatus::CheckFailed;
    }
    read.chatId = json::memberCompactText(group, "chat_id");
    read.chatTitle = json::memberText(group, "chat_title");
    read.botUsername = json::memberText(group, "bot_username");
    read.lastError = json::memberText(group, "last_error");
    const json::Value *all = json::find(group, QStringLiteral("audience_all"));
    // The double negation makes true the default: a missing member, null or the text "false" keeps
    // the whole audience, and only a JSON false narrows it.
    read.audienceAll = !(all && all->is_bool() && !all->get_bool());
    const json::Value *list = json::find(group, QStringLiteral("audience_group_ids"));
    if (list && list->is_array()) {
        for (const json::Value &item : list->as_array()) {
            // Items that coerceInt cannot read are skipped and repeats dropped: [7, 3, 7] is
            // collected as 7, 3 and sorted below to 3, 7.
            if (const std::optional<qint64> id = json::coerceInt(&item); id && !read.audienceIds.contains(*id))
                read.audienceIds << *id;
        }
    }
    // With a fixed order, two lists of the same ids compare equal however the reply arranged them.
    std::sort(read.audienceIds.begin(), read.audienceIds.end());
    if (const std::optional<qint64> minutes = json::coerceInt(json::find(group, QStringLiteral("summary_interval_minutes"))))
        read.summaryInterval = int(*minutes);
    return read;
}

TelegramGroups readTelegramGroupsReply(const json::Object &reply)
{
    TelegramGroups read;
    for (const QString &service : telegramServiceKeys())
        read.groups.insert(service, readTelegramGroup(telegramServiceObject(reply, service)));
    // An entry whose id cannot be read is still kept, with an empty id, so users of the list must
    // test the id first.
    for (const json::Object *item : json::rowList(json::find(reply, QStringLiteral("member_groups"))))
        read.memberGroups << TelegramMemberGroup{json::coerceInt(json::find(*item, QStringLiteral("id"))), json::memberCompactText(*item, "name")};
    return read;
}

namespace {

// Compares the exact text, case included; a missing member or one of another type is simply no
// match.
bool isStringMember(const json::Object &object, const char *key, std::string_view text)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    return value && value->is_string() && value->get_string() == text;
}

} // namespace

TelegramServiceSubscription readTelegramServiceSubscription(const json::Object &service)
{
    TelegramServiceSubscription read;
    const json::Value *status = json::find(service, QStringLiteral("status"));
    if (status && !status->is_null())
        read.status = json::textOf(status).value_or(read.status);
    read.available = telegramFlag(service, "available");
    read.title = json::memberText(service, "title");
    read.notYourGroup = isStringMember(service, "unavailable_reason", "NOT_YOUR_GROUP");
    const json::Value *removeAfter = json::find(service, QStringLiteral("remove_after"));
    // An empty text is treated like a missing one, so a set removeAfter always holds some text to
    // parse.
    if (removeAfter && removeAfter->is_string() && !removeAfter->get_string().empty())
        read.removeAfter = json::toQString(removeAfter->get_string());
    read.removedNotYourGroup = isStringMember(service, "removed_reason", "NOT_YOUR_GROUP");
    return read;
}

TelegramSubscription readTelegramSubscriptionReply(const json::Object &reply)
{
    TelegramSubscription read;
    for (const QString &service : telegramServiceKeys())
        read.services.insert(service, readTelegramServiceSubscription(telegramServiceObject(reply, service)));
    if (const json::Value *telegramId = json::find(reply, QStringLiteral("telegram_id")); telegramId && !telegramId->is_null())
        read.telegramId = json::compactText(telegramId);
    const json::Value *invites = json::find(reply, QStringLiteral("invite_urls"));
    if (invites && invites->is_object()) {
        // Takes over every key found, not just the four service keys; look links up by key and
        // expect some to be absent.
        for (const auto &entry : invites->as_object())
            read.inviteUrls.insert(QString::fromStdString(std::string(entry.key())), json::compactText(&entry.value()));
    }
    return read;
}

bool isTelegramSubscribed(const TelegramServiceSubscription &service)
{
    // Exact, case-sensitive match; any other status, the NOT_SUBSCRIBED default included, counts
    // as not subscribed.
    return service.status == QLatin1String("ACTIVE") || service.status == QLatin1String("INVITED");
}

bool isValidTelegramUsername(const QString &username)
{
    // Without the optional @ the name has 5 to 32 characters, one letter and then 4 to 31 more:
    // "@abcde" passes, "abcd" and "1abcde" fail. A leading space fails too, hence the need to
    // trim. The pattern is static so it is set up only once.
    static const QRegularExpression pattern(QStringLiteral("^@?[A-Za-z][A-Za-z0-9_]{4,31}$"));
    return pattern.match(username).hasMatch();
}

std::optional<QDateTime> telegramRemovalTime(const TelegramServiceSubscription &service)
{
    // A removal date left on a subscription that has already ended is ignored here.
    if (!service.removeAfter || !isTelegramSubscribed(service))
        return std::nullopt;
    return parseServerTimestamp(*service.removeAfter);
}

std::optional<QString> telegramRemovalNotice(const l10n::AppLocalizations &l, const TelegramServiceSubscription &service,
                                             const QString &timeZone)
{
    // The parsed time serves only as a test; the text is made from the raw removeAfter.
    // Dereferencing it is valid because telegramRemovalTime returns a value only when removeAfter
    // is set.
    if (telegramRemovalTime(service))
        return l.tgRemovalScheduled(widget_kit::dateTimeText(*service.removeAfter, timeZone));
    // Needs the opposite subscription state from the branch above, so the two notices never
    // compete. A subscribed member whose date gives no time gets no notice.
    if (service.removedNotYourGroup && !isTelegramSubscribed(service))
        return l.tgRemovedNotYourGroup();
    return std::nullopt;
}

} // namespace company
