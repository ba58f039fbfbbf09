#pragma once
// The company's Telegram calls on a backend client bound to the session: the owner's groups per
// service (/company/telegram-groups) and the member's subscriptions
// (/company/telegram-subscription). Every call answers with the whole reply of its screen.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace api { class ApiClient; }

namespace company {

// bot_token (null when the trimmed text is empty) and chat_id (trimmed text, also when empty).
json::Object telegramGroupBody(const QString &token, const QString &chatId);

class TelegramApi {
public:
    explicit TelegramApi(api::ApiClient &client) : m_client(client) {}

    QCoro::Task<json::Object> fetchTelegramGroups();
    // PUT …/<service> with {bot_token, chat_id} (telegramGroupBody).
    QCoro::Task<json::Object> saveTelegramGroup(QString service, json::Object body);
    QCoro::Task<json::Object> deleteTelegramGroup(QString service);
    QCoro::Task<json::Object> saveTelegramAudience(QString service, bool all, QList<qint64> groupIds);
    QCoro::Task<json::Object> saveTelegramInterval(QString service, int minutes);

    QCoro::Task<json::Object> fetchTelegramSubscription();
    QCoro::Task<json::Object> subscribeTelegramGroups(QString telegramId, QStringList services);
    QCoro::Task<json::Object> unsubscribeTelegramGroup(QString service);

private:
    api::ApiClient &m_client;
};

} // namespace company
