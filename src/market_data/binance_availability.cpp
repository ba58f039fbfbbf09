/*
 * Counts consecutive Binance failures and moves between normal and fall-back mode; listeners are
 * told on each mode change and on each new fall-back source.
 */
#include "market_data/binance_availability.h"

namespace market {

QString fallbackExchangeLabel(FallbackExchange exchange)
{
    return exchange == FallbackExchange::okx ? QStringLiteral("OKX") : QStringLiteral("Bybit");
}

BinanceAvailability::BinanceAvailability(QObject *parent) : ui::Notifier(parent), m_clock(systemNowMs) {}

void BinanceAvailability::setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(systemNowMs); }

void BinanceAvailability::recordBinanceFailure()
{
    ++m_failureCount;
    if (!m_usingFallback && m_failureCount >= kFailuresBeforeFallback) {
        m_usingFallback = true;
        // Entering fall-back mode counts as a probe, so the first attempt comes a full 30 s later
        // instead of at once.
        m_lastProbeAt = m_clock();
        notifyListeners();
    }
}

void BinanceAvailability::recordBinanceSuccess()
{
    m_failureCount = 0;
    if (m_usingFallback) {
        m_usingFallback = false;
        m_fallbackSources.clear();
        m_lastProbeAt.reset();
        notifyListeners();
    }
}

bool BinanceAvailability::shouldTryBinance()
{
    if (!m_usingFallback)
        return true;
    const qint64 now = m_clock();
    if (m_lastProbeAt && now - *m_lastProbeAt < kProbeIntervalMs)
        return false;
    // The slot is taken before the outcome is known, so further callers are turned away for 30 s
    // unless a success is recorded.
    m_lastProbeAt = now;
    return true;
}

void BinanceAvailability::noteFallbackSource(FallbackExchange exchange)
{
    if (m_fallbackSources.contains(exchange))
        return;
    m_fallbackSources.insert(exchange);
    notifyListeners();
}

} // namespace market
