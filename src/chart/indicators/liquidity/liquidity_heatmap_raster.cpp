/*
 * Turns order-book snapshots into a small heatmap picture through numbered steps that build on
 * each other's arrays. Snapshots are filtered to one bucket size, clipped to a span and summed
 * into a grid of columns and rows. Ranks taken from that grid set a log scale, which gives each
 * cell its colour position and alpha. The last steps tone down brief walls and write the bytes,
 * which liquidityRasterImage can then repack for painting. The cell arrays share one layout,
 * column plus width times row, so they must be indexed alike.
 */
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace indicators {

namespace {

constexpr int kHeatNeighbourRows = 8;
constexpr double kHeatLowQuantile = 0.05;
// Below this log distance the scale counts as flat, which avoids dividing by a spread of nearly
// zero.
constexpr double kHeatSpreadFloor = 1e-9;
constexpr double kHeatWallFrom = 2.0;
// Together with kHeatWallFrom this sets the strength ramp: a ratio of 2 scores 0 and a ratio of 5
// scores 1, since 5 / 2 = 2.5.
const double kHeatWallLogDivisor = std::log(2.5);
constexpr double kHeatTopFrom = 0.85;
constexpr double kHeatBaseAlpha = 0.2;
constexpr int kHeatMinPersistColumns = 3;
// Bucket indices beyond this magnitude are not counted, so that spans, their differences and the
// band doubling stay far inside 64 bits.
constexpr qint64 kHeatIndexLimit = qint64(1) << 52;

// One usable snapshot with its derived bucket indices. The pointer refers into the caller's span,
// so a sample must not outlive the call. The span fields are filled in step 4, after the reach is
// known.
struct HeatSample {
    const market::LiquiditySnapshot *snapshot = nullptr;
    qint64 centre = 0;
    qint64 spanStart = 0;  // inclusive
    qint64 spanEnd = -1;   // inclusive; below spanStart when empty
    bool isolated = false;
};

struct HeatCompareExchange {
    quint8 low, high;
};

// Batcher's odd-even merge sort of 16 places, made at compile time so that the sort below is
// unrolled and its values stay in registers.
template<typename Emit>
constexpr void heatForEachCompareExchange(Emit emit)
{
    // The 16 places match the neighbour buffer in strengthAt: 8 rows above and 8 below. The two
    // must change together.
    constexpr int n = 2 * kHeatNeighbourRows;
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < k && i + j + k < n; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                        emit(i + j, i + j + k);
}

// Counts the pairs in a first run so that the array in heatSortNetwork can have its exact size;
// both runs use the same generator and so agree. For 16 places the count is 63.
constexpr int heatNetworkSize()
{
    int count = 0;
    heatForEachCompareExchange([&count](int, int) { ++count; });
    return count;
}

constexpr std::array<HeatCompareExchange, heatNetworkSize()> heatSortNetwork()
{
    std::array<HeatCompareExchange, heatNetworkSize()> out{};
    int at = 0;
    heatForEachCompareExchange([&](int low, int high) { out[size_t(at++)] = {quint8(low), quint8(high)}; });
    return out;
}

constexpr auto kHeatSortNetwork = heatSortNetwork();

template<size_t... I>
inline void heatSortUnrolled(float *v, std::index_sequence<I...>)
{
    const auto exchange = [v](HeatCompareExchange x) {
        const float a = v[x.low], b = v[x.high];
        v[x.low] = std::min(a, b);
        v[x.high] = std::max(a, b);
    };
    (exchange(kHeatSortNetwork[I]), ...);
}

// Sorts 16 values ascending by the fixed network (no data-dependent branches).
inline void heatSort16(float *v) { heatSortUnrolled(v, std::make_index_sequence<kHeatSortNetwork.size()>()); }

float heatDepth(float v) { return std::isfinite(v) ? v : 0.0f; }

bool heatSampleUsable(const market::LiquiditySnapshot &s)
{
    // Later steps divide by the bucket size and take the price's bucket as the centre, so both
    // must be finite and positive.
    if (!std::isfinite(s.midPrice) || s.midPrice <= 0 || !std::isfinite(s.bucketSize) || s.bucketSize <= 0)
        return false;
    // The range is tested while the value is still a double, because converting one that does not
    // fit to qint64 is undefined behaviour.
    const double centre = std::floor(s.midPrice / s.bucketSize);
    if (!std::isfinite(centre) || std::abs(centre) > double(kHeatIndexLimit))
        return false;
    // Both sides are read with the same index k, so lists of unequal length would be read past the
    // end.
    if (s.asks.size() != s.bids.size())
        return false;
    return s.firstBucket >= -kHeatIndexLimit && s.firstBucket <= kHeatIndexLimit && s.bids.size() <= kHeatIndexLimit;
}

} // namespace

std::optional<LiquidityRaster> rasterizeLiquidityHeatmap(std::span<const market::LiquiditySnapshot> input,
                                                          const LiquiditySettings &settings)
{
    if (!settings.bids && !settings.asks)
        return std::nullopt;

    // 1. Samples of the last usable sample's bucket size, in order.
    double bucketSize = 0;
    // Searches from the back, so the newest usable sample decides the bucket size for the whole
    // picture.
    for (auto it = input.rbegin(); it != input.rend(); ++it)
        if (heatSampleUsable(*it)) {
            bucketSize = it->bucketSize;
            break;
        }
    if (bucketSize <= 0)
        return std::nullopt;
    std::vector<HeatSample> samples;
    samples.reserve(input.size());
    // A bucket index means a different price under another bucket size, so samples with another
    // size cannot share the grid. The exact comparison is intended for a value copied from one of
    // these samples.
    for (const market::LiquiditySnapshot &s : input)
        if (s.bucketSize == bucketSize && heatSampleUsable(s))
            samples.push_back({&s, qint64(std::floor(s.midPrice / bucketSize))});
    const qsizetype n = qsizetype(samples.size());

    // 2. Isolated samples: at least 30 s from both neighbours.
    if (n >= 2)
        for (qsizetype j = 0; j < n; ++j) {
            // The differences assume samples in ascending time order. The first and last sample
            // have only one neighbour to be far from, and a lone sample never gets here and stays
            // not isolated.
            const qint64 t = samples[j].snapshot->timeMs;
            const bool farFromPrevious = j == 0 || t - samples[j - 1].snapshot->timeMs >= kLiquidityIsolationMs;
            const bool farFromNext = j == n - 1 || samples[j + 1].snapshot->timeMs - t >= kLiquidityIsolationMs;
            samples[j].isolated = farFromPrevious && farFromNext;
        }

    // 3. The reach of the isolated samples, counting both sides whatever the settings.
    std::optional<qint64> reach;
    for (const HeatSample &h : samples) {
        if (!h.isolated)
            continue;
        const market::LiquiditySnapshot &s = *h.snapshot;
        // Takes the greatest distance from the centre at which an isolated sample has depth. With
        // centre 100 and depth at buckets 93 to 104 the reach is 7. It stays unset when no
        // isolated sample has depth, and then nothing is clipped.
        for (qsizetype k = 0; k < s.bids.size(); ++k)
            if (heatDepth(s.bids[k]) > 0 || heatDepth(s.asks[k]) > 0)
                reach = std::max(reach.value_or(0), std::abs(s.firstBucket + k - h.centre));
    }

    // 4. and 5. Spans, then the rows, doubling the band until at most 600 rows remain.
    qint64 lowest = std::numeric_limits<qint64>::max();
    qint64 highest = std::numeric_limits<qint64>::min();
    for (HeatSample &h : samples) {
        h.spanStart = h.snapshot->firstBucket;
        h.spanEnd = h.snapshot->firstBucket + h.snapshot->bucketCount() - 1;
        if (reach) {
            // The reach applies to every sample, not just the isolated ones, and moves with each
            // sample's own centre. A span can become empty here; it is then left out of the price
            // range, and the loop in step 7 does not run for it.
            h.spanStart = std::max(h.spanStart, h.centre - *reach);
            h.spanEnd = std::min(h.spanEnd, h.centre + *reach);
        }
        if (h.spanEnd < h.spanStart)
            continue;
        lowest = std::min(lowest, h.spanStart);
        highest = std::max(highest, h.spanEnd);
    }
    if (highest < lowest)
        return std::nullopt;
    qint64 band = std::max(1, settings.band);
    qint64 topRow = highest / band;
    qint64 bottomRow = lowest / band;
    // Both ends are divided again from the bucket indices after each doubling. Buckets 60000 to
    // 60999 at band 1 make 1000 rows; at band 2 they make rows 30000 to 30499, which is 500 and
    // fits.
    while (topRow - bottomRow + 1 > kLiquidityMaxRows) {
        band *= 2;
        topRow = highest / band;
        bottomRow = lowest / band;
    }
    const int height = int(topRow - bottomRow + 1);

    // 6. Columns of k consecutive samples.
    const qsizetype perColumn = (n + kLiquidityMaxColumns - 1) / kLiquidityMaxColumns;
    // Both divisions round up. With 5000 samples each column takes 3, giving 1667 columns, the
    // last of which holds 2.
    const int width = int((n + perColumn - 1) / perColumn);
    std::vector<char> isolatedColumn(size_t(width), 1);
    QList<qint64> columnStarts(width);
    for (int c = 0; c < width; ++c) {
        const qsizetype from = c * perColumn;
        const qsizetype to = std::min(n, from + perColumn);
        columnStarts[c] = samples[from].snapshot->timeMs;
        // One sample with a close neighbour is enough to make the whole column not isolated.
        for (qsizetype j = from; j < to; ++j)
            if (!samples[j].isolated)
                isolatedColumn[c] = 0;
    }

    // 7. Depth grid: each sample's buckets summed per row, the largest row total of the column's
    // samples kept.
    const size_t cells = size_t(width) * size_t(height);
    std::vector<float> depth(cells, 0.0f);
    for (qsizetype j = 0; j < n; ++j) {
        const HeatSample &h = samples[j];
        const market::LiquiditySnapshot &s = *h.snapshot;
        const int column = int(j / perColumn);
        qint64 row = std::numeric_limits<qint64>::min();
        float total = 0;
        const auto flush = [&] {
            if (total > 0) {
                float &cell = depth[size_t(column) + size_t(width) * size_t(topRow - row)];
                // Takes the maximum, not the sum, so an order resting through several samples of a
                // column is not counted again for each. Row totals of 7 and 5 give 7.
                cell = std::max(cell, total);
            }
        };
        // Bucket indices ascend, so the buckets of one row come together and a row is finished
        // when r changes. The starting row value matches no real row, and its total of 0 makes the
        // first flush write nothing. The last row needs the flush after the loop.
        for (qint64 i = h.spanStart; i <= h.spanEnd; ++i) {
            const qsizetype k = qsizetype(i - s.firstBucket);
            const float d = (settings.bids ? heatDepth(s.bids[k]) : 0.0f) + (settings.asks ? heatDepth(s.asks[k]) : 0.0f);
            const qint64 r = i / band;
            if (r != row) {
                flush();
                row = r;
                total = 0;
            }
            if (d > 0)
                total += d;
        }
        flush();
    }

    // 8. Strength: a cell against the median of the positive cells within 8 rows of its column.
    // It only matters for cells above the typical position, so it is worked out for those alone
    // (step 12); cells without depth have none.
    const auto strengthAt = [&](int c, int r) -> double {
        float neighbours[2 * kHeatNeighbourRows];
        int count = 0;
        const size_t w = size_t(width);
        for (int rr = std::max(0, r - kHeatNeighbourRows), last = std::min(height - 1, r + kHeatNeighbourRows); rr <= last; ++rr) {
            const float v = depth[size_t(c) + w * size_t(rr)];
            if (rr != r && v > 0)
                neighbours[count++] = v;
        }
        // With no neighbour to compare against the cell counts as infinitely strong, which step 12
        // clamps to a full score of 1.
        if (count == 0)
            return std::numeric_limits<double>::infinity();
        // At most 16 values, sorted by a fixed network of compare-exchanges (no data-dependent
        // branches); the unused places hold +inf and sort last.
        for (int i = count; i < 2 * kHeatNeighbourRows; ++i)
            neighbours[i] = std::numeric_limits<float>::infinity();
        heatSort16(neighbours);
        // For an even count this is the upper of the two middle values: neighbours 1, 2, 3 and 8
        // give 3, so a depth of 9 has strength 3.
        return double(depth[size_t(c) + w * size_t(r)]) / double(neighbours[count / 2]);
    };

    // 9. The distribution: interior cells, else every cell with depth.
    std::vector<float> distribution;
    distribution.reserve(cells / 2);
    for (int r = 1; r + 1 < height; ++r)
        for (int c = 0; c < width; ++c) {
            const size_t at = size_t(c) + size_t(width) * size_t(r);
            // Cells at the edge of a depth area are left out because their row may hold only part
            // of a band's buckets, which would pull the low ranks down.
            if (depth[at] > 0 && depth[at - size_t(width)] > 0 && depth[at + size_t(width)] > 0)
                distribution.push_back(depth[at]);
        }
    const auto spansValues = [&] {
        const auto [lo, hi] = std::minmax_element(distribution.begin(), distribution.end());
        return *lo < *hi;
    };
    // The empty test must come first, since spansValues reads through the iterators it gets. Equal
    // values give no scale, so the wider set is tried as well.
    if (distribution.empty() || !spansValues()) {
        distribution.clear();
        for (float d : depth)
            if (d > 0)
                distribution.push_back(d);
    }
    if (distribution.empty())
        return std::nullopt;

    // 10. References and positions on the log scale. Only three ranks of the sorted list are
    // needed, so each is selected in place rather than sorting the whole list.
    const size_t m = distribution.size();
    const auto rankValue = [&](size_t k) {
        // This reorders the list, but a rank's value does not depend on the order, so the calls
        // below can follow one another. Each k must be below m.
        std::nth_element(distribution.begin(), distribution.begin() + qsizetype(k), distribution.end());
        return double(distribution[k]);
    };
    const double clipShare = 1.0 - settings.clip / 100.0;
    // With 200 values and a clip of 25 the high reference is rank 150. A clip of 0 would give rank
    // 200, one past the end, hence the limit of m - 1.
    const size_t highAt = std::min(m - 1, size_t(std::max(0.0, std::floor(clipShare * double(m)))));
    const double high = rankValue(highAt);
    const double typical = rankValue(m / 2);
    const double lowLog = std::log(rankValue(size_t(std::floor(double(m) * kHeatLowQuantile))));
    const double spread = std::log(high) - lowLog;
    const bool spreadUsable = spread > kHeatSpreadFloor;
    const auto position = [&](double x) {
        // With low 10 and high 1000, a depth of 100 lands at 0.5. Values outside the references
        // are clamped, and a flat scale puts everything in the middle.
        return spreadUsable ? std::clamp((std::log(x) - lowLog) / spread, 0.0, 1.0) : 0.5;
    };
    const double typicalPos = position(typical);

    // 11. Isolated columns averaged with their isolated neighbours.
    std::vector<float> smoothed;
    const bool anyIsolated = std::find(isolatedColumn.begin(), isolatedColumn.end(), 1) != isolatedColumn.end();
    if (anyIsolated) {
        // Results go into a copy while the averages read depth, so a column already smoothed does
        // not feed into the next.
        smoothed = depth;
        for (int c = 0; c < width; ++c) {
            if (!isolatedColumn[size_t(c)])
                continue;
            for (int r = 0; r < height; ++r) {
                const size_t at = size_t(c) + size_t(width) * size_t(r);
                if (depth[at] <= 0)
                    continue;
                // The cell itself weighs 2 and each isolated neighbour with depth weighs 1. A
                // depth of 8 with one neighbour of 4 gives (16 + 4) / 3, about 6.67. Neighbours
                // without depth do not pull the average down.
                double sum = 2.0 * depth[at];
                int weight = 2;
                for (int nc : {c - 1, c + 1}) {
                    if (nc < 0 || nc >= width || !isolatedColumn[size_t(nc)])
                        continue;
                    const float v = depth[size_t(nc) + size_t(width) * size_t(r)];
                    if (v > 0) {
                        sum += v;
                        ++weight;
                    }
                }
                smoothed[at] = float(sum / weight);
            }
        }
    }
    const std::vector<float> &smooth = anyIsolated ? smoothed : depth;

    // 12. Colour position and alpha per cell; a negative colour position marks a cell left clear.
    const QList<quint32> palette = resolveLiquidityPalette(settings);
    std::vector<float> baseAlpha(cells, 0.0f), finalAlpha(cells, 0.0f), colourAt(cells, -1.0f);
    std::vector<char> wall(cells, 0);
    const double minDepth = settings.minLevel * typical;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const size_t at = size_t(c) + size_t(width) * size_t(r);
            const double d = depth[at];
            // Skipped cells keep colour position -1, which step 14 reads as clear. With minLevel
            // 0.5 and a typical depth of 40, depths below 20 are skipped.
            if (d <= 0 || d < minDepth)
                continue;
            // A flat scale cannot rank cells, so they are all drawn opaque in the middle colour
            // and none is marked as a wall.
            if (!spreadUsable) {
                baseAlpha[at] = finalAlpha[at] = 1.0f;
                colourAt[at] = 0.5f;
                continue;
            }
            const double rawPos = position(d);
            const double smoothPos = smooth[at] == depth[at] ? rawPos : position(smooth[at]);
            double strengthScore = 0;
            if (rawPos > typicalPos) {
                const double s = strengthAt(c, r);
                if (s > kHeatWallFrom)
                    strengthScore = std::clamp(std::log(s / kHeatWallFrom) / kHeatWallLogDivisor, 0.0, 1.0);
            }
            // Being near the top of the scale makes a wall without standing out from its
            // neighbours: position 0.925 scores 0.5. The greater of the two scores counts.
            const double topScore = std::clamp((rawPos - kHeatTopFrom) / (1.0 - kHeatTopFrom), 0.0, 1.0);
            const double wallScore = std::max(strengthScore, topScore);
            const double base = kHeatBaseAlpha * smoothPos;
            baseAlpha[at] = float(base);
            // The score closes the gap between the base alpha and 1. A smoothed position of 0.5
            // gives base 0.1, and a score of 0.5 lifts it to 0.55.
            finalAlpha[at] = float(base + (1.0 - base) * wallScore);
            // Walls are coloured by their own depth, so averaging with neighbouring columns does
            // not dull them.
            colourAt[at] = float(wallScore > 0 ? rawPos : smoothPos);
            wall[at] = wallScore > 0 ? 1 : 0;
        }

    // 13. Walls that stood too briefly lose their emphasis, unless they reach the newest column.
    const qint64 endTimeMs = samples.back().snapshot->timeMs + kLiquidityColumnTailMs;
    // A picture shorter than 30 s or 3 columns could not show a wall standing long enough, so the
    // check is left out there.
    if (endTimeMs - columnStarts[0] >= kLiquidityIsolationMs && width >= kHeatMinPersistColumns)
        for (int r = 0; r < height; ++r) {
            const size_t rowAt = size_t(width) * size_t(r);
            int c = 0;
            while (c < width) {
                if (!wall[rowAt + size_t(c)]) {
                    ++c;
                    continue;
                }
                const int s = c;
                while (c < width && wall[rowAt + size_t(c)])
                    ++c;
                const int e = c;
                // A run lasts from its first column to the start of the column after it, and e
                // equal to width means it is still standing. With columns 5 s apart, 4 columns
                // make 20 s and lose the emphasis, while 6 make 30 s and keep it. Only the alpha
                // falls back; the colour stays.
                if (e < width
                    && (columnStarts[e] - columnStarts[s] < kLiquidityIsolationMs || e - s < kHeatMinPersistColumns))
                    for (int k = s; k < e; ++k)
                        finalAlpha[rowAt + size_t(k)] = baseAlpha[rowAt + size_t(k)];
            }
        }

    // 14. Premultiplied RGBA bytes.
    LiquidityRaster raster;
    // Starts as all zero bytes, so cells skipped below come out fully transparent.
    raster.pixels = QByteArray(qsizetype(cells) * 4, '\0');
    auto *px = reinterpret_cast<uchar *>(raster.pixels.data());
    const auto channel = [](double v) { return uchar(std::clamp(std::lround(v * 255.0), 0L, 255L)); };
    for (size_t at = 0; at < cells; ++at) {
        if (colourAt[at] < 0)
            continue;
        const double a = finalAlpha[at];
        const LiquidityColorF k = paletteColorFAt(palette, colourAt[at]);
        px[at * 4 + 0] = channel(k.r * a);
        px[at * 4 + 1] = channel(k.g * a);
        px[at * 4 + 2] = channel(k.b * a);
        px[at * 4 + 3] = channel(a);
    }

    // 15.
    raster.width = width;
    raster.height = height;
    raster.topRow = topRow;
    raster.rowPriceStep = bucketSize * double(band);
    raster.columnStartTimesMs = std::move(columnStarts);
    raster.endTimeMs = endTimeMs;
    return raster;
}

QImage liquidityRasterImage(const LiquidityRaster &raster)
{
    // Guards the reads below: a default raster, or one with fewer bytes than its size calls for,
    // gives a null image.
    if (raster.width <= 0 || raster.height <= 0 || raster.pixels.size() < qsizetype(raster.width) * raster.height * 4)
        return {};
    QImage image(raster.width, raster.height, QImage::Format_ARGB32_Premultiplied);
    const auto *px = reinterpret_cast<const uchar *>(raster.pixels.constData());
    for (int y = 0; y < raster.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *from = px + size_t(y) * size_t(raster.width) * 4;
        // The raster stores bytes in the order red, green, blue, alpha, while QRgb is a number
        // with alpha in the top bits. Building it by shifts gives the right value on any byte
        // order.
        for (int x = 0; x < raster.width; ++x, from += 4)
            line[x] = (QRgb(from[3]) << 24) | (QRgb(from[0]) << 16) | (QRgb(from[1]) << 8) | QRgb(from[2]);
    }
    return image;
}

} // namespace indicators
