/*
 * Works in two stages: a JSON reply is read into typed setups, and those setups are then placed on
 * the chart by turning their times into candle indices. Reading is lenient, so a missing or
 * malformed time or price becomes an empty optional instead of failing the reply. Placing is
 * strict about the signal time and the limit, stop and target prices, and drops a setup that lacks
 * one of them. Every index refers to the list of open times passed in, so placed setups have to be
 * rebuilt when the candles change.
 */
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

// Binary search for the last candle that opened at or before `time`; the open times must be
// ascending. With opens 100, 200, 300, a time of 250 gives 1, 999 gives 2 because nothing limits
// the last candle, and 99 gives nothing.
std::optional<int> candleIndexAtTime(const std::vector<qint64> &openTimes, std::optional<qint64> time)
{
    if (!time || openTimes.empty() || *time < openTimes.front())
        return std::nullopt;
    int low = 0;
    int high = int(openTimes.size()) - 1;
    while (low < high) {
        // Rounds up so that the range shrinks on every pass: with low 0 and high 1, rounding down
        // would give mid 0, and `low = mid` would repeat forever.
        const int mid = low + (high - low + 1) / 2;
        if (*time < openTimes[size_t(mid)])
            high = mid - 1;
        else
            low = mid;
    }
    return low;
}

// A string counts only when all of it, after trimming, is a base-10 integer: " 1700 " gives 1700,
// "17.5" gives nothing.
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
    // NaN and infinities stop here, so a price that is present is always finite.
    if (!price || !std::isfinite(*price))
        return std::nullopt;
    return price;
}

namespace {

std::optional<qint64> smcTimeOf(const json::Object &setup, const char *key)
{
    return smcSetupTime(json::find(setup, QString::fromLatin1(key)));
}

std::optional<double> smcPriceOf(const json::Object &setup, const char *key)
{
    return smcSetupPrice(json::find(setup, QString::fromLatin1(key)));
}

// A missing or non-boolean value matches neither true nor false, which lets the caller choose the
// default by the flag it asks for.
bool smcFlagIs(const json::Object &object, const char *key, bool flag)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool() == flag;
}

} // namespace

SmcSetup readSmcSetup(const json::Object &setup)
{
    SmcSetup read;
    read.signalTime = smcTimeOf(setup, "signal_time_ms");
    const json::Value *direction = json::find(setup, QStringLiteral("direction"));
    // The match is exact and case-sensitive; any other value, or none, leaves the setup not long.
    read.isLong = direction && direction->is_string() && direction->get_string() == "LONG";
    const std::optional<QString> status = json::textOf(json::find(setup, QStringLiteral("status")));
    read.status = status ? *status : QStringLiteral("PENDING");
    read.limit = smcPriceOf(setup, "limit");
    read.stop = smcPriceOf(setup, "stop");
    read.target = smcPriceOf(setup, "target");
    read.exitTime = smcTimeOf(setup, "exit_time_ms");
    read.expiresTime = smcTimeOf(setup, "expires_time_ms");
    read.exitPrice = smcPriceOf(setup, "exit_price");
    read.orderBlockTime = smcTimeOf(setup, "order_block_time_ms");
    read.gapTime = smcTimeOf(setup, "gap_time_ms");
    read.gapLow = smcPriceOf(setup, "gap_low");
    read.gapHigh = smcPriceOf(setup, "gap_high");
    read.breakSwingTime = smcTimeOf(setup, "break_swing_time_ms");
    read.breakLevel = smcPriceOf(setup, "break_level");
    read.sweepTime = smcTimeOf(setup, "sweep_time_ms");
    read.sweepPrice = smcPriceOf(setup, "sweep_price");
    return read;
}

SmcOverlay readSmcOverlayReply(const json::Object &reply, const QString &forTag)
{
    SmcOverlay read;
    read.forTag = forTag;
    // The defaults differ: support is assumed unless the reply says false, while `tested` needs an
    // explicit true.
    read.supported = !smcFlagIs(reply, "supported", false);
    read.tested = smcFlagIs(reply, "tested", true);
    const json::Value *status = json::find(reply, QStringLiteral("backtest_status"));
    read.lost = !read.tested && status && status->is_string() && status->get_string() == "lost";
    if (const json::Array *setups = json::array(json::find(reply, QStringLiteral("setups")))) {
        read.setups.reserve(setups->size());
        // Elements that are not objects are skipped, so positions in `setups` can differ from
        // those in the reply's array.
        for (const json::Value &setup : *setups)
            if (setup.is_object())
                read.setups.push_back(readSmcSetup(setup.get_object()));
    }
    return read;
}

std::optional<SmcPlacedSetup> placeSmcSetup(const SmcSetup &setup, const std::vector<qint64> &openTimes)
{
    const std::optional<int> signal = candleIndexAtTime(openTimes, setup.signalTime);
    if (!signal || !setup.limit || !setup.stop || !setup.target)
        return std::nullopt;
    SmcPlacedSetup placed;
    placed.signal = *signal;
    placed.limit = *setup.limit;
    placed.stop = *setup.stop;
    placed.target = *setup.target;
    placed.isLong = setup.isLong;
    placed.status = setup.status;
    std::optional<qint64> endTime = setup.exitTime;
    // The expiry time ends a setup only once its status is EXPIRED; until then a setup without an
    // exit stays open.
    if (!endTime && placed.status == QLatin1String("EXPIRED"))
        endTime = setup.expiresTime;
    // Without an end time the setup runs to the last candle. That index is valid because the
    // signal lookup above already failed for an empty list.
    placed.end = candleIndexAtTime(openTimes, endTime).value_or(int(openTimes.size()) - 1);
    placed.exitPrice = setup.exitPrice;
    placed.orderBlock = candleIndexAtTime(openTimes, setup.orderBlockTime);
    // The index is looked up only when both edges are known, so a gap index always comes with its
    // prices. The break and sweep below follow the same rule with their single price.
    if (setup.gapLow && setup.gapHigh) {
        placed.gap = candleIndexAtTime(openTimes, setup.gapTime);
        placed.gapLow = *setup.gapLow;
        placed.gapHigh = *setup.gapHigh;
    }
    if (setup.breakLevel) {
        placed.breakSwing = candleIndexAtTime(openTimes, setup.breakSwingTime);
        placed.breakLevel = *setup.breakLevel;
    }
    if (setup.sweepPrice) {
        placed.sweep = candleIndexAtTime(openTimes, setup.sweepTime);
        placed.sweepPrice = *setup.sweepPrice;
    }
    return placed;
}

std::optional<SmcPlacedSetup> placeSmcSetup(const json::Object &setup, const std::vector<qint64> &openTimes)
{
    return placeSmcSetup(readSmcSetup(setup), openTimes);
}

// Keeps the input order but leaves out setups that cannot be placed, so an output index does not
// identify the input setup.
std::vector<SmcPlacedSetup> placeSmcSetups(const std::vector<SmcSetup> &setups, const std::vector<qint64> &openTimes)
{
    std::vector<SmcPlacedSetup> out;
    out.reserve(setups.size());
    for (const SmcSetup &setup : setups) {
        if (std::optional<SmcPlacedSetup> placed = placeSmcSetup(setup, openTimes))
            out.push_back(std::move(*placed));
    }
    return out;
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
