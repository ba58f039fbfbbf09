#pragma once
// Notional totals of aggregate trades per minute and size class, with the coverage the
// large-trades feed vouches for.
#include "market_data/agg_trade.h"

#include <QList>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace market {

class LargeTradesFeed;

// floor(log10(notional) × 16) above a notional of 1, else 0: 16 classes per factor of ten.
int largeTradeSizeClass(double notional);

struct LargeTradeBucket {
    double buyNotional = 0;   // taker buys
    double sellNotional = 0;  // taker sells
    int count = 0;
};

// The buckets of one minute, ordered by size class.
class LargeTradeMinute {
public:
    using Entry = std::pair<int, LargeTradeBucket>;
    using const_iterator = std::vector<Entry>::const_iterator;

    const LargeTradeBucket *find(int sizeClass) const;
    // The bucket of the class, created empty when missing.
    LargeTradeBucket &bucket(int sizeClass);
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    // Classes below this (notionals under 10^8) are found through m_slots without a search.
    static constexpr int kIndexedClasses = 128;
    void reindexFrom(size_t position);

    std::vector<Entry> m_entries;
    std::array<quint8, kIndexedClasses> m_slots{};  // class -> position in m_entries + 1, 0: none
};

struct LargeTradeGap {
    qint64 startMs = 0;
    qint64 endMs = 0;
    friend bool operator==(const LargeTradeGap &, const LargeTradeGap &) = default;
};

class LargeTradeBuckets {
public:
    using Minutes = std::map<qint64, LargeTradeMinute>;

    LargeTradeBuckets() = default;
    LargeTradeBuckets(const LargeTradeBuckets &other);
    LargeTradeBuckets &operator=(const LargeTradeBuckets &other);

    // Minute start (epoch ms) -> buckets by size class.
    const Minutes &minutes() const { return m_minutes; }
    const LargeTradeBucket *find(qint64 minuteMs, int sizeClass) const;
    // Raised by every change.
    qint64 version() const { return m_version; }
    // From when on the buckets hold every trade; none before the first start.
    std::optional<qint64> coverageStartMs() const { return m_coverageStartMs; }
    // Periods while the feed was stopped that no history walk has filled.
    const QList<LargeTradeGap> &gaps() const { return m_gaps; }

    // Adds the trade's notional to its minute and size class; a notional that is not finite
    // and positive changes nothing (and gives false).
    bool add(const AggTrade &trade);

private:
    friend class LargeTradesFeed;
    Minutes m_minutes;
    // Most trades land in the minute of the one before: it is looked up once.
    qint64 m_lastMinuteMs = 0;
    LargeTradeMinute *m_lastMinute = nullptr;
    qint64 m_version = 0;
    std::optional<qint64> m_coverageStartMs;
    QList<LargeTradeGap> m_gaps;
};

} // namespace market
