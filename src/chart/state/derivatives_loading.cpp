/*
 * Carries each kind of derivatives data from a panel build to a stored reply and on to a cached
 * series. A trigger checks its preconditions, builds a request key, records it and queues a load
 * that holds a busy flag; the load fetches and hands the result to a store step. Store steps
 * change the fields inside stateChange, which then tells the host, and the next build reads the
 * result. The retry timer fetches nothing itself: it clears request keys and relies on that build
 * to run the triggers again. Exchange loads share one back-off deadline, which backend loads
 * ignore.
 */
#include "chart/state/derivatives_loading.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "core/one_shot_timer.h"
#include "market_data/binance_access.h"
#include "ui/after_frame.h"

#include <QDateTime>
#include <QDebug>

#include <exception>

namespace chart {
namespace {

constexpr char kLongShortBasisFailure[] = "Error loading long/short and basis data: ";
constexpr char kMarketHistoryFailure[] = "Error loading market history: ";
constexpr char kPriceDerivativesFailure[] = "Error loading price derivatives: ";
constexpr char kPremiumIndexFailure[] = "Error loading the premium index: ";

// Spells a panel flag for the request key.
QString derivBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// A symbol the exchange could name; others are never sent anywhere.
bool derivSymbolUsable(const QString &symbol) { return market::isValidSymbol(market::toUsdtPairSymbol(symbol)); }

// Deadlines are kept in milliseconds like now(), so a wait of 30 s becomes 30000.
qint64 derivRetryAfterMs(std::chrono::seconds wait)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
}

// The chart's coin and timeframe with the candles' step, when an exchange load may ask for them.
struct DerivCandleSpan {
    // Kept as the payload writes it; the USDT pair form serves only the validity check.
    QString symbol;
    QString timeframe;
    // Milliseconds from one candle to the next; above zero in each span that derivCandleSpan
    // returns.
    qint64 interval = 0;
};

std::optional<DerivCandleSpan> derivCandleSpan(const CandlePayloadPtr &payload, const CandleList &candles)
{
    // A missing payload leaves both texts empty, so it ends in the same early return as a payload
    // without them.
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    const std::optional<QString> timeframe = payload ? payload->text(payloadkey::kTimeframe) : std::nullopt;
    const qint64 interval = candleIntervalMs(candles);
    if (!symbol || !timeframe || interval <= 0 || !derivSymbolUsable(*symbol))
        return std::nullopt;
    return DerivCandleSpan{*symbol, *timeframe, interval};
}

// The parts every range load's key starts with: a new key each bucket of time or candle range.
QStringList derivRangeKeyParts(const DerivCandleSpan &span, qint64 fromMs, qint64 toMs, qint64 nowMs)
{
    // The division drops the remainder, so the last part changes only at bucket borders: 899999 ms
    // gives 2 and 900000 ms gives 3. Unchanged candles are thus asked for again once a new bucket
    // begins.
    return {span.symbol, span.timeframe, QString::number(fromMs), QString::number(toMs),
            QString::number(nowMs / kDerivativesKeyBucketMs)};
}

} // namespace

// Kept out of the anonymous namespace: coroutine frames of types declared there trip GCC's
// subobject-linkage warning.
namespace deriv_detail {

// The outcome of one exchange request, awaited whole so that a rate-limit reply of one request
// never leaves the other running unobserved.
template <class T>
struct DerivOutcome {
    // Empty without retryAfter or failed means that nothing was asked or that the reply held no
    // data; the request's want flags tell the two apart.
    std::optional<T> value;
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;
};

template <class T>
QCoro::Task<DerivOutcome<T>> derivOutcomeOf(QCoro::Task<std::optional<T>> task)
{
    // Turns exceptions into fields, so the caller can await two requests in a row without the
    // first one's error skipping the second. The rate-limit handler has to stand first: it is a
    // std::exception too, and the general handler would record it as a plain failure.
    DerivOutcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const market::RateLimitBackoffError &e) {
        out.retryAfter = e.retryAfter();
    } catch (const std::exception &e) {
        qDebug().noquote() << QString::fromLatin1(kLongShortBasisFailure) + QString::fromUtf8(e.what());
        out.failed = true;
    }
    co_return out;
}

template <class T>
QCoro::Task<DerivOutcome<T>> derivNothing()
{
    // Stands in for a request of a panel that is switched off, so that both branches of the choice
    // have one task type.
    co_return DerivOutcome<T>{};
}

} // namespace deriv_detail

using deriv_detail::DerivOutcome;
using deriv_detail::derivNothing;
using deriv_detail::derivOutcomeOf;

struct DerivativesData::LongShortBasisOutcome {
    DerivOutcome<market::LongShortRatios> ratios;
    DerivOutcome<market::TimedValues> basis;
};

// Members are initialised in the order of their declaration, and m_host comes before the
// statistics client and the back-off. Both read m_host because the host parameter has already been
// moved from.
DerivativesData::DerivativesData(DerivativesHost host, std::optional<qint64> &backoffUntil,
                                 indicators::IndicatorCache &cache, QObject *parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_backoffUntil(backoffUntil),
      m_cache(cache),
      m_statistics(m_host.clock, m_host.exchangeTimeLimit),
      m_backoff(kDerivativesRetryFirst, kDerivativesRetryMax, m_host.random, m_host.clock)
{
    // Without a backend m_api stays empty, and the two backend loads return before any request.
    if (m_host.backend)
        m_api.emplace(*m_host.backend);
    // An absent factory and a factory that returns null both end with the Qt timer, so later code
    // uses m_retryTimer without a null check.
    m_retryTimer = m_host.retryTimer ? m_host.retryTimer() : nullptr;
    if (!m_retryTimer)
        m_retryTimer = timing::makeQtOneShotTimer();
}

DerivativesData::~DerivativesData() { dispose(); }

void DerivativesData::dispose()
{
    if (!m_mount.isMounted())
        return;
    // Unmounting comes first: the triggers, scheduleDerivativesRetry and onRetryTimer all test it,
    // so none of them can start new work once the timer is cancelled. The destructor calls this
    // again, which the check above makes harmless.
    m_mount.unmount();
    m_retryTimer->cancel();
}

qint64 DerivativesData::now() const { return m_host.clock ? m_host.clock() : QDateTime::currentMSecsSinceEpoch(); }

bool DerivativesData::wants(const char *panelId) const
{
    // A host that gives no list of indicators wants no panel.
    return m_host.enabledIndicators && m_host.enabledIndicators().contains(QLatin1String(panelId));
}

// The deadline itself is already outside the back-off. A deadline in the past is not cleared; it
// merely stops counting.
bool DerivativesData::inBackoff() const { return m_backoffUntil && now() < *m_backoffUntil; }

bool DerivativesData::retryTimerActive() const { return m_retryTimer->isActive(); }

bool DerivativesData::signedIn() const { return m_host.signedIn && m_host.signedIn(); }

std::optional<QString> DerivativesData::identityTag() const
{
    // Asked of the host at each call, so the tag follows the chart when its coin or timeframe
    // changes while replies keep the tag they were stored with.
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    if (!payload)
        return std::nullopt;
    const std::optional<QString> symbol = payload->text(payloadkey::kSymbol);
    const std::optional<QString> timeframe = payload->text(payloadkey::kTimeframe);
    if (!symbol || !timeframe)
        return std::nullopt;
    return derivativesIdentityTag(*symbol, *timeframe);
}

void DerivativesData::startAfterFrame(bool &busy, std::function<QCoro::Task<void>(ui::BusyScope)> load,
                                      const char *failurePrefix)
{
    // Held from now, so that the builds of this frame ask no second time; the load ends it.
    auto held = std::make_shared<ui::BusyScope>(this, busy);
    ui::afterFrame(this, [this, held, load = std::move(load), failurePrefix] {
        // The scope is moved out of the shared holder into the load, so this callback is good for
        // one run. From here the busy flag lasts as long as the load keeps the scope.
        ui::startDetached(this, load(std::move(*held)), failurePrefix);
    });
}

// ---- Long/short ratios and basis -------------------------------------------------------------

void DerivativesData::ensureLongShortAndBasisLoaded(const CandleList &candles)
{
    // Ratios and basis share one request key and one load, so either panel is enough to start it.
    const bool wantRatios = wants(derivpanel::kLongShort);
    const bool wantBasis = wants(derivpanel::kBasis);
    if (!m_mount.isMounted() || (!wantRatios && !wantBasis))
        return;
    const std::optional<DerivCandleSpan> span = derivCandleSpan(m_host.payload ? m_host.payload() : nullptr, candles);
    if (!span)
        return;
    if (inBackoff()) {
        // Without a recorded key nothing has been asked yet, so a timer tick is arranged to
        // rebuild the chart and run this trigger again. If the deadline still lies ahead then, the
        // same branch arranges the next tick.
        if (!m_longShortBasisRequestedKey)
            scheduleDerivativesRetry(true);
        return;
    }
    LongShortBasisRequest request;
    request.symbol = span->symbol;
    request.timeframe = span->timeframe;
    request.period = market::statperiod::statisticPeriodFor(span->timeframe);
    // Both ends are moved by one step, from the opening to the closing time of a candle. Hourly
    // candles opening from 10:00 to 14:00 ask for 11:00 to 15:00.
    request.endMs = candles.back().openTimeMs + span->interval;
    request.startMs = candles.front().openTimeMs + span->interval;
    request.wantRatios = wantRatios;
    request.wantBasis = wantBasis;
    // The two flags belong to the key so that switching on the second panel asks again: a key
    // ending in "true|false" then ends in "true|true".
    const QString key = (derivRangeKeyParts(*span, request.startMs, request.endMs, now())
                         << derivBool(wantRatios) << derivBool(wantBasis))
                            .join(QLatin1Char('|'));
    // A different key that turns up during a load is not recorded, so the first build after the
    // load still sees it as new and asks for it.
    if (key == m_longShortBasisRequestedKey || m_longShortBasisLoading)
        return;
    // Recorded before the outcome is known. A failed load therefore is not repeated by each build;
    // it waits until onRetryTimer clears the key or the key itself changes.
    m_longShortBasisRequestedKey = key;
    startAfterFrame(
        m_longShortBasisLoading,
        [this, request](ui::BusyScope busy) { return loadLongShortAndBasis(std::move(busy), request); },
        kLongShortBasisFailure);
}

QCoro::Task<void> DerivativesData::loadLongShortAndBasis(ui::BusyScope busy, LongShortBasisRequest request)
{
    // The mount ticket ties the result to this object's mounted state, so a reply that arrives
    // after dispose() is not applied.
    return ui::runLoad(
        std::move(busy), m_mount.ticket(), kLongShortBasisFailure,
        [this, request] { return fetchLongShortAndBasis(request); },
        [this, request](LongShortBasisOutcome outcome) { applyLongShortAndBasis(request, outcome); });
}

QCoro::Task<DerivativesData::LongShortBasisOutcome>
DerivativesData::fetchLongShortAndBasis(LongShortBasisRequest request) const
{
    // Both run side by side; each is awaited to its end.
    QCoro::Task<DerivOutcome<market::LongShortRatios>> ratiosTask =
        request.wantRatios ? derivOutcomeOf(m_statistics.fetchLongShortRatios(request.symbol, request.period,
                                                                              request.endMs, request.startMs))
                           : derivNothing<market::LongShortRatios>();
    QCoro::Task<DerivOutcome<market::TimedValues>> basisTask =
        request.wantBasis ? derivOutcomeOf(m_statistics.fetchBasisSeries(request.symbol, request.period, request.endMs,
                                                                          request.startMs))
                          : derivNothing<market::TimedValues>();
    LongShortBasisOutcome outcome;
    // derivOutcomeOf has already caught the standard exceptions, so an error of the ratios does
    // not keep the basis from being awaited.
    outcome.ratios = co_await std::move(ratiosTask);
    outcome.basis = co_await std::move(basisTask);
    co_return outcome;
}

void DerivativesData::applyLongShortAndBasis(const LongShortBasisRequest &request, const LongShortBasisOutcome &outcome)
{
    const DerivOutcome<market::LongShortRatios> &ratios = outcome.ratios;
    const DerivOutcome<market::TimedValues> &basis = outcome.basis;
    // A rate limit on either request outweighs everything else, and the longer wait counts: 30 s
    // and 60 s set the deadline 60000 ms ahead. A good reply of the other request is dropped, and
    // stored data, failed flags and request key stay as they are.
    if (ratios.retryAfter || basis.retryAfter) {
        const std::chrono::seconds wait = std::max(ratios.retryAfter.value_or(std::chrono::seconds(0)),
                                                   basis.retryAfter.value_or(std::chrono::seconds(0)));
        m_backoffUntil = now() + derivRetryAfterMs(wait);
        return;
    }
    // One failed request marks each wanted panel as failed, even if the other request got its
    // data. The stored series stay, and the key is freed by the retry tick.
    if (ratios.failed || basis.failed) {
        stateChange([&] {
            if (request.wantRatios)
                m_longShortFailed = true;
            if (request.wantBasis)
                m_basisFailed = true;
        });
        scheduleDerivativesRetry(true);
        return;
    }

    const QString tag = derivativesIdentityTag(request.symbol, request.timeframe);
    // A reply without data is not an exception, yet for a wanted panel it counts as missing and
    // leads to a retry.
    const bool incomplete = (request.wantRatios && !ratios.value) || (request.wantBasis && !basis.value);
    // Older data may fill gaps only if it has the same tag; otherwise the series of another coin
    // or timeframe would be stored under the new one.
    const LongShortBasisData *previous =
        m_longShortBasisData && m_longShortBasisData->forTag == tag ? &*m_longShortBasisData : nullptr;
    stateChange([&] {
        if (request.wantRatios)
            m_longShortFailed = !ratios.value;
        if (request.wantBasis)
            m_basisFailed = !basis.value;
        LongShortBasisData next;
        next.forTag = tag;
        // Each half takes the new value, else the earlier one of the same tag, else nothing. If
        // the ratios arrive and the basis reply is empty, the old basis stays while m_basisFailed
        // is set. A panel that was not asked for keeps its half in the same way.
        next.ratios = ratios.value ? ratios.value : previous ? previous->ratios : std::nullopt;
        next.basis = basis.value ? basis.value : previous ? previous->basis : std::nullopt;
        m_longShortBasisData = std::move(next);
        // The cached statistics were computed from the data just replaced; left in place, they
        // would go on being shown.
        m_cache.remove(derivkeys::kMarketStats);
    });
    if (incomplete)
        scheduleDerivativesRetry(true);
    else
        m_backoff.resetReconnectBackoff();
}

void DerivativesData::scheduleDerivativesRetry(bool forLongShortBasis)
{
    if (!m_mount.isMounted())
        return;
    // The flag is set before the timer check, so a loader that asks while the timer already runs
    // is served by the same tick.
    if (forLongShortBasis)
        m_longShortRetryPending = true;
    else
        m_takerFlowRetryPending = true;
    if (m_retryTimer->isActive())
        return;
    // The delay is drawn only when the timer really starts, so several requests during one wait do
    // not lengthen the next.
    m_retryTimer->start(m_backoff.nextReconnectDelay(), [this] { onRetryTimer(); });
}

void DerivativesData::onRetryTimer()
{
    if (!m_mount.isMounted())
        return;
    // Clearing a key is what lets the next build ask again, as an empty key equals no new one.
    // Only loaders that asked for a retry lose theirs. The pending flags are cleared before the
    // host is told, so a retry requested during its rebuild is not wiped out.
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
    if (!m_mount.isMounted() || candles.isEmpty())
        return;
    const std::optional<DerivCandleSpan> span = derivCandleSpan(m_host.payload ? m_host.payload() : nullptr, candles);
    if (!span)
        return;
    // Unlike the long/short range, this one starts at the opening of the first candle: hourly
    // candles opening from 10:00 to 14:00 give 10:00 to 15:00.
    const qint64 fromMs = candles.front().openTimeMs;
    const qint64 toMs = candles.back().openTimeMs + span->interval;
    const QString key = derivRangeKeyParts(*span, fromMs, toMs, now()).join(QLatin1Char('|'));
    if (key == m_marketHistoryForKey || m_marketHistoryLoading)
        return;
    m_marketHistoryForKey = key;
    const QString s = span->symbol, t = span->timeframe;
    startAfterFrame(
        m_marketHistoryLoading,
        [this, s, t, fromMs, toMs](ui::BusyScope busy) { return loadMarketHistoryPanel(std::move(busy), s, t, fromMs, toMs); },
        kMarketHistoryFailure);
}

QCoro::Task<void> DerivativesData::loadMarketHistoryPanel(ui::BusyScope busy, QString symbol, QString timeframe,
                                                          qint64 fromMs, qint64 toMs)
{
    // Signed out: no request. A failure is reported and keeps the stored reply; the key holds
    // until the next 5-minute bucket or another candle range.
    if (!m_api || !signedIn())
        co_return;
    // A named local: lambdas written inside a co_await expression are destroyed twice (GCC 12).
    auto loading = ui::runLoad(
        std::move(busy), m_mount.ticket(), kMarketHistoryFailure,
        [this, symbol, timeframe, fromMs, toMs] { return m_api->fetchMarketHistory(fromMs, symbol, timeframe, toMs); },
        [this, symbol, timeframe](json::Object reply) { storeMarketHistory(std::move(reply), symbol, timeframe); });
    co_await std::move(loading);
}

void DerivativesData::storeMarketHistory(json::Object reply, const QString &symbol, const QString &timeframe)
{
    stateChange([&] {
        // Tagged with the coin and timeframe that were asked for, not those the chart shows now,
        // so a late reply cannot pass for the current chart's data.
        reply[kForTagKey] = json::str(derivativesIdentityTag(symbol, timeframe));
        m_marketHistory = std::move(reply);
        m_cache.remove(derivkeys::kMarketHistory);
        // marketStatsSeriesOf builds on the market history series, so its entry goes stale
        // together with that one.
        m_cache.remove(derivkeys::kMarketStats);
        m_cache.remove(derivkeys::kLargeTrades);
        m_cache.remove(derivkeys::kLiquidations);
    });
}

// ---- Price derivatives -----------------------------------------------------------------------

void DerivativesData::ensureDerivativesSnapshotLoaded(const CandleList &candles)
{
    // Open interest and funding come in one reply, so either panel is enough to ask.
    if (!m_mount.isMounted() || (!wants(derivpanel::kOpenInterest) && !wants(derivpanel::kFunding)) || candles.isEmpty())
        return;
    const std::optional<DerivCandleSpan> span = derivCandleSpan(m_host.payload ? m_host.payload() : nullptr, candles);
    if (!span)
        return;
    const qint64 toMs = candles.back().openTimeMs + span->interval;
    // At most 1400 steps are asked for, counted back from the end. With 2000 one-minute candles
    // from minute 0, toMs is minute 2000 and fromMs is the later of minutes 1 and 600, so 600;
    // with 500 candles it stays at minute 1.
    const qint64 fromMs =
        std::max(candles.front().openTimeMs + span->interval, toMs - kDerivativesMaxIntervals * span->interval);
    const QString key = derivRangeKeyParts(*span, fromMs, toMs, now()).join(QLatin1Char('|'));
    if (key == m_derivativesForKey || m_derivativesLoading)
        return;
    m_derivativesForKey = key;
    const QString s = span->symbol, t = span->timeframe;
    startAfterFrame(
        m_derivativesLoading,
        [this, s, t, fromMs, toMs](ui::BusyScope busy) {
            return loadPriceDerivativesPanel(std::move(busy), s, t, fromMs, toMs);
        },
        kPriceDerivativesFailure);
}

QCoro::Task<void> DerivativesData::loadPriceDerivativesPanel(ui::BusyScope busy, QString symbol, QString timeframe,
                                                             qint64 fromMs, qint64 toMs)
{
    // As the market history: signed out no request; a failure keeps the stored reply.
    if (!m_api || !signedIn())
        co_return;
    // A named local: lambdas written inside a co_await expression are destroyed twice (GCC 12).
    auto loading = ui::runLoad(
        std::move(busy), m_mount.ticket(), kPriceDerivativesFailure,
        [this, symbol, timeframe, fromMs, toMs] { return m_api->fetchPriceDerivatives(fromMs, symbol, timeframe, toMs); },
        [this, symbol, timeframe](json::Object reply) { storeDerivativesSnapshot(std::move(reply), symbol, timeframe); });
    co_await std::move(loading);
}

void DerivativesData::storeDerivativesSnapshot(json::Object reply, const QString &symbol, const QString &timeframe)
{
    stateChange([&] {
        reply[kForTagKey] = json::str(derivativesIdentityTag(symbol, timeframe));
        // Replaces the whole earlier reply; nothing is merged, so older candles outside the new
        // range lose their values.
        m_derivativesSnapshot = std::move(reply);
        m_cache.remove(derivkeys::kDerivatives);
    });
}

// ---- Premium index ---------------------------------------------------------------------------

void DerivativesData::ensurePremiumIndexLoaded()
{
    const CandlePayloadPtr payload = m_host.payload ? m_host.payload() : nullptr;
    const std::optional<QString> symbol = payload ? payload->text(payloadkey::kSymbol) : std::nullopt;
    if (!m_mount.isMounted() || !symbol || !derivSymbolUsable(*symbol) || inBackoff())
        return;
    // The key has no timeframe, so changing only the timeframe asks for nothing new. The minute
    // bucket does: 119999 ms gives 1 and 120000 ms gives 2.
    const QString key = *symbol + QLatin1Char('|') + QString::number(now() / kPremiumIndexKeyBucketMs);
    if (key == m_premiumIndexForKey || m_premiumIndexLoading)
        return;
    m_premiumIndexForKey = key;
    const QString s = *symbol;
    startAfterFrame(
        m_premiumIndexLoading, [this, s](ui::BusyScope busy) { return loadPremiumIndex(std::move(busy), s); },
        kPremiumIndexFailure);
}

QCoro::Task<void> DerivativesData::loadPremiumIndex(ui::BusyScope busy, QString symbol)
{
    return ui::runLoad(
        std::move(busy), m_mount.ticket(), kPremiumIndexFailure,
        [this, symbol] { return m_statistics.fetchPremiumIndex(symbol); },
        [this, symbol](std::optional<market::FundingQuote> quote) {
            // A reply without a quote keeps the stored one, and the recorded key holds off another
            // request until the next minute or another coin.
            if (quote)
                storePremiumIndex(symbol, *quote);
        },
        [this](const std::exception &e) {
            // A rate limit holds back every exchange load of the chart; other failures leave the
            // stored quote.
            if (const auto *limited = dynamic_cast<const market::RateLimitBackoffError *>(&e))
                m_backoffUntil = now() + derivRetryAfterMs(limited->retryAfter());
        });
}

void DerivativesData::storePremiumIndex(const QString &symbol, const market::FundingQuote &quote)
{
    // The symbol is stored with the quote, so a reader can tell whether it belongs to the coin on
    // the chart.
    stateChange([&] { m_premiumIndex = StoredFundingQuote{symbol, quote.nextFundingTime, quote.lastFundingRate}; });
}

// ---- Series ----------------------------------------------------------------------------------

const MarketHistorySeries &DerivativesData::marketHistorySeriesOf(const CandleList &candles)
{
    // The computation runs only when the cache has no entry, which is why the store steps must
    // remove the keys they affect. A chart without an identity passes an empty tag.
    return m_cache.getOrCompute(derivkeys::kMarketHistory, [&] {
        return computeMarketHistorySeries(candles, m_marketHistory ? &*m_marketHistory : nullptr,
                                          identityTag().value_or(QString()));
    });
}

const MarketStatsSeries &DerivativesData::marketStatsSeriesOf(const CandleList &candles)
{
    // Fetched before the statistics entry because they are computed from it; the call may fill the
    // history entry first.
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
        // The snapshot may still carry another chart identity, so the current tag goes along for
        // comparison with the stored one.
        return computeDerivativesSeries(candles, m_derivativesSnapshot ? &*m_derivativesSnapshot : nullptr,
                                        identityTag().value_or(QString()));
    });
}

int DerivativesData::fundingIntervalHours() const
{
    // The qualifier is needed: inside the class the bare name would find this member, which takes
    // no argument, instead of the namespace function.
    return chart::fundingIntervalHours(m_derivativesSnapshot ? &*m_derivativesSnapshot : nullptr);
}

} // namespace chart
