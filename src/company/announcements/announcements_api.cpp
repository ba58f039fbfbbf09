/*
 * Builds the requests for listing, creating and switching announcements, and turns the JSON that
 * comes back into plain values. The caller works out the scope with announcementsCompanyScope and
 * passes it to each call, which picks the path from it. The fetch calls hand back raw JSON;
 * readAnnouncementsReply and readAnnouncement convert it afterwards, replacing fields of the wrong
 * type with defaults instead of failing.
 */
#include "company/announcements/announcements_api.h"

#include "api/api_client.h"
#include "widget_kit/role_gates.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace company {
namespace {

QString announcementsPath(bool companyScope)
{
    return companyScope ? QStringLiteral("/company/announcements") : QStringLiteral("/admin/announcements");
}

} // namespace

bool announcementsCompanyScope(const auth::SessionState &session) { return widget_kit::isCompanyOwnerOrAdmin(session); }

std::optional<double> clampTickerSpeed(const json::Value *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    // Limits but does not round to the slider's step: 3 becomes 5, 250 becomes 200 and 42.5 stays.
    // A number written as a string gives nothing.
    return std::clamp(value->to_number<double>(), kTickerSpeedMin, kTickerSpeedMax);
}

std::optional<qint64> announcementId(const json::Value &announcement)
{
    const json::Value *id = announcement.is_object() ? json::find(announcement, QStringLiteral("id")) : nullptr;
    if (id && id->is_int64())
        return id->get_int64();
    // An unsigned value above 9223372036854775807 would turn negative in the cast, so it counts as
    // no id.
    if (id && id->is_uint64() && id->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(id->get_uint64());
    return std::nullopt;
}

Announcement readAnnouncement(const json::Value &announcement)
{
    Announcement read;
    // The default value has isObject false, which is how the screen knows to skip it.
    if (!announcement.is_object())
        return read;
    read.isObject = true;
    read.id = announcementId(announcement);
    read.message = json::string(json::find(announcement, QStringLiteral("message"))).value_or(QString());
    const json::Value *enabled = json::find(announcement, QStringLiteral("is_enabled"));
    read.enabled = enabled && enabled->is_bool() && enabled->get_bool();
    return read;
}

QList<Announcement> readAnnouncementsReply(const json::Array &list)
{
    QList<Announcement> read;
    read.reserve(qsizetype(list.size()));
    for (const json::Value &item : list)
        read.append(readAnnouncement(item));
    return read;
}

QCoro::Task<json::Array> fetchAnnouncements(api::ApiClient &client, bool companyScope)
{
    api::Call call;
    call.path = announcementsPath(companyScope);
    const std::optional<QByteArray> body = co_await client.fetchBytes(std::move(call), api::NotFound::IsNothing);
    if (!body)
        co_return json::Array();
    const json::Value decoded = json::decode(*body);
    // Unlike a 404, a reply of another shape is an error, which the caller has to catch.
    if (!decoded.is_array())
        throw std::runtime_error("An announcement list that is not a list");
    co_return decoded.as_array();
}

// The text is sent as given: trimming and the length limit are the caller's part.
QCoro::Task<json::Object> createAnnouncement(api::ApiClient &client, QString message, bool companyScope)
{
    api::Call call;
    call.method = "POST";
    call.path = announcementsPath(companyScope);
    json::Object body;
    body["message"] = json::str(message);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> setAnnouncementEnabled(api::ApiClient &client, qint64 id, bool enabled, bool companyScope)
{
    api::Call call;
    call.method = "PUT";
    call.path = announcementsPath(companyScope) + QLatin1Char('/') + api::segment(id) + QStringLiteral("/enabled");
    json::Object body;
    // Sends the wanted state and not a flip, so repeating the call asks for the same result.
    body["is_enabled"] = enabled;
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace company
