#pragma once
// The SMC setups of the overlay reply placed on the chart's candles: the candle open times, a
// time mapped to its candle, and a setup's times and prices resolved to chart coordinates (x is
// the candle index, y the price). Pure: no widget, no request.
#include "core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace chart {

struct CandleRecord;

// One open time per candle, in candle order.
std::vector<qint64> candleOpenTimes(const std::vector<CandleRecord> &candles);

// The last candle that opened at or before `time`; absent before the first candle or without
// candles; a time after the last candle maps to the last one.
std::optional<int> candleIndexAtTime(const std::vector<qint64> &openTimes, std::optional<qint64> time);

// A time of a setup: a number taken as an integer, or a text holding an integer; else absent.
std::optional<qint64> smcSetupTime(const json::Value *value);
// A price of a setup: a number, or a text holding a decimal number; else absent.
std::optional<double> smcSetupPrice(const json::Value *value);

// One setup of the overlay reply: its times and prices as smcSetupTime and smcSetupPrice read them.
struct SmcSetup {
    std::optional<qint64> signalTime;
    bool isLong = false;          // the direction is exactly "LONG"
    QString status;               // "PENDING" when absent
    std::optional<double> limit, stop, target;
    std::optional<qint64> exitTime, expiresTime;
    std::optional<double> exitPrice;
    std::optional<qint64> orderBlockTime;
    std::optional<qint64> gapTime;
    std::optional<double> gapLow, gapHigh;
    std::optional<qint64> breakSwingTime;
    std::optional<double> breakLevel;
    std::optional<qint64> sweepTime;
    std::optional<double> sweepPrice;
};
SmcSetup readSmcSetup(const json::Object &setup);

// The overlay reply: the chart it was asked for ("symbol|timeframe"), the backtest standing its
// badge shows and its setups (objects only, in the reply's order).
struct SmcOverlay {
    QString forTag;
    // Only exactly false is unsupported.
    bool supported = true;
    // Exactly true.
    bool tested = false;
    // Not tested, and backtest_status is exactly "lost".
    bool lost = false;
    std::vector<SmcSetup> setups;
};
SmcOverlay readSmcOverlayReply(const json::Object &reply, const QString &forTag = {});

// A setup placed on the candles.
struct SmcPlacedSetup {
    int signal = 0;               // the signal candle
    int end = 0;                  // where its lines end: the exit, the expiry, else the last candle
    bool isLong = false;
    QString status;               // "PENDING" when absent
    double limit = 0, stop = 0, target = 0;
    std::optional<double> exitPrice;
    std::optional<int> orderBlock;
    // Each with its candle only when its price is present too.
    std::optional<int> gap;
    double gapLow = 0, gapHigh = 0;
    std::optional<int> breakSwing;
    double breakLevel = 0;
    std::optional<int> sweep;
    double sweepPrice = 0;

    friend bool operator==(const SmcPlacedSetup &, const SmcPlacedSetup &) = default;
};

// Absent when the signal time maps to no candle or the limit, stop or target is missing.
std::optional<SmcPlacedSetup> placeSmcSetup(const SmcSetup &setup, const std::vector<qint64> &openTimes);
std::optional<SmcPlacedSetup> placeSmcSetup(const json::Object &setup, const std::vector<qint64> &openTimes);
// Every placeable setup, in the reply's order; the others are skipped one by one.
std::vector<SmcPlacedSetup> placeSmcSetups(const std::vector<SmcSetup> &setups, const std::vector<qint64> &openTimes);
std::vector<SmcPlacedSetup> placeSmcSetups(const std::vector<json::Object> &setups, const std::vector<qint64> &openTimes);

} // namespace chart
