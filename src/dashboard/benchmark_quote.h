#pragma once
// The Market Brief's benchmark coin price: the last close and, with at least 25 hourly closes,
// the close 24 hours earlier. Plain data.
#include <QString>

#include <optional>

namespace dashboard {

struct BenchmarkQuote {
    QString symbol;
    double price = 0;
    std::optional<double> price24hAgo;
    friend bool operator==(const BenchmarkQuote &, const BenchmarkQuote &) = default;
};

} // namespace dashboard
