#include "market_data/large_trade_buckets.h"

#include <algorithm>
#include <cmath>

namespace market {
namespace {
constexpr qint64 kLargeTradeMinuteMs = 60000;
} // namespace

int largeTradeSizeClass(double notional)
{
    if (!(notional > 1))
        return 0;
    return int(std::floor(std::log10(notional) * 16));
}

const LargeTradeBucket *LargeTradeMinute::find(int sizeClass) const
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sizeClass,
                                     [](const Entry &e, int c) { return e.first < c; });
    return it != m_entries.end() && it->first == sizeClass ? &it->second : nullptr;
}

LargeTradeBucket &LargeTradeMinute::bucket(int sizeClass)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sizeClass,
                               [](const Entry &e, int c) { return e.first < c; });
    if (it == m_entries.end() || it->first != sizeClass)
        it = m_entries.insert(it, Entry{sizeClass, LargeTradeBucket{}});
    return it->second;
}

LargeTradeBuckets::LargeTradeBuckets(const LargeTradeBuckets &other)
    : m_minutes(other.m_minutes), m_version(other.m_version), m_coverageStartMs(other.m_coverageStartMs),
      m_gaps(other.m_gaps)
{
}

LargeTradeBuckets &LargeTradeBuckets::operator=(const LargeTradeBuckets &other)
{
    if (this != &other) {
        m_minutes = other.m_minutes;
        m_lastMinute = nullptr;
        m_version = other.m_version;
        m_coverageStartMs = other.m_coverageStartMs;
        m_gaps = other.m_gaps;
    }
    return *this;
}

const LargeTradeBucket *LargeTradeBuckets::find(qint64 minuteMs, int sizeClass) const
{
    const auto it = m_minutes.find(minuteMs);
    return it == m_minutes.end() ? nullptr : it->second.find(sizeClass);
}

bool LargeTradeBuckets::add(const AggTrade &trade)
{
    const double notional = trade.price * trade.quantity;
    if (!std::isfinite(notional) || !(notional > 0))
        return false;
    const qint64 minute = trade.timeMs / kLargeTradeMinuteMs * kLargeTradeMinuteMs;
    if (!m_lastMinute || m_lastMinuteMs != minute) {
        m_lastMinute = &m_minutes[minute];
        m_lastMinuteMs = minute;
    }
    LargeTradeBucket &bucket = m_lastMinute->bucket(largeTradeSizeClass(notional));
    if (trade.takerBuy)
        bucket.buyNotional += notional;
    else
        bucket.sellNotional += notional;
    ++bucket.count;
    ++m_version;
    return true;
}

} // namespace market
