#pragma once
// The announcements a company's owners and administrators, or the platform's administrators,
// publish for the scrolling message bar: the calls under /<scope>/announcements and the speed
// rule. The scope is worked out again for every request.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }

namespace company {

inline constexpr double kTickerSpeedMin = 5;
inline constexpr double kTickerSpeedMax = 200;
inline constexpr double kTickerSpeedStep = 5;
inline constexpr double kTickerSpeedDefault = 40;
inline constexpr int kAnnouncementMaxLength = 500;

// "company" for a company workspace's owner or administrator, else "admin".
bool announcementsCompanyScope(const auth::SessionState &session);
// A number limited to 5–200; nothing when the value is not a number.
std::optional<double> clampTickerSpeed(const json::Value *value);
// The announcement's `id` when it is an integer.
std::optional<qint64> announcementId(const json::Value &announcement);

// One element of the announcements list as the screen shows it; an element that is no object keeps
// its place in the list and shows nothing.
struct Announcement {
    bool isObject = false;
    std::optional<qint64> id;  // announcementId
    QString message;           // a string only; "" otherwise
    bool enabled = false;      // only JSON true
};
Announcement readAnnouncement(const json::Value &announcement);
QList<Announcement> readAnnouncementsReply(const json::Array &list);

// GET /<scope>/announcements: the reply list as it is; 404 gives an empty list.
QCoro::Task<json::Array> fetchAnnouncements(api::ApiClient &client, bool companyScope);
// POST /<scope>/announcements with {"message": ...}: the created announcement.
QCoro::Task<json::Object> createAnnouncement(api::ApiClient &client, QString message, bool companyScope);
// PUT /<scope>/announcements/<id>/enabled with {"is_enabled": ...}: the updated announcement.
QCoro::Task<json::Object> setAnnouncementEnabled(api::ApiClient &client, qint64 id, bool enabled, bool companyScope);

} // namespace company
