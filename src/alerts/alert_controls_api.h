#pragma once
// The workspace's notification switches as the backend keeps them under /tenant/notifications:
// what the Alert Controls screen shows and saves, and what the alert ticker reads the sound switch
// from. `client` is bound to the session.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <array>

namespace api { class ApiClient; }

namespace alerts {

// The switches in the order the screen shows them.
inline constexpr std::array<const char *, 11> kTenantNotificationKeys{
    "alert_sound_enabled",
    "macd_crossover_alerts_enabled",
    "macd_confirm_trend_alerts_only",
    "macd_profile_alignment_alerts_enabled",
    "macd_direction_change_alerts_enabled",
    "macd_divergence_alerts_enabled",
    "macd_exit_alerts_enabled",
    "price_oi_extreme_alerts_enabled",
    "price_oi_mtf_alignment_alerts_enabled",
    "price_oi_position_build_alerts_enabled",
    "price_oi_squeeze_liquidation_alerts_enabled",
};

// The eleven switches of a reply: each on exactly for JSON true, except the sound switch, which
// is on when absent (as the ticker and the background service read it).
QMap<QString, bool> tenantNotificationSwitches(const json::Object &reply);

// GET /tenant/notifications (15 s): the reply object.
QCoro::Task<json::Object> getTenantNotificationSettings(api::ApiClient &client);
// PUT /tenant/notifications (15 s) with the switches as one JSON object.
QCoro::Task<json::Object> saveTenantNotificationSettings(api::ApiClient &client, QMap<QString, bool> switches);

} // namespace alerts
