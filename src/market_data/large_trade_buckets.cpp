/*
 * Sums up trades per minute and size class, with buy and sell notional kept apart.
 * LargeTradeBuckets::add finds the minute, LargeTradeMinute the bucket within it. Each minute
 * keeps its entries sorted by class, with a slot table as a shortcut for the lower classes.
 */
#include "market_data/large_trade_buckets.h"

#include <algorithm>
#include <cmath>

namespace market {
namespace {
constexpr qint64 kLargeTradeMinuteMs = 60000;
} // namespace

// Sixteen classes per factor of ten, each about 15% wide: 2000 gives floor(3.301 * 16) = 52. NaN
// and values up to 1 give 0; infinity must be kept out by the caller, as add does.
int largeTradeSizeClass(double notional)
{
    if (!(notional > 1))
        return 0;
    return int(std::floor(std::log10(notional) * 16));
}

const LargeTradeBucket *LargeTradeMinute::find(int sizeClass) const
{
    if (sizeClass >= 0 && sizeClass < kIndexedClasses) {
        // A slot holds the position plus one, so that 0 can mean absent.
        const int slot = m_slots[size_t(sizeClass)];
        return slot ? &m_entries[size_t(slot - 1)].second : nullptr;
    }
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sizeClass,
                                     [](const Entry &e, int c) { return e.first < c; });
    return it != m_entries.end() && it->first == sizeClass ? &it->second : nullptr;
}

LargeTradeBucket &LargeTradeMinute::bucket(int sizeClass)
{
    if (sizeClass >= 0 && sizeClass < kIndexedClasses) {
        if (const int slot = m_slots[size_t(sizeClass)])
            return m_entries[size_t(slot - 1)].second;
    }
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sizeClass,
                               [](const Entry &e, int c) { return e.first < c; });
    if (it == m_entries.end() || it->first != sizeClass) {
        // Inserting shifts the entries behind it, so pointers and references from earlier calls
        // must not be kept, and the slots from here on are renumbered.
        it = m_entries.insert(it, Entry{sizeClass, LargeTradeBucket{}});
        const size_t position = size_t(it - m_entries.begin());
        reindexFrom(position);
        return m_entries[position].second;
    }
    return it->second;
}

void LargeTradeMinute::reindexFrom(size_t position)
{
    // Indexed classes sort first, so their positions stay below the size of m_slots.
    for (size_t i = position; i < m_entries.size(); ++i) {
        const int c = m_entries[i].first;
        if (c >= kIndexedClasses)
            break;
        if (c >= 0)
            m_slots[size_t(c)] = quint8(i + 1);
    }
}

// m_lastMinute is not copied, because it points into the other object's m_minutes.
LargeTradeBuckets::LargeTradeBuckets(const LargeTradeBuckets &other)
    : m_minutes(other.m_minutes), m_version(other.m_version), m_coverageStartMs(other.m_coverageStartMs),
      m_gaps(other.m_gaps)
{
}

LargeTradeBuckets &LargeTradeBuckets::operator=(const LargeTradeBuckets &other)
{
    if (this != &other) {
        m_minutes = other.m_minutes;
        // Replacing m_minutes destroys what this pointed to; null makes add look the minute up
        // again.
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
    // A refused trade leaves the buckets and the version unchanged.
    if (!std::isfinite(notional) || !(notional > 0))
        return false;
    // 125000 becomes 120000, the start of its minute.
    const qint64 minute = trade.timeMs / kLargeTradeMinuteMs * kLargeTradeMinuteMs;
    // Consecutive trades mostly share a minute, which saves the map lookup.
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
