#pragma once
// Whether Binance is usable: two consecutive failures switch the application to the
// fall-back exchanges; while there, one Binance attempt is let through every 30 s.
#include "market_data/market_clock.h"
#include "ui/notifier.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <optional>

namespace market {

enum class FallbackExchange { okx, bybit };
inline size_t qHash(FallbackExchange exchange, size_t seed = 0) { return ::qHash(int(exchange), seed); }

// "OKX" or "Bybit".
QString fallbackExchangeLabel(FallbackExchange exchange);

class BinanceAvailability : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kFailuresBeforeFallback = 2;
    static constexpr qint64 kProbeIntervalMs = 30000;

    explicit BinanceAvailability(QObject *parent = nullptr);

    void setClock(Clock clock);

    void recordBinanceFailure();
    void recordBinanceSuccess();
    // True outside fall-back mode; in it, true for one caller every 30 s (the probe).
    bool shouldTryBinance();
    void noteFallbackSource(FallbackExchange exchange);

    bool usingFallback() const { return m_usingFallback; }
    int failureCount() const { return m_failureCount; }
    QSet<FallbackExchange> fallbackSources() const { return m_fallbackSources; }

private:
    Clock m_clock;
    int m_failureCount = 0;
    bool m_usingFallback = false;
    std::optional<qint64> m_lastProbeAt;
    QSet<FallbackExchange> m_fallbackSources;
};

} // namespace market
