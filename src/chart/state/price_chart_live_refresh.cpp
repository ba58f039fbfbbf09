// The live candle refresh: every 3 s the two newest klines of the chart's symbol are merged into
// its candles. A kline more than one step ahead is a gap: the first sight of it reloads from the
// backend, the same gap seen again within 5 minutes is filled from the exchange.
#include "chart/state/price_chart_state.h"

#include "chart/model/candle_payload.h"
#include "chart/model/live_candle_merge.h"
#include "market_data/binance_access.h"
#include "market_data/kline_client.h"
#include "market_data/reconnect_backoff.h"
#include "plot/view_transform.h"
#include "settings/app_activity_state.h"
#include "ui/async.h"

#include <QDebug>

namespace chart {

// Kept out of the anonymous namespace: coroutine frames of types declared there trip GCC's
// subobject-linkage warning.
namespace live_refresh_detail {

// One exchange request of the live refresh, awaited whole: a rate limit says how long to pause,
// any failure gives no klines.
struct LiveKlines {
    market::KlineResult klines;
    std::optional<std::chrono::seconds> retryAfter;
    bool failed = false;
};

QCoro::Task<LiveKlines> liveKlinesOf(QCoro::Task<market::KlineResult> fetching)
{
    LiveKlines out;
    try {
        out.klines = co_await std::move(fetching);
    } catch (const market::RateLimitBackoffError &e) {
        out.retryAfter = e.retryAfter();
        out.failed = true;
    } catch (const std::exception &) {
        out.failed = true;
    }
    co_return out;
}

// Whether the request gave klines to use; a rate limit pauses the chart's exchange loads. Asked
// only while the chart is still mounted (the state may be gone once the request ends).
bool liveKlinesUsable(const LiveKlines &got, std::optional<qint64> &backoffUntil, qint64 nowMs)
{
    if (!got.failed)
        return true;
    if (got.retryAfter)
        backoffUntil = nowMs + qint64(got.retryAfter->count()) * 1000;
    return false;
}

} // namespace live_refresh_detail

using live_refresh_detail::LiveKlines;
using live_refresh_detail::liveKlinesOf;
using live_refresh_detail::liveKlinesUsable;

QCoro::Task<void> PriceChartState::refreshLatestCandles()
{
    if (!m_mount.isMounted() || m_liveRefreshBusy || m_isLoading || m_services.activity.paused() || !(!m_visible || m_visible()))
        co_return;
    if (m_backoffUntil && now() < *m_backoffUntil)
        co_return;
    const CandlePayloadPtr payload = m_payload;
    if (!payload)
        co_return;
    const std::optional<QString> symbol = payload->symbol();
    const std::optional<QString> timeframe = payload->timeframe();
    const CandleListPtr &data = payload->data();
    if (!symbol || !timeframe || !data || data->size() < 2)
        co_return;
    const qint64 step = data->back().openTimeMs - data->at(data->size() - 2).openTimeMs;
    if (step <= 0)
        co_return;

    const ui::Generation::Ticket mounted = m_mount.ticket();
    const std::shared_ptr<market::KlineClient> client = klineClient();
    market::KlineResult klines;
    {
        const ui::BusyScope busy(this, m_liveRefreshBusy);
        LiveKlines got = co_await liveKlinesOf(client->fetchKlines(*symbol, *timeframe, kLiveRefreshKlines));
        if (!mounted || !liveKlinesUsable(got, m_backoffUntil, now()))
            co_return;
        klines = std::move(got.klines);
    }
    if (!mounted)
        co_return;
    if (const std::optional<qint64> weight = client->lastUsedWeight(); weight && *weight >= kHeavyUsedWeight)
        m_backoffUntil = now() + kHeavyWeightPauseMs;
    if (!klines) {
        m_backoffUntil = now() + qint64(m_liveBackoff->nextReconnectDelay().count());
        co_return;
    }
    m_liveBackoff->resetReconnectBackoff();
    if (klines->isEmpty() || m_payload != payload)
        co_return;

    LiveCandleMerge merge = mergeLiveKlines(data->records(), *klines, step, isMonthlyTimeframe(*timeframe), candleTimeZone());
    if (merge.outcome == LiveCandleMerge::Outcome::merged) {
        mergeLiveCandles(payload, std::move(merge.candles), merge.firstChanged);
        co_return;
    }
    if (merge.outcome != LiveCandleMerge::Outcome::gap)
        co_return;
    const QString key = *symbol + QLatin1Char('|') + *timeframe + QLatin1Char('|') + QString::number(merge.lastOpenMs);
    if (key != m_liveRefreshKey || !m_lastLiveRefreshAt || now() - *m_lastLiveRefreshAt >= kGapRefillWindowMs) {
        m_liveRefreshKey = key;
        m_lastLiveRefreshAt = now();
        co_await loadChartCandles();
        co_return;
    }
    qDebug().noquote() << QStringLiteral("Va Zerud: stored candles end at %1 (step %2) but Binance has %3; filling from Binance.")
                              .arg(merge.lastOpenMs)
                              .arg(step)
                              .arg(merge.gapOpenMs);
    co_await fillCandlesFromExchange(payload, *symbol, *timeframe, merge.lastOpenMs, step, merge.gapOpenMs);
}

QCoro::Task<void> PriceChartState::fillCandlesFromExchange(CandlePayloadPtr payload, QString symbol, QString timeframe,
                                                           qint64 lastOpenMs, qint64 stepMs, qint64 exchangeOpenMs)
{
    if (!m_mount.isMounted() || m_liveRefreshBusy)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const std::shared_ptr<market::KlineClient> client = klineClient();
    const int count = gapFillKlineCount(lastOpenMs, exchangeOpenMs, stepMs);
    market::KlineResult klines;
    {
        const ui::BusyScope busy(this, m_liveRefreshBusy);
        LiveKlines got =
            co_await liveKlinesOf(client->fetchKlinesWithLimit(symbol, timeframe, market::KlinePage{count, std::nullopt}));
        if (!mounted || !liveKlinesUsable(got, m_backoffUntil, now()))
            co_return;
        klines = std::move(got.klines);
    }
    if (!mounted || !klines || klines->isEmpty() || m_payload != payload || !payload->data())
        co_return;
    mergeLiveCandles(payload, mergeGapFill(payload->data()->records(), *klines, candleTimeZone()));
}

void PriceChartState::mergeLiveCandles(const CandlePayloadPtr &payload, std::vector<CandleRecord> candles, int firstChanged)
{
    if (candles.empty())
        return;
    const std::optional<QString> updated = liveLastUpdated(candles.back(), now());
    // The kept candles' columns are the stored list's: the tick reads only its own candles again.
    const CandleListPtr &stored = payload->data();
    auto list = firstChanged > 0 && stored ? std::make_shared<const CandleList>(stored, std::move(candles), firstChanged)
                                           : std::make_shared<const CandleList>(std::move(candles));
    CandlePayloadPtr next = payload->withData(list);
    if (updated)
        next = next->withField(payloadkey::kLastUpdated, json::str(*updated));
    stateChange(
        [&] {
            m_payload = std::move(next);
            const plot::IndexRange range = visibleRangeForTransform(m_transform->matrix());
            m_visibleFirstIndex = range.first;
            m_visibleLastIndex = range.last;
        },
        LiveCandleChange);
    updateChartTitle();
}

} // namespace chart
