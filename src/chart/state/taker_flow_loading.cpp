/*
 * Loads taker-flow klines for the chart from the spot and futures markets, merges them into
 * buckets and serves the series computed from those buckets. A call to ensureTakerFlowLoaded
 * decides whether the candles in view need a new request, then starts a detached load after the
 * frame. That load stores its result under a symbol and timeframe tag, drops the cached series and
 * tells the host. The series getters compute on demand and see the buckets only while the tag
 * still matches the chart.
 */
#include "chart/state/taker_flow_loading.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/series_primitives.h"
#include "chart/model/candle_payload.h"
#include "chart/state/derivatives_loading.h"
#include "core/endpoints.h"
#include "core/http.h"
#include "market_data/binance_access.h"
#include "market_data/kline_client.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace chart {

namespace {

const QString kTakerFlowPanel = QStringLiteral("takerFlow");
const QString kTradeCountPanel = QStringLiteral("tradeCount");

QUrl takerFlowKlinesUrl(const QString &base, const char *path, const QString &symbol, const QString &interval, int limit,
                        qint64 startMs, qint64 endMs)
{
    const QList<QPair<QString, QString>> query{
        {QStringLiteral("symbol"), market::toUsdtPairSymbol(symbol)},
        {QStringLiteral("interval"), interval},
        {QStringLiteral("limit"), QString::number(std::clamp(limit, 1, kTakerFlowMaxLimit))},
        {QStringLiteral("startTime"), QString::number(startMs)},
        {QStringLiteral("endTime"), QString::number(endMs)},
    };
    // Trailing slashes are cut because the path brings its own: a base ending in "//" would
    // otherwise give three in a row.
    QString trimmed = base.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QUrl(trimmed + QLatin1String(path) + QLatin1Char('?') + net::buildQuery(query));
}

std::optional<qint64> takerFlowUsedWeight(const net::HttpReply &reply)
{
    // A missing header and one that isn't a number both give nullopt, so an unknown weight is
    // never mistaken for a weight of 0.
    const std::optional<QByteArray> header = reply.header("x-mbx-used-weight-1m");
    if (!header)
        return std::nullopt;
    bool ok = false;
    const qint64 value = header->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A market's result: the klines, nothing, or the wait a rate limit asked for.
struct TakerFlowOutcome {
    std::optional<TakerFlowKlines> klines;
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;  // something unexpected went wrong
};

// Turns exceptions into fields, so that a failure in one market doesn't stop the caller from
// collecting the other market's outcome. If all three fields keep their defaults, the fetch ended
// without klines but also without an exception, for example on a status such as 404.
QCoro::Task<TakerFlowOutcome> takerFlowOutcomeOf(QCoro::Task<std::optional<TakerFlowKlines>> task)
{
    TakerFlowOutcome out;
    try {
        out.klines = co_await std::move(task);
    } catch (const market::RateLimitBackoffError &e) {
        out.retryAfter = e.retryAfter();
    } catch (const std::exception &) {
        out.failed = true;
    }
    co_return out;
}

} // namespace

QUrl buildFuturesKlinesRequest(const QString &symbol, const QString &interval, int limit, qint64 startMs, qint64 endMs)
{
    return takerFlowKlinesUrl(market::futuresRestBaseUrl(), "/fapi/v1/klines", symbol, interval, limit, startMs, endMs);
}

QUrl buildSpotKlinesRequest(const QString &symbol, const QString &interval, int limit, qint64 startMs, qint64 endMs)
{
    return takerFlowKlinesUrl(endpoints::base(endpoints::Service::SpotRest), "/api/v3/klines", symbol, interval, limit,
                              startMs, endMs);
}

QCoro::Task<std::optional<TakerFlowKlines>> fetchTakerFlowKlinePage(std::shared_ptr<const market::KlineClient> client,
                                                                     QUrl address, std::chrono::milliseconds limit)
{
    net::HttpRequest request;
    request.url = std::move(address);
    request.timeout = limit;
    const std::optional<net::HttpReply> reply = co_await market::trySend(std::move(request));
    if (!reply)
        co_return std::nullopt;
    // Recorded ahead of the status checks, so replies that are rate limited or refused also report
    // their weight.
    if (client)
        client->recordUsedWeight(takerFlowUsedWeight(*reply));
    // Thrown rather than returned as nullopt, because the caller needs the wait time and must tell
    // a rate limit from a plain missing page.
    if (market::isRateLimitStatus(reply->status))
        throw market::RateLimitBackoffError(market::rateLimitRetryAfter(*reply));
    if (reply->status != 200)
        co_return std::nullopt;
    co_return parseTakerFlowKlines(market::replyBodyUtf8(*reply));
}

QCoro::Task<std::optional<TakerFlowKlines>> fetchTakerFlowKlines(std::shared_ptr<const market::KlineClient> client,
                                                                  TakerFlowMarket market, QString symbol,
                                                                  QString timeframe, qint64 endMs, int limit,
                                                                  qint64 startMs)
{
    const auto request = market == TakerFlowMarket::Spot ? &buildSpotKlinesRequest : &buildFuturesKlinesRequest;
    if (const std::optional<TakerFlowPeriod> period = takerFlowCustomPeriod(timeframe)) {
        // A custom period is built from smaller bars, so it needs factor times as many: 100 bars
        // with a factor of 3 ask for 300 base bars. When the product passes the maximum, the
        // request is capped and covers fewer finished buckets than the limit asked for.
        const int baseLimit = std::clamp(limit * period->factor, 1, kTakerFlowMaxLimit);
        const QUrl address = request(symbol, period->baseInterval, baseLimit, startMs, endMs);
        const std::optional<TakerFlowKlines> page = co_await fetchTakerFlowKlinePage(client, address);
        if (!page)
            co_return std::nullopt;
        co_return bucketTakerFlowByTime(*page, period->factor, period->baseInterval);
    }
    const QUrl address = request(symbol, timeframe, limit, startMs, endMs);
    co_return co_await fetchTakerFlowKlinePage(client, address);
}

// ---- The chart's taker-flow data ----------------------------------------------------------------

TakerFlowData::TakerFlowData(TakerFlowHost host, DerivativesData &derivatives, std::optional<qint64> &backoffUntil,
                             indicators::IndicatorCache &cache, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_derivatives(derivatives), m_backoffUntil(backoffUntil), m_cache(cache)
{
}

TakerFlowData::~TakerFlowData() = default;

// Doesn't cancel a load under way; the load sees the flag after its awaits and discards what it
// fetched. Later ensure calls return at once.
void TakerFlowData::dispose() { m_mounted = false; }

qint64 TakerFlowData::now() const { return m_host.clock ? m_host.clock() : QDateTime::currentMSecsSinceEpoch(); }

std::optional<QString> TakerFlowData::takerFlowRequestedKey() const { return m_derivatives.takerFlowRequestedKey(); }

std::optional<QString> TakerFlowData::identityTag() const
{
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->symbol() : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->timeframe() : std::nullopt;
    if (!symbol || !timeframe)
        return std::nullopt;
    return derivativesIdentityTag(*symbol, *timeframe);
}

const TakerFlowKlines *TakerFlowData::currentBuckets() const
{
    // The explicit test of m_forKey matters: without it, an unset key would equal the empty tag of
    // a chart that has no symbol or timeframe. After a switch of symbol the old buckets stay in
    // memory but are hidden here.
    if (!m_buckets || !m_forKey || m_forKey != identityTag())
        return nullptr;
    return &*m_buckets;
}

// Cheap to call repeatedly: it returns early unless a panel is shown, the candles have a usable
// interval, no backoff is running and the requested range is new.
void TakerFlowData::ensureTakerFlowLoaded(const CandleList &candles)
{
    if (!m_mounted || !m_host.panelShown
        || (!m_host.panelShown(kTakerFlowPanel) && !m_host.panelShown(kTradeCountPanel)))
        return;
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->symbol() : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->timeframe() : std::nullopt;
    const qint64 interval = candleIntervalMs(candles);
    if (candles.isEmpty() || !symbol || !timeframe || interval <= 0)
        return;
    // During a backoff nothing is sent. A retry is scheduled only if no key is recorded as
    // requested.
    if (m_backoffUntil && now() < *m_backoffUntil) {
        if (!m_derivatives.takerFlowRequestedKey())
            m_derivatives.scheduleDerivativesRetry(false);
        return;
    }
    const int count = candles.size();
    const int limit = std::clamp(count, 1, kTakerFlowMaxLimit);
    // When there are more candles than the maximum, only the newest are covered: with 2,000
    // candles and a maximum of, say, 1,500, the range starts at index 500.
    const qint64 startMs = candles.at(count - limit).openTimeMs;
    // Last millisecond of the newest candle. An open time of 60,000 with an interval of 60,000
    // gives 119,999, which keeps the next candle's open time out of the range.
    const qint64 endMs = candles.back().openTimeMs + interval - 1;
    const QString key = QStringList{*symbol, *timeframe, QString::number(startMs), QString::number(endMs),
                                    QString::number(limit)}
                            .join(QLatin1Char('|'));
    // The key holds the time range, so a new candle asks again while a price change within the
    // last one doesn't. A new key arriving during a load isn't recorded, so a later call can still
    // request it.
    if (key == m_derivatives.takerFlowRequestedKey() || m_loading)
        return;
    m_derivatives.setTakerFlowRequestedKey(key);
    m_loading = true;
    const QString s = *symbol;
    const QString t = *timeframe;
    // Values are captured by copy, since the candle list is only borrowed for this call and the
    // load runs later.
    ui::afterFrame(this, [this, s, t, limit, startMs, endMs] {
        ui::startDetached(this, loadTakerFlowSeries(s, t, limit, startMs, endMs), "Error loading taker flow: ");
    });
}

QCoro::Task<void> TakerFlowData::loadTakerFlowSeries(QString symbol, QString timeframe, int limit, qint64 startMs,
                                                     qint64 endMs)
{
    // The object may be destroyed while the coroutine is suspended, so members are touched after
    // an await only once this pointer has been tested.
    QPointer<TakerFlowData> self(this);
    // Clears the loading flag on every way out, exceptions included; a flag left set would block
    // all further loads. Declared after self, so it is destroyed first and its reference stays
    // valid.
    struct ClearLoading {
        QPointer<TakerFlowData> &self;
        ~ClearLoading()
        {
            if (self)
                self->m_loading = false;
        }
    } clearLoading{self};
    try {
        const std::shared_ptr<market::KlineClient> client = m_host.klineClient ? m_host.klineClient() : nullptr;
        // Both markets are asked at once; each task runs from its first line on.
        QCoro::Task<TakerFlowOutcome> spotTask = takerFlowOutcomeOf(
            fetchTakerFlowKlines(client, TakerFlowMarket::Spot, symbol, timeframe, endMs, limit, startMs));
        QCoro::Task<TakerFlowOutcome> futuresTask = takerFlowOutcomeOf(
            fetchTakerFlowKlines(client, TakerFlowMarket::Futures, symbol, timeframe, endMs, limit, startMs));
        const TakerFlowOutcome spot = co_await std::move(spotTask);
        const TakerFlowOutcome futures = co_await std::move(futuresTask);
        if (!self || !m_mounted)
            co_return;
        // A rate limit in either market outranks the rest, and klines from the other one are
        // discarded. The longer wait wins: 10 seconds for spot and 30 for futures set the deadline
        // 30,000 ms ahead.
        if (spot.retryAfter || futures.retryAfter) {
            const std::chrono::seconds wait = std::max(spot.retryAfter.value_or(std::chrono::seconds(0)),
                                                       futures.retryAfter.value_or(std::chrono::seconds(0)));
            m_backoffUntil = now() + std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
            co_return;
        }
        if (spot.failed || futures.failed) {
            markTakerFlowIncomplete();
            co_return;
        }
        TakerFlowKlines merged = mergeTakerFlowMarkets(spot.klines ? &*spot.klines : nullptr,
                                                       futures.klines ? &*futures.klines : nullptr);
        // Only missing futures klines count as incomplete and lead to a retry. Without spot klines
        // the futures result is accepted as it is.
        const bool incomplete = !futures.klines;
        storeTakerFlowSeries(std::move(merged), incomplete, symbol, timeframe);
        if (incomplete)
            m_derivatives.scheduleDerivativesRetry(false);
    } catch (const std::exception &) {
        if (self && m_mounted)
            markTakerFlowIncomplete();
        throw;
    }
}

void TakerFlowData::dropTakerFlowEntries()
{
    m_cache.remove(orderflowkeys::kTakerFlow);
    m_cache.remove(orderflowkeys::kTakerDivergences);
    m_cache.remove(orderflowkeys::kTradeCount);
}

void TakerFlowData::storeTakerFlowSeries(TakerFlowKlines merged, bool incomplete, const QString &symbol,
                                         const QString &timeframe)
{
    const QString tag = derivativesIdentityTag(symbol, timeframe);
    m_incomplete = incomplete;
    // An incomplete result doesn't replace buckets already held for the same symbol and timeframe,
    // but it is stored when there are none or they belong to another tag.
    if (!(incomplete && m_forKey == tag)) {
        m_buckets = std::move(merged);
        m_forKey = tag;
    }
    // The cached series were computed from the earlier buckets. They go before the host is told,
    // so that a redraw started by the callback computes fresh ones.
    dropTakerFlowEntries();
    if (m_host.stateChanged)
        m_host.stateChanged();
}

// Leaves the buckets in place, so after a failed load the series are recomputed from what was
// loaded before, if the tag still matches.
void TakerFlowData::markTakerFlowIncomplete()
{
    m_incomplete = true;
    dropTakerFlowEntries();
    if (m_host.stateChanged)
        m_host.stateChanged();
}

const TakerFlowSeries &TakerFlowData::takerFlowSeriesOf(const CandleList &candles)
{
    // The cache key names neither candles nor buckets, so an entry stays in use until it is
    // removed.
    return m_cache.getOrCompute(orderflowkeys::kTakerFlow, [&] { return computeTakerFlowSeries(candles, currentBuckets()); });
}

const TradeCountSeries &TakerFlowData::tradeCountSeriesOf(const CandleList &candles)
{
    return m_cache.getOrCompute(orderflowkeys::kTradeCount, [&] { return computeTradeCountSeries(candles, currentBuckets()); });
}

const CvdDivergences &TakerFlowData::takerDivergencesOf(const CandleList &candles, bool shown)
{
    // Static because the function returns a reference, which must outlive the call. Hidden
    // divergences cost no computation.
    static const CvdDivergences none;
    if (!shown)
        return none;
    // Fetched before the divergence lookup, so the taker-flow entry is already filled when the
    // callback reads its cvd values.
    const TakerFlowSeries &series = takerFlowSeriesOf(candles);
    return m_cache.getOrCompute(orderflowkeys::kTakerDivergences, [&] {
        const indicators::CandleSeries &c = *candles.series();
        const plot::Series atr = indicators::wilderAverageTrueRange(c.high, c.low, c.close, kCvdAtrPeriod);
        return detectCvdDivergences(c.high, c.low, series.cvd, atr);
    });
}

} // namespace chart
