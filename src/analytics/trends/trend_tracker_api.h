#pragma once
// The requests of Trend Tracker, on the session's client (bearer token, 200 only): the tracker
// itself, a coin's lifecycle transitions, the forward validation, the alert history and the
// lifecycle alert settings. Each raises api::ApiError for time-outs, network failures and any status
// but 200, and a type error for a body that is not an object.
#include "analytics/trends/trend_tracker_types.h"
#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace analytics {

inline constexpr char kTrendTransitionsPath[] = "/dashboard/trend-tracker/transitions";
inline constexpr char kTrendPerformancePath[] = "/dashboard/trend-tracker/performance";
inline constexpr char kTrendAlertHistoryPath[] = "/dashboard/trend-tracker/alert-history";
inline constexpr char kTrendAlertSettingsPath[] = "/dashboard/trend-tracker/alert-settings";

struct TrendTrackerQuery {
    int windowHours = 6;
    QString sort;
    QString timezone;  // left out when empty
};

// GET /dashboard/trend-tracker: window_hours, sort, timezone, in this order.
api::Call trendTrackerCall(const TrendTrackerQuery &query);
// The body decoded off the UI thread into an object.
QCoro::Task<json::Object> fetchTrendTracker(api::ApiClient &client, TrendTrackerQuery query);

// A coin's transitions: symbol, window_hours, timezone (left out when empty), in this order.
api::Call trendTransitionsCall(const QString &symbol, int windowHours, const QString &timezone);
// The body is decoded here, on the UI thread, and read into its record.
QCoro::Task<TrendTransitionsReply> fetchTrendTransitions(api::ApiClient &client, QString symbol, QString timezone, int windowHours);

// The forward validation: window_days, horizon_hours, in this order; no time zone.
api::Call trendPerformanceCall(int windowDays, int horizonHours);
QCoro::Task<TrendValidationReply> fetchTrendPerformance(api::ApiClient &client, int horizonHours, int windowDays);

// The alert history: window_days, status, timezone (left out when empty), in this order.
api::Call trendAlertHistoryCall(int windowDays, const QString &status, const QString &timezone);
QCoro::Task<TrendAlertHistoryReply> fetchTrendAlertHistory(api::ApiClient &client, QString status, QString timezone, int windowDays);

// The lifecycle alert settings: PUT with the body {enabled, lifecycles, cooldown_minutes} in this order.
api::Call trendAlertSettingsCall(int cooldownMinutes, bool enabled, const QStringList &lifecycles);
QCoro::Task<json::Object> putTrendAlertSettings(api::ApiClient &client, int cooldownMinutes, bool enabled,
                                                QStringList lifecycles);

} // namespace analytics
