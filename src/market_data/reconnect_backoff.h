#pragma once
// The waiting time before a stream or a failed poll is tried again: doubling from the
// initial delay up to the maximum, with a jitter of plus or minus 20 %.
#include "market_data/market_clock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace market {

class ReconnectBackoff {
public:
    // Gives a number in [0, 1).
    using Random = std::function<double()>;

    static constexpr double kJitter = 0.2;
    static constexpr std::chrono::milliseconds kStableAfter{30000};

    explicit ReconnectBackoff(std::chrono::milliseconds initialDelay = std::chrono::seconds(2),
                              std::chrono::milliseconds maxDelay = std::chrono::seconds(60), Random random = {},
                              Clock clock = {});

    // The delay before the next attempt; counts the attempt.
    std::chrono::milliseconds nextReconnectDelay();
    // Before a connect the caller starts itself (not before a retry).
    void resetReconnectBackoff();
    // The connection works (opened, or its first message read). Only the first call after a delay
    // or a reset counts: a stream that marks every message keeps the time its connection began.
    void markConnected();

    int attempts() const { return m_attempts; }
    std::chrono::milliseconds initialDelay() const { return m_initialDelay; }
    std::chrono::milliseconds maxDelay() const { return m_maxDelay; }

private:
    std::chrono::milliseconds m_initialDelay;
    std::chrono::milliseconds m_maxDelay;
    Random m_random;
    Clock m_clock;
    int m_attempts = 0;
    std::optional<qint64> m_connectedAt;
};

} // namespace market
