#pragma once
// The taker volumes and trade counts of the chart's candles, fetched from the exchange's futures
// and spot klines at once and merged per open time (volumes of both markets, trade counts of
// futures alone). The chart's custom periods (2d, 5d, 3M, 1y) are summed from daily or monthly
// klines with the grouping of the custom-period candles.
//
// A build of the taker-flow or trade-count panel runs the trigger; a load starts after the
// current frame, at most once per request key (symbol, timeframe, candle range and count) and
// never while one runs. A load without the futures part is incomplete: the stored data of the
// same symbol and timeframe stays and the derivatives retry timer clears the key. A rate-limit
// reply sets the chart's shared back-off deadline and leaves the key in place, so the same range
// is not asked again until the key changes.
#include "chart/model/candle_list.h"
#include "chart/model/order_flow_series.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace indicators {
class IndicatorCache;
}
namespace market {
class KlineClient;
}

namespace chart {

class CandlePayload;
using CandlePayloadPtr = std::shared_ptr<const CandlePayload>;
class DerivativesData;

inline constexpr std::chrono::milliseconds kTakerFlowTimeLimit{8000};
inline constexpr int kTakerFlowMaxLimit = 1000;

enum class TakerFlowMarket { Spot, Futures };

// futures REST base + "/fapi/v1/klines" and spot REST base + "/api/v3/klines" with symbol (the
// USDT pair), interval, limit (clamped to 1..1000), startTime and endTime.
QUrl buildFuturesKlinesRequest(const QString &symbol, const QString &interval, int limit, qint64 startMs, qint64 endMs);
QUrl buildSpotKlinesRequest(const QString &symbol, const QString &interval, int limit, qint64 startMs, qint64 endMs);

// One page: nothing on a failed send, a time-out, a status other than 200 or a malformed body;
// throws market::RateLimitBackoffError on 418 and 429. The used weight of every reply is recorded
// on the client.
QCoro::Task<std::optional<TakerFlowKlines>> fetchTakerFlowKlinePage(std::shared_ptr<const market::KlineClient> client,
                                                                     QUrl address,
                                                                     std::chrono::milliseconds limit = kTakerFlowTimeLimit);
// The klines of one market for the chart's range; custom periods are bucketed.
QCoro::Task<std::optional<TakerFlowKlines>> fetchTakerFlowKlines(std::shared_ptr<const market::KlineClient> client,
                                                                  TakerFlowMarket market, QString symbol,
                                                                  QString timeframe, qint64 endMs, int limit,
                                                                  qint64 startMs);

// What the loader reads of its chart.
struct TakerFlowHost {
    std::function<CandlePayloadPtr()> payload;
    // The panel is enabled and allowed (signed in).
    std::function<bool(const QString &panelId)> panelShown;
    std::function<void()> stateChanged;
    std::function<qint64()> clock;  // the system clock when empty
    std::function<std::shared_ptr<market::KlineClient>()> klineClient;
};

class TakerFlowData : public QObject {
    Q_OBJECT
public:
    // `derivatives` holds the request key and the retry timer; `backoffUntil` is the chart's
    // shared exchange deadline; `cache` its indicator cache. All outlive this object.
    TakerFlowData(TakerFlowHost host, DerivativesData &derivatives, std::optional<qint64> &backoffUntil,
                  indicators::IndicatorCache &cache, QObject *parent = nullptr);
    ~TakerFlowData() override;

    // Loads still running drop their results. Idempotent.
    void dispose();

    // Run by every build of the taker-flow and trade-count panels.
    void ensureTakerFlowLoaded(const CandleList &candles);

    const std::optional<TakerFlowKlines> &takerFlowBuckets() const { return m_buckets; }
    const std::optional<QString> &takerFlowForKey() const { return m_forKey; }
    std::optional<QString> takerFlowRequestedKey() const;
    bool takerFlowLoading() const { return m_loading; }
    bool takerFlowIncomplete() const { return m_incomplete; }
    // The buckets while they belong to the payload's symbol and timeframe, else null.
    const TakerFlowKlines *currentBuckets() const;

    // Through the indicator cache of the current candles.
    const TakerFlowSeries &takerFlowSeriesOf(const CandleList &candles);
    const TradeCountSeries &tradeCountSeriesOf(const CandleList &candles);
    // Empty unless `shown`; computed once per cache lifetime while shown.
    const CvdDivergences &takerDivergencesOf(const CandleList &candles, bool shown);

    // The two state updates of a finished load.
    void storeTakerFlowSeries(TakerFlowKlines merged, bool incomplete, const QString &symbol, const QString &timeframe);
    void markTakerFlowIncomplete();

private:
    QCoro::Task<void> loadTakerFlowSeries(QString symbol, QString timeframe, int limit, qint64 startMs, qint64 endMs);
    void dropTakerFlowEntries();
    qint64 now() const;
    std::optional<QString> identityTag() const;

    TakerFlowHost m_host;
    DerivativesData &m_derivatives;
    std::optional<qint64> &m_backoffUntil;
    indicators::IndicatorCache &m_cache;
    bool m_mounted = true;
    std::optional<TakerFlowKlines> m_buckets;
    std::optional<QString> m_forKey;
    bool m_loading = false;
    bool m_incomplete = false;
};

} // namespace chart
