/*
 * Holds the alerts of the user whose token is set, compares them with fetched futures prices and
 * reports crossings to the backend. One check fetches all prices, then checkAgainst walks the list
 * and starts a separate task for each alert that has to fire or re-arm; the reply replaces that
 * alert in the list. m_alerts and m_prepared are parallel lists and must change together. The
 * object or its token can go while a request is out, so a reply is applied only if the monitor
 * still exists and holds the token the request began with.
 */
#include "alerts/price_alert_monitor.h"

#include "market_data/binance_access.h"
#include "market_data/kline_client.h"
#include "ui/async.h"

#include <QDebug>

#include <utility>

namespace alerts {

PriceAlertMonitor::PriceAlertMonitor(market::FallbackTickerCache cache, QObject *parent)
    : TokenMonitor(kReloadEvery, kCheckEvery, parent), m_klines(std::make_unique<market::KlineClient>(cache))
{
}

PriceAlertMonitor::~PriceAlertMonitor() = default;

void PriceAlertMonitor::reload()
{
    ui::startDetached(this, reloadPriceAlerts(), "Price alerts not loaded: ");
}

void PriceAlertMonitor::check()
{
    ui::startDetached(this, checkPriceAlerts(), "Price alert check failed: ");
}

// The watch counts stay, because open screens still hold them and release them one by one.
// m_checking stays too: a check that is still waiting clears it when it resumes.
void PriceAlertMonitor::forget()
{
    m_recent.clear();
    m_alerts.clear();
    m_prepared.clear();
    m_lastPrices.clear();
    m_inFlight.clear();
    m_unreadableTold = false;
    Q_EMIT recentFiredAlertsChanged();
}

QCoro::Task<void> PriceAlertMonitor::reloadPriceAlerts()
{
    const std::optional<QString> held = token();
    if (!held)
        co_return;
    // Copied before the wait, since the token can change while the request is out;
    // applyPriceAlertList compares this copy with the token held by then.
    const QString sentWith = *held;
    QPointer<PriceAlertMonitor> self(this);
    const PriceAlertList list = co_await m_api.fetchPriceAlerts();
    if (self)
        self->applyPriceAlertList(sentWith, list);
}

// Rebuilds m_prepared with m_alerts so that one index serves both. checkAgainst, alertsForSymbol
// and findActiveDuplicateAlert read the two side by side and would pair an alert with another
// one's target if they drifted apart.
void PriceAlertMonitor::setAlerts(QList<PriceAlert> alerts)
{
    m_alerts = std::move(alerts);
    m_prepared.clear();
    m_prepared.reserve(m_alerts.size());
    for (const PriceAlert &alert : m_alerts)
        m_prepared.append({market::toUsdtPairSymbol(alert.symbol), alert.targetValue()});
}

void PriceAlertMonitor::applyPriceAlertList(const QString &token, const PriceAlertList &list)
{
    // A reply sent for another user (or a token since replaced) never reaches this one.
    if (!holds(token))
        return;
    // An alert that cannot be read is left out; the others are still checked.
    for (const QString &reason : list.unreadable)
        qDebug().noquote() << "Price alert not read:" << reason;
    setAlerts(list.alerts);
    m_limitPerSymbol = list.limitPerSymbol;

    // Keys of firings already listed, so that a reload does not push the same firing again.
    QSet<QString> known;
    for (const FiredPriceAlert &entry : m_recent)
        known.insert(entry.key());
    const QDateTime current = now();
    for (const PriceAlert &alert : m_alerts) {
        if (!alert.lastTriggeredAt || alert.triggerCount < 1)
            continue;
        // Milliseconds are turned into microseconds for the comparison: 1,799,999 ms still counts
        // as recent, while 1,800,000 ms, exactly 30 minutes, is too old.
        if (alert.lastTriggeredAt->msecsTo(current) * 1000 > kRecentMaxAgeUs)
            continue;
        if (known.contains(priceAlertKey(alert.id, alert.triggerCount)))
            continue;
        // Marks the firing as told, so a later trigger reply with the same count does not call
        // onPriceAlertFired for it. The format must match the key built in firePriceAlert.
        m_notifiedFireKeys.insert(QStringLiteral("%1:%2").arg(alert.id).arg(alert.triggerCount));
        // The price falls back from the recorded one to the target, and to 0 when the target does
        // not read either.
        pushRecentFiredAlert(alert, alert.triggerCount, false,
                             alert.lastTriggeredPrice.value_or(alert.targetValue().value_or(0)),
                             alert.lastTriggeredAt->toLocalTime());
    }
    notifyListeners();
    // The flag is set only when something was unreadable, because && skips the exchange otherwise.
    // After that the signal stays quiet until forget resets the flag.
    if (!list.unreadable.isEmpty() && !std::exchange(m_unreadableTold, true))
        Q_EMIT unreadableAlertSkipped();
}

// Puts the firing at the front, drops an older entry with the same key, and drops entries past the
// age limit. Aged entries are removed only by a push, so one can stay in the list until the next
// firing arrives.
void PriceAlertMonitor::pushRecentFiredAlert(const PriceAlert &alert, qint64 triggerCount, bool live, double price,
                                             std::optional<QDateTime> firedAt)
{
    const QDateTime current = now();
    const QDateTime when = firedAt.value_or(current);
    if (when.msecsTo(current) * 1000 > kRecentMaxAgeUs)
        return;
    FiredPriceAlert entry{alert, price, triggerCount, when, live};
    const QString key = entry.key();
    QList<FiredPriceAlert> next{entry};
    for (const FiredPriceAlert &old : m_recent) {
        // The new entry is already counted, so at most 19 earlier ones are kept.
        if (next.size() >= kRecentLimit)
            break;
        if (old.key() == key || old.firedAt.msecsTo(current) * 1000 > kRecentMaxAgeUs)
            continue;
        next.append(old);
    }
    m_recent = std::move(next);
    Q_EMIT recentFiredAlertsChanged();
}

// Updates the alert and its prepared pair and target at the same index. Listeners are told even
// when no id matched.
void PriceAlertMonitor::replaceParsed(const PriceAlert &alert)
{
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        if (m_alerts[i].id == alert.id) {
            m_alerts[i] = alert;
            m_prepared[i] = {market::toUsdtPairSymbol(alert.symbol), alert.targetValue()};
        }
    }
    notifyListeners();
}

void PriceAlertMonitor::replacePriceAlert(const json::Object &object) { replaceParsed(parsePriceAlert(object)); }

QCoro::Task<void> PriceAlertMonitor::checkPriceAlerts()
{
    // The timer ticks faster than a slow fetch may answer; a tick that finds a check running
    // leaves, so checks never overlap.
    if (!token() || m_checking)
        co_return;
    if (m_backoffUntil && now() < *m_backoffUntil)
        co_return;
    bool anyOn = false;
    for (const PriceAlert &alert : m_alerts)
        anyOn = anyOn || alert.enabled;
    // Prices are worth fetching only for a switched-on alert or for a pair that some screen
    // watches.
    if (!anyOn && m_watched.isEmpty())
        co_return;
    // From here on, a way out that leaves the monitor alive must clear m_checking, or no later
    // check would get past the first test.
    m_checking = true;
    const QString startedWith = *token();
    QPointer<PriceAlertMonitor> self(this);
    std::optional<market::PriceMap> prices;
    try {
        prices = co_await m_klines->fetchAllFuturesPrices();
    } catch (const market::RateLimitBackoffError &e) {
        if (self) {
            // A rate limit is not passed on as a failure; checks simply return early until this
            // time has passed.
            self->m_backoffUntil = self->now().addSecs(e.retryAfter().count());
            self->m_checking = false;
        }
        co_return;
    } catch (...) {
        if (self)
            self->m_checking = false;
        throw;
    }
    if (!self)
        co_return;
    // Prices that arrive after a change of token are dropped, so alerts are not reported for the
    // wrong user.
    if (!prices || !holds(startedWith)) {
        m_checking = false;
        co_return;
    }
    // Stored before listeners are told, because the screens read the new price back through
    // lastCheckedPriceOf.
    m_lastPrices = std::move(*prices);
    notifyListeners();
    checkAgainst(startedWith, m_lastPrices);
    m_checking = false;
}

// An armed alert fires once its target is reached. A disarmed one that repeats is re-armed when
// the price is back on the near side. With a rising alert at 100, a price of 101 fires it, prices
// from 100 up then do nothing, and 99.5 re-arms it. The armed flag itself changes through the
// alert that the backend returns.
void PriceAlertMonitor::checkAgainst(const QString &token, const QHash<QString, double> &prices)
{
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        const PriceAlert &alert = m_alerts[i];
        // A report still under way would otherwise be sent again by the next check.
        if (!alert.enabled || m_inFlight.contains(alert.id))
            continue;
        const Prepared &prepared = m_prepared[i];
        const auto found = prices.constFind(prepared.pair);
        if (found == prices.constEnd())
            continue;
        const double price = *found;
        const std::optional<double> &target = prepared.target;
        if (alert.armed) {
            // A target that does not read as a number never fires; the other alerts go on.
            const bool reached = target && (alert.isUp ? price >= *target : price <= *target);
            // Not awaited, so one slow report does not hold up the others. A QCoro task runs at
            // once up to its first wait, so the id is in m_inFlight before the loop moves on.
            if (reached)
                firePriceAlert(token, alert, price);
            continue;
        }
        if (alert.frequency != PriceAlertFrequency::everyTime)
            continue;
        const bool beyond = target && (alert.isUp ? price >= *target : price <= *target);
        if (!beyond)
            rearmPriceAlert(token, alert);
    }
}

// The arguments are taken by value because they must outlive the wait, during which m_alerts may
// be replaced.
QCoro::Task<void> PriceAlertMonitor::firePriceAlert(QString token, PriceAlert alert, double price)
{
    m_inFlight.insert(alert.id);
    QPointer<PriceAlertMonitor> self(this);
    try {
        const json::Object reply = co_await m_api.postPriceAlertTrigger(alert.id, priceAlertPriceText(price));
        // Only while the monitor still runs for the user the firing was reported for.
        if (self && self->holds(token)) {
            // Stays empty unless the reply carries a numeric trigger_count; without a count there
            // is no fire key and the handler is not called.
            std::optional<qint64> count;
            if (const json::Object *updated = json::object(json::find(reply, QStringLiteral("alert")))) {
                const PriceAlert parsed = parsePriceAlert(*updated);
                self->replaceParsed(parsed);
                const json::Value *raw = json::find(*updated, QStringLiteral("trigger_count"));
                if (raw && raw->is_number())
                    count = parsed.triggerCount;
            }
            const json::Value *notify = json::find(reply, QStringLiteral("notify"));
            if (notify && notify->is_bool() && notify->get_bool() && count) {
                // One notification for each alert and count: alert 17 firing for the third time
                // has the key 17:3, and a second reply with that count stays silent.
                const QString fireKey = QStringLiteral("%1:%2").arg(alert.id).arg(*count);
                if (!self->m_notifiedFireKeys.contains(fireKey)) {
                    self->m_notifiedFireKeys.insert(fireKey);
                    if (self->onPriceAlertFired)
                        self->onPriceAlertFired(alert, price, *count);
                }
            }
        }
    } catch (const std::exception &e) {
        // A failed request leaves the alert in the list armed, so the next check that finds the
        // target reached reports it again.
        qWarning().noquote() << QStringLiteral("Price alert %1 not reported: ").arg(alert.id) + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Price alert %1 not reported: unknown error").arg(alert.id);
    }
    // With another token held, the set may already belong to another run, so the id is left alone.
    if (self && self->holds(token))
        self->m_inFlight.remove(alert.id);
}

QCoro::Task<void> PriceAlertMonitor::rearmPriceAlert(QString token, PriceAlert alert)
{
    m_inFlight.insert(alert.id);
    QPointer<PriceAlertMonitor> self(this);
    try {
        const json::Object reply = co_await m_api.postPriceAlertRearm(alert.id);
        // Here the reply is the alert object itself, while the trigger reply nests it under
        // "alert".
        if (self && self->holds(token))
            self->replacePriceAlert(reply);
    } catch (...) {
        // Tried again at the next check.
    }
    if (self && self->holds(token))
        self->m_inFlight.remove(alert.id);
}

// Watchers are counted by pair, so several screens can share one; each watch needs one unwatch.
void PriceAlertMonitor::watchAlertSymbol(const QString &coin)
{
    if (coin.trimmed().isEmpty())
        return;
    const QString pair = market::toUsdtPairSymbol(coin);
    ++m_watched[pair];
    // At once only for a price not fetched yet: the next 3 s check refreshes one that is known,
    // so a screen shown again and again never adds a fetch of every price of its own.
    if (!m_lastPrices.contains(pair))
        check();
}

void PriceAlertMonitor::unwatchAlertSymbol(const QString &coin)
{
    if (coin.trimmed().isEmpty())
        return;
    const QString pair = market::toUsdtPairSymbol(coin);
    const auto found = m_watched.find(pair);
    if (found == m_watched.end())
        return;
    // The last watcher removes the entry instead of leaving a 0, because checkPriceAlerts tests
    // whether the map is empty and would go on fetching for nobody.
    if (*found <= 1)
        m_watched.erase(found);
    else
        --*found;
}

std::optional<double> PriceAlertMonitor::lastCheckedPriceOf(const QString &coin) const
{
    const auto found = m_lastPrices.constFind(market::toUsdtPairSymbol(coin));
    if (found == m_lastPrices.constEnd())
        return std::nullopt;
    return *found;
}

QList<PriceAlert> PriceAlertMonitor::alertsForSymbol(const QString &coin) const
{
    const QString pair = market::toUsdtPairSymbol(coin);
    QList<PriceAlert> out;
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        if (m_prepared[i].pair == pair)
            out.append(m_alerts[i]);
    }
    return out;
}

std::optional<PriceAlert> PriceAlertMonitor::findActiveDuplicateAlert(const QString &coin, bool isUp, double price,
                                                                      std::optional<qint64> exceptId) const
{
    const QString pair = market::toUsdtPairSymbol(coin);
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        const PriceAlert &alert = m_alerts[i];
        if (!alert.enabled || alert.isUp != isUp || (exceptId && alert.id == *exceptId))
            continue;
        if (m_prepared[i].pair == pair && m_prepared[i].target && *m_prepared[i].target == price)
            return alert;
    }
    return std::nullopt;
}

// Called before any wait; the exception is kept in the task and reaches whoever awaits it.
QString PriceAlertMonitor::requireToken() const
{
    if (!token())
        throw NotSignedInError();
    return *token();
}

// The change itself was saved: a list that does not load now is printed and loads at the next reload,
// so the caller never hears that a saved change failed.
QCoro::Task<void> PriceAlertMonitor::reloadAfterChange()
{
    try {
        co_await reloadPriceAlerts();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Price alerts not loaded: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> PriceAlertMonitor::addPriceAlert(PriceAlertFrequency frequency, bool isUp, QString coin, QString targetText)
{
    requireToken();
    QPointer<PriceAlertMonitor> self(this);
    co_await m_api.createPriceAlert(coin, isUp, targetText, frequency);
    // Waiting for the reload means that, if it succeeds, the new alert is in the list before the
    // caller resumes.
    if (self)
        co_await self->reloadAfterChange();
}

QCoro::Task<void> PriceAlertMonitor::updatePriceAlertEnabled(PriceAlert alert, bool enabled)
{
    const QString sentWith = requireToken();
    QPointer<PriceAlertMonitor> self(this);
    const PriceAlert updated = co_await m_api.setPriceAlertEnabled(alert.id, enabled);
    if (self && self->holds(sentWith))
        self->replaceParsed(updated);
}

QCoro::Task<void> PriceAlertMonitor::removePriceAlert(PriceAlert alert)
{
    const QString sentWith = requireToken();
    QPointer<PriceAlertMonitor> self(this);
    co_await m_api.deletePriceAlert(alert.id);
    if (!self || !self->holds(sentWith))
        co_return;
    QList<PriceAlert> kept;
    for (const PriceAlert &a : std::as_const(self->m_alerts)) {
        if (a.id != alert.id)
            kept.append(a);
    }
    // Goes through setAlerts instead of erasing from m_alerts, which would shift the indexes
    // against m_prepared.
    self->setAlerts(std::move(kept));
    self->notifyListeners();
}

QCoro::Task<void> PriceAlertMonitor::removeSymbolPriceAlerts(QString coin)
{
    requireToken();
    QPointer<PriceAlertMonitor> self(this);
    co_await m_api.deleteSymbolPriceAlerts(coin);
    // The list is fetched again, so what is left after the deletion is what the backend reports.
    if (self)
        co_await self->reloadAfterChange();
}

} // namespace alerts
