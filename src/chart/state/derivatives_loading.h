#pragma once
// When a chart's derivatives data is fetched and where it is kept: the long/short ratios and the
// basis from the exchange, the premium index from the exchange, the market history and the price
// derivatives from the backend.
//
// Each panel build runs a trigger; a trigger asks for its data after the current frame, at most
// once per request key (symbol, timeframe, candle range and a 5-minute bucket; the premium index a
// 1-minute one) and never while its load runs. Every stored reply carries the `_for` tag of the
// symbol and timeframe it was asked for, and readers use it only while that tag is the chart's.
//
// Exchange requests stop until the chart's shared back-off deadline after a rate-limit reply. A
// failed or partial long/short-and-basis load sets the failed flag of its panel and is retried on
// the one retry timer, 15 s doubling to 120 s (±20 %); the delay goes back to 15 s only after a
// complete load. A rate-limit reply leaves the request key in place: the next request goes out on
// the first build after the deadline whose key differs. Backend loads need a sign-in and fail
// silently.
#include "chart/model/candle_list.h"
#include "chart/model/derivatives_panels.h"
#include "chart/model/derivatives_series.h"
#include "core/json.h"
#include "market_data/futures_statistics.h"
#include "market_data/reconnect_backoff.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace indicators {
class IndicatorCache;
}
namespace timing {
class OneShotTimer;
}

namespace chart {

class CandlePayload;
using CandlePayloadPtr = std::shared_ptr<const CandlePayload>;

inline constexpr std::chrono::milliseconds kDerivativesRetryFirst{15000};
inline constexpr std::chrono::milliseconds kDerivativesRetryMax{120000};
inline constexpr qint64 kDerivativesKeyBucketMs = 300000;
inline constexpr qint64 kPremiumIndexKeyBucketMs = 60000;
inline constexpr int kDerivativesMaxIntervals = 1400;

// Panel ids that want the data.
namespace derivpanel {
inline constexpr char kLongShort[] = "lsr";
inline constexpr char kBasis[] = "basis";
inline constexpr char kFunding[] = "fr";
inline constexpr char kOpenInterest[] = "oi";
} // namespace derivpanel

// The backend's market history and price derivatives of a range: GET with symbol, timeframe,
// from_ms, to_ms (in that order) and the bearer token, 15 s; any status but 200 raises its API
// error; the body is decoded off the UI thread.
QCoro::Task<json::Object> fetchMarketHistory(QString accessToken, qint64 fromMs, QString symbol, QString timeframe,
                                             qint64 toMs);
QCoro::Task<json::Object> fetchPriceDerivatives(QString accessToken, qint64 fromMs, QString symbol, QString timeframe,
                                                qint64 toMs);

// What the loader reads of its chart and how it tells the chart to rebuild.
struct DerivativesHost {
    std::function<CandlePayloadPtr()> payload;
    std::function<QStringList()> enabledIndicators;
    std::function<QString()> accessToken;  // "" when signed out
    std::function<void()> stateChanged;    // a change that affects the picture was made
    std::function<qint64()> clock;         // the system clock when empty
    market::ReconnectBackoff::Random random;
    std::function<std::unique_ptr<timing::OneShotTimer>()> retryTimer;  // a Qt timer when empty
    std::chrono::milliseconds exchangeTimeLimit = market::kStatisticsTimeLimit;
};

class DerivativesData : public QObject {
    Q_OBJECT
public:
    // `backoffUntil` is the chart's shared exchange deadline; `cache` its indicator cache. Both
    // outlive this object.
    DerivativesData(DerivativesHost host, std::optional<qint64> &backoffUntil, indicators::IndicatorCache &cache,
                    QObject *parent = nullptr);
    ~DerivativesData() override;

    // Cancels the retry timer; loads still running drop their results. Idempotent.
    void dispose();
    bool isMounted() const { return m_mounted; }

    // ---- Triggers (run by every build of the panels that show the data) ----
    void ensureLongShortAndBasisLoaded(const CandleList &candles);
    void ensureMarketHistoryLoaded(const CandleList &candles);
    void ensureDerivativesSnapshotLoaded(const CandleList &candles);
    void ensurePremiumIndexLoaded();
    // The long/short-and-basis loader (true) or the taker-flow loader (false) asks for a retry.
    void scheduleDerivativesRetry(bool forLongShortBasis);

    // ---- Store steps ----
    void storeMarketHistory(json::Object reply, const QString &symbol, const QString &timeframe);
    void storeDerivativesSnapshot(json::Object reply, const QString &symbol, const QString &timeframe);
    void storePremiumIndex(const QString &symbol, const market::FundingQuote &quote);

    // ---- Series, through the indicator cache of the current candles ----
    const MarketHistorySeries &marketHistorySeriesOf(const CandleList &candles);
    const MarketStatsSeries &marketStatsSeriesOf(const CandleList &candles);
    const DerivativesSeries &derivativesSeriesOf(const CandleList &candles);
    int fundingIntervalHours() const;
    // symbol + "|" + timeframe of the payload; nothing without both.
    std::optional<QString> identityTag() const;

    // ---- Fields ----
    const std::optional<LongShortBasisData> &longShortBasisData() const { return m_longShortBasisData; }
    const std::optional<QString> &longShortBasisRequestedKey() const { return m_longShortBasisRequestedKey; }
    bool longShortBasisLoading() const { return m_longShortBasisLoading; }
    bool longShortFailed() const { return m_longShortFailed; }
    bool basisFailed() const { return m_basisFailed; }
    const std::optional<json::Object> &marketHistory() const { return m_marketHistory; }
    const std::optional<QString> &marketHistoryForKey() const { return m_marketHistoryForKey; }
    bool marketHistoryLoading() const { return m_marketHistoryLoading; }
    const std::optional<json::Object> &derivativesSnapshot() const { return m_derivativesSnapshot; }
    const std::optional<QString> &derivativesForKey() const { return m_derivativesForKey; }
    bool derivativesLoading() const { return m_derivativesLoading; }
    const std::optional<StoredFundingQuote> &premiumIndex() const { return m_premiumIndex; }
    const std::optional<QString> &premiumIndexForKey() const { return m_premiumIndexForKey; }
    bool premiumIndexLoading() const { return m_premiumIndexLoading; }
    const market::ReconnectBackoff &derivativesBackoff() const { return m_backoff; }
    bool retryTimerActive() const;
    bool longShortRetryPending() const { return m_longShortRetryPending; }
    bool takerFlowRetryPending() const { return m_takerFlowRetryPending; }
    // Written by the taker-flow loader; a retry clears it.
    const std::optional<QString> &takerFlowRequestedKey() const { return m_takerFlowRequestedKey; }
    void setTakerFlowRequestedKey(std::optional<QString> key) { m_takerFlowRequestedKey = std::move(key); }
    std::optional<qint64> backoffUntil() const { return m_backoffUntil; }
    bool inBackoff() const;
    const market::FuturesStatisticsClient &statistics() const { return m_statistics; }

private:
    struct LongShortBasisRequest {
        QString symbol;
        QString timeframe;
        QString period;
        qint64 startMs = 0;
        qint64 endMs = 0;
        bool wantRatios = false;
        bool wantBasis = false;
    };
    QCoro::Task<void> loadLongShortAndBasis(LongShortBasisRequest request);
    QCoro::Task<void> loadMarketHistoryPanel(QString symbol, QString timeframe, qint64 fromMs, qint64 toMs);
    QCoro::Task<void> loadPremiumIndex(QString symbol);
    QCoro::Task<void> loadPriceDerivativesPanel(QString symbol, QString timeframe, qint64 fromMs, qint64 toMs);
    template <class F>
    void stateChange(F &&change)
    {
        change();
        if (m_host.stateChanged)
            m_host.stateChanged();
    }
    void startAfterFrame(std::function<QCoro::Task<void>()> load, const char *failurePrefix);
    void onRetryTimer();
    bool wants(const char *panelId) const;
    qint64 now() const;

    DerivativesHost m_host;
    std::optional<qint64> &m_backoffUntil;
    indicators::IndicatorCache &m_cache;
    market::FuturesStatisticsClient m_statistics;
    bool m_mounted = true;

    std::optional<LongShortBasisData> m_longShortBasisData;
    std::optional<QString> m_longShortBasisRequestedKey;
    bool m_longShortBasisLoading = false;
    bool m_longShortFailed = false;
    bool m_basisFailed = false;
    market::ReconnectBackoff m_backoff;
    std::unique_ptr<timing::OneShotTimer> m_retryTimer;
    bool m_longShortRetryPending = false;
    bool m_takerFlowRetryPending = false;
    std::optional<QString> m_takerFlowRequestedKey;
    std::optional<json::Object> m_marketHistory;
    std::optional<QString> m_marketHistoryForKey;
    bool m_marketHistoryLoading = false;
    std::optional<json::Object> m_derivativesSnapshot;
    std::optional<QString> m_derivativesForKey;
    bool m_derivativesLoading = false;
    std::optional<StoredFundingQuote> m_premiumIndex;
    std::optional<QString> m_premiumIndexForKey;
    bool m_premiumIndexLoading = false;
};

} // namespace chart
