#pragma once
// Candles of one symbol at one interval: Binance USD-M futures first, OKX and Bybit while
// Binance fails, and the derived intervals 2d, 5d, 3M and 1y merged from daily or monthly candles.
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace market {

struct Kline {
    qint64 openTimeMs = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;  // base coin
};

using KlineList = QList<Kline>;
// A list, or nothing when no exchange could deliver.
using KlineResult = std::optional<KlineList>;
using PriceMap = QHash<QString, double>;

struct DerivedInterval {
    QString baseInterval;
    int k = 1;  // base candles per derived candle
};
std::optional<DerivedInterval> derivedInterval(const QString &interval);
// The names Bybit (`interval`) and OKX (`bar`) use; nothing where the exchange has no such interval.
std::optional<QString> bybitIntervalName(const QString &interval);
std::optional<QString> okxBarName(const QString &interval);

// Open times of real candles lie within 0001-01-01 and 9999-12-31 UTC; a row whose open time
// is not a finite number in this range (1e19, INT64_MIN) is malformed.
inline constexpr qint64 kEarliestKlineTimeMs = -62135596800000LL;  // 0001-01-01T00:00:00Z
inline constexpr qint64 kLatestKlineTimeMs = 253402300799999LL;    // 9999-12-31T23:59:59.999Z

// Start (UTC, ms) of the derived candle that a base candle belongs to; open times outside the
// range above are taken at its nearer end, and k below 1 as 1.
qint64 bucketOpenTime(qint64 openTimeMs, const QString &baseInterval, int k);
Kline aggregateKlineBucket(qint64 bucketStart, const KlineList &candles);
KlineList mergeKlineBuckets(const KlineList &candles, bool full, int limit, int k, const QString &baseInterval);

// A Binance klines body: nothing when it is not an array of well-formed rows. Sorted by open time.
std::optional<KlineList> parseBinanceKlines(const QByteArray &body);
// A Binance price list body (symbol -> price): nothing when it is not an array.
std::optional<PriceMap> parseFuturesPrices(const QByteArray &body);

struct KlinePage {
    int limit = 300;
    std::optional<qint64> endTime;  // newest candle wanted, epoch ms
};

class KlineClient {
public:
    static constexpr int kDefaultLimit = 300;
    static constexpr int kMaxBinanceLimit = 1500;

    // Shares the cache's state and its availability (the application context's cache).
    explicit KlineClient(FallbackTickerCache cache);

    // May throw RateLimitBackoffError; every other failure gives nothing.
    QCoro::Task<KlineResult> fetchKlines(QString symbol, QString interval, int limit = kDefaultLimit,
                                         std::optional<qint64> endTime = std::nullopt) const;
    QCoro::Task<KlineResult> fetchKlinesWithLimit(QString symbol, QString interval, KlinePage page = {}) const;
    // One Binance page with the fall-back chain.
    QCoro::Task<KlineResult> fetchFuturesKlines(QString symbol, QString interval, int limit,
                                                std::optional<qint64> endTime) const;
    // The fall-back steps; they never throw.
    QCoro::Task<KlineResult> fetchFallbackKlines(QString symbol, QString interval, int limit,
                                                 std::optional<qint64> endTime) const;
    QCoro::Task<KlineResult> fetchBybitKlines(QString pair, QString interval, int limit,
                                              std::optional<qint64> endTime) const;
    QCoro::Task<KlineResult> fetchOkxKlines(QString coin, QString interval, int limit,
                                            std::optional<qint64> endTime) const;

    // Last prices of every futures pair (symbol -> price), or nothing; may throw RateLimitBackoffError.
    QCoro::Task<std::optional<PriceMap>> fetchAllFuturesPrices() const;

    // The "x-mbx-used-weight-1m" of the last Binance reply any call of this client received;
    // none before the first reply or when that reply had no such header.
    std::optional<qint64> lastUsedWeight() const { return *m_usedWeight; }
    // Records the used weight of a Binance reply that another client of the chart received.
    void recordUsedWeight(std::optional<qint64> weight) const { *m_usedWeight = weight; }

private:
    FallbackTickerCache m_cache;
    std::shared_ptr<std::optional<qint64>> m_usedWeight = std::make_shared<std::optional<qint64>>();
};

} // namespace market
