#pragma once
// The Market Brief's benchmark coin price: the last close and, with at least 25 hourly candles,
// the price 24 hours earlier (the open of the candle 24 before the newest). Plain data.
#include <QString>

#include <optional>

namespace dashboard {

inline constexpr char kBenchmarkSymbol[] = "BTC/USDT";

struct BenchmarkQuote {
    QString symbol;
    double price = 0;
    std::optional<double> price24hAgo;
    friend bool operator==(const BenchmarkQuote &, const BenchmarkQuote &) = default;
};

} // namespace dashboard
