#pragma once
// The data-sync service's RSI divergence job: the user's divergence alerts checked on the
// exchange's closed candles (and, while the next candle runs, on a lower timeframe's close for an
// early confirmation) while the application is not in front; each divergence found is reported to
// the backend and notified once per service run.
#include "chart/indicators/rsi_divergence.h"
#include "core/json.h"
#include "services/data_sync_notification_service/announcements_job.h"
#include "services/data_sync_notification_service/background_price_alert_job.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace services {

// One closed candle as the detector reads it.
struct BackgroundCandle {
    double high = 0;
    double low = 0;
    double close = 0;
};

// Lives as long as the service run.
struct BackgroundRsiDivergenceState {
    QList<json::Value> alerts;
    std::optional<QDateTime> lastLoadedAt;
    bool busy = false;
    QHash<qint64, qint64> lastCheckedClose;
    QHash<qint64, std::pair<qint64, std::vector<BackgroundCandle>>> earlyCandles;
    QHash<qint64, qint64> lastEarlyClose;
    QSet<QString> notifiedKeys;
};

inline constexpr qint64 kBackgroundCloseGraceMs = 3000;
inline constexpr int kBackgroundCandleLimit = 200;
inline constexpr int kBackgroundEarlyCandleLimit = 3;

// The period of a checked timeframe and of its early timeframe (15m/5m, 30m/5m, 1h/30m, 4h/1h).
struct BackgroundDivergenceTimeframe {
    qint64 periodMs = 0;
    QString earlyTimeframe;
    qint64 earlyPeriodMs = 0;
};
std::optional<BackgroundDivergenceTimeframe> backgroundDivergenceTimeframe(const QString &timeframe);

// The title and body of a divergence signal (the foreground engine's texts, with the early
// sentence when `early`) for a session locale.
using DivergenceTextFn = std::function<PriceNotificationText(const json::Value &alert, bool isUp, bool early,
                                                             const QString &locale)>;

// True when there is no usable session any more; false when the job is done for now.
QCoro::Task<bool> backgroundRsiDivergenceJob(DataSyncDeps deps, BackgroundRsiDivergenceState *state,
                                             DivergenceTextFn texts);

} // namespace services
