/*
 * Keeps computed indicator results for one candle list and holds on to those of the list before
 * it, so that a computation can continue from them. beginCandleList() finds the first changed
 * candle and moves the current entries to m_previous; store() then puts each new result into
 * m_entries and drops its older counterpart. Values are held without their type, with a type index
 * beside each.
 */
#include "chart/indicators/indicator_cache.h"

#include "market_data/kline_client.h"

#include <QDebug>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace indicators {

namespace {

// One shared empty list lets candles() return a reference even when no list is set.
const CandleSeries &emptyCandleSeries()
{
    static const CandleSeries empty;
    return empty;
}

// The first index below `limit` at which the two lists differ bit for bit, or `limit`.
size_t firstDifferingBits(const plot::Series &a, const plot::Series &b, size_t start, size_t limit)
{
    // Whole blocks are compared first for speed, and only the block that differs is walked value
    // by value. With the first difference at 300, block 0 to 255 matches, the next one does not,
    // and the second loop goes from 256 to 300.
    constexpr size_t kBlock = 256;
    size_t i = std::min(start, limit);
    while (i < limit) {
        const size_t n = std::min(kBlock, limit - i);
        if (std::memcmp(a.data() + i, b.data() + i, n * sizeof(double)) != 0)
            break;
        i += n;
    }
    // Comparing bits makes a NaN equal to the same NaN and tells 0.0 from -0.0, in line with
    // memcmp above.
    while (i < limit && std::bit_cast<std::uint64_t>(a[i]) == std::bit_cast<std::uint64_t>(b[i]))
        ++i;
    return i;
}

// The first index at which any field differs, or the shorter length; the first `from` are known alike.
int firstDifferingCandle(const CandleSeries &a, const CandleSeries &b, int from)
{
    const plot::Series *fa[] = {&a.open, &a.high, &a.low, &a.close, &a.volume};
    const plot::Series *fb[] = {&b.open, &b.high, &b.low, &b.close, &b.volume};
    // Starts at the shortest field length, then each field can only lower it. For 500 and 501
    // candles the limit is 500; if close differs at 499, volume is searched only below 499 and the
    // result is 499.
    size_t first = SIZE_MAX;
    for (int f = 0; f < 5; ++f)
        first = std::min({first, fa[f]->size(), fb[f]->size()});
    for (int f = 0; f < 5; ++f)
        first = firstDifferingBits(*fa[f], *fb[f], size_t(std::max(from, 0)), first);
    return int(first);
}

} // namespace

// Turns the candles into one array per field, all of the same length; no candles give empty
// arrays.
CandleSeries candleSeriesFromKlines(std::span<const market::Kline> klines)
{
    CandleSeries out;
    const size_t n = klines.size();
    out.open.resize(n);
    out.high.resize(n);
    out.low.resize(n);
    out.close.resize(n);
    out.volume.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.open[i] = klines[i].open;
        out.high[i] = klines[i].high;
        out.low[i] = klines[i].low;
        out.close[i] = klines[i].close;
        out.volume[i] = klines[i].volume;
    }
    return out;
}

IndicatorCache::IndicatorCache() = default;
IndicatorCache::~IndicatorCache() = default;

void IndicatorCache::beginCandleList(std::shared_ptr<const CandleSeries> candles, int knownSame)
{
    // The same list object again keeps all entries, so a changed list has to come as a new object.
    if (candles == m_candles)
        return;
    if (m_candles && candles) {
        // Candles below knownSame are not compared, so a value that is too high would hide a
        // change. Must run while m_candles is still the old list.
        m_firstChanged = firstDifferingCandle(*m_candles, *candles, knownSame);
        // Entries of the list before the previous one that nobody asked for again are stale.
        m_previous = std::move(m_entries);
    } else {
        // Without two lists there is nothing to continue from; -1 makes runStartOf() begin at
        // candle 0.
        m_firstChanged = -1;
        m_previous.clear();
    }
    m_entries.clear();
    m_candles = std::move(candles);
}

const CandleSeries &IndicatorCache::candles() const { return m_candles ? *m_candles : emptyCandleSeries(); }

void IndicatorCache::remove(std::string_view key)
{
    // Removed from both maps, or a later computation could still continue from the old result.
    if (const auto it = m_entries.find(key); it != m_entries.end())
        m_entries.erase(it);
    if (const auto it = m_previous.find(key); it != m_previous.end())
        m_previous.erase(it);
}

void IndicatorCache::clear()
{
    // The candle list itself stays, so the results can be computed again for it.
    m_entries.clear();
    m_previous.clear();
    m_firstChanged = -1;
}

void IndicatorCache::store(std::string_view key, std::type_index type, std::shared_ptr<const void> value,
                           std::type_index checkpointType, std::shared_ptr<const void> checkpoint)
{
    // The new result replaces the one of the previous list, so a computation must read its older
    // result before it stores.
    if (const auto it = m_previous.find(key); it != m_previous.end())
        m_previous.erase(it);
    m_entries.insert_or_assign(std::string(key), Entry{type, std::move(value), checkpointType, std::move(checkpoint)});
}

void IndicatorCache::reportTypeMismatch(std::string_view key)
{
    // A string_view need not end in a zero byte, so the length is passed along.
    qWarning().noquote() << "Indicator cache: entry" << QString::fromUtf8(key.data(), qsizetype(key.size()))
                         << "requested as another type; recomputed";
}

} // namespace indicators
