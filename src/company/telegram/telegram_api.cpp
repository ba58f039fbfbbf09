/*
 * Turns each Telegram operation into one api::Call and awaits the JSON object that the client
 * returns. telegramCall() and telegramGroupPath() build the request, and the methods add just
 * their verb, path and body. Nothing is caught here, so an exception from the client reaches
 * whoever awaits the task.
 */
#include "company/telegram/telegram_api.h"

#include "api/api_client.h"

namespace company {

namespace {

// Without `body` the call's body stays as api::Call sets it up, which is how the GET and DELETE
// requests here are made.
api::Call telegramCall(const char *method, QString path, std::optional<json::Object> body = std::nullopt)
{
    api::Call call;
    call.method = method;
    call.path = std::move(path);
    if (body)
        call.body = json::Value(std::move(*body));
    return call;
}

// api::segment() is applied to the service alone; the tail is joined on afterwards, so the slash
// in "/audience" stays a path separator.
QString telegramGroupPath(const QString &service, const char *tail = "")
{
    return QStringLiteral("/company/telegram-groups/") + api::segment(service) + QString::fromLatin1(tail);
}

const QString kTelegramSubscriptionPath = QStringLiteral("/company/telegram-subscription");

} // namespace

QCoro::Task<json::Object> TelegramApi::fetchTelegramGroups()
{
    co_return co_await m_client.fetchObject(telegramCall("GET", QStringLiteral("/company/telegram-groups")));
}

QCoro::Task<json::Object> TelegramApi::saveTelegramGroup(QString service, json::Object body)
{
    co_return co_await m_client.fetchObject(telegramCall("PUT", telegramGroupPath(service), std::move(body)));
}

QCoro::Task<json::Object> TelegramApi::deleteTelegramGroup(QString service)
{
    co_return co_await m_client.fetchObject(telegramCall("DELETE", telegramGroupPath(service)));
}

QCoro::Task<json::Object> TelegramApi::saveTelegramAudience(QString service, bool all, QList<qint64> groupIds)
{
    json::Object body;
    body["all"] = all;
    json::Array ids;
    // The ids go out even when `all` is true, and an empty list becomes an empty array, so the
    // body has the same two fields every time.
    for (qint64 id : groupIds)
        ids.emplace_back(id);
    body["group_ids"] = std::move(ids);
    co_return co_await m_client.fetchObject(telegramCall("PUT", telegramGroupPath(service, "/audience"), std::move(body)));
}

QCoro::Task<json::Object> TelegramApi::saveTelegramInterval(QString service, int minutes)
{
    json::Object body;
    body["minutes"] = minutes;
    co_return co_await m_client.fetchObject(telegramCall("PUT", telegramGroupPath(service, "/interval"), std::move(body)));
}

QCoro::Task<json::Object> TelegramApi::fetchTelegramSubscription()
{
    co_return co_await m_client.fetchObject(telegramCall("GET", kTelegramSubscriptionPath));
}

QCoro::Task<json::Object> TelegramApi::subscribeTelegramGroups(QString telegramId, QStringList services)
{
    json::Object body;
    body["telegram_id"] = json::str(telegramId);
    json::Array keys;
    for (const QString &key : services)
        keys.emplace_back(json::str(key));
    body["services"] = std::move(keys);
    co_return co_await m_client.fetchObject(telegramCall("POST", kTelegramSubscriptionPath, std::move(body)));
}

QCoro::Task<json::Object> TelegramApi::unsubscribeTelegramGroup(QString service)
{
    co_return co_await m_client.fetchObject(telegramCall("DELETE", kTelegramSubscriptionPath + u'/' + api::segment(service)));
}

// For example " abc " is sent as "abc", while a token of blanks alone becomes null. The chat id
// stays a string, also when it looks like a number.
json::Object telegramGroupBody(const QString &token, const QString &chatId)
{
    json::Object body;
    const QString trimmed = token.trimmed();
    body["bot_token"] = trimmed.isEmpty() ? json::Value(nullptr) : json::str(trimmed);
    body["chat_id"] = json::str(chatId.trimmed());
    return body;
}

} // namespace company
