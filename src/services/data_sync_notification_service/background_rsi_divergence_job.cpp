/*
 * Looks for RSI divergences on the user's alerts, once per closed candle and, between closes,
 * provisionally with a smaller timeframe. The regular check runs first for each close and keeps
 * its candles when they hold a pivot candidate; the early check needs those candles and adds the
 * latest smaller close to them. Both report through one trigger coroutine, which asks the backend
 * whether to notify. The shared state remembers, per alert id, which closes were handled, so
 * repeated cycles within a candle do not fetch it again.
 */
#include "services/data_sync_notification_service/background_rsi_divergence_job.h"

#include "core/http.h"
#include "core/json_coercion.h"
#include "platform/services.h"
#include "services/data_sync_notification_service/alert_job_fields.h"
#include "services/data_sync_notification_service/announcement_memory.h"
#include "ui/async.h"

#include <QDebug>
#include <QUrlQuery>

#include <cmath>
#include <stdexcept>

namespace services {

namespace {

// A candle element read strictly: its text form must be a number.
double strictCandleNumber(const json::Value &value)
{
    // Numbers are taken directly; other values go through their text, so a quoted 97000.1 is
    // accepted while an empty or non-numeric one throws and ends the check.
    if (value.is_int64())
        return double(value.get_int64());
    if (value.is_uint64())
        return double(value.get_uint64());
    if (value.is_double())
        return value.get_double();
    bool ok = false;
    const double parsed = json::textOf(&value).value_or(QString()).trimmed().toDouble(&ok);
    if (!ok)
        throw std::runtime_error("Invalid double");
    return parsed;
}

// Gives nothing for a malformed row instead of throwing, so the callers can pass over it. A
// fractional time is truncated.
std::optional<qint64> candleOpenTime(const json::Value &row)
{
    if (!row.is_array() || row.get_array().empty())
        return std::nullopt;
    const json::Value &open = row.get_array().front();
    if (open.is_int64())
        return open.get_int64();
    if (open.is_uint64())
        return qint64(open.get_uint64());
    if (open.is_double() && std::isfinite(open.get_double()))
        return qint64(open.get_double());
    return std::nullopt;
}

const json::Value &candleElement(const json::Value &row, std::size_t index)
{
    // The row must already be known to be an array; the callers make sure by reading its open time
    // first. The returned reference lives only as long as the row.
    const json::Array &items = row.get_array();
    if (items.size() <= index)
        throw std::runtime_error("Invalid double");
    return items[index];
}

qint64 floorTo(qint64 t, qint64 period)
{
    // Integer division rounds towards zero, so negative times are shifted first: with period 10,
    // 27 gives 20 and -1 gives -10.
    return (t >= 0 ? t / period : (t - period + 1) / period) * period;
}

// What the coroutines of one check share. They take it by reference, which holds because
// checkDivergenceAlerts keeps it in its frame and awaits each of them. The state is borrowed.
struct DivergenceJobContext {
    DataSyncDeps deps;
    BackgroundRsiDivergenceState *state;
    DivergenceTextFn texts;
    DataSyncSessionRecord session;
    QByteArray authorization;
};

QCoro::Task<std::optional<json::Array>> fetchBackgroundCandles(const DivergenceJobContext &job, QString pair,
                                                               QString interval, int limit)
{
    net::HttpRequest request;
    QUrl url(job.session.binanceUrl + QStringLiteral("/fapi/v1/klines"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), QString::fromLatin1(QUrl::toPercentEncoding(pair)));
    query.addQueryItem(QStringLiteral("interval"), QString::fromLatin1(QUrl::toPercentEncoding(interval)));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    url.setQuery(query);
    request.url = url;
    request.timeout = kDataSyncRequestTimeout;
    const net::HttpReply reply = co_await net::send(request);
    if (reply.status != 200)
        co_return std::nullopt;
    const json::Value body = json::decode(reply.body);
    // A reply that is not an array counts as no candles. Like a failed status, this leaves the
    // close unmarked in both checks, so it is fetched again.
    if (!body.is_array())
        co_return json::Array();
    co_return body.get_array();
}

QCoro::Task<void> backgroundRsiDivergenceTrigger(const DivergenceJobContext &job, const json::Value &alert, qint64 id,
                                                 QString symbol, const indicators::RsiDivergence &divergence,
                                                 qint64 signalMs, bool early)
{
    const bool isUp = divergence.kind == indicators::RsiDivergenceKind::up;
    net::HttpRequest trigger;
    trigger.method = "POST";
    trigger.url = QUrl(job.session.baseUrl + QStringLiteral("/users/me/rsi-divergence-alerts/%1/trigger").arg(id));
    trigger.timeout = kDataSyncRequestTimeout;
    trigger.headers.append({"Authorization", job.authorization});
    trigger.headers.append(net::Header(QByteArray("Content-Type"), QByteArray("application/json")));
    json::Object body;
    body["signal_ms"] = json::Value(signalMs);
    body["kind"] = json::str(isUp ? QStringLiteral("UP") : QStringLiteral("DOWN"));
    trigger.body = json::encode(json::Value(body));
    const net::HttpReply reply = co_await net::send(trigger);
    if (reply.status != 200)
        co_return;
    const json::Value answer = json::decode(reply.body);
    if (!answer.is_object())
        throw std::runtime_error("divergence trigger reply is not an object");
    const json::Value *notify = json::find(answer, QStringLiteral("notify"));
    if (!notify || !notify->is_bool() || !notify->get_bool())
        co_return;
    // The key has the candle's open time but neither the kind nor whether the signal was early. An
    // early signal uses the open candle, which is the closed one at the next regular check, so
    // both give the same key and the user is told once.
    const QString key = QStringLiteral("rsi-divergence:%1:%2").arg(id).arg(signalMs);
    if (job.state->notifiedKeys.contains(key))
        co_return;
    // Remembered before the notification is shown, so one that fails to appear is not repeated.
    job.state->notifiedKeys.insert(key);
    if (!job.texts)
        co_return;
    const PriceNotificationText shown = job.texts(alert, isUp, early, job.session.locale);
    const bool ok = co_await job.deps.notifications->show(dataSyncNotificationId(key), shown.title, shown.body,
                                                         key + QLatin1Char(':') + symbol);
    Q_UNUSED(ok);
}

// Picks one member out of every candle; columns made from the same candles share their indices, as
// the indicator functions need.
std::vector<double> candleColumn(const std::vector<BackgroundCandle> &candles, double BackgroundCandle::*member)
{
    std::vector<double> column;
    column.reserve(candles.size());
    for (const BackgroundCandle &c : candles)
        column.push_back(c.*member);
    return column;
}

QCoro::Task<void> regularDivergenceCheck(const DivergenceJobContext &job, const json::Value &alert, qint64 id,
                                         QString symbol, QString timeframe, qint64 closed)
{
    const std::optional<json::Array> rows =
        co_await fetchBackgroundCandles(job, symbol + QStringLiteral("USDT"), timeframe, kBackgroundCandleLimit);
    if (!rows)
        co_return;
    QList<const json::Value *> kept;
    for (const json::Value &row : *rows) {
        const std::optional<qint64> open = candleOpenTime(row);
        // Drops the candle that is still forming, whose values can change until it closes.
        if (open && *open <= closed)
            kept.append(&row);
    }
    // When the newest kept candle is not the expected one, the exchange has not delivered it yet.
    // Returning before the close is marked lets the next cycle ask again.
    if (kept.isEmpty() || candleOpenTime(*kept.last()) != closed)
        co_return;
    // From here on the close counts as checked, whatever the detection finds.
    job.state->lastCheckedClose.insert(id, closed);
    std::vector<BackgroundCandle> candles;
    candles.reserve(std::size_t(kept.size()));
    // Elements 2, 3 and 4 of a kline row are high, low and close, and their order here has to
    // match the members of BackgroundCandle.
    for (const json::Value *row : kept)
        candles.push_back({strictCandleNumber(candleElement(*row, 2)), strictCandleNumber(candleElement(*row, 3)),
                           strictCandleNumber(candleElement(*row, 4))});
    const std::vector<double> closes = candleColumn(candles, &BackgroundCandle::close);
    // Candles are kept only if the next close could complete a pivot; removing the entry otherwise
    // also clears what an earlier close left and spares the early requests.
    if (indicators::hasRsiPivotCandidate(closes))
        job.state->earlyCandles.insert(id, {closed, candles});
    else
        job.state->earlyCandles.remove(id);
    const std::vector<indicators::RsiDivergence> found = indicators::detectRsiDivergences(
        closes, candleColumn(candles, &BackgroundCandle::high), candleColumn(candles, &BackgroundCandle::low));
    for (const indicators::RsiDivergence &divergence : found) {
        // Lets through only a pivot with exactly five candles after it: among 200 candles, index
        // 194. An older pivot stood at that distance at an earlier close, so it is not reported
        // again.
        if (divergence.pivotIndex + 6 != int(candles.size()))
            continue;
        co_await backgroundRsiDivergenceTrigger(job, alert, id, symbol, divergence, closed, false);
    }
}

QCoro::Task<void> earlyDivergenceCheck(const DivergenceJobContext &job, const json::Value &alert, qint64 id,
                                       QString symbol, QString earlyTimeframe, qint64 lowerClosed, qint64 open)
{
    const std::optional<json::Array> rows =
        co_await fetchBackgroundCandles(job, symbol + QStringLiteral("USDT"), earlyTimeframe, kBackgroundEarlyCandleLimit);
    if (!rows)
        co_return;
    std::optional<double> provisional;
    for (const json::Value &row : *rows) {
        // Only the smaller candle with exactly this open time will do; a neighbouring one would
        // give a price from the wrong moment.
        if (candleOpenTime(row) == lowerClosed)
            provisional = strictCandleNumber(candleElement(row, 4));
    }
    if (!provisional)
        co_return;
    // Marked only once the close was found, so a candle that is not there yet is asked for again
    // in the next cycle.
    job.state->lastEarlyClose.insert(id, lowerClosed);
    // Looked up anew, because an iterator obtained before the request need not be valid after the
    // suspension.
    const auto kept = job.state->earlyCandles.constFind(id);
    if (kept == job.state->earlyCandles.constEnd())
        co_return;
    // A copy, independent of the stored entry, which is removed below.
    const std::vector<BackgroundCandle> candles = kept->second;
    const std::optional<indicators::RsiDivergence> divergence = indicators::provisionalDivergenceAt(
        candleColumn(candles, &BackgroundCandle::close), candleColumn(candles, &BackgroundCandle::high),
        candleColumn(candles, &BackgroundCandle::low), *provisional);
    if (!divergence)
        co_return;
    // Without the entry no further early check runs until a regular check stores new candles, so
    // one closed candle leads to at most one early signal.
    job.state->earlyCandles.remove(id);
    // Reported under the open time of the candle still forming, not of the closed one the stored
    // candles end with.
    co_await backgroundRsiDivergenceTrigger(job, alert, id, symbol, *divergence, open, true);
}

// One check with the stored session: the list, then each alert's closed and early candles.
QCoro::Task<bool> checkDivergenceAlerts(DataSyncDeps deps, BackgroundRsiDivergenceState *state, DivergenceTextFn texts,
                                        DataSyncSessionRecord session)
{
    DivergenceJobContext job{deps, state, std::move(texts), session, "Bearer " + session.authToken.toUtf8()};

    const QString listUrl = session.baseUrl + QStringLiteral("/users/me/rsi-divergence-alerts");
    const std::optional<bool> listAnswer = co_await refreshBackgroundAlertList(
        deps, &state->alerts, &state->lastLoadedAt, listUrl, job.authorization, session.authToken);
    if (listAnswer)
        co_return *listAnswer;

    // Shifting the clock back means a candle counts as closed only after the grace time has
    // passed.
    const qint64 t = deps.now().toMSecsSinceEpoch() - kBackgroundCloseGraceMs;
    // Iterating over a copy keeps the loop independent of the cached list while it suspends.
    const QList<json::Value> snapshot = state->alerts;
    for (const json::Value &alert : snapshot) {
        if (!alertFlag(alert, "enabled"))
            continue;
        const QString timeframe = alertText(alert, "timeframe");
        const std::optional<BackgroundDivergenceTimeframe> tf = backgroundDivergenceTimeframe(timeframe);
        if (!tf)
            continue;
        const qint64 id = alertId(alert, "divergence alert");
        const QString symbol = alertText(alert, "symbol");
        // For 15m at a shifted time of 10:37, open is 10:30 and closed is 10:15; both are the
        // times at which the candles start.
        const qint64 open = floorTo(t, tf->periodMs);
        const qint64 closed = open - tf->periodMs;
        const auto checked = state->lastCheckedClose.constFind(id);
        if (checked == state->lastCheckedClose.constEnd() || *checked != closed) {
            co_await regularDivergenceCheck(job, alert, id, symbol, timeframe, closed);
            // The early check depends on what the regular one stores, so it waits for a later
            // cycle even when the regular check succeeded.
            continue;
        }
        const auto kept = state->earlyCandles.constFind(id);
        // Candles kept from another close would put the provisional price in the wrong place, so
        // they are not used.
        if (kept == state->earlyCandles.constEnd() || kept->first != closed)
            continue;
        const qint64 w = tf->earlyPeriodMs;
        // At 10:37 with 5m this is 10:30, the latest smaller candle that has fully closed.
        const qint64 lowerClosed = floorTo(t, w) - w;
        const auto lastEarly = state->lastEarlyClose.constFind(id);
        const bool earlyDone = lastEarly != state->lastEarlyClose.constEnd() && *lastEarly == lowerClosed;
        // The smaller candle must start inside the open one: at 10:32 it would be 10:25, which
        // belongs to the closed candle, so nothing is done. A 15m candle offers two such moments,
        // after its first and second 5m part; a 1h candle offers one.
        if (open <= lowerClosed && lowerClosed + w < open + tf->periodMs && !earlyDone)
            co_await earlyDivergenceCheck(job, alert, id, symbol, tf->earlyTimeframe, lowerClosed, open);
    }
    co_return false;
}

} // namespace

// Periods are in milliseconds. Each early period divides its main period evenly, so smaller
// candles never straddle a main boundary; a new entry has to keep this. An unlisted timeframe
// makes the check skip the alert.
std::optional<BackgroundDivergenceTimeframe> backgroundDivergenceTimeframe(const QString &timeframe)
{
    if (timeframe == QLatin1String("15m"))
        return BackgroundDivergenceTimeframe{900000, QStringLiteral("5m"), 300000};
    if (timeframe == QLatin1String("30m"))
        return BackgroundDivergenceTimeframe{1800000, QStringLiteral("5m"), 300000};
    if (timeframe == QLatin1String("1h"))
        return BackgroundDivergenceTimeframe{3600000, QStringLiteral("30m"), 1800000};
    if (timeframe == QLatin1String("4h"))
        return BackgroundDivergenceTimeframe{14400000, QStringLiteral("1h"), 3600000};
    return std::nullopt;
}

QCoro::Task<bool> backgroundRsiDivergenceJob(DataSyncDeps deps, BackgroundRsiDivergenceState *state,
                                             DivergenceTextFn texts)
{
    // A named local: GCC 12 destroys a lambda built inside a co_await expression twice.
    BackgroundAlertCheck check = [deps, state, texts](DataSyncSessionRecord session) {
        // The session is supplied by the runner on each call, while the state pointer is captured
        // and must stay valid until the job has finished.
        return checkDivergenceAlerts(deps, state, texts, std::move(session));
    };
    co_return co_await runBackgroundAlertJob(deps, &state->busy, "Background RSI divergence check failed: ",
                                             std::move(check));
}

} // namespace services
