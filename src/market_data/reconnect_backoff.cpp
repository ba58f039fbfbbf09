/*
 * Spaces out retries: the delay doubles with the attempt count up to a maximum, and a connection
 * that held for kStableAfter starts the count again.
 */
#include "market_data/reconnect_backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace market {

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds initialDelay, std::chrono::milliseconds maxDelay,
                                   Random random, Clock clock)
    : m_initialDelay(initialDelay), m_maxDelay(maxDelay), m_random(std::move(random)), m_clock(std::move(clock))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
    if (!m_clock)
        m_clock = systemNowMs;
}

std::chrono::milliseconds ReconnectBackoff::nextReconnectDelay()
{
    // Taken out here, so one connection can clear the count only once.
    const std::optional<qint64> connectedAt = std::exchange(m_connectedAt, std::nullopt);
    if (connectedAt && m_clock() - *connectedAt >= kStableAfter.count())
        m_attempts = 0;
    const int n = std::min(m_attempts, 16);
    // With 2000 ms and a 60000 ms maximum, n = 2 gives 8000, while n = 5 would give 64000 and is
    // cut to 60000.
    const qint64 base = std::min<qint64>(m_maxDelay.count(), m_initialDelay.count() * (qint64(1) << n));
    ++m_attempts;
    const double r = m_random();
    // The jitter comes after the cap, so 60000 can become nearly 72000.
    return std::chrono::milliseconds(std::llround(double(base) * (1.0 + (2.0 * r - 1.0) * kJitter)));
}

void ReconnectBackoff::resetReconnectBackoff()
{
    m_attempts = 0;
    m_connectedAt.reset();
}

void ReconnectBackoff::markConnected()
{
    if (!m_connectedAt)
        m_connectedAt = m_clock();
}

} // namespace market
