#pragma once
// Samples of an order book in fixed price buckets within 5 % of the mid price, and what the
// chart reads from them: depth bands, walls, the spread and pulled liquidity.
#include <QList>

#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace market {

// Resting quantity per price bucket at one moment. Bucket j covers prices from
// (firstBucket + j) × bucketSize up to the next bucket.
struct LiquiditySnapshot {
    qint64 timeMs = 0;  // epoch ms, UTC
    double midPrice = 0;
    double bucketSize = 0;
    qint64 firstBucket = 0;
    QList<float> bids;
    QList<float> asks;  // same length as bids

    qsizetype bucketCount() const { return bids.size(); }
    double centrePrice(qsizetype j) const { return (double(firstBucket + j) + 0.5) * bucketSize; }
};

struct DepthBandTotals {
    double bandPercent = 0;
    double bidTotal = 0;
    double askTotal = 0;
};

struct OrderBookWall {
    double price = 0;            // centre price of the bucket
    double size = 0;             // the bucket's quantity
    double distancePercent = 0;  // signed, positive above the mid price
};

struct OrderBookSummary {
    QList<DepthBandTotals> bandTotals;  // 0.5 %, 1 % and 2 %
    QList<OrderBookWall> bidWalls;      // up to three, largest first
    QList<OrderBookWall> askWalls;
    std::optional<double> spread;       // best ask minus best bid
};

// A large resting order that vanished while the price stayed away from it.
struct LiquidityEventPoint {
    qint64 timeMs = 0;
    double price = 0;
};

inline constexpr double kLiquidityBandFraction = 0.05;
inline constexpr double kDepthBandPercents[] = {0.5, 1.0, 2.0};
inline constexpr int kMaxOrderBookWalls = 3;
inline constexpr double kDefaultPulledMultiple = 5.0;
// Samples that must already be queued before a new one is compared: the previous one and five before it.
inline constexpr int kPulledEarlierSamples = 5;
inline constexpr int kMaxLiquiditySamples = 2160;  // three hours of 5 s samples
inline constexpr int kMaxLiquidityEvents = 200;

// The most buckets a sample holds per side; a band of ±5 % in buckets of about 0.05 % of the
// price needs 140 to 350. A feed whose fixed bucket size no longer fits its mid price (more than
// this, or fewer than kMinLiquidityBuckets) takes the size that fits the mid again.
inline constexpr qint64 kMaxLiquidityBuckets = 1024;
inline constexpr qint64 kMinLiquidityBuckets = 16;

// A value of the 1-2-5 series near 0.05 % of the price; 1 for a price that is not above 0.
double liquidityBucketSize(double price);

// The bucket range of a sample around `mid`: none unless mid and bucket size are finite and
// positive, every index fits far inside 64 bits and the count is at most kMaxLiquidityBuckets.
struct LiquidityBucketRange {
    qint64 firstBucket = 0;
    qint64 count = 0;
    double lower = 0;  // prices outside [lower, upper] are left out
    double upper = 0;
};
std::optional<LiquidityBucketRange> liquidityBucketRange(double mid, double bucketSize);

// The bucket size a feed samples with: `current` while its sample around `mid` has between
// kMinLiquidityBuckets and kMaxLiquidityBuckets buckets, else the size that fits `mid`.
double liquidityBucketSizeFor(std::optional<double> current, double mid);

// The levels of a book within its sample band, copied so that the sample can be built on another
// thread: bids highest first, asks lowest first.
struct LiquidityWindow {
    double midPrice = 0;
    std::vector<std::pair<double, double>> bids;
    std::vector<std::pair<double, double>> asks;
    qsizetype levelCount() const { return qsizetype(bids.size() + asks.size()); }
};
std::optional<LiquiditySnapshot> buildLiquiditySnapshot(const LiquidityWindow &window, qint64 timeMs, double bucketSize);

// Adds the levels of [begin, end), walked outward from the mid price and all inside the range's
// band, to `out` (range.count floats). Sorted walks visit each bucket in one run: the run is summed
// in double and stored once.
template<typename It>
void addLiquidityLevels(It begin, It end, const LiquidityBucketRange &range, double bucketSize, float *out)
{
    qint64 current = -1;
    double sum = 0;
    for (It it = begin; it != end; ++it) {
        const double price = it->first;
        if (!(price >= range.lower && price <= range.upper))
            break;
        const qint64 index = qint64(std::floor(price / bucketSize)) - range.firstBucket;
        if (index < 0 || index >= range.count)
            continue;
        if (index != current) {
            if (current >= 0)
                out[current] = float(sum);
            current = index;
            sum = 0;
        }
        sum += it->second;
    }
    if (current >= 0)
        out[current] = float(sum);
}

OrderBookSummary summarizeOrderBook(const LiquiditySnapshot &snapshot, std::optional<double> spread);

// The median of the non-empty buckets of both sides; 0 when all are empty.
double medianDepth(const LiquiditySnapshot &snapshot);

// Buckets that held at least `multiple` × the previous sample's median depth in the previous
// sample and half of that in each earlier one, lie more than two buckets outside both mid
// prices, and hold at most a fifth of it now. Bids first, then asks, lowest price first.
QList<LiquidityEventPoint> detectPulledLiquidity(const LiquiditySnapshot &previous, const LiquiditySnapshot &current,
                                                 std::span<const LiquiditySnapshot> earlier, double multiple);

} // namespace market
