#include "chart/state/derivatives_loading.h"

#include "api/api_client.h"
#include "api/response_decoding.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "core/one_shot_timer.h"
#include "market_data/binance_access.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include <exception>

namespace chart {
namespace {

QString derivBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// A symbol the exchange could name; others are never sent anywhere.
bool derivSymbolUsable(const QString &symbol) { return market::isValidSymbol(market::toUsdtPairSymbol(symbol)); }

QCoro::Task<json::Object> derivBackendGet(QString path, QString accessToken, qint64 fromMs, QString symbol,
                                          QString timeframe, qint64 toMs)
{
    api::Call call;
    call.path = std::move(path);
    call.query = {{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("timeframe"), timeframe},
                  {QStringLiteral("from_ms"), QString::number(fromMs)},
                  {QStringLiteral("to_ms"), QString::number(toMs)}};
    call.auth = api::Auth::Bearer;
    const net::HttpReply reply = co_await api::sendWithNetworkErrors(api::buildRequest(call, accessToken));
    if (reply.status != 200)
        api::raiseApiError(reply);
    const QString text = api::decodeResponseText(reply);
    json::Object decoded = co_await api::decodeJsonMapInBackground(text);
    co_return decoded;
}

} // namespace

// Kept out of the anonymous namespace: coroutine frames of types declared there trip GCC's
// subobject-linkage warning.
namespace deriv_detail {

// The outcome of one exchange request, awaited whole so that a rate-limit reply of one request
// never leaves the other running unobserved.
template <class T>
struct DerivOutcome {
    std::optional<T> value;
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;
};

template <class T>
QCoro::Task<DerivOutcome<T>> derivOutcomeOf(QCoro::Task<std::optional<T>> task)
{
    DerivOutcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const market::RateLimitBackoffError &e) {
        out.retryAfter = e.retryAfter();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading long/short and basis data: " << e.what();
        out.failed = true;
    }
    co_return out;
}

template <class T>
QCoro::Task<DerivOutcome<T>> derivNothing()
{
    co_return DerivOutcome<T>{};
}

} // namespace deriv_detail

using deriv_detail::DerivOutcome;
using deriv_detail::derivNothing;
using deriv_detail::derivOutcomeOf;

QCoro::Task<json::Object> fetchMarketHistory(QString accessToken, qint64 fromMs, QString symbol, QString timeframe,
                                             qint64 toMs)
{
    return derivBackendGet(QStringLiteral("/dashboard/market-history"), std::move(accessToken), fromMs,
                           std::move(symbol), std::move(timeframe), toMs);
}

QCoro::Task<json::Object> fetchPriceDerivatives(QString accessToken, qint64 fromMs, QString symbol, QString timeframe,
                                                qint64 toMs)
{
    return derivBackendGet(QStringLiteral("/dashboard/price-derivatives"), std::move(accessToken), fromMs,
                           std::move(symbol), std::move(timeframe), toMs);
}

DerivativesData::DerivativesData(DerivativesHost host, std::optional<qint64> &backoffUntil,
                                 indicators::IndicatorCache &cache, QObject *parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_backoffUntil(backoffUntil),
      m_cache(cache),
      m_statistics(m_host.clock, m_host.exchangeTimeLimit),
      m_backoff(kDerivativesRetryFirst, kDerivativesRetryMax, m_host.random, m_host.clock)
{
    m_retryTimer = m_host.retryTimer ? m_host.retryTimer() : nullptr;
    if (!m_retryTimer)
        m_retryTimer = timing::makeQtOneShotTimer();
}

DerivativesData::~DerivativesData() { dispose(); }

void DerivativesData::dispose()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    m_retryTimer->cancel();
}

qint64 DerivativesData::now() const { return m_host.clock ? m_host.clock() : QDateTime::currentMSecsSinceEpoch(); }

bool DerivativesData::wants(const char *panelId) const
{
    return m_host.enabledIndicators && m_host.enabledIndicators().contains(QLatin1String(panelId));
}

bool DerivativesData::inBackoff() const { return m_backoffUntil && now() < *m_backoffUntil; }

bool DerivativesData::retryTimerActive() const { return m_retryTimer->isActive(); }

std::optional<QString> DerivativesData::identityTag() const
{
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    if (!payload)
        return std::nullopt;
    const std::optional<QString> symbol = payload->text(payloadkey::kSymbol);
    const std::optional<QString> timeframe = payload->text(payloadkey::kTimeframe);
    if (!symbol || !timeframe)
        return std::nullopt;
    return derivativesIdentityTag(*symbol, *timeframe);
}

void DerivativesData::startAfterFrame(std::function<QCoro::Task<void>()> load, const char *failurePrefix)
{
    ui::afterFrame(this, [this, load = std::move(load), failurePrefix] {
        ui::startDetached(this, load(), failurePrefix);
    });
}

// ---- Long/short ratios and basis -------------------------------------------------------------

void DerivativesData::ensureLongShortAndBasisLoaded(const CandleList &candles)
{
    const bool wantRatios = wants(derivpanel::kLongShort);
    const bool wantBasis = wants(derivpanel::kBasis);
    if (!m_mounted || (!wantRatios && !wantBasis))
        return;
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->text(payloadkey::kTimeframe) : std::nullopt;
    const qint64 interval = candleIntervalMs(candles);
    if (!symbol || !timeframe || interval <= 0 || !derivSymbolUsable(*symbol))
        return;
    if (inBackoff()) {
        if (!m_longShortBasisRequestedKey)
            scheduleDerivativesRetry(true);
        return;
    }
    LongShortBasisRequest request;
    request.symbol = *symbol;
    request.timeframe = *timeframe;
    request.period = market::statperiod::statisticPeriodFor(*timeframe);
    request.endMs = candles.back().openTimeMs + interval;
    request.startMs = candles.front().openTimeMs + interval;
    request.wantRatios = wantRatios;
    request.wantBasis = wantBasis;
    const QString key = QStringList{*symbol, *timeframe, QString::number(request.startMs),
                                    QString::number(request.endMs), QString::number(now() / kDerivativesKeyBucketMs),
                                    derivBool(wantRatios), derivBool(wantBasis)}
                            .join(QLatin1Char('|'));
    if (key == m_longShortBasisRequestedKey || m_longShortBasisLoading)
        return;
    m_longShortBasisRequestedKey = key;
    m_longShortBasisLoading = true;
    startAfterFrame([this, request] { return loadLongShortAndBasis(request); },
                    "Error loading long/short and basis data: ");
}

QCoro::Task<void> DerivativesData::loadLongShortAndBasis(LongShortBasisRequest request)
{
    QPointer<DerivativesData> self(this);
    struct ClearLoading {
        QPointer<DerivativesData> &self;
        ~ClearLoading()
        {
            if (self)
                self->m_longShortBasisLoading = false;
        }
    } clearLoading{self};

    QCoro::Task<DerivOutcome<market::LongShortRatios>> ratiosTask =
        request.wantRatios ? derivOutcomeOf(m_statistics.fetchLongShortRatios(request.symbol, request.period,
                                                                              request.endMs, request.startMs))
                           : derivNothing<market::LongShortRatios>();
    QCoro::Task<DerivOutcome<market::TimedValues>> basisTask =
        request.wantBasis ? derivOutcomeOf(m_statistics.fetchBasisSeries(request.symbol, request.period, request.endMs,
                                                                          request.startMs))
                          : derivNothing<market::TimedValues>();
    const DerivOutcome<market::LongShortRatios> ratios = co_await std::move(ratiosTask);
    const DerivOutcome<market::TimedValues> basis = co_await std::move(basisTask);
    if (!self || !m_mounted)
        co_return;

    if (ratios.retryAfter || basis.retryAfter) {
        const std::chrono::seconds wait = std::max(ratios.retryAfter.value_or(std::chrono::seconds(0)),
                                                   basis.retryAfter.value_or(std::chrono::seconds(0)));
        m_backoffUntil = now() + std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
        co_return;
    }
    if (ratios.failed || basis.failed) {
        stateChange([&] {
            if (request.wantRatios)
                m_longShortFailed = true;
            if (request.wantBasis)
                m_basisFailed = true;
        });
        scheduleDerivativesRetry(true);
        co_return;
    }

    const QString tag = derivativesIdentityTag(request.symbol, request.timeframe);
    const bool incomplete = (request.wantRatios && !ratios.value) || (request.wantBasis && !basis.value);
    const LongShortBasisData *previous =
        m_longShortBasisData && m_longShortBasisData->forTag == tag ? &*m_longShortBasisData : nullptr;
    stateChange([&] {
        if (request.wantRatios)
            m_longShortFailed = !ratios.value;
        if (request.wantBasis)
            m_basisFailed = !basis.value;
        LongShortBasisData next;
        next.forTag = tag;
        next.ratios = ratios.value ? ratios.value : previous ? previous->ratios : std::nullopt;
        next.basis = basis.value ? basis.value : previous ? previous->basis : std::nullopt;
        m_longShortBasisData = std::move(next);
        m_cache.remove(derivkeys::kMarketStats);
    });
    if (incomplete)
        scheduleDerivativesRetry(true);
    else
        m_backoff.resetReconnectBackoff();
}

void DerivativesData::scheduleDerivativesRetry(bool forLongShortBasis)
{
    if (!m_mounted)
        return;
    if (forLongShortBasis)
        m_longShortRetryPending = true;
    else
        m_takerFlowRetryPending = true;
    if (m_retryTimer->isActive())
        return;
    m_retryTimer->start(m_backoff.nextReconnectDelay(), [this] { onRetryTimer(); });
}

void DerivativesData::onRetryTimer()
{
    if (!m_mounted)
        return;
    stateChange([&] {
        if (m_longShortRetryPending)
            m_longShortBasisRequestedKey.reset();
        if (m_takerFlowRetryPending)
            m_takerFlowRequestedKey.reset();
        m_longShortRetryPending = false;
        m_takerFlowRetryPending = false;
    });
}

// ---- Market history --------------------------------------------------------------------------

void DerivativesData::ensureMarketHistoryLoaded(const CandleList &candles)
{
    if (!m_mounted || candles.isEmpty())
        return;
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->text(payloadkey::kTimeframe) : std::nullopt;
    const qint64 interval = candleIntervalMs(candles);
    if (!symbol || !timeframe || interval <= 0 || !derivSymbolUsable(*symbol))
        return;
    const qint64 fromMs = candles.front().openTimeMs;
    const qint64 toMs = candles.back().openTimeMs + interval;
    const QString key = QStringList{*symbol, *timeframe, QString::number(fromMs), QString::number(toMs),
                                    QString::number(now() / kDerivativesKeyBucketMs)}
                            .join(QLatin1Char('|'));
    if (key == m_marketHistoryForKey || m_marketHistoryLoading)
        return;
    m_marketHistoryForKey = key;
    m_marketHistoryLoading = true;
    const QString s = *symbol, t = *timeframe;
    startAfterFrame([this, s, t, fromMs, toMs] { return loadMarketHistoryPanel(s, t, fromMs, toMs); },
                    "Error loading market history: ");
}

QCoro::Task<void> DerivativesData::loadMarketHistoryPanel(QString symbol, QString timeframe, qint64 fromMs, qint64 toMs)
{
    QPointer<DerivativesData> self(this);
    struct ClearLoading {
        QPointer<DerivativesData> &self;
        ~ClearLoading()
        {
            if (self)
                self->m_marketHistoryLoading = false;
        }
    } clearLoading{self};
    const QString token = m_host.accessToken ? m_host.accessToken() : QString();
    if (!m_mounted || token.isEmpty())
        co_return;
    try {
        json::Object reply = co_await fetchMarketHistory(token, fromMs, symbol, timeframe, toMs);
        if (!self || !m_mounted)
            co_return;
        storeMarketHistory(std::move(reply), symbol, timeframe);
    } catch (const std::exception &) {
        // Silent: the key holds until the next 5-minute bucket or another candle range.
    }
}

void DerivativesData::storeMarketHistory(json::Object reply, const QString &symbol, const QString &timeframe)
{
    stateChange([&] {
        reply[kForTagKey] = json::str(derivativesIdentityTag(symbol, timeframe));
        m_marketHistory = std::move(reply);
        m_cache.remove(derivkeys::kMarketHistory);
        m_cache.remove(derivkeys::kMarketStats);
        m_cache.remove(derivkeys::kLargeTrades);
        m_cache.remove(derivkeys::kLiquidations);
    });
}

// ---- Price derivatives -----------------------------------------------------------------------

void DerivativesData::ensureDerivativesSnapshotLoaded(const CandleList &candles)
{
    if (!m_mounted || (!wants(derivpanel::kOpenInterest) && !wants(derivpanel::kFunding)) || candles.isEmpty())
        return;
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->text(payloadkey::kTimeframe) : std::nullopt;
    const qint64 interval = candleIntervalMs(candles);
    if (!symbol || !timeframe || interval <= 0 || !derivSymbolUsable(*symbol))
        return;
    const qint64 toMs = candles.back().openTimeMs + interval;
    const qint64 fromMs = std::max(candles.front().openTimeMs + interval, toMs - kDerivativesMaxIntervals * interval);
    const QString key = QStringList{*symbol, *timeframe, QString::number(fromMs), QString::number(toMs),
                                    QString::number(now() / kDerivativesKeyBucketMs)}
                            .join(QLatin1Char('|'));
    if (key == m_derivativesForKey || m_derivativesLoading)
        return;
    m_derivativesForKey = key;
    m_derivativesLoading = true;
    const QString s = *symbol, t = *timeframe;
    startAfterFrame([this, s, t, fromMs, toMs] { return loadPriceDerivativesPanel(s, t, fromMs, toMs); },
                    "Error loading price derivatives: ");
}

QCoro::Task<void> DerivativesData::loadPriceDerivativesPanel(QString symbol, QString timeframe, qint64 fromMs,
                                                             qint64 toMs)
{
    QPointer<DerivativesData> self(this);
    struct ClearLoading {
        QPointer<DerivativesData> &self;
        ~ClearLoading()
        {
            if (self)
                self->m_derivativesLoading = false;
        }
    } clearLoading{self};
    const QString token = m_host.accessToken ? m_host.accessToken() : QString();
    if (!m_mounted || token.isEmpty())
        co_return;
    try {
        json::Object reply = co_await fetchPriceDerivatives(token, fromMs, symbol, timeframe, toMs);
        if (!self || !m_mounted)
            co_return;
        storeDerivativesSnapshot(std::move(reply), symbol, timeframe);
    } catch (const std::exception &) {
        // Silent: the stored reply stays.
    }
}

void DerivativesData::storeDerivativesSnapshot(json::Object reply, const QString &symbol, const QString &timeframe)
{
    stateChange([&] {
        reply[kForTagKey] = json::str(derivativesIdentityTag(symbol, timeframe));
        m_derivativesSnapshot = std::move(reply);
        m_cache.remove(derivkeys::kDerivatives);
    });
}

// ---- Premium index ---------------------------------------------------------------------------

void DerivativesData::ensurePremiumIndexLoaded()
{
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    if (!m_mounted || !symbol || !derivSymbolUsable(*symbol) || inBackoff())
        return;
    const QString key = *symbol + QLatin1Char('|') + QString::number(now() / kPremiumIndexKeyBucketMs);
    if (key == m_premiumIndexForKey || m_premiumIndexLoading)
        return;
    m_premiumIndexForKey = key;
    m_premiumIndexLoading = true;
    const QString s = *symbol;
    startAfterFrame([this, s] { return loadPremiumIndex(s); }, "Error loading the premium index: ");
}

QCoro::Task<void> DerivativesData::loadPremiumIndex(QString symbol)
{
    QPointer<DerivativesData> self(this);
    struct ClearLoading {
        QPointer<DerivativesData> &self;
        ~ClearLoading()
        {
            if (self)
                self->m_premiumIndexLoading = false;
        }
    } clearLoading{self};
    try {
        const std::optional<market::FundingQuote> quote = co_await m_statistics.fetchPremiumIndex(symbol);
        if (!self || !m_mounted || !quote)
            co_return;
        storePremiumIndex(symbol, *quote);
    } catch (const market::RateLimitBackoffError &e) {
        if (self)
            m_backoffUntil = now() + std::chrono::duration_cast<std::chrono::milliseconds>(e.retryAfter()).count();
    } catch (const std::exception &) {
    }
}

void DerivativesData::storePremiumIndex(const QString &symbol, const market::FundingQuote &quote)
{
    stateChange([&] { m_premiumIndex = StoredFundingQuote{symbol, quote.nextFundingTime, quote.lastFundingRate}; });
}

// ---- Series ----------------------------------------------------------------------------------

const MarketHistorySeries &DerivativesData::marketHistorySeriesOf(const CandleList &candles)
{
    return m_cache.getOrCompute(derivkeys::kMarketHistory, [&] {
        return computeMarketHistorySeries(candles, m_marketHistory ? &*m_marketHistory : nullptr,
                                          identityTag().value_or(QString()));
    });
}

const MarketStatsSeries &DerivativesData::marketStatsSeriesOf(const CandleList &candles)
{
    const MarketHistorySeries &history = marketHistorySeriesOf(candles);
    return m_cache.getOrCompute(derivkeys::kMarketStats, [&] {
        const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
        return computeMarketStatsSeries(candles, history, m_longShortBasisData ? &*m_longShortBasisData : nullptr,
                                        payload ? payload->text(payloadkey::kTimeframe) : std::nullopt,
                                        identityTag().value_or(QString()));
    });
}

const DerivativesSeries &DerivativesData::derivativesSeriesOf(const CandleList &candles)
{
    return m_cache.getOrCompute(derivkeys::kDerivatives, [&] {
        return computeDerivativesSeries(candles, m_derivativesSnapshot ? &*m_derivativesSnapshot : nullptr,
                                        identityTag().value_or(QString()));
    });
}

int DerivativesData::fundingIntervalHours() const
{
    return chart::fundingIntervalHours(m_derivativesSnapshot ? &*m_derivativesSnapshot : nullptr);
}

} // namespace chart
