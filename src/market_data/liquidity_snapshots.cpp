/*
 * Sorts an order book into equal price buckets around the mid price and derives walls, band totals
 * and pulled depth from them. liquidityBucketSizeFor picks the bucket size, liquidityBucketRange
 * the span, and buildLiquiditySnapshot fills both sides; the remaining functions only read
 * finished snapshots. Position j of a side is price bucket firstBucket + j, and the first bucket
 * moves with the mid, so snapshots are compared by price and only at equal bucket size.
 */
#include "market_data/liquidity_snapshots.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace market {
namespace {

constexpr double kBucketFractionOfPrice = 0.0005;  // 5 basis points
constexpr double kLiquidityLn10 = 2.302585092994046;
constexpr double kPulledNearBuckets = 2.0;
constexpr double kPulledEarlierShare = 0.5;
constexpr double kPulledRemainingShare = 0.2;

// Up to three buckets of one side, largest first.
QList<OrderBookWall> liquidityLargestWalls(const LiquiditySnapshot &s, const QList<float> &side)
{
    qsizetype top[kMaxOrderBookWalls];
    int found = 0;
    for (qsizetype j = 0; j < side.size(); ++j) {
        const float q = side[j];
        if (!(q > 0))
            continue;
        // Insertion into a short list kept largest first; the strict comparison leaves the lower
        // bucket ahead among equals. With three places, depths 3, 9, 5, 7 become 9, 5, 3 and then
        // 9, 7, 5.
        int at = found;
        while (at > 0 && side[top[at - 1]] < q)
            --at;
        if (at >= kMaxOrderBookWalls)
            continue;
        // Starts at the last place at most, so in a full list the smallest wall drops out and
        // nothing is written past the array.
        for (int k = std::min(found, kMaxOrderBookWalls - 1); k > at; --k)
            top[k] = top[k - 1];
        top[at] = j;
        found = std::min(found + 1, kMaxOrderBookWalls);
    }
    QList<OrderBookWall> out;
    out.reserve(found);
    for (int k = 0; k < found; ++k) {
        const double price = s.centrePrice(top[k]);
        out.append({price, double(side[top[k]]), (price - s.midPrice) / s.midPrice * 100});
    }
    return out;
}

// A snapshot with another bucket size, or one whose range does not reach the price, counts as not
// holding the amount.
bool liquidityHoldsAtLeast(const LiquiditySnapshot &s, const QList<float> &side, double bucketSize, double price, double amount)
{
    if (s.bucketSize != bucketSize)
        return false;
    const qint64 index = qint64(std::floor(price / bucketSize)) - s.firstBucket;
    if (index < 0 || index >= side.size())
        return false;
    return side[qsizetype(index)] >= amount;
}

} // namespace

// Rounds 0.05 % of the price to 1, 2, 5 or 10 times a power of ten. A price of 60000 gives x = 30,
// e = 1, p = 10 and m = 3, hence a size of 20; a price of 100 gives 0.05. An unusable price gives
// 1, since the logarithm needs a positive finite number.
double liquidityBucketSize(double price)
{
    if (!(price > 0) || !std::isfinite(price))
        return 1;
    const double x = price * kBucketFractionOfPrice;
    const int e = int(std::floor(std::log(x) / kLiquidityLn10));
    double p = 1;
    if (e >= 0) {
        for (int i = 0; i < e; ++i)
            p *= 10;
    } else {
        p = std::pow(10.0, double(e));
    }
    const double m = x / p;
    double step = 10;
    if (m < 1.5)
        step = 1;
    else if (m < 3.5)
        step = 2;
    else if (m < 7.5)
        step = 5;
    return step * p;
}

std::optional<LiquidityBucketRange> liquidityBucketRange(double mid, double bucketSize)
{
    if (!(mid > 0) || !std::isfinite(mid) || !(bucketSize > 0) || !std::isfinite(bucketSize))
        return std::nullopt;
    LiquidityBucketRange range;
    range.lower = 0.95 * mid;
    range.upper = 1.05 * mid;
    // Both end buckets are included: a mid of 101 with size 0.5 spans 95.95 to 106.05, which is
    // buckets 191 to 212, 22 in all.
    const double first = std::floor(range.lower / bucketSize);
    const double last = std::floor(range.upper / bucketSize);
    // Both indexes as doubles first: only values far inside 64 bits are converted.
    constexpr double kIndexLimit = 4503599627370496.0;  // 2^52
    if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first) > kIndexLimit || std::abs(last) > kIndexLimit)
        return std::nullopt;
    if (last - first + 1 > double(kMaxLiquidityBuckets))
        return std::nullopt;
    range.firstBucket = qint64(first);
    range.count = qint64(last) - range.firstBucket + 1;
    if (range.count <= 0)
        return std::nullopt;
    return range;
}

// Keeps the current size while it still yields a usable number of buckets, because a change makes
// neighbouring snapshots incomparable for detectPulledLiquidity. Two buckets are held back from
// the maximum, as rounding both ends down can push the real count above this quotient.
double liquidityBucketSizeFor(std::optional<double> current, double mid)
{
    if (current && *current > 0 && std::isfinite(*current) && mid > 0 && std::isfinite(mid)) {
        const double buckets = 2 * kLiquidityBandFraction * mid / *current;
        if (buckets >= double(kMinLiquidityBuckets) && buckets <= double(kMaxLiquidityBuckets - 2))
            return *current;
    }
    return liquidityBucketSize(mid);
}

std::optional<LiquiditySnapshot> buildLiquiditySnapshot(const LiquidityWindow &window, qint64 timeMs, double bucketSize)
{
    const std::optional<LiquidityBucketRange> range = liquidityBucketRange(window.midPrice, bucketSize);
    if (!range)
        return std::nullopt;
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.midPrice = window.midPrice;
    s.bucketSize = bucketSize;
    s.firstBucket = range->firstBucket;
    // Each side spans the whole range, so one index is valid for both.
    s.bids = QList<float>(qsizetype(range->count), 0.0f);
    s.asks = QList<float>(qsizetype(range->count), 0.0f);
    addLiquidityLevels(window.bids.begin(), window.bids.end(), *range, bucketSize, s.bids.data());
    addLiquidityLevels(window.asks.begin(), window.asks.end(), *range, bucketSize, s.asks.data());
    return s;
}

OrderBookSummary summarizeOrderBook(const LiquiditySnapshot &snapshot, std::optional<double> spread)
{
    OrderBookSummary out;
    out.bandTotals.reserve(std::size(kDepthBandPercents));
    for (const double band : kDepthBandPercents) {
        DepthBandTotals totals{band, 0, 0};
        for (qsizetype j = 0; j < snapshot.bucketCount(); ++j) {
            // Distance is taken from the bucket's centre, and the bands are cumulative: a bucket
            // 0.4 % away counts in every band of at least 0.4 %.
            const double distance = std::fabs(snapshot.centrePrice(j) - snapshot.midPrice) / snapshot.midPrice * 100;
            if (distance > band)
                continue;
            totals.bidTotal += snapshot.bids[j];
            totals.askTotal += snapshot.asks[j];
        }
        out.bandTotals.append(totals);
    }
    out.bidWalls = liquidityLargestWalls(snapshot, snapshot.bids);
    out.askWalls = liquidityLargestWalls(snapshot, snapshot.asks);
    out.spread = spread;
    return out;
}

// Median over the filled buckets of both sides, 0 when there are none. For an even count it is the
// upper of the middle two: 1, 2, 3, 4 gives 3. nth_element suffices because only that one position
// must be right.
double medianDepth(const LiquiditySnapshot &snapshot)
{
    std::vector<float> values;
    values.reserve(size_t(snapshot.bids.size() + snapshot.asks.size()));
    for (const QList<float> *side : {&snapshot.bids, &snapshot.asks})
        for (const float q : *side)
            if (q > 0)
                values.push_back(q);
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Reports prices where a large depth of the previous snapshot has mostly gone in the current one.
// With a median of 10 and a multiple of 4 the threshold is 40: a bucket that held 50 counts if
// each earlier snapshot held at least 20 there and at most 10 is left now.
QList<LiquidityEventPoint> detectPulledLiquidity(const LiquiditySnapshot &previous, const LiquiditySnapshot &current,
                                                 std::span<const LiquiditySnapshot> earlier, double multiple)
{
    QList<LiquidityEventPoint> events;
    const double a = previous.bucketSize;
    if (current.bucketSize != a)
        return events;
    const double median = medianDepth(previous);
    if (!(median > 0))
        return events;
    const double threshold = median * multiple;
    // Prices between the two mids, and two buckets beyond, are left out, since depth there can
    // also vanish by being traded. Mids of 100 and 101 with size 0.5 exclude 99 to 102.
    const double lo = std::min(previous.midPrice, current.midPrice) - kPulledNearBuckets * a;
    const double hi = std::max(previous.midPrice, current.midPrice) + kPulledNearBuckets * a;

    const auto scanSide = [&](QList<float> LiquiditySnapshot::*side) {
        const QList<float> &was = previous.*side;
        const QList<float> &now = current.*side;
        for (qsizetype j = 0; j < was.size(); ++j) {
            const double w = was[j];
            if (w < threshold)
                continue;
            const double price = previous.centrePrice(j);
            if (lo <= price && price <= hi)
                continue;
            // The position is worked out anew from the price, as the current range may start at
            // another bucket. A price outside that range is skipped: its depth is unknown, not
            // gone.
            const qint64 i = qint64(std::floor(price / current.bucketSize)) - current.firstBucket;
            if (i < 0 || i >= now.size())
                continue;
            // An empty list of earlier snapshots passes this test, so the previous one then
            // decides alone.
            const bool heldBefore = std::all_of(earlier.begin(), earlier.end(), [&](const LiquiditySnapshot &e) {
                return liquidityHoldsAtLeast(e, e.*side, a, price, threshold * kPulledEarlierShare);
            });
            if (!heldBefore)
                continue;
            if (now[qsizetype(i)] <= kPulledRemainingShare * w)
                events.append({current.timeMs, price});
        }
    };
    scanSide(&LiquiditySnapshot::bids);
    scanSide(&LiquiditySnapshot::asks);
    return events;
}

} // namespace market
