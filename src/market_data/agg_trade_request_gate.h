#pragma once
// The one budget of aggregate-trade REST requests that every AggTradesClient of the application
// shares: closed for the retry delay after a rate-limit reply, one request a minute while the
// exchange reports a used weight of 1800 or more, and at most 15 requests in any 60 s.
// The application context owns one; each client holds a reference to it.
#include "market_data/market_clock.h"

#include <chrono>
#include <deque>
#include <optional>

namespace market {

class AggTradeRequestGate {
public:
    static constexpr int kMaxRequestsPerWindow = 15;
    static constexpr qint64 kWindowMs = 60000;
    static constexpr qint64 kHeavyUsedWeight = 1800;

    explicit AggTradeRequestGate(Clock clock = {});
    AggTradeRequestGate(const AggTradeRequestGate &) = delete;
    AggTradeRequestGate &operator=(const AggTradeRequestGate &) = delete;

    // Decides whether a request may go now and, when it may, counts it, in one step.
    bool tryAcquire();
    // The used weight the latest reply reported; none when it carried no usable value.
    void setUsedWeight(std::optional<qint64> weight);
    // No request of any client goes out for `delay` from now.
    void closeFor(std::chrono::milliseconds delay);

    std::optional<qint64> backoffUntil() const { return m_backoffUntil; }
    std::optional<qint64> usedWeight() const { return m_usedWeight; }
    qint64 now() const { return m_clock(); }

private:
    Clock m_clock;
    std::optional<qint64> m_backoffUntil;
    std::optional<qint64> m_usedWeight;
    std::deque<qint64> m_recentRequests;  // oldest first
};

} // namespace market
