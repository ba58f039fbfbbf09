#include "chart/model/smc_overlay_data.h"

#include "chart/model/candle_list.h"
#include "core/json_coercion.h"

#include <cmath>

namespace chart {

std::vector<qint64> candleOpenTimes(const std::vector<CandleRecord> &candles)
{
    std::vector<qint64> times;
    times.reserve(candles.size());
    for (const CandleRecord &candle : candles)
        times.push_back(candle.openTimeMs);
    return times;
}

std::optional<int> candleIndexAtTime(const std::vector<qint64> &openTimes, std::optional<qint64> time)
{
    if (!time || openTimes.empty() || *time < openTimes.front())
        return std::nullopt;
    int low = 0;
    int high = int(openTimes.size()) - 1;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (*time < openTimes[size_t(mid)])
            high = mid - 1;
        else
            low = mid;
    }
    return low;
}

std::optional<qint64> smcSetupTime(const json::Value *value)
{
    if (!value || value->is_bool())
        return std::nullopt;
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = json::toQString(value->get_string()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    if (!value->is_number())
        return std::nullopt;
    return json::coerceInt(value);
}

std::optional<double> smcSetupPrice(const json::Value *value)
{
    if (!value || !(value->is_number() || value->is_string()))
        return std::nullopt;
    const std::optional<double> price = json::number(value);
    if (!price || !std::isfinite(*price))
        return std::nullopt;
    return price;
}

namespace {

std::optional<int> smcCandleOf(const json::Object &setup, const char *key, const std::vector<qint64> &openTimes)
{
    return candleIndexAtTime(openTimes, smcSetupTime(json::find(setup, QString::fromLatin1(key))));
}

std::optional<double> smcPriceOf(const json::Object &setup, const char *key)
{
    return smcSetupPrice(json::find(setup, QString::fromLatin1(key)));
}

} // namespace

std::optional<SmcPlacedSetup> placeSmcSetup(const json::Object &setup, const std::vector<qint64> &openTimes)
{
    const std::optional<int> signal = smcCandleOf(setup, "signal_time_ms", openTimes);
    const std::optional<double> limit = smcPriceOf(setup, "limit");
    const std::optional<double> stop = smcPriceOf(setup, "stop");
    const std::optional<double> target = smcPriceOf(setup, "target");
    if (!signal || !limit || !stop || !target)
        return std::nullopt;
    SmcPlacedSetup placed;
    placed.signal = *signal;
    placed.limit = *limit;
    placed.stop = *stop;
    placed.target = *target;
    const json::Value *direction = json::find(setup, QStringLiteral("direction"));
    placed.isLong = direction && direction->is_string() && direction->get_string() == "LONG";
    const std::optional<QString> status = json::textOf(json::find(setup, QStringLiteral("status")));
    placed.status = status ? *status : QStringLiteral("PENDING");
    std::optional<qint64> endTime = smcSetupTime(json::find(setup, QStringLiteral("exit_time_ms")));
    if (!endTime && placed.status == QLatin1String("EXPIRED"))
        endTime = smcSetupTime(json::find(setup, QStringLiteral("expires_time_ms")));
    placed.end = candleIndexAtTime(openTimes, endTime).value_or(int(openTimes.size()) - 1);
    placed.exitPrice = smcPriceOf(setup, "exit_price");
    placed.orderBlock = smcCandleOf(setup, "order_block_time_ms", openTimes);
    const std::optional<double> gapLow = smcPriceOf(setup, "gap_low");
    const std::optional<double> gapHigh = smcPriceOf(setup, "gap_high");
    if (gapLow && gapHigh) {
        placed.gap = smcCandleOf(setup, "gap_time_ms", openTimes);
        placed.gapLow = *gapLow;
        placed.gapHigh = *gapHigh;
    }
    if (const std::optional<double> level = smcPriceOf(setup, "break_level")) {
        placed.breakSwing = smcCandleOf(setup, "break_swing_time_ms", openTimes);
        placed.breakLevel = *level;
    }
    if (const std::optional<double> price = smcPriceOf(setup, "sweep_price")) {
        placed.sweep = smcCandleOf(setup, "sweep_time_ms", openTimes);
        placed.sweepPrice = *price;
    }
    return placed;
}

std::vector<SmcPlacedSetup> placeSmcSetups(const std::vector<json::Object> &setups, const std::vector<qint64> &openTimes)
{
    std::vector<SmcPlacedSetup> out;
    out.reserve(setups.size());
    for (const json::Object &setup : setups) {
        if (std::optional<SmcPlacedSetup> placed = placeSmcSetup(setup, openTimes))
            out.push_back(std::move(*placed));
    }
    return out;
}

} // namespace chart
