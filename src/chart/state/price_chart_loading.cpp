// Candle loading and history paging of the chart state: the first page from the backend or the
// exchange, the older pages before the oldest candle, and the fitting of the view to a payload.
#include "chart/state/price_chart_state.h"

#include "api/price_candles.h"
#include "auth/session_state.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_timeframes.h"
#include "chart/model/older_page_merge.h"
#include "core/http.h"
#include "market_data/binance_access.h"
#include "market_data/kline_client.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "ui/after_frame.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// Fills the chart with candles and extends them to the left. loadChartCandles chooses between
// backend and exchange data and hands the result to applyLoadedCandlePayload, which installs a
// view, replaces the state and starts loadOlderAfterApply; panning reaches the same
// loadOlderCandles through maybeLoadOlderOnPan. If the first fit has to wait for the layout,
// fitViewAfterLayout makes it one frame later. Both loaders take tickets before they wait and test
// them afterwards, because the chart may have been unmounted meanwhile, and an older page is
// merged only into the payload it was requested for. Both also share m_backoffUntil, which holds
// back exchange requests.
json::Value timeframeCodesJson(const QStringList &codes)
{
    json::Array list;
    for (const QString &code : codes)
        list.push_back(json::str(code));
    return json::Value(std::move(list));
}

// `view` carried to the merged list after `prepended` older candles were put in front of
// `oldCount`: scaled to `newScale` (each candle as wide as before) and moved so the candle at the
// left edge stays there.
plot::Matrix4 viewKeptAfterPrepend(const ChartScreen &screen, const plot::Matrix4 &view, int oldCount, int prepended,
                                   double newScale, double width)
{
    const double scale = view.scaleOf();
    const double oldMin = chartMinX(screen, oldCount);
    const double oldSpan = chartMaxX(screen, oldCount) - oldMin;
    const int newCount = oldCount + prepended;
    const double newMin = chartMinX(screen, newCount);
    const double newSpan = chartMaxX(screen, newCount) - newMin;
    // The position at the left edge, in the coordinates of the merged list. With both minimums at
    // 0, width 500, an old span of 100, scale 2 and translateX -250, the edge is at 250 / 1000 *
    // 100 = 25; with 100 candles prepended, the same candle is at 125.
    const double leftX = -view.translateX() / (scale * width) * oldSpan + oldMin + prepended;
    plot::Matrix4 matrix = view;
    const double by = newScale / scale;
    // Only the upper 3x3 part is scaled. The translation in element 12 depends on the new span as
    // well, so it is computed afresh below.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            matrix[column * 4 + row] *= by;
    // In the same example, a new span of 200 and newScale 4 give -(125 / 200 * 4 * 500) = -1250. A
    // candle was 500 * 2 / 100 = 10 pixels wide before and is 500 * 4 / 200 = 10 pixels wide
    // after.
    matrix[12] = -(leftX - newMin) / newSpan * newScale * width;
    return matrix;
}

} // namespace

QCoro::Task<CandlePayloadPtr> PriceChartState::fetchCandlePayload(QString symbol, std::optional<int> limit, QString timeframe,
                                                                  std::optional<qint64> beforeTimeMs)
{
    api::PriceCandleQuery query;
    query.symbol = std::move(symbol);
    query.timezone = m_services.session.timezone();
    query.limit = limit;
    query.timeframe = std::move(timeframe);
    query.beforeTimeMs = beforeTimeMs;
    // Nothing of this object is touched after the first wait: the chart may be gone by then.
    ui::Future<net::HttpReply> shared = m_services.priceCandles.fetchPriceCandlesReply(query);
    net::HttpReply reply = co_await shared;
    CandlePayloadPtr payload = co_await candlePayloadFromReply(std::move(reply));
    co_return payload;
}

// Each co_await here can resume after the chart is gone or a newer load has begun, so both tickets
// are tested before members are used again. Without a token nothing is fetched and the loading
// flag is simply cleared at the end.
QCoro::Task<void> PriceChartState::loadChartCandles()
{
    if (!m_mount.isMounted())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const ui::Generation::Ticket load = m_chartLoads.next();  // a newer load makes this one stale
    setChartLoading(true);
    // Read before the first wait, while the old candles are still on the chart, so that the fit of
    // the new payload can take over the span the user was looking at.
    const std::optional<double> span = visibleCandleSpan();
    try {
        const QString token = m_services.session.token();
        if (!token.isEmpty()) {
            // When the known list already says that the timeframe must come from the exchange, the
            // backend is asked only for kProbeCandles candles without a timeframe. Its reply still
            // supplies the symbol, the list of timeframes and the payload that the exchange
            // candles are put into.
            const bool probe = !m_availableTimeframes.isEmpty() && needsExchangeCandles(m_timeframe, m_availableTimeframes);
            // m_symbol can change during the wait; the check of the linked symbol needs the one
            // this request was made for.
            const std::optional<QString> requested = m_symbol;
            auto fetching = fetchCandlePayload(m_symbol.value_or(QString()), probe ? kProbeCandles : kFirstPageCandles,
                                               probe ? QString() : m_timeframe.value_or(QString()), std::nullopt);
            CandlePayloadPtr reply = co_await std::move(fetching);
            if (!(mounted && load))
                co_return;  // a newer load owns the loading flag

            // A symbol returned here replaces m_symbol and the load starts over. The nested call
            // takes a newer ticket, which makes this load stale, so this one returns at once and
            // leaves the loading flag to the nested one.
            if (const std::optional<QString> back = widget_kit::consumeLinkedSymbolRequest(m_linkedSymbolRequest, requested, reply->symbol())) {
                m_symbol = back;
                co_await loadChartCandles();
                co_return;
            }

            m_availableTimeframes = parseStringListField(reply->field(payloadkey::kAvailableTimeframes));
            // Decided again with the list just received: a first load has no list and cannot
            // probe, yet may find here that its timeframe needs the exchange.
            if (needsExchangeCandles(m_timeframe, m_availableTimeframes)) {
                const QString timeframe = *m_timeframe;
                const QString symbol = reply->symbol().value_or(m_symbol.value_or(QString()));
                std::optional<market::KlineList> klines;
                // During a backoff the request is skipped and klines stays empty, which leads to
                // the same fallback as a rate limit error or an empty page.
                if (!m_backoffUntil || now() >= *m_backoffUntil) {
                    const std::shared_ptr<market::KlineClient> client = klineClient();
                    try {
                        klines = co_await client->fetchKlinesWithLimit(symbol, timeframe, market::KlinePage{kExchangePageKlines, std::nullopt});
                    } catch (const market::RateLimitBackoffError &e) {
                        // The count is multiplied by 1000 before it is added to now(), so a count
                        // of 30 sets the limit 30000 later. It is stored even if this load has
                        // become stale, since the limit concerns later requests of the chart too.
                        if (mounted)
                            m_backoffUntil = now() + qint64(e.retryAfter().count()) * 1000;
                    }
                }
                if (!(mounted && load))
                    co_return;
                if (klines && !klines->isEmpty()) {
                    // A full page is taken as a sign that older klines exist. The size has to be
                    // read before the list is moved into the conversion on the next line.
                    const bool more = klines->size() >= kExchangePageKlines;
                    CandleListPtr candles = co_await candleListFromKlines(std::move(*klines), candleTimeZone());
                    if (!(mounted && load))
                        co_return;
                    // The exchange candles replace the data of the backend reply, and the fields
                    // that describe them are replaced with them; the other fields of the reply are
                    // kept.
                    reply = reply->withField(payloadkey::kTimeframe, json::str(timeframe))
                                ->withData(candles)
                                ->withField(payloadkey::kLastUpdated, json::str(candles->back().timestamp))
                                ->withField(payloadkey::kHasMoreHistory, json::Value(more))
                                ->withField(payloadkey::kSource, json::Value(payloadkey::kBinanceSource));
                } else if (probe) {
                    // The probe brought too few candles for a chart, so a full first page is
                    // fetched, again without a timeframe. A load that did not probe already holds
                    // its full page and goes on with that.
                    auto refetching = fetchCandlePayload(reply->symbol().value_or(m_symbol.value_or(QString())),
                                                         kFirstPageCandles, QString(), std::nullopt);
                    reply = co_await std::move(refetching);
                    if (!(mounted && load))
                        co_return;
                }
            }
            const CandlePayloadPtr payload =
                reply->withField(payloadkey::kAvailableTimeframes, timeframeCodesJson(chartTimeframeList(m_availableTimeframes)));
            if (!(mounted && load))
                co_return;
            applyLoadedCandlePayload(payload, span);
        }
    } catch (const std::exception &e) {
        if (mounted && load)
            qDebug().noquote() << QStringLiteral("Error loading price candles: ") + QString::fromUtf8(e.what());
    }
    // Only the newest load may clear the flag; a stale one would otherwise hide the progress of
    // its successor.
    if (mounted && load)
        setChartLoading(false);
}

// Replaces the payload and everything derived from the old candles in one state change: zoom
// limits, visible range, crosshair and price ranges. Symbol and timeframe are overwritten only if
// the payload names them. A null payload changes nothing.
void PriceChartState::applyLoadedCandlePayload(CandlePayloadPtr payload, std::optional<double> carriedSpan)
{
    if (!m_mount.isMounted() || !payload)
        return;
    const ChartViewport fit = computeInitialViewport(m_screen, payload->candleCount(), pricePanelWidth(), carriedSpan);
    // The flag is raised around setMatrix so that the transform's listener can tell this change
    // from one made by the user.
    m_applyingTransform = true;
    m_transform->setMatrix(fit.transform);
    m_pointer->olderLoadArmed = false;
    resetChartDragState();
    m_applyingTransform = false;
    stateChange([&] {
        m_payload = payload;
        if (std::optional<QString> symbol = payload->symbol())
            m_symbol = symbol;
        if (std::optional<QString> timeframe = payload->timeframe())
            m_timeframe = timeframe;
        m_hasMoreHistory = payload->hasMoreHistory();
        m_crosshairIndex = std::nullopt;
        m_maxZoomScale = fit.maxScale;
        m_zoomScale = fit.baseScale;
        m_viewFitted = fit.fitted;
        m_visibleFirstIndex = fit.firstVisibleIndex;
        m_visibleLastIndex = fit.lastVisibleIndex;
        m_frozenPriceMin = m_frozenPriceMax = std::nullopt;
        m_lastPriceMin = m_lastPriceMax = std::nullopt;
        parseCandlePayloadData();
    });
    updateChartTitle();
    // The older page is requested only after the fit, because loadOlderCandles reads the current
    // view and m_viewFitted to decide which span to keep. Without a fit yet, both steps move
    // behind the next frame.
    if (fit.fitted) {
        startDetachedTask(loadOlderAfterApply(payload), "Error loading older price candles: ");
        return;
    }
    ui::afterFrame(this, [this, payload, carriedSpan] {
        fitViewAfterLayout(payload, carriedSpan);
        startDetachedTask(loadOlderAfterApply(payload), "Error loading older price candles: ");
    });
}

void PriceChartState::fitViewAfterLayout(CandlePayloadPtr payload, std::optional<double> carriedSpan)
{
    // Compared by pointer: if another payload was applied before the frame came, this fit belongs
    // to candles no longer shown and is dropped.
    if (!m_mount.isMounted() || !payload || payload != m_payload || payload->candleCount() <= 0)
        return;
    const std::optional<double> width = pricePanelWidth();
    // Written as a negated comparison so that a width that is not a number is rejected as well as
    // zero and negative ones.
    if (!width || !(plotWidthOf(m_screen, width) > 0))
        return;
    const ChartViewport fit = computeInitialViewport(m_screen, payload->candleCount(), width, carriedSpan);
    if (fit.transform.scaleOf() != 1.0) {
        m_applyingTransform = true;
        m_transform->setMatrix(fit.transform);
        m_pointer->olderLoadArmed = false;
        resetChartDragState();
        m_applyingTransform = false;
    }
    // The listener records only the scale of a transform the chart installs itself, so the range
    // that the panel now shows is set here, with the fit.
    const plot::IndexRange range = visibleRangeForTransform(m_transform->matrix());
    stateChange([&] {
        if (fit.baseScale > 1 || fit.maxScale != m_maxZoomScale) {
            m_zoomScale = fit.baseScale;
            m_maxZoomScale = fit.maxScale;
        }
        m_viewFitted = true;
        m_visibleFirstIndex = range.first;
        m_visibleLastIndex = range.last;
    });
}

QCoro::Task<void> PriceChartState::loadOlderAfterApply(CandlePayloadPtr applied)
{
    if (!m_mount.isMounted() || applied != m_payload || m_loadingOlder || !m_hasMoreHistory)
        co_return;
    co_await loadOlderCandles(true);
}

QCoro::Task<void> PriceChartState::maybeLoadOlderOnPan(plot::Matrix4 matrix)
{
    if (!m_mount.isMounted() || m_isInteracting || m_loadingOlder || !m_hasMoreHistory)
        co_return;
    // Older candles are wanted only when the view is at the left edge, that is, when the
    // translation is zero or within the tolerance on either side of it.
    const double tx = matrix.translateX();
    if (tx != 0 && std::fabs(tx) > plot::kEdgeTolerancePx)
        co_return;
    if (m_lastOlderLoadAt && now() - *m_lastOlderLoadAt < plot::kOlderLoadThrottleMs)
        co_return;
    co_await loadOlderCandles(false);
}

// With fitView the load follows a new payload and may refit the view; without it the load comes
// from panning and the view stays at the left edge. The flag m_loadingOlder, tested by both
// callers, keeps two pages from being loaded at once.
QCoro::Task<void> PriceChartState::loadOlderCandles(bool fitView)
{
    if (!m_mount.isMounted())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const plot::Matrix4 startView = m_transform->matrix();
    const double scale = startView.scaleOf();
    const std::optional<double> span =
        fitView && m_viewFitted && scale > kRefitAboveScale ? visibleCandleSpan() : std::optional<double>();
    const CandlePayloadPtr started = m_payload;
    if (!started || !started->data() || started->data()->isEmpty())
        co_return;
    const CandleRecord oldest = started->data()->front();
    // The open time of the oldest candle is the cursor for the next page, so without a numeric one
    // there is nothing to page from.
    if (!oldest.openTimeIsNumber)
        co_return;
    const bool fromExchange = started->isFromExchange();
    const QString token = m_services.session.token();
    if (!fromExchange && token.isEmpty())
        co_return;
    if (fromExchange && m_backoffUntil && now() < *m_backoffUntil)
        co_return;  // the exchange asked us to wait

    // Stamped before the request, so a request that fails also counts for the throttle in
    // maybeLoadOlderOnPan.
    m_lastOlderLoadAt = now();
    stateChange([&] { m_loadingOlder = true; });
    try {
        CandleListPtr page;
        bool pageHasMore = false;
        if (fromExchange) {
            const QString symbol = started->symbol().value_or(m_symbol.value_or(QString()));
            const QString timeframe = started->timeframe().value_or(m_timeframe.value_or(QString()));
            const std::shared_ptr<market::KlineClient> client = klineClient();
            const QTimeZone zone = candleTimeZone();
            // The bound lies one below the open time of the oldest candle: with 60000 the page is
            // asked for with 59999, so that candle is not requested again.
            std::optional<market::KlineList> klines = co_await client->fetchKlinesWithLimit(
                symbol, timeframe, market::KlinePage{kExchangePageKlines, oldest.openTimeMs - 1});
            if (!mounted)
                co_return;
            pageHasMore = klines && klines->size() >= kExchangePageKlines;
            auto converting = candleListFromKlines(klines ? std::move(*klines) : market::KlineList(), zone);
            page = co_await std::move(converting);
            if (!mounted)
                co_return;
        } else {
            auto fetching = fetchCandlePayload(m_symbol.value_or(QString()), std::nullopt, m_timeframe.value_or(QString()),
                                               oldest.openTimeMs);
            const CandlePayloadPtr reply = co_await std::move(fetching);
            if (!mounted)
                co_return;
            page = reply->data();
            pageHasMore = reply->hasMoreHistory();
        }
        // If another payload was applied during the wait, the page belongs to other candles and is
        // dropped, but the loading mark is still cleared below.
        if (m_payload == started) {
            // A view the user zoomed or panned while the page was on its way is kept: no refit, and
            // the candles keep the width it has now.
            const plot::Matrix4 view = m_transform->matrix();
            const bool userMoved = fitView && !(view == startView);
            const bool refit = fitView && !userMoved;
            const double viewScale = userMoved ? view.scaleOf() : scale;
            const int oldCount = started->data()->size();
            const OlderPageMerge merge =
                mergeOlderPage(m_screen, *started->data(), page, viewScale, refit, pricePanelWidth(), span);
            // No merged list means the page brought nothing to put in front, so history is marked
            // as finished; otherwise each pan to the edge would ask again.
            if (!merge.merged) {
                stateChange([&] { m_hasMoreHistory = false; });
            } else {
                if (merge.refit)
                    installTransform(*merge.refit);
                const int newCount = merge.merged->size();
                std::optional<plot::IndexRange> keptRange;
                const double width = plotWidthOf(m_screen, pricePanelWidth());
                if (userMoved && width > 0 && viewScale > 0 && std::isfinite(viewScale)) {
                    const plot::Matrix4 kept = viewKeptAfterPrepend(m_screen, view, oldCount, merge.prepended, merge.newScale, width);
                    installTransform(kept);
                    keptRange = plot::visibleRangeFromTransform(newCount, chartMaxX(m_screen, newCount), chartMinX(m_screen, newCount),
                                                                kept.scaleOf(), kept.translateX(), width);
                }
                const CandlePayloadPtr mergedPayload = started->withData(merge.merged);
                stateChange([&] {
                    m_payload = mergedPayload;
                    m_hasMoreHistory = pageHasMore;
                    // The limit may not fall below the scale the merge has just chosen, or the
                    // installed view would lie beyond its own maximum.
                    m_maxZoomScale = std::max(maxZoomForCount(newCount), merge.newScale);
                    m_zoomScale = std::clamp(m_zoomScale * merge.ratio, plot::kMinZoomScale, plot::kMaxZoomScale);
                    // Indexes count from the oldest candle, so they shift with the prepended ones:
                    // index 10 becomes 210 after 200 older candles, and the crosshair stays on its
                    // candle.
                    if (m_crosshairIndex)
                        *m_crosshairIndex += merge.prepended;
                    if (const std::optional<plot::IndexRange> range = merge.refitRange ? merge.refitRange : keptRange) {
                        m_visibleFirstIndex = range->first;
                        m_visibleLastIndex = range->last;
                    }
                    parseCandlePayloadData();
                });
                // The merge asked for a refit but could not give a range, so the fit is repeated
                // after the next frame. Passing mergedPayload lets that fit drop out if the
                // payload has changed again.
                if (refit && !merge.refitRange) {
                    ui::afterFrame(this, [this, mergedPayload, span] { fitViewAfterLayout(mergedPayload, span); });
                } else if (!fitView && std::fabs(merge.newScale - scale) > kPanScaleEpsilon) {
                    // The view stays at the left edge, each candle as wide as before.
                    plot::Matrix4 matrix = m_transform->matrix();
                    const double by = merge.newScale / scale;
                    for (int column = 0; column < 3; ++column)
                        for (int row = 0; row < 3; ++row)
                            matrix[column * 4 + row] *= by;
                    matrix[12] = 0;
                    installTransform(matrix);
                }
            }
        }
    } catch (const market::RateLimitBackoffError &e) {
        if (!mounted)
            co_return;
        m_backoffUntil = now() + qint64(e.retryAfter().count()) * 1000;
        qDebug().noquote() << QStringLiteral("Error loading older price candles: ") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        if (!mounted)
            co_return;
        qDebug().noquote() << QStringLiteral("Error loading older price candles: ") + QString::fromUtf8(e.what());
    }
    // Reached after success, after a dropped page and after a logged error. The earlier returns
    // since the mark was set happen only when the chart is no longer mounted.
    if (mounted)
        stateChange([&] { m_loadingOlder = false; });
}

} // namespace chart
