/*
 * Keeps the alerts of one token, looks for RSI divergences in their candles and announces those
 * the backend agrees to. A reload replaces the list; a check then chooses, for each enabled alert,
 * a full look at a newly closed candle or an early look through a lower timeframe. The full look
 * leaves behind the candles the early look needs. Both pass a find to one reporting step, which
 * posts it and calls the announcer if the reply asks for it. Work that waits for a reply remembers
 * the token it began with and drops the result if that token no longer holds.
 */
#include "alerts/rsi_divergence_monitor.h"

#include "core/json_coercion.h"
#include "market_data/binance_access.h"
#include "ui/async.h"

#include <QDebug>

#include <stdexcept>
#include <utility>
#include <vector>

namespace alerts {
namespace {

std::optional<QString> rsiAlertText(const json::Object &object, const char *key)
{
    return json::textOf(json::find(object, QString::fromLatin1(key)));
}

// A number (truncated), nothing for absent or null; any other type is a type error.
std::optional<qint64> rsiAlertInt(const json::Object &object, const char *key, bool required)
{
    const json::Value *v = json::find(object, QString::fromLatin1(key));
    if (!v || v->is_null()) {
        if (required)
            throw std::runtime_error(std::string("divergence alert without ") + key);
        return std::nullopt;
    }
    if (!v->is_number())
        throw std::runtime_error(std::string("divergence alert with a wrong ") + key);
    const std::optional<qint64> n = json::coerceInt(v);
    if (!n)
        throw std::runtime_error(std::string("divergence alert with a wrong ") + key);
    return n;
}

// The member pointer picks the price, so columns taken from the same list share their indices, as
// the indicator calls need.
std::vector<double> rsiColumn(const market::KlineList &candles, double market::Kline::*field)
{
    std::vector<double> out;
    out.reserve(size_t(candles.size()));
    for (const market::Kline &k : candles)
        out.push_back(k.*field);
    return out;
}

// An exception_ptr gives no direct access to its exception, so it is thrown again to reach the
// text.
QString describeRsiFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Only the id is compulsory. A missing timeframe becomes the text "null", which
// divergenceTimeframe() does not know, so such an alert is listed but not checked.
RsiDivergenceAlert parseRsiDivergenceAlert(const json::Object &object)
{
    RsiDivergenceAlert alert;
    alert.id = *rsiAlertInt(object, "id", true);
    alert.symbol = rsiAlertText(object, "symbol").value_or(QStringLiteral("null"));
    alert.timeframe = rsiAlertText(object, "timeframe").value_or(QStringLiteral("null"));
    const json::Value *enabled = json::find(object, QStringLiteral("enabled"));
    alert.enabled = enabled && enabled->is_bool() && enabled->get_bool();
    alert.lastSignalMs = rsiAlertInt(object, "last_signal_ms", false);
    if (const json::Value *kind = json::find(object, QStringLiteral("last_kind")); kind && !kind->is_null()) {
        if (!kind->is_string())
            throw std::runtime_error("divergence alert with a wrong last_kind");
        alert.lastKind = json::toQString(kind->get_string());
    }
    // The value is not kept; the call is there for its type check, which throws on a wrong type.
    rsiAlertInt(object, "trigger_count", false);
    if (const std::optional<QString> at = rsiAlertText(object, "last_triggered_at")) {
        const QDateTime when = QDateTime::fromString(*at, Qt::ISODateWithMs);
        if (when.isValid())
            alert.lastTriggeredAt = when;
    }
    return alert;
}

QString rsiDivergenceKey(qint64 alertId, qint64 signalMs)
{
    return QStringLiteral("rsi-divergence:%1:%2").arg(alertId).arg(signalMs);
}

// The early period divides the main one evenly: a 15m candle holds three 5m candles, 30m holds
// six, 1h two of 30m and 4h four of 1h. The floor arithmetic in checkRsiDivergences() relies on
// that.
std::optional<DivergenceTimeframe> divergenceTimeframe(const QString &timeframe)
{
    if (timeframe == QLatin1String("15m"))
        return DivergenceTimeframe{900000, QStringLiteral("5m"), 300000};
    if (timeframe == QLatin1String("30m"))
        return DivergenceTimeframe{1800000, QStringLiteral("5m"), 300000};
    if (timeframe == QLatin1String("1h"))
        return DivergenceTimeframe{3600000, QStringLiteral("30m"), 1800000};
    if (timeframe == QLatin1String("4h"))
        return DivergenceTimeframe{14400000, QStringLiteral("1h"), 3600000};
    return std::nullopt;
}

RsiDivergenceMonitor::RsiDivergenceMonitor(market::FallbackTickerCache cache, QObject *parent)
    : TokenMonitor(kReloadEvery, kCheckEvery, parent), m_cache(cache)
{
    // The client is a local of the coroutine, so it lasts until the candles have come.
    m_candles = [this](QString pair, QString interval) -> QCoro::Task<market::KlineResult> {
        const market::KlineClient client(m_cache);
        co_return co_await client.fetchKlines(pair, interval, kCandleLimit);
    };
}

void RsiDivergenceMonitor::reload()
{
    ui::startDetached(this, loadRsiDivergenceAlerts(), "RSI divergence alerts not loaded: ");
}

void RsiDivergenceMonitor::forget()
{
    m_alerts.clear();
    m_lastCheckedClose.clear();
    m_earlyCandles.clear();
    m_lastEarlyClose.clear();
    // A check begun under the old token does not take its id out when it ends, so this clear is
    // what lets the alert be checked again.
    m_inFlight.clear();
    m_recent.clear();
    m_unreadableTold = false;
    Q_EMIT recentSignalsChanged();
}

QCoro::Task<void> RsiDivergenceMonitor::loadRsiDivergenceAlerts()
{
    if (!token())
        co_return;
    const QString sentWith = *token();
    QPointer<RsiDivergenceMonitor> self(this);
    const json::Object reply = co_await m_api.fetchRsiDivergenceAlerts();
    if (self)
        self->applyRsiDivergenceAlerts(sentWith, reply);
}

void RsiDivergenceMonitor::applyRsiDivergenceAlerts(const QString &sentWith, const json::Object &reply)
{
    // A reply fetched for another user (or a replaced token) is dropped.
    if (!holds(sentWith))
        return;
    // The new list is built aside and then swapped in whole. A reply without an `alerts` array
    // therefore leaves the monitor with no alerts.
    QList<RsiDivergenceAlert> next;
    bool leftOut = false;
    if (const json::Array *items = json::array(json::find(reply, QStringLiteral("alerts")))) {
        for (const json::Value &item : *items) {
            if (!item.is_object())
                continue;
            // An alert that cannot be read is left out; the others are still checked.
            try {
                next.append(parseRsiDivergenceAlert(item.get_object()));
            } catch (const std::runtime_error &e) {
                qDebug().noquote() << "RSI divergence alert not read:" << e.what();
                leftOut = true;
            }
        }
    }
    m_alerts = std::move(next);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs());
    for (const RsiDivergenceAlert &alert : m_alerts) {
        if (!alert.lastTriggeredAt || !alert.lastSignalMs)
            continue;
        // The limit is just under 30 minutes: an age of 1799999 ms gives 1799999000 and passes,
        // 1800000 ms gives 1800000000 and does not.
        if (alert.lastTriggeredAt->toLocalTime().msecsTo(now) * 1000 > kRecentMaxAgeUs)
            continue;
        const QString key = rsiDivergenceKey(alert.id, *alert.lastSignalMs);
        if (m_notifiedKeys.contains(key))
            continue;
        // A signal learned from the list is shown as recent but not announced. Taking its key also
        // keeps later reloads from adding it again and reportRsiDivergence() from announcing it.
        m_notifiedKeys.insert(key);
        addFiredRsiDivergence(alert, alert.lastKind == QLatin1String("UP"), *alert.lastSignalMs, false, false,
                              alert.lastTriggeredAt->toLocalTime());
    }
    notifyListeners();
    // The flag is set only when something was left out, and the signal goes out only on the first
    // such list until forget() resets it.
    if (leftOut && !std::exchange(m_unreadableTold, true))
        Q_EMIT unreadableAlertSkipped();
}

void RsiDivergenceMonitor::addFiredRsiDivergence(const RsiDivergenceAlert &alert, bool isUp, qint64 signalMs,
                                                 bool early, bool live, std::optional<QDateTime> firedAt)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs());
    const QDateTime when = firedAt.value_or(now);
    if (when.msecsTo(now) * 1000 > kRecentMaxAgeUs)
        return;
    FiredRsiDivergence entry{alert, isUp, signalMs, when, early, live};
    const QString key = entry.key();
    // The new entry comes first whatever its time, replaces an old one with the same key and
    // leaves room for 19 others. Expired entries are dropped here, so they can stay in the list
    // until the next insert.
    QList<FiredRsiDivergence> next{entry};
    for (const FiredRsiDivergence &old : m_recent) {
        if (next.size() >= kRecentLimit)
            break;
        if (old.key() == key || old.firedAt.msecsTo(now) * 1000 > kRecentMaxAgeUs)
            continue;
        next.append(old);
    }
    m_recent = std::move(next);
    Q_EMIT recentSignalsChanged();
}

void RsiDivergenceMonitor::replaceRsiDivergenceAlert(const json::Object &object)
{
    if (!token())
        throw std::logic_error("Not signed in");
    // Only an absent id is passed over here; a null one makes the parse throw, which is why
    // upsertRsiDivergenceAlert() tests for null beforehand.
    if (!json::find(object, QStringLiteral("id")))
        return;
    const RsiDivergenceAlert alert = parseRsiDivergenceAlert(object);
    m_alerts.removeIf([&alert](const RsiDivergenceAlert &a) { return a.id == alert.id; });
    m_alerts.append(alert);
    notifyListeners();
}

QCoro::Task<void> RsiDivergenceMonitor::upsertRsiDivergenceAlert(QString symbol, QString timeframe, bool enabled)
{
    // Thrown inside the coroutine, so the caller meets it when awaiting the task.
    if (!token())
        throw std::logic_error("Not signed in");
    const QString sentWith = *token();
    const json::Object reply = co_await m_api.putRsiDivergenceAlert(enabled, symbol, timeframe);
    if (!holds(sentWith))
        co_return;
    // A reply without an id (or a null one) saved nothing we could keep.
    const json::Value *id = json::find(reply, QStringLiteral("id"));
    if (!id || id->is_null())
        co_return;
    replaceRsiDivergenceAlert(reply);
}

// Keeps the alert's place in the list and, unlike replaceRsiDivergenceAlert(), adds nothing when
// the id is gone, so an alert removed while its trigger was being posted does not come back.
void RsiDivergenceMonitor::replaceInPlace(const RsiDivergenceAlert &alert)
{
    for (RsiDivergenceAlert &a : m_alerts) {
        if (a.id == alert.id)
            a = alert;
    }
    notifyListeners();
}

std::optional<qint64> RsiDivergenceMonitor::lastCheckedClose(qint64 id) const
{
    const auto found = m_lastCheckedClose.constFind(id);
    if (found == m_lastCheckedClose.constEnd())
        return std::nullopt;
    return *found;
}

void RsiDivergenceMonitor::checkRsiDivergences()
{
    if (!token())
        return;
    const QString sentWith = *token();
    // Candles count as closed 3 s late. For 1h at 11:00:02 UTC, t is 10:59:59, so open is 10:00
    // and closed 9:00; from 11:00:03 they are 11:00 and 10:00. Both are opening times.
    const qint64 t = nowMs() - kCloseGraceMs;
    // A copy, because a check started in the loop runs at once up to its first wait and the list
    // may change meanwhile.
    const QList<RsiDivergenceAlert> current = m_alerts;
    for (const RsiDivergenceAlert &alert : current) {
        const std::optional<DivergenceTimeframe> tf = divergenceTimeframe(alert.timeframe);
        if (!alert.enabled || !tf || m_inFlight.contains(alert.id))
            continue;
        const qint64 period = tf->periodMs;
        // Floor division, so that times before the epoch fall into the right candle too.
        const qint64 open = (t >= 0 ? t / period : (t - period + 1) / period) * period;
        const qint64 closed = open - period;
        // The mark moves only once the closed candle has been received, so a fetch that failed or
        // came too soon is tried again at the next check.
        if (lastCheckedClose(alert.id) != closed) {
            checkOneRsiDivergence(sentWith, alert, closed);
            continue;
        }
        // Candles are there only if the full look found a possible pivot, and they serve only
        // while their last candle is still the newest closed one.
        const auto kept = m_earlyCandles.constFind(alert.id);
        if (kept == m_earlyCandles.constEnd() || kept->first != closed)
            continue;
        const qint64 w = tf->earlyPeriodMs;
        const qint64 lowerClosed = (t >= 0 ? t / w : (t - w + 1) / w) * w - w;
        // The lower candle must lie inside the open one, and each is used once. A 15m candle
        // opened at 10:00 gets early looks with the 5m candles of 10:00 and 10:05. The default -1
        // is no multiple of w, so it means no look yet.
        if (open <= lowerClosed && lowerClosed + w < open + period && m_lastEarlyClose.value(alert.id, -1) != lowerClosed)
            earlyCheckRsiDivergence(sentWith, alert, kept->second, tf->earlyTimeframe, lowerClosed, open);
    }
}

// Arguments are taken by value because the coroutine goes on after the loop that started it has
// moved to other alerts.
QCoro::Task<void> RsiDivergenceMonitor::checkOneRsiDivergence(QString sentWith, RsiDivergenceAlert alert, qint64 closed)
{
    m_inFlight.insert(alert.id);
    QPointer<RsiDivergenceMonitor> self(this);
    std::exception_ptr failure;
    try {
        const market::KlineResult candles = co_await m_candles(market::toUsdtPairSymbol(alert.symbol), alert.timeframe);
        if (self && candles && self->holds(sentWith)) {
            market::KlineList kept;
            for (const market::Kline &k : *candles) {
                // The source also returns the candle still open; its unfinished prices must not
                // enter the full look.
                if (k.openTimeMs <= closed)
                    kept.append(k);
            }
            if (!kept.isEmpty() && kept.last().openTimeMs == closed) {
                self->m_lastCheckedClose.insert(alert.id, closed);
                const std::vector<double> closes = rsiColumn(kept, &market::Kline::close);
                if (indicators::hasRsiPivotCandidate(closes))
                    self->m_earlyCandles.insert(alert.id, {closed, kept});
                else
                    self->m_earlyCandles.remove(alert.id);
                const std::vector<indicators::RsiDivergence> found =
                    indicators::detectRsiDivergences(closes, rsiColumn(kept, &market::Kline::high), rsiColumn(kept, &market::Kline::low));
                for (const indicators::RsiDivergence &d : found) {
                    // Only a pivot with exactly five candles after it counts, the one the newest
                    // candle completes: with 199 kept candles that is index 193. Older finds in
                    // the same history are passed over.
                    if (d.pivotIndex + 6 != int(kept.size()))
                        continue;
                    co_await self->reportRsiDivergence(sentWith, alert, d, closed, false);
                    // The monitor may be destroyed during the report, and the next round would use
                    // it again.
                    if (!self)
                        co_return;
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qWarning().noquote() << QStringLiteral("RSI divergence check %1 failed: ").arg(alert.id) + describeRsiFailure(failure);
    // After a change of token the set was cleared and the id may belong to a newer check, which
    // must not be released from here.
    if (self && self->holds(sentWith))
        self->m_inFlight.remove(alert.id);
}

QCoro::Task<void> RsiDivergenceMonitor::earlyCheckRsiDivergence(QString sentWith, RsiDivergenceAlert alert,
                                                                market::KlineList kept, QString lowerTimeframe,
                                                                qint64 lowerClosed, qint64 open)
{
    m_inFlight.insert(alert.id);
    QPointer<RsiDivergenceMonitor> self(this);
    std::exception_ptr failure;
    try {
        const market::KlineResult lower = co_await m_candles(market::toUsdtPairSymbol(alert.symbol), lowerTimeframe);
        if (self && lower && self->holds(sentWith)) {
            std::optional<double> lowerClose;
            for (const market::Kline &k : *lower) {
                if (k.openTimeMs == lowerClosed)
                    lowerClose = k.close;
            }
            // Without the expected lower candle nothing is marked, so the next check asks again.
            if (lowerClose) {
                self->m_lastEarlyClose.insert(alert.id, lowerClosed);
                const std::optional<indicators::RsiDivergence> d =
                    indicators::provisionalDivergenceAt(rsiColumn(kept, &market::Kline::close), rsiColumn(kept, &market::Kline::high),
                                                        rsiColumn(kept, &market::Kline::low), *lowerClose);
                if (d) {
                    // One find ends the early looks for this candle; the next full look decides
                    // anew whether to keep candles.
                    self->m_earlyCandles.remove(alert.id);
                    // The signal time is the opening of the candle still open. When a 1h candle of
                    // 10:00 has closed, the full look reports 10:00 too, so both finds share one
                    // key and are announced once.
                    co_await self->reportRsiDivergence(sentWith, alert, *d, open, true);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qWarning().noquote() << QStringLiteral("RSI divergence early check %1 failed: ").arg(alert.id) + describeRsiFailure(failure);
    if (self && self->holds(sentWith))
        self->m_inFlight.remove(alert.id);
}

QCoro::Task<void> RsiDivergenceMonitor::reportRsiDivergence(QString sentWith, RsiDivergenceAlert alert,
                                                            indicators::RsiDivergence divergence, qint64 signalMs, bool early)
{
    const bool isUp = divergence.kind == indicators::RsiDivergenceKind::up;
    QPointer<RsiDivergenceMonitor> self(this);
    const json::Object reply = co_await m_api.postRsiDivergenceTrigger(alert.id, signalMs, isUp);
    // Only while the engine still runs for the user the signal was reported for.
    if (!self || !self->holds(sentWith))
        co_return;
    // The updated record goes in even when no announcement follows. If it cannot be read, the
    // parse throws, the calling check logs it and nothing is announced.
    if (const json::Object *updated = json::object(json::find(reply, QStringLiteral("alert"))))
        self->replaceInPlace(parseRsiDivergenceAlert(*updated));
    const json::Value *notify = json::find(reply, QStringLiteral("notify"));
    if (!notify || !notify->is_bool() || !notify->get_bool())
        co_return;
    const QString key = rsiDivergenceKey(alert.id, signalMs);
    if (self->m_notifiedKeys.contains(key))
        co_return;
    // Nothing is added to the recent list here, and a later reload skips the signal because its
    // key is taken; an entry has to come through addFiredRsiDivergence().
    self->m_notifiedKeys.insert(key);
    if (self->onSignalFired)
        self->onSignalFired(alert, isUp, signalMs, early);
}

} // namespace alerts
