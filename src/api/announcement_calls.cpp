/*
 * Three backend calls, each of which fills in a Call and hands it to the ApiClient, whose token,
 * status rule and error raising then apply. The two reads give the decoded reply object; the save
 * gives nothing back. The client is taken by reference and must outlive the task, while the other
 * arguments are taken by value and stay valid while it waits.
 */
#include "api/announcement_calls.h"

#include "api/api_client.h"

namespace api {

QCoro::Task<json::Object> fetchCommonAnnouncements(ApiClient &client, QString timezone, int windowMinutes,
                                                   std::optional<int> announcementMinutes)
{
    Call call;
    call.path = QStringLiteral("/dashboard/common-announcements");
    call.query.append({QStringLiteral("window_minutes"), QString::number(windowMinutes)});
    if (announcementMinutes)
        call.query.append({QStringLiteral("announcement_minutes"), QString::number(*announcementMinutes)});
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), timezone});
    // A status such as 204 raises here too, which the default rule Below400 would let through to
    // the decoder.
    call.rule = SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> fetchAnnouncementDisplaySettings(ApiClient &client, bool withToken)
{
    Call call;
    if (withToken) {
        call.path = QStringLiteral("/company/announcement-settings");
    } else {
        call.path = QStringLiteral("/app-display-settings");
        call.auth = Auth::None;
    }
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<void> saveDisplaySettings(ApiClient &client, DisplaySettingsScope scope, QString key, qint64 value)
{
    Call call;
    call.method = "PUT";
    call.path = scope == DisplaySettingsScope::Company ? QStringLiteral("/company/announcement-settings")
                                                       : QStringLiteral("/admin/app-display-settings");
    json::Object body;
    QByteArray storage;
    body[json::sv(key, storage)] = value;
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

} // namespace api
