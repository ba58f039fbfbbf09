#include "chart/indicators/momentum_volume.h"

#include "alerts/rsi_divergence.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/series_primitives.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace indicators {

namespace {

size_t shortestOf(std::initializer_list<size_t> sizes) { return sizes.size() ? std::min(sizes) : 0; }

double positivePart(double v) { return v > 0 ? v : 0; }

double ratioOrHundred(double numerator, double divisor) { return divisor == 0 ? 100.0 : 100.0 * numerator / divisor; }

} // namespace

RsiSeries computeRsiSeries(std::span<const double> close)
{
    RsiSeries out;
    for (size_t p = 0; p < kRsiPanelPeriods.size(); ++p)
        out[p] = alerts::wilderRsiSeries(close, kRsiPanelPeriods[p]);
    return out;
}

KdjSeries computeKdj(std::span<const double> high, std::span<const double> low, std::span<const double> close)
{
    const size_t n = shortestOf({high.size(), low.size(), close.size()});
    KdjSeries out{plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent)};
    double k = 50, d = 50;
    for (size_t i = kKdjWindow - 1; i < n; ++i) {
        double highest = high[i - kKdjWindow + 1], lowest = low[i - kKdjWindow + 1];
        for (size_t w = i - kKdjWindow + 2; w <= i; ++w) {
            highest = std::max(highest, high[w]);
            lowest = std::min(lowest, low[w]);
        }
        const double rsv = highest == lowest ? 50.0 : 100.0 * (close[i] - lowest) / (highest - lowest);
        k = (2 * k + rsv) / 3;
        d = (2 * d + k) / 3;
        out.k[i] = k;
        out.d[i] = d;
        out.j[i] = 3 * k - 2 * d;
    }
    return out;
}

plot::Series computeObv(std::span<const double> close, std::span<const double> volume)
{
    const size_t n = shortestOf({close.size(), volume.size()});
    plot::Series out(n, plot::kAbsent);
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (close[i] > close[i - 1])
                total += volume[i];
            else if (close[i] < close[i - 1])
                total -= volume[i];
        }
        out[i] = total;
    }
    return out;
}

plot::Series computeMaObv(std::span<const double> obv)
{
    plot::Series filled(obv.begin(), obv.end());
    for (double &v : filled)
        if (std::isnan(v))
            v = 0;
    return simpleMovingAverage(filled, kMaObvPeriod);
}

BrarSeries computeBrar(std::span<const double> open, std::span<const double> high, std::span<const double> low,
                       std::span<const double> close)
{
    const size_t n = shortestOf({open.size(), high.size(), low.size(), close.size()});
    BrarSeries out{plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent)};
    // Each window is summed afresh: a running sum would carry rounding from window to window, and
    // 26 additions per candle stay far below the cost of drawing.
    for (size_t i = kBrarPeriod; i < n; ++i) {
        double arUp = 0, arDown = 0, brUp = 0, brDown = 0;
        for (size_t k = i - kBrarPeriod + 1; k <= i; ++k) {
            arUp += positivePart(high[k] - open[k]);
            arDown += positivePart(open[k] - low[k]);
            brUp += positivePart(high[k] - close[k - 1]);
            brDown += positivePart(close[k - 1] - low[k]);
        }
        out.ar[i] = ratioOrHundred(arUp, arDown);
        out.br[i] = ratioOrHundred(brUp, brDown);
    }
    return out;
}

WvfSeries computeWvf(std::span<const double> close, std::span<const double> low)
{
    const size_t n = shortestOf({close.size(), low.size()});
    WvfSeries out{plot::Series(n, plot::kAbsent), std::vector<bool>(n, false)};
    // Highest close of the last 22 candles through a monotonic queue of candidate indices.
    std::deque<size_t> maxQueue;
    for (size_t i = 0; i < n; ++i) {
        while (!maxQueue.empty() && !(close[maxQueue.back()] > close[i]))
            maxQueue.pop_back();
        maxQueue.push_back(i);
        if (maxQueue.front() + kWvfPeriod <= i)
            maxQueue.pop_front();
        if (i + 1 < size_t(kWvfPeriod))
            continue;
        const double highest = close[maxQueue.front()];
        if (highest > 0)
            out.values[i] = 100.0 * (highest - low[i]) / highest;
    }
    // Present values before each index, so that a window's completeness is one subtraction, and
    // the largest value of the last 50 through a second monotonic queue.
    std::vector<int> presentBefore(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        presentBefore[i + 1] = presentBefore[i] + (std::isfinite(out.values[i]) ? 1 : 0);
    auto windowComplete = [&](size_t i, int len) {
        return i + 1 >= size_t(len) && presentBefore[i + 1] - presentBefore[i + 1 - size_t(len)] == len;
    };
    std::deque<size_t> rangeQueue;
    for (size_t i = 0; i < n; ++i) {
        const double v = out.values[i];
        if (std::isfinite(v)) {
            while (!rangeQueue.empty() && !(out.values[rangeQueue.back()] > v))
                rangeQueue.pop_back();
            rangeQueue.push_back(i);
        }
        while (!rangeQueue.empty() && rangeQueue.front() + kWvfRangeWindow <= i)
            rangeQueue.pop_front();
        if (!std::isfinite(v) || !(v > 0))
            continue;
        bool hit = false;
        if (windowComplete(i, kWvfBandWindow)) {
            double sum = 0;
            for (size_t k = i + 1 - kWvfBandWindow; k <= i; ++k)
                sum += out.values[k];
            const double mean = sum / kWvfBandWindow;
            double squares = 0;
            for (size_t k = i + 1 - kWvfBandWindow; k <= i; ++k)
                squares += (out.values[k] - mean) * (out.values[k] - mean);
            hit = v >= mean + kWvfBandDeviations * std::sqrt(squares / kWvfBandWindow);
        }
        if (!hit && windowComplete(i, kWvfRangeWindow))
            hit = v >= kWvfRangeShare * std::max(0.0, out.values[rangeQueue.front()]);
        out.highFear[i] = hit;
    }
    return out;
}

const RsiSeries &rsiSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kRsi, [&] { return computeRsiSeries(cache.candles().close); });
}

const KdjSeries &kdjSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kKdj, [&] {
        const CandleSeries &c = cache.candles();
        return computeKdj(c.high, c.low, c.close);
    });
}

const plot::Series &obvSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kObv, [&] {
        const CandleSeries &c = cache.candles();
        return computeObv(c.close, c.volume);
    });
}

const plot::Series &maObvSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kMaObv, [&] { return computeMaObv(obvSeries(cache)); });
}

const BrarSeries &brarSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kBrar, [&] {
        const CandleSeries &c = cache.candles();
        return computeBrar(c.open, c.high, c.low, c.close);
    });
}

const WvfSeries &wvfSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kWvf, [&] {
        const CandleSeries &c = cache.candles();
        return computeWvf(c.close, c.low);
    });
}

const plot::Series &volumeMa5Series(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kVolumeMa5,
                              [&] { return simpleMovingAverage(cache.candles().volume, kVolumeMaShort); });
}

const plot::Series &volumeMa10Series(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kVolumeMa10,
                              [&] { return simpleMovingAverage(cache.candles().volume, kVolumeMaLong); });
}

} // namespace indicators
