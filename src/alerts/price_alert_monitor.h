#pragma once
// The on-device price alert engine: runs for one access token, reloading the alerts every 60 s
// and checking the futures prices every 3 s; reports each firing and re-arming to the backend.
#include "alerts/price_alert.h"
#include "alerts/price_alert_api.h"
#include "alerts/token_monitor.h"
#include "market_data/fallback_ticker_cache.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <stdexcept>

namespace market { class KlineClient; }

namespace alerts {

// A change asked of the monitor while it holds no token.
class NotSignedInError : public std::logic_error {
public:
    NotSignedInError() : std::logic_error("Not signed in") {}
};

struct FiredPriceAlert {
    PriceAlert alert;
    double price = 0;
    qint64 triggerCount = 0;
    QDateTime firedAt;
    bool live = false;

    QString key() const { return priceAlertKey(alert.id, triggerCount); }
};

class PriceAlertMonitor : public TokenMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReloadEvery{60000};
    static constexpr std::chrono::milliseconds kCheckEvery{3000};
    static constexpr int kRecentLimit = 20;
    static constexpr qint64 kRecentMaxAgeUs = 1799999999;
    using Clock = std::function<QDateTime()>;

    // Prices come from a client over `cache` (shared with the application context).
    explicit PriceAlertMonitor(market::FallbackTickerCache cache, QObject *parent = nullptr);
    ~PriceAlertMonitor() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The fired-alert handler: the alert as the check saw it, the price and the trigger count.
    std::function<void(const PriceAlert &alert, double price, qint64 triggerCount)> onPriceAlertFired;

    void startPriceAlertMonitor(const QString &token) { start(token); }
    void stopPriceAlertMonitor() { stop(); }

    // Failures escape to the caller (the timers print them with their prefixes).
    QCoro::Task<void> reloadPriceAlerts();
    QCoro::Task<void> checkPriceAlerts();
    // Applies a list reply fetched for `token`; dropped when the monitor no longer holds it.
    void applyPriceAlertList(const QString &token, const PriceAlertList &list);
    // Replaces the alert with the same id; an id not in the list changes nothing.
    void replacePriceAlert(const json::Object &object);
    void pushRecentFiredAlert(const PriceAlert &alert, qint64 triggerCount, bool live, double price,
                              std::optional<QDateTime> firedAt = std::nullopt);

    // One watcher more or less of the coin's USDT pair; a pair whose price is not known yet is
    // checked at once.
    void watchAlertSymbol(const QString &coin);
    void unwatchAlertSymbol(const QString &coin);

    std::optional<double> lastCheckedPriceOf(const QString &coin) const;
    QList<PriceAlert> alertsForSymbol(const QString &coin) const;
    // The first switched-on alert of the coin in that direction whose target is exactly `price`,
    // leaving out `exceptId`.
    std::optional<PriceAlert> findActiveDuplicateAlert(const QString &coin, bool isUp, double price,
                                                       std::optional<qint64> exceptId = std::nullopt) const;

    // The screens' changes. Without a token each fails with NotSignedInError before any request;
    // a refused call reaches the caller with the list untouched.
    QCoro::Task<void> addPriceAlert(PriceAlertFrequency frequency, bool isUp, QString coin, QString targetText);
    QCoro::Task<void> updatePriceAlertEnabled(PriceAlert alert, bool enabled);
    QCoro::Task<void> removePriceAlert(PriceAlert alert);
    QCoro::Task<void> removeSymbolPriceAlerts(QString coin);
    const QList<PriceAlert> &alerts() const { return m_alerts; }
    int limitPerSymbol() const { return m_limitPerSymbol; }
    const QHash<QString, double> &lastPrices() const { return m_lastPrices; }
    const QList<FiredPriceAlert> &recentFiredAlerts() const { return m_recent; }
    bool checking() const { return m_checking; }
    bool isInFlight(qint64 id) const { return m_inFlight.contains(id); }
    std::optional<QDateTime> backoffUntil() const { return m_backoffUntil; }
    bool isNotified(const QString &fireKey) const { return m_notifiedFireKeys.contains(fireKey); }

    // One check pass over the current alerts and `prices` (what a check does once prices are in);
    // fires and re-arms for `token`.
    void checkAgainst(const QString &token, const QHash<QString, double> &prices);

Q_SIGNALS:
    void recentFiredAlertsChanged();
    // A list left out an alert it could not read; once while the monitor runs for one token.
    void unreadableAlertSkipped();

private:
    void reload() override;
    void check() override;
    void forget() override;
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void setAlerts(QList<PriceAlert> alerts);
    bool holds(const QString &token) const { return token_() == token; }
    std::optional<QString> token_() const { return token(); }
    QCoro::Task<void> firePriceAlert(QString token, PriceAlert alert, double price);
    QCoro::Task<void> rearmPriceAlert(QString token, PriceAlert alert);
    void replaceParsed(const PriceAlert &alert);
    QString requireToken() const;
    QCoro::Task<void> reloadAfterChange();

    // Worked out once when the list is applied, so that a check does no text work.
    struct Prepared {
        QString pair;
        std::optional<double> target;
    };

    PriceAlertApi m_api{client()};  // sends with the token the monitor runs for
    std::unique_ptr<market::KlineClient> m_klines;
    Clock m_clock;
    QSet<QString> m_notifiedFireKeys;
    QList<PriceAlert> m_alerts;
    QList<Prepared> m_prepared;
    int m_limitPerSymbol = 10;
    QHash<QString, double> m_lastPrices;
    QHash<QString, int> m_watched;
    QSet<qint64> m_inFlight;
    bool m_checking = false;
    std::optional<QDateTime> m_backoffUntil;
    QList<FiredPriceAlert> m_recent;
    bool m_unreadableTold = false;
};

} // namespace alerts
