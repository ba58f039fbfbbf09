#include "chart/indicators/oscillators.h"

#include "alerts/rsi_divergence.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/series_primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace indicators {

namespace {

bool oscDefined(double v) { return !std::isnan(v); }

} // namespace

plot::Series smaOfDefined(std::span<const double> values, int n)
{
    const int len = int(values.size());
    plot::Series out(values.size(), plot::kAbsent);
    if (n < 1)
        return out;
    for (int j = n - 1; j < len; ++j) {
        double sum = 0;
        bool all = true;
        for (int i = j - n + 1; i <= j; ++i) {
            if (!oscDefined(values[size_t(i)])) {
                all = false;
                break;
            }
            sum += values[size_t(i)];
        }
        if (all)
            out[size_t(j)] = sum / n;
    }
    return out;
}

plot::Series wilderSmoothSparse(std::span<const double> values, int n)
{
    plot::Series out(values.size(), plot::kAbsent);
    if (n < 1)
        return out;
    int count = 0;
    double sum = 0;
    double average = plot::kAbsent;
    bool seeded = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = values[i];
        if (!oscDefined(x))
            continue;
        if (!seeded) {
            sum += x;
            if (++count == n) {
                average = sum / n;
                seeded = true;
                out[i] = average;
            }
            continue;
        }
        average = (average * (n - 1) + x) / n;
        out[i] = average;
    }
    return out;
}

StochRsiSeries computeStochRsi(std::span<const double> close)
{
    const std::vector<double> rsi = alerts::wilderRsiSeries(close, kStochRsiPeriod);
    const int len = int(rsi.size());
    plot::Series stoch(rsi.size(), plot::kAbsent);
    for (int j = kStochRsiWindow - 1; j < len; ++j) {
        double hi = -INFINITY, lo = INFINITY;
        bool all = true;
        for (int i = j - kStochRsiWindow + 1; i <= j; ++i) {
            const double v = rsi[size_t(i)];
            if (!oscDefined(v)) {
                all = false;
                break;
            }
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        if (!all)
            continue;
        stoch[size_t(j)] = hi == lo ? 50.0 : (rsi[size_t(j)] - lo) / (hi - lo) * 100.0;
    }
    StochRsiSeries out;
    out.k = smaOfDefined(stoch, kStochRsiSmoothK);
    out.d = smaOfDefined(out.k, kStochRsiSmoothD);
    return out;
}

DmiSeries computeDmi(std::span<const double> high, std::span<const double> low, std::span<const double> close)
{
    const size_t n = std::min({high.size(), low.size(), close.size()});
    plot::Series tr(n, plot::kAbsent), plusDm(n, plot::kAbsent), minusDm(n, plot::kAbsent);
    for (size_t i = 1; i < n; ++i) {
        tr[i] = std::max({high[i] - low[i], std::abs(high[i] - close[i - 1]), std::abs(low[i] - close[i - 1])});
        const double up = high[i] - high[i - 1];
        const double down = low[i - 1] - low[i];
        plusDm[i] = (up > down && up > 0) ? up : 0.0;
        minusDm[i] = (down > up && down > 0) ? down : 0.0;
    }
    const plot::Series str = wilderSmoothSparse(tr, kDmiPeriod);
    const plot::Series splus = wilderSmoothSparse(plusDm, kDmiPeriod);
    const plot::Series sminus = wilderSmoothSparse(minusDm, kDmiPeriod);
    DmiSeries out;
    out.plusDi.assign(n, plot::kAbsent);
    out.minusDi.assign(n, plot::kAbsent);
    plot::Series dx(n, plot::kAbsent);
    bool have = false;
    double lastPlus = 0, lastMinus = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!oscDefined(str[i]))
            continue;
        if (str[i] > 0) {
            lastPlus = 100.0 * splus[i] / str[i];
            lastMinus = 100.0 * sminus[i] / str[i];
            have = true;
        }
        if (!have)
            continue;
        out.plusDi[i] = lastPlus;
        out.minusDi[i] = lastMinus;
        const double sum = lastPlus + lastMinus;
        dx[i] = 100.0 * std::abs(lastPlus - lastMinus) / (sum == 0 ? 1.0 : sum);
    }
    out.adx = wilderSmoothSparse(dx, kDmiAdxPeriod);
    return out;
}

namespace {

struct MacdCheckpoint {
    SeriesCheckpoints<EmaState> fast;
    SeriesCheckpoints<EmaState> slow;
    SeriesCheckpoints<EmaState> signal;
    int firstDif = -1;  // the candle of the first DIF value; -1: none or not contiguous
};

struct AoCheckpoint {
    SeriesCheckpoints<SmaState> fast;
    SeriesCheckpoints<SmaState> slow;
};

// The candle of the first DIF value when every later candle has one too, else -1.
int contiguousStart(const plot::Series &dif)
{
    int first = -1;
    for (size_t i = 0; i < dif.size(); ++i) {
        if (first < 0) {
            if (oscDefined(dif[i]))
                first = int(i);
        } else if (!oscDefined(dif[i])) {
            return -1;
        }
    }
    return first;
}

// A run continued from the previous candle list's checkpoints: only the candles from the first
// changed one on are computed (the series before it are copied); the results are those of a run
// from scratch, since each part performs the same operations on the same values.
Resumable<MacdSeries, MacdCheckpoint> macdRun(std::span<const double> close,
                                              const ResumeFrom<MacdSeries, MacdCheckpoint> *from)
{
    if (from && from->checkpoint.firstDif < 0)
        from = nullptr;
    const size_t n = close.size();
    static const SeriesCheckpoints<EmaState> none;
    const int changed = from ? from->firstChanged : 0;
    const PreviousRun<EmaState> prevFast{nullptr, from ? from->checkpoint.fast : none, changed};
    const PreviousRun<EmaState> prevSlow{nullptr, from ? from->checkpoint.slow : none, changed};
    plot::Series fast, slow;
    MacdCheckpoint cp;
    cp.fast = exponentialMovingAverageInto(close, kMacdFast, fast, from ? &prevFast : nullptr);
    cp.slow = exponentialMovingAverageInto(close, kMacdSlow, slow, from ? &prevSlow : nullptr);
    MacdSeries out;
    out.dif.assign(n, plot::kAbsent);
    out.dea.assign(n, plot::kAbsent);
    out.histogram.assign(n, plot::kAbsent);
    const size_t difStart = from ? size_t(std::max(cp.fast.firstComputed, cp.slow.firstComputed)) : 0;
    for (size_t i = 0; i < n; ++i) {
        if (i < difStart) {
            out.dif[i] = i < from->previous.dif.size() ? from->previous.dif[i] : plot::kAbsent;
        } else if (i < fast.size() && i < slow.size() && oscDefined(fast[i]) && oscDefined(slow[i])) {
            out.dif[i] = fast[i] - slow[i];
        }
    }
    cp.firstDif = contiguousStart(out.dif);
    if (from && cp.firstDif != from->checkpoint.firstDif)
        return macdRun(close, nullptr);
    std::vector<double> dense;
    std::vector<size_t> at;
    for (size_t i = 0; i < n; ++i)
        if (oscDefined(out.dif[i])) {
            dense.push_back(out.dif[i]);
            at.push_back(i);
        }
    const int denseChanged = from ? std::max(0, int(difStart) - cp.firstDif) : 0;
    const PreviousRun<EmaState> prevSignal{nullptr, from ? from->checkpoint.signal : none, denseChanged};
    plot::Series signal;
    cp.signal = exponentialMovingAverageInto(dense, kMacdSignal, signal, from ? &prevSignal : nullptr);
    const size_t deaStart = from && cp.firstDif >= 0 ? size_t(cp.firstDif + cp.signal.firstComputed) : 0;
    for (size_t i = 0; i < std::min(deaStart, n); ++i) {
        out.dea[i] = i < from->previous.dea.size() ? from->previous.dea[i] : plot::kAbsent;
        out.histogram[i] = i < from->previous.histogram.size() ? from->previous.histogram[i] : plot::kAbsent;
    }
    for (size_t k = 0; k < signal.size() && k < at.size(); ++k) {
        const size_t i = at[k];
        if (i < deaStart || !oscDefined(signal[k]))
            continue;
        out.dea[i] = signal[k];
        out.histogram[i] = out.dif[i] - out.dea[i];
    }
    return {std::move(out), std::move(cp)};
}

Resumable<plot::Series, AoCheckpoint> aoRun(std::span<const double> high, std::span<const double> low,
                                            const ResumeFrom<plot::Series, AoCheckpoint> *from)
{
    const size_t n = std::min(high.size(), low.size());
    std::vector<double> median(n);
    for (size_t i = 0; i < n; ++i)
        median[i] = (high[i] + low[i]) / 2;
    static const SeriesCheckpoints<SmaState> none;
    const int changed = from ? from->firstChanged : 0;
    const PreviousRun<SmaState> prevFast{nullptr, from ? from->checkpoint.fast : none, changed};
    const PreviousRun<SmaState> prevSlow{nullptr, from ? from->checkpoint.slow : none, changed};
    plot::Series fast, slow;
    AoCheckpoint cp;
    cp.fast = simpleMovingAverageInto(median, kAoFast, fast, from ? &prevFast : nullptr);
    cp.slow = simpleMovingAverageInto(median, kAoSlow, slow, from ? &prevSlow : nullptr);
    const size_t start = from ? size_t(std::max(cp.fast.firstComputed, cp.slow.firstComputed)) : 0;
    plot::Series out(n, plot::kAbsent);
    for (size_t i = 0; i < n; ++i) {
        if (i < start)
            out[i] = i < from->previous.size() ? from->previous[i] : plot::kAbsent;
        else if (i < fast.size() && i < slow.size() && oscDefined(fast[i]) && oscDefined(slow[i]))
            out[i] = fast[i] - slow[i];
    }
    return {std::move(out), std::move(cp)};
}

} // namespace

MacdSeries computeMacd(std::span<const double> close) { return macdRun(close, nullptr).value; }

plot::Series computeAo(std::span<const double> high, std::span<const double> low)
{
    return aoRun(high, low, nullptr).value;
}

const StochRsiSeries &stochRsiSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kStochRsi, [&] { return computeStochRsi(cache.candles().close); });
}

const DmiSeries &dmiSeries(IndicatorCache &cache)
{
    return cache.getOrCompute(keys::kDmi, [&] {
        const CandleSeries &c = cache.candles();
        return computeDmi(c.high, c.low, c.close);
    });
}

const MacdSeries &macdSeries(IndicatorCache &cache)
{
    return cache.getOrResume<MacdSeries, MacdCheckpoint>(
        keys::kMacd, [&](const ResumeFrom<MacdSeries, MacdCheckpoint> *from) { return macdRun(cache.candles().close, from); });
}

const plot::Series &aoSeries(IndicatorCache &cache)
{
    return cache.getOrResume<plot::Series, AoCheckpoint>(keys::kAo, [&](const ResumeFrom<plot::Series, AoCheckpoint> *from) {
        const CandleSeries &c = cache.candles();
        return aoRun(c.high, c.low, from);
    });
}

} // namespace indicators
