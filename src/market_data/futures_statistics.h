#pragma once
// The exchange's public futures statistics: the three long/short ratios and the perpetual basis over
// a time range, and the premium index (last funding rate, next funding time). Requests go straight
// to the futures REST address on the plain HTTP path of the kline client: no authorization header,
// never through the backend client (so an exchange failure never reaches the backend's
// server-trouble watch or its session hooks), each under a total time limit.
//
// 418 and 429 throw RateLimitBackoffError; every other failure (no reply, time-out, another status,
// a body that is not the expected JSON) gives nothing. Rows without a usable time or value are skipped.
#include "market_data/market_clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace boost::json {
class object;
}

namespace market {

// One statistics point; lists of them are sorted by time, oldest first.
struct TimedValue {
    qint64 timeMs = 0;
    double value = 0;

    friend bool operator==(const TimedValue &, const TimedValue &) = default;
};
using TimedValues = QList<TimedValue>;
inline bool compareTimedValues(const TimedValue &a, const TimedValue &b) { return a.timeMs < b.timeMs; }

struct LongShortRatios {
    TimedValues globalAccounts;  // globalLongShortAccountRatio
    TimedValues topAccounts;     // topLongShortAccountRatio
    TimedValues topPositions;    // topLongShortPositionRatio
};

struct FundingQuote {
    qint64 nextFundingTime = 0;  // epoch ms, > 0
    double lastFundingRate = 0;  // a fraction: 0.0001 = 0.01 %
};

// The value of one statistics row, or nothing.
using StatisticValueExtractor = std::optional<double> (*)(const boost::json::object &row);
// The row's longShortRatio as a number.
std::optional<double> parseLongShortRatio(const boost::json::object &row);
// The row's basis divided by its indexPrice; nothing when either is unreadable or indexPrice is 0.
std::optional<double> basisRateOfRow(const boost::json::object &row);

// The statistics period of a chart timeframe (lengths through market::timeframeMinutes).
namespace statperiod {
// The longest of 5m, 15m, 30m, 1h, 2h, 4h, 6h, 12h, 1d not longer than the timeframe and dividing
// it exactly; 5m when none does.
QString statisticPeriodFor(const QString &timeframe);
} // namespace statperiod

// The exchange serves statistics for 30 days less one hour back from now.
inline constexpr qint64 kStatisticsHorizonMs = 2588400LL * 1000;
inline qint64 binanceHistoryStartMs(qint64 nowMs) { return nowMs - kStatisticsHorizonMs; }

inline constexpr std::chrono::milliseconds kStatisticsTimeLimit{8000};
inline constexpr int kStatisticsPageRows = 500;
inline constexpr int kStatisticsMaxPages = 3;

using QueryEntries = QList<QPair<QString, QString>>;

class FuturesStatisticsClient {
public:
    explicit FuturesStatisticsClient(Clock clock = {}, std::chrono::milliseconds timeLimit = kStatisticsTimeLimit);

    // One GET of /futures/data/<statistic>: the extra entries, period, limit 500 and, when the range
    // ends inside the exchange's horizon, startTime (not before the horizon) and endTime.
    QCoro::Task<std::optional<TimedValues>> fetchFuturesStatisticPage(QString statistic, QueryEntries extra,
                                                                      QString period,
                                                                      StatisticValueExtractor extract, qint64 endMs,
                                                                      qint64 startMs) const;
    // Pages backwards from min(endMs, now), at most 3 pages of 500 points, never before the horizon.
    // A later page failing keeps what the earlier ones gave; the first failing gives nothing.
    QCoro::Task<std::optional<TimedValues>> fetchFuturesStatistics(QString statistic, QueryEntries extra,
                                                                   QString period, StatisticValueExtractor extract,
                                                                   qint64 endMs, qint64 startMs) const;
    // The three ratios at the same time; nothing when any of them gives nothing.
    QCoro::Task<std::optional<LongShortRatios>> fetchLongShortRatios(QString symbol, QString period, qint64 endMs,
                                                                     qint64 startMs) const;
    // The perpetual's basis as a fraction of the index price.
    QCoro::Task<std::optional<TimedValues>> fetchBasisSeries(QString symbol, QString period, qint64 endMs,
                                                             qint64 startMs) const;
    QCoro::Task<std::optional<FundingQuote>> fetchPremiumIndex(QString symbol) const;

    qint64 now() const;
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

private:
    Clock m_clock;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace market
