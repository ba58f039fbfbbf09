#pragma once
// The data-sync service's price alert job: the user's price alerts checked against the exchange's
// ticker while the application is not in front, firings and re-arms reported to the backend.
#include "core/json.h"
#include "services/data_sync_notification_service/announcements_job.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace services {

// Lives as long as the service run.
struct BackgroundPriceAlertState {
    QList<json::Value> alerts;
    std::optional<QDateTime> lastLoadedAt;
    bool busy = false;
    std::optional<QDateTime> backoffUntil;
};

inline constexpr qint64 kPriceAlertListMaxAgeSeconds = 60;
inline constexpr qint64 kPriceRateLimitPauseSeconds = 60;

struct PriceNotificationText {
    QString title;
    QString body;
};
// The title and body of a fired price alert (the foreground engine's texts) for a session locale.
using PriceAlertTextFn = std::function<PriceNotificationText(const json::Value &alert, double price, const QString &locale)>;

// True when there is no usable session any more; false when the job is done for now.
QCoro::Task<bool> backgroundPriceAlertJob(DataSyncDeps deps, BackgroundPriceAlertState *state, PriceAlertTextFn texts);

} // namespace services
