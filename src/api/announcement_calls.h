#pragma once
// The backend's announcement reads shared by the dashboard cards and the alert ticker: the
// recent announcements of the workspace and the settings of how they are shown.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api {

class ApiClient;

inline constexpr int kDefaultAnnouncementWindowMinutes = 30;

// GET /dashboard/common-announcements with `window_minutes`, `announcement_minutes` when given
// and `timezone` when not empty; the session's token; a status other than 200 raises. The reply's
// member `data` holds the announcement rows.
QCoro::Task<json::Object> fetchCommonAnnouncements(ApiClient &client, QString timezone,
                                                   int windowMinutes = kDefaultAnnouncementWindowMinutes,
                                                   std::optional<int> announcementMinutes = std::nullopt);

// With the company's settings (`withToken`): GET /company/announcement-settings with the
// session's token; otherwise GET /app-display-settings without one. A status above 399 raises.
// The member `announcement_ticker_speed` is the ticker's speed in pixels per second.
QCoro::Task<json::Object> fetchAnnouncementDisplaySettings(ApiClient &client, bool withToken);

// Where display settings are saved: the company's ("/company/announcement-settings") or the
// platform's ("/admin/app-display-settings").
enum class DisplaySettingsScope { Company, Admin };
// PUT of one key with its whole-number value to the scope's address, with the session's token.
QCoro::Task<void> saveDisplaySettings(ApiClient &client, DisplaySettingsScope scope, QString key, qint64 value);

} // namespace api
