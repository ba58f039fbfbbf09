/*
 * Checks the retry delay, the used weight and the request count in turn; a refused call is not
 * recorded and costs its caller nothing.
 */
#include "market_data/agg_trade_request_gate.h"

namespace market {

AggTradeRequestGate::AggTradeRequestGate(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = systemNowMs;
}

bool AggTradeRequestGate::tryAcquire()
{
    const qint64 now = m_clock();
    if (m_backoffUntil && now < *m_backoffUntil)
        return false;
    // With a request at 0 and a heavy weight, 59999 is refused and 60000 passes; with no request
    // on record the weight does not block.
    if (m_usedWeight && *m_usedWeight >= kHeavyUsedWeight && !m_recentRequests.empty()
        && now - m_recentRequests.back() < kWindowMs)
        return false;
    while (!m_recentRequests.empty() && now - m_recentRequests.front() >= kWindowMs)
        m_recentRequests.pop_front();
    if (int(m_recentRequests.size()) >= kMaxRequestsPerWindow)
        return false;
    m_recentRequests.push_back(now);
    return true;
}

void AggTradeRequestGate::setUsedWeight(std::optional<qint64> weight) { m_usedWeight = weight; }

void AggTradeRequestGate::closeFor(std::chrono::milliseconds delay) { m_backoffUntil = m_clock() + delay.count(); }

} // namespace market
