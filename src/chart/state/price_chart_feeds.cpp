// The chart's live exchange feeds: the shared order-book and large-trades feeds taken from the
// run's registries, the chart's own liquidation stream with its per-symbol buffers, and the stored
// order-book history merged into a feed the first time any chart takes it.
#include "chart/state/price_chart_state.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_indicator_ids.h"
#include "chart/model/derivatives_series.h"
#include "chart/state/chart_api.h"
#include "chart/state/chart_feed_registry.h"
#include "core/one_shot_timer.h"
#include "market_data/binance_access.h"
#include "market_data/liquidation_stream.h"
#include "market_data/liquidity_history.h"
#include "settings/app_activity_state.h"
#include "ui/async.h"

#include <QPointer>

namespace chart {

namespace {

const QString kFeedLiquidityId = QStringLiteral("liquidity");
const QString kFeedLargeTradesId = QStringLiteral("largeTrades");
const QString kFeedLiquidationsId = QStringLiteral("liquidations");

} // namespace

// A chart that was given no visibility callback counts as visible.
bool PriceChartState::chartShown() const { return m_mount.isMounted() && (!m_visible || m_visible()); }

bool PriceChartState::isLiquidityShown() const
{
    return m_enabledIndicators.contains(kFeedLiquidityId) && !needsSignInForPanel(kFeedLiquidityId);
}

// Brings each feed in line with the payload's symbol and the enabled indicators. It can be called
// after any change, because a feed that already fits is left alone.
void PriceChartState::syncLiveFeeds()
{
    if (!m_mount.isMounted() || !m_payload)
        return;
    syncLiquidationStream();
    syncLargeTradesFeed();
    syncLiquidityFeed();
    if (m_enabledIndicators.contains(QStringLiteral("smc")) && canShowSmcOverlay())
        reloadSmcOverlayForChart(parseCandlePayloadData());
}

// ---- The order-book feed ------------------------------------------------------------------------

void PriceChartState::syncLiquidityFeed()
{
    // The feed goes through keep, release and acquire in that order. A chart holds at most one
    // order-book feed, and it must give the old one back before it takes another.
    const std::optional<QString> symbol = m_payload ? m_payload->symbol() : std::nullopt;
    const bool wanted = m_mount.isMounted() && symbol && isLiquidityShown() && m_services.liquidityFeeds;
    // Compared in stream form, so two spellings of the same pair don't cause a release and a new
    // subscription.
    if (m_liquidityFeed && wanted && market::toStreamSymbol(m_liquidityFeed->symbol()) == market::toStreamSymbol(*symbol))
        return;
    if (m_liquidityFeed) {
        // Disconnected before the release, so nothing the registry does with the feed can call
        // back into this chart.
        disconnect(m_liquidityConnection);
        m_services.liquidityFeeds->releaseLiquidityFeed(m_liquidityFeed);
        m_liquidityFeed = nullptr;
    }
    if (!wanted)
        return;
    // The settings are requested once per chart, when a feed is first wanted. The load is
    // detached, so the feed may start with the multiple held at that moment.
    if (!m_liquiditySettingsRequested) {
        m_liquiditySettingsRequested = true;
        startDetachedTask(loadLiquiditySettings(), "Error loading the liquidity settings: ");
    }
    // releaseLiveFeeds reads this to learn whether the registry still exists to take the feed
    // back.
    m_liquidityRegistryAlive = m_services.liquidityFeeds;
    market::OrderBookLiquidityFeed *feed = m_services.liquidityFeeds->acquireLiquidityFeed(*symbol, m_screen.wide);
    feed->setPulledMultiple(m_liquiditySettings->pulledMultiple);
    m_liquidityConnection = connect(feed, &ui::Notifier::changed, this, &PriceChartState::onLiquidityFeedChanged);
    m_liquidityFeed = feed;
    // What the feed already holds counts as seen; only a later revision or state makes
    // onLiquidityFeedChanged rebuild.
    m_liquidityRevisionSeen = feed->revision();
    m_liquidityStateSeen = int(feed->state());
    // The flag sits on the shared feed, not on the chart, and is set before the fetch starts. A
    // second chart that takes the same feed therefore doesn't fetch the history again.
    if (!feed->historyRequested()) {
        feed->setHistoryRequested(true);
        startDetachedTask(loadLiquidityHistory(feed), "Error loading the liquidity history: ");
    }
}

// While the chart is hidden or shows no readout, the seen numbers stay as they are. The first
// signal after it is shown again then still counts as a change.
void PriceChartState::onLiquidityFeedChanged()
{
    if (!chartShown() || !m_liquidityFeed || !m_showReadout)
        return;
    const int revision = m_liquidityFeed->revision();
    const int state = int(m_liquidityFeed->state());
    if (revision == m_liquidityRevisionSeen && state == m_liquidityStateSeen)
        return;
    m_liquidityRevisionSeen = revision;
    m_liquidityStateSeen = state;
    ++m_liquidityRebuilds;
    scheduleRebuild();
}

QCoro::Task<void> PriceChartState::loadLiquidityHistory(market::OrderBookLiquidityFeed *feed)
{
    if (!feed || m_services.session.token().isEmpty())
        co_return;
    // The registry's feed may be destroyed during the wait; the guarded pointer turns null then,
    // where the raw one would dangle.
    const QPointer<market::OrderBookLiquidityFeed> target(feed);
    try {
        // The backend client lives for the run; nothing of this chart is touched after the wait.
        const json::Object reply = co_await fetchLiquidityHistory(m_services.backend, feed->symbol());
        if (!target)
            co_return;
        target->prependLiquidityHistory(market::parseLiquiditySamples(json::Value(reply)));
    } catch (const std::exception &) {
        // The heatmap starts with live samples only.
    }
}

// ---- The large-trades feed ----------------------------------------------------------------------

void PriceChartState::syncLargeTradesFeed()
{
    // Follows the same keep, release and acquire steps as the order-book feed, with a periodic
    // check on top that must stop together with the feed.
    const std::optional<QString> symbol = m_payload ? m_payload->symbol() : std::nullopt;
    const bool wanted = m_mount.isMounted() && symbol && m_enabledIndicators.contains(kFeedLargeTradesId) &&
        !needsSignInForPanel(kFeedLargeTradesId) && m_services.largeTradesFeeds;
    if (m_largeTradesFeed && wanted &&
        market::toStreamSymbol(m_largeTradesFeed->symbol()) == market::toStreamSymbol(*symbol))
        return;
    if (m_largeTradesFeed) {
        disconnect(m_largeTradesConnection);
        m_services.largeTradesFeeds->releaseLargeTradesFeed(m_largeTradesFeed);
        m_largeTradesFeed = nullptr;
        if (m_largeTradesTimer)
            m_largeTradesTimer->cancel();
    }
    if (!wanted)
        return;
    m_largeTradesRegistryAlive = m_services.largeTradesFeeds;
    m_largeTradesFeed = m_services.largeTradesFeeds->acquireLargeTradesFeed(*symbol);
    m_largeTradesConnection =
        connect(m_largeTradesFeed, &ui::Notifier::changed, this, &PriceChartState::onLargeTradesChanged);
    // Marks that no version has been seen yet, so the first periodic check can refresh the panel
    // from trades the shared feed collected earlier.
    m_largeTradesVersionSeen = -1;
    if (!m_largeTradesTimer)
        m_largeTradesTimer = makeTimer(ChartTimer::LargeTradesCheck);
    armLargeTradesCheck();
}

void PriceChartState::armLargeTradesCheck()
{
    m_largeTradesTimer->start(kLargeTradesCheckPeriod, [this] {
        if (!m_mount.isMounted() || !m_largeTradesFeed)
            return;
        // The one-shot timer is armed again before the visibility test, so a hidden chart keeps
        // checking and catches up once shown. The chain ends when the feed is gone or the chart is
        // unmounted.
        armLargeTradesCheck();
        if (!chartShown())
            return;
        // Pruning goes by the clock, so old trades can leave the panel even when no new ones
        // arrive.
        m_largeTradesFeed->pruneLargeTrades(now());
        // In the background the version stays unseen, and the first check after the return to the
        // foreground does the refresh.
        if (m_largeTradesFeed->buckets().version() != m_largeTradesVersionSeen && m_services.activity.foreground())
            onLargeTradesChanged();
    });
}

void PriceChartState::onLargeTradesChanged()
{
    if (!chartShown())
        return;
    stateChange([&] {
        // The version is noted and the cached series dropped in one change, so the next build
        // reads the feed at the version recorded here.
        m_largeTradesVersionSeen = m_largeTradesFeed ? m_largeTradesFeed->buckets().version() : -1;
        m_indicatorCache->remove(derivkeys::kLargeTrades);
    });
}

// ---- Liquidations -------------------------------------------------------------------------------

void PriceChartState::syncLiquidationStream()
{
    const std::optional<QString> symbol = m_payload ? m_payload->symbol() : std::nullopt;
    // Stays empty when no stream should run, which includes the app being in the background.
    // Comparing it with the followed symbol covers start, stop and switch in one test.
    std::optional<QString> target;
    if (m_mount.isMounted() && symbol && m_enabledIndicators.contains(kFeedLiquidationsId) && !needsSignInForPanel(kFeedLiquidationsId) &&
        m_services.activity.foreground())
        target = market::toStreamSymbol(*symbol);
    if (target == m_liquidationSymbol)
        return;
    // One reading of the clock serves both the symbol being left and the one being followed.
    const qint64 at = now();
    if (m_liquidationSymbol)
        m_liquidationBuffers.leave(*m_liquidationSymbol, at);
    m_liquidationSymbol = target;
    if (!target) {
        // The stream object is kept after a stop, and with it the connections made below, so a
        // later start reuses both.
        if (m_liquidationStream)
            m_liquidationStream->stopLiquidationStream();
        return;
    }
    if (!m_liquidationStream)
        m_liquidationStream = std::make_unique<market::LiquidationStream>();
    // Connected once for the life of the stream object; connecting on every symbol change would
    // deliver each liquidation several times.
    if (!m_liquidationSubscribed) {
        m_liquidationSubscribed = true;
        connect(m_liquidationStream.get(), &market::LiquidationStream::liquidationReceived, this,
                &PriceChartState::onLiquidationEvent);
        connect(m_liquidationStream.get(), &market::SymbolStream::streamFailed, this, [this] {
            if (m_mount.isMounted())
                stateChange([&] { m_liquidationStreamFailed = true; });
        });
    }
    // The buffer and the cleared failure flag are set up before the start, so a failure reported
    // during the start isn't wiped out.
    m_liquidationBuffers.follow(std::nullopt, *target, at);
    m_liquidationStreamFailed = false;
    m_liquidationStream->startLiquidationStream(*target);
}

void PriceChartState::onLiquidationEvent(const market::Liquidation &event)
{
    if (!m_mount.isMounted() || !m_liquidationSymbol)
        return;
    // An event the buffers don't accept neither clears the failure flag nor causes a refresh.
    if (!m_liquidationBuffers.add(*m_liquidationSymbol, event, now()))
        return;
    m_liquidationStreamFailed = false;
    if (!m_liquidationRefreshTimer)
        m_liquidationRefreshTimer = makeTimer(ChartTimer::LiquidationRefresh);
    // A running timer isn't restarted, so a steady burst still refreshes once per delay. Events
    // that arrive meanwhile are already in the buffer and are drawn with that refresh.
    if (m_liquidationRefreshTimer->isActive())
        return;
    m_liquidationRefreshTimer->start(kLiquidationRefreshDelay, [this] {
        if (!chartShown())
            return;
        ++m_liquidationRecomputes;
        stateChange([&] { m_indicatorCache->remove(derivkeys::kLiquidations); });
    });
}

// ---- Release ------------------------------------------------------------------------------------

void PriceChartState::releaseLiveFeeds()
{
    // The registries may be gone before the chart. The feed is handed back only while its registry
    // lives, but the pointer is cleared either way, so calling this again does nothing more here.
    if (m_liquidityFeed) {
        disconnect(m_liquidityConnection);
        if (m_liquidityRegistryAlive)
            m_services.liquidityFeeds->releaseLiquidityFeed(m_liquidityFeed);
        m_liquidityFeed = nullptr;
    }
    if (m_largeTradesFeed) {
        disconnect(m_largeTradesConnection);
        if (m_largeTradesRegistryAlive)
            m_services.largeTradesFeeds->releaseLargeTradesFeed(m_largeTradesFeed);
        m_largeTradesFeed = nullptr;
    }
    // The callbacks of both timers use this state, so neither may fire after the release.
    if (m_largeTradesTimer)
        m_largeTradesTimer->cancel();
    if (m_liquidationRefreshTimer)
        m_liquidationRefreshTimer->cancel();
    if (m_liquidationStream) {
        // Cuts all signals from the stream to this chart before the disposal, so closing can't be
        // reported as a stream failure.
        disconnect(m_liquidationStream.get(), nullptr, this, nullptr);
        m_liquidationStream->dispose();
    }
}

} // namespace chart
