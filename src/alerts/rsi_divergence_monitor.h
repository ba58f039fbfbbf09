#pragma once
// The on-device RSI-divergence alert engine: runs for one access token, reloading the alerts
// every 60 s and looking every 10 s for candles that have closed (and, while the alert's candle
// is open, for an early confirmation from a lower timeframe).
#include "alerts/rsi_divergence_api.h"
#include "alerts/token_monitor.h"
#include "chart/indicators/rsi_divergence.h"
#include "core/json.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/kline_client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>

namespace alerts {

struct RsiDivergenceAlert {
    qint64 id = 0;
    QString symbol;
    QString timeframe;
    bool enabled = false;
    std::optional<qint64> lastSignalMs;
    std::optional<QString> lastKind;
    std::optional<QDateTime> lastTriggeredAt;
};

// Throws std::runtime_error when `id`, `last_signal_ms`, `last_kind` or `trigger_count` has the wrong type.
RsiDivergenceAlert parseRsiDivergenceAlert(const json::Object &object);
// "rsi-divergence:<id>:<signal ms>".
QString rsiDivergenceKey(qint64 alertId, qint64 signalMs);

struct FiredRsiDivergence {
    RsiDivergenceAlert alert;
    bool isUp = false;
    qint64 signalMs = 0;
    QDateTime firedAt;
    bool early = false;
    bool live = false;

    QString key() const { return rsiDivergenceKey(alert.id, signalMs); }
};

// The period of a checked timeframe and of its early-confirmation timeframe; nothing for others.
struct DivergenceTimeframe {
    qint64 periodMs = 0;
    QString earlyTimeframe;
    qint64 earlyPeriodMs = 0;
};
std::optional<DivergenceTimeframe> divergenceTimeframe(const QString &timeframe);

class RsiDivergenceMonitor : public TokenMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReloadEvery{60000};
    static constexpr std::chrono::milliseconds kCheckEvery{10000};
    static constexpr qint64 kCloseGraceMs = 3000;
    static constexpr int kCandleLimit = 200;
    static constexpr int kRecentLimit = 20;
    static constexpr qint64 kRecentMaxAgeUs = 1799999999;
    using CandleSource = std::function<QCoro::Task<market::KlineResult>(QString pair, QString interval)>;
    using Clock = std::function<qint64()>;  // epoch ms

    explicit RsiDivergenceMonitor(market::FallbackTickerCache cache, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setCandleSource(CandleSource source) { m_candles = std::move(source); }

    // The announcer: the alert as it was before the trigger reply, the kind, the signal time, early.
    std::function<void(const RsiDivergenceAlert &, bool isUp, qint64 signalMs, bool early)> onSignalFired;

    void startRsiDivergenceMonitor(const QString &token) { start(token); }
    void stopRsiDivergenceMonitor() { stop(); }

    QCoro::Task<void> loadRsiDivergenceAlerts();
    void applyRsiDivergenceAlerts(const QString &token, const json::Object &reply);
    void checkRsiDivergences();
    // A changed alert saved elsewhere: replaces the one with the same id (appended at the end).
    // Throws "Not signed in" without a token.
    void replaceRsiDivergenceAlert(const json::Object &object);
    // Saves the coin's alert of one timeframe on the backend and puts the saved record into the list
    // as replaceRsiDivergenceAlert does. Throws "Not signed in" without a token (nothing is sent) and
    // the call's errors; a reply without an id (or a null one) changes nothing, and one that comes
    // back after the session changed is dropped.
    QCoro::Task<void> upsertRsiDivergenceAlert(QString symbol, QString timeframe, bool enabled);
    void addFiredRsiDivergence(const RsiDivergenceAlert &alert, bool isUp, qint64 signalMs, bool early, bool live,
                               std::optional<QDateTime> firedAt = std::nullopt);

    const QList<RsiDivergenceAlert> &alerts() const { return m_alerts; }
    const QList<FiredRsiDivergence> &recentSignals() const { return m_recent; }
    std::optional<qint64> lastCheckedClose(qint64 id) const;
    bool isInFlight(qint64 id) const { return m_inFlight.contains(id); }
    bool isNotified(const QString &key) const { return m_notifiedKeys.contains(key); }

Q_SIGNALS:
    void recentSignalsChanged();
    // A list left out an alert it could not read; once while the monitor runs for one token.
    void unreadableAlertSkipped();

private:
    void reload() override;
    void check() override { checkRsiDivergences(); }
    void forget() override;
    qint64 nowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }
    bool holds(const QString &sentWith) const { return token() == sentWith; }
    QCoro::Task<void> checkOneRsiDivergence(QString token, RsiDivergenceAlert alert, qint64 closed);
    QCoro::Task<void> earlyCheckRsiDivergence(QString token, RsiDivergenceAlert alert, market::KlineList kept,
                                              QString lowerTimeframe, qint64 lowerClosed, qint64 open);
    QCoro::Task<void> reportRsiDivergence(QString token, RsiDivergenceAlert alert, indicators::RsiDivergence divergence,
                                          qint64 signalMs, bool early);
    void replaceInPlace(const RsiDivergenceAlert &alert);

    RsiDivergenceApi m_api{client()};  // sends with the token the monitor runs for
    market::FallbackTickerCache m_cache;
    CandleSource m_candles;
    Clock m_clock;
    QList<RsiDivergenceAlert> m_alerts;
    QHash<qint64, qint64> m_lastCheckedClose;
    QHash<qint64, std::pair<qint64, market::KlineList>> m_earlyCandles;
    QHash<qint64, qint64> m_lastEarlyClose;
    QSet<qint64> m_inFlight;
    QSet<QString> m_notifiedKeys;
    QList<FiredRsiDivergence> m_recent;
    bool m_unreadableTold = false;
};

} // namespace alerts
