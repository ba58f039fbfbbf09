// The chart state's life, its transform listener, coin tabs, metrics and drawing timers. The loads
// are in price_chart_loading.cpp, the preferences in price_chart_preferences.cpp.
#include "chart/state/price_chart_state.h"
#include "chart/state/price_chart_pointer_host.h"

#include "auth/session_state.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawings_sync_client.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/overlay_producers.h"
#include "chart/model/candle_payload.h"
#include "chart/state/chart_title_registry.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/pointer_notifiers.h"
#include "chart/state/taker_flow_loading.h"
#include "core/one_shot_timer.h"
#include "market_data/kline_client.h"
#include "market_data/liquidation_stream.h"
#include "market_data/reconnect_backoff.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "settings/app_activity_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/preference_scope.h"

#include <QDateTime>
#include <QMetaObject>
#include <QResizeEvent>
#include <QWidget>

#include <cmath>

namespace chart {

namespace {

// An already finished future that seeds m_preferenceSaveChain, so the first link of the chain has
// something to follow without a special case for "no save yet".
ui::Future<ui::Done> completedChartFuture()
{
    ui::Completer<ui::Done> done;
    done.complete(ui::Done{});
    return done.future();
}

// The empty list is a function-local static because parseCandlePayloadData() returns a reference,
// which must stay valid when there is no payload.
const std::vector<CandleRecord> &noCandleRecords()
{
    static const std::vector<CandleRecord> none;
    return none;
}

} // namespace

// Members are initialised in the header's declaration order, whatever the order written here.
// m_services is declared first, which is why the drawing controller can be built from it.
PriceChartState::PriceChartState(PriceChartServices services, PriceChartParams params, QObject *parent)
    : ui::Notifier(parent),
      m_services(std::move(services)),
      m_params(std::move(params)),
      m_preferenceSaveChain(completedChartFuture()),
      m_indicatorCache(std::make_unique<indicators::IndicatorCache>()),
      m_overlayProducers(std::make_unique<indicators::OverlayProducerTable>(indicators::OverlayProducerTable::standard())),
      m_transform(std::make_unique<plot::ViewTransform>()),
      m_crosshair(std::make_unique<CrosshairNotifiers>()),
      m_drawingController(std::make_unique<drawings::DrawingController>(m_services.preferences, m_services.drawingChanges)),
      m_liquiditySettings(indicators::defaultLiquiditySettings()),
      m_panelPointer(std::make_unique<PanelPointerState>())
{
    // Needed before the transform is connected: onTransformChanged() and installTransform() use
    // m_pointer without a null check.
    m_pointer = std::make_unique<drawings::PanelPointerState>();
    m_pointerHost = std::make_unique<PointerHost>(*this);
    // Until setWindowSize() is called this comes from the header's default window of 1280 x 720.
    m_screen = ChartScreen::of(m_windowSize);
    // Made before the transform is connected, since onTransformChanged() cancels it
    // unconditionally. dispose() likewise expects the settle, debounce, sync and live refresh
    // timers to exist.
    m_settleTimer = makeTimer(ChartTimer::Settle);
    m_drawingSyncDebounce = makeTimer(ChartTimer::DrawingSyncDebounce);
    if (m_services.titles)
        m_titleToken = m_services.titles->newToken();

    m_activityConnection =
        connect(&m_services.activity, &ui::Notifier::changed, this, &PriceChartState::onAppActivityChanged);
    // Signing in or out decides which order-flow feeds the chart may hold.
    connect(&m_services.session, &auth::SessionState::tokenChanged, this, [this] { scheduleRebuild(); });
    // Accounts whose role alone does not allow the SMC overlay ask the server once the chart is up.
    ui::afterFrame(this, [this] { startDetachedTask(checkSmcAccessAfterFirstFrame(), "SMC access check failed: "); });
    m_liveBackoff = std::make_unique<market::ReconnectBackoff>(std::chrono::seconds(6), std::chrono::seconds(60),
                                                               m_services.random);
    // userPreferenceKey() appends this suffix, so it is set before the tour check and the
    // preference load start. A scope of "42" gives "_42"; without a scope the suffix stays empty
    // and the keys are the bare ones.
    if (const std::optional<QString> scope = widget_kit::preferenceScope(m_services.session))
        m_userKeySuffix = QLatin1Char('_') + *scope;
    startDetachedTask(maybeShowChartTour(), "Chart tour check failed: ");
    setChartLoading(true);
    m_transformConnection = connect(m_transform.get(), &ui::Notifier::changed, this, &PriceChartState::onTransformChanged);
    m_drawingsConnection =
        connect(m_drawingController.get(), &ui::Notifier::changed, this, &PriceChartState::onDrawingsChanged);
    startDetachedTask(loadChartPreferences(), "Error loading Va Zeruds preferences: ");
    m_liveRefreshTimer = makeTimer(ChartTimer::LiveRefresh);
    armLiveRefresh();
    m_drawingsSync = std::make_unique<drawings::DrawingsSyncClient>(m_services.backend);
    m_drawingSyncTimer = makeTimer(ChartTimer::DrawingSync);
    armDrawingSync();

    // The callbacks look the values up at each call instead of holding copies, so a payload or
    // indicator choice that changed since is seen without telling the derivatives data about it.
    DerivativesHost derivativesHost;
    derivativesHost.payload = [this] { return m_payload; };
    derivativesHost.enabledIndicators = [this] { return m_enabledIndicators; };
    derivativesHost.backend = &m_services.backend;
    derivativesHost.signedIn = [this] { return m_services.session.hasToken(); };
    derivativesHost.stateChanged = [this] { scheduleRebuild(); };
    derivativesHost.clock = [this] { return now(); };
    derivativesHost.random = m_services.random;
    derivativesHost.retryTimer = [this] { return makeTimer(ChartTimer::DerivativesRetry); };
    m_derivatives = std::make_unique<DerivativesData>(std::move(derivativesHost), m_backoffUntil, *m_indicatorCache);

    // The taker-flow data is built on the derivatives data, so it comes second here. It is also
    // declared later in the header, which means it is destroyed first, while the object it was
    // given still exists.
    TakerFlowHost takerFlowHost;
    takerFlowHost.payload = [this] { return m_payload; };
    // A panel counts as shown only when it is switched on and the session may see it, so signing
    // out hides it here without changing the saved choice.
    takerFlowHost.panelShown = [this](const QString &id) {
        return m_enabledIndicators.contains(id) && !needsSignInForPanel(id);
    };
    takerFlowHost.stateChanged = [this] { scheduleRebuild(); };
    takerFlowHost.clock = [this] { return now(); };
    takerFlowHost.klineClient = [this] { return klineClient(); };
    m_takerFlow = std::make_unique<TakerFlowData>(std::move(takerFlowHost), *m_derivatives, m_backoffUntil,
                                                  *m_indicatorCache);
}

// Runs dispose() while the members still exist, because it cancels timers and calls into the
// controller and the data objects.
PriceChartState::~PriceChartState() { dispose(); }

void PriceChartState::dispose()
{
    if (!m_mount.isMounted())
        return;
    // Comes first so that all that follows finds the chart unmounted: a rebuild asked for during
    // the teardown is ignored by scheduleRebuild(), and one already queued returns before
    // notifying. The session's tokenChanged connection is not cut below; it ends in the same
    // check.
    m_mount.unmount();
    if (m_services.titles)
        m_services.titles->unregisterChartTitle(m_titleToken);
    // Cut before the controller is disposed, so that nothing it signals while ending can reach
    // onDrawingsChanged().
    disconnect(m_drawingsConnection);
    m_drawingController->dispose();
    m_drawingSyncTimer->cancel();
    m_drawingSyncDebounce->cancel();
    m_settleTimer->cancel();
    disconnect(m_transformConnection);
    m_liveRefreshTimer->cancel();
    releaseLiveFeeds();
    if (m_derivatives)
        m_derivatives->dispose();
    if (m_takerFlow)
        m_takerFlow->dispose();
    disconnect(m_activityConnection);
}

void PriceChartState::updateParams(PriceChartParams params)
{
    // Read before the parameters are replaced, since the comparison below needs the old value.
    // Going from tick 3 to 4 reloads the candles; receiving 4 again only swaps the callbacks and
    // flags.
    const int oldTick = m_params.refreshTick;
    m_params = std::move(params);
    if (m_mount.isMounted() && m_preferencesLoaded && m_params.refreshTick != oldTick)
        startDetachedTask(loadChartCandles(), "Error loading price candles: ");
}

// Stores the size and the screen class derived from it, but schedules no rebuild; a caller that
// needs a redraw has to cause it.
void PriceChartState::setWindowSize(QSize window)
{
    m_windowSize = window;
    m_screen = ChartScreen::of(window);
}

// The filter moves from the old panel to the new one, so only one widget is watched. Passing null
// just detaches, and a panel destroyed meanwhile has already cleared the QPointer.
void PriceChartState::setPricePanel(QWidget *panel)
{
    if (m_pricePanel)
        m_pricePanel->removeEventFilter(this);
    m_pricePanel = panel;
    if (panel)
        panel->installEventFilter(this);
}

bool PriceChartState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pricePanel && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // A widget's first resize reports an old width of -1, and there is no range to keep then.
        // A change of height alone leaves the horizontal transform as it is.
        if (resize->oldSize().width() > 0 && resize->oldSize().width() != resize->size().width())
            keepRangeOverNewWidth(resize->oldSize().width(), resize->size().width());
    }
    // The event is only observed: the base class decides, so the panel still gets its own resize.
    return ui::Notifier::eventFilter(watched, event);
}

// The transform is in pixels of the plot: over a plot of another width the same matrix shows other
// candles (a fit made before a scroll bar took its room leaves the live edge out of sight). Scaling
// the translation with the width keeps the same chart range in view.
void PriceChartState::keepRangeOverNewWidth(int oldPanelWidth, int newPanelWidth)
{
    const double before = plotWidthOf(m_screen, double(oldPanelWidth));
    const double after = plotWidthOf(m_screen, double(newPanelWidth));
    const plot::Matrix4 matrix = m_transform->matrix();
    // Written as !(x > 0) so that NaN is refused as well as zero, which protects the division
    // below. A translation of 0 would stay 0 after scaling, so there is nothing to do for it.
    if (!(before > 0) || !(after > 0) || matrix.translateX() == 0 || !m_payload)
        return;
    // With plot widths of 1000 before and 900 after, a translation of -800 becomes -800 * 900 /
    // 1000 = -720. The scale is kept.
    installTransform(plot::Matrix4::scaleTranslate(matrix.scaleOf(), matrix.translateX() * after / before));
    // installTransform() makes onTransformChanged() return early, before it updates the visible
    // indices, so they are recomputed here. The rebuild is asked for only when they differ.
    const plot::IndexRange range = visibleRangeForTransform(m_transform->matrix());
    if (m_mount.isMounted() && (range.first != m_visibleFirstIndex || range.last != m_visibleLastIndex))
        stateChange([&] {
            m_visibleFirstIndex = range.first;
            m_visibleLastIndex = range.last;
        });
}

std::optional<double> PriceChartState::pricePanelWidth() const { return plot::renderedWidthOf(m_pricePanel.data()); }

// Some timers are created only when first needed, and the derivatives retry belongs to its data
// object; one that does not exist yet reads as inactive.
bool PriceChartState::timerActive(ChartTimer timer) const
{
    switch (timer) {
    case ChartTimer::LiveRefresh: return m_liveRefreshTimer && m_liveRefreshTimer->isActive();
    case ChartTimer::DrawingSync: return m_drawingSyncTimer && m_drawingSyncTimer->isActive();
    case ChartTimer::DrawingSyncDebounce: return m_drawingSyncDebounce && m_drawingSyncDebounce->isActive();
    case ChartTimer::Settle: return m_settleTimer && m_settleTimer->isActive();
    case ChartTimer::DerivativesRetry: return m_derivatives && m_derivatives->retryTimerActive();
    case ChartTimer::LargeTradesCheck: return m_largeTradesTimer && m_largeTradesTimer->isActive();
    case ChartTimer::LiquidationRefresh: return m_liquidationRefreshTimer && m_liquidationRefreshTimer->isActive();
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new timer lacks a case.
    return false;
}

// Merges the changes of one event-loop turn into a single notification. A crosshair change (1) and
// a view change (2) in the same turn are delivered once as 3, and since the bit of OtherChange (8)
// is absent the live feeds are not synchronised.
void PriceChartState::scheduleRebuild(unsigned kind)
{
    if (!m_mount.isMounted())
        return;
    m_pendingChanges |= kind;
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Queued with this object as context, so Qt drops the call if the chart is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before any work, so a change made by syncLiveFeeds() or by a listener queues
            // another rebuild instead of being lost.
            m_rebuildPending = false;
            if (!m_mount.isMounted())
                return;
            // Listeners read this through notifiedChanges(). The pending bits are moved here and
            // zeroed before the feeds and listeners run, so bits added by them belong to the next
            // notification. An empty set is reported as OtherChange, the full rebuild.
            m_notifiedChanges = m_pendingChanges ? m_pendingChanges : unsigned(OtherChange);
            m_pendingChanges = 0;
            // The crosshair, the view and the live candle keep the symbol and the indicators.
            if (m_notifiedChanges & OtherChange)
                syncLiveFeeds();
            notifyListeners();
            // Back to the full-rebuild value, so code asking outside a notification does not
            // mistake the last partial change for the current one.
            m_notifiedChanges = OtherChange;
        },
        Qt::QueuedConnection);
}

qint64 PriceChartState::now() const
{
    return m_services.clock ? m_services.clock() : QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<timing::OneShotTimer> PriceChartState::makeTimer(ChartTimer which)
{
    // The injected factory may return null for a timer it does not want to replace; that one then
    // falls through to the Qt timer.
    if (m_services.timers)
        if (std::unique_ptr<timing::OneShotTimer> timer = m_services.timers(which))
            return timer;
    return timing::makeQtOneShotTimer();
}

void PriceChartState::startDetachedTask(QCoro::Task<void> task, const char *failurePrefix)
{
    ui::startDetached(this, std::move(task), failurePrefix);
}

void PriceChartState::armLiveRefresh()
{
    m_liveRefreshTimer->start(kLiveRefreshPeriod, [this] {
        if (!m_mount.isMounted())
            return;
        // The timer fires once per start, so it is armed again by hand, and before the refresh
        // begins: the next beat does not depend on how the refresh goes.
        armLiveRefresh();
        startDetachedTask(refreshLatestCandles(), "Live candle refresh failed: ");
    });
}

void PriceChartState::armDrawingSync()
{
    m_drawingSyncTimer->start(kDrawingSyncPeriod, [this] {
        if (!m_mount.isMounted())
            return;
        const bool visible = !m_visible || m_visible();
        if (!m_services.activity.paused() && visible)
            syncDrawingsNow();
        // Armed again even when the sync was skipped because the application is paused or the
        // chart hidden, so synchronising resumes at the first beat after it returns.
        armDrawingSync();
    });
}

void PriceChartState::onAppActivityChanged()
{
    // The liquidation stream stops as soon as the application leaves the foreground.
    if (m_mount.isMounted())
        syncLiquidationStream();
}

// Created on first use and then shared; the shared_ptr lets a holder keep the client beyond its
// own call.
std::shared_ptr<market::KlineClient> PriceChartState::klineClient()
{
    if (!m_klineClient)
        m_klineClient = std::make_shared<market::KlineClient>(m_services.fallbackTickers);
    return m_klineClient;
}

QTimeZone PriceChartState::candleTimeZone() const { return chartTimeZone(m_services.session.timezone()); }

QString PriceChartState::timeZoneName() const { return QString::fromUtf8(candleTimeZone().id()); }

// ---- The transform ----------------------------------------------------------------------------

void PriceChartState::installTransform(const plot::Matrix4 &matrix)
{
    // Tells onTransformChanged() that the notification caused by setMatrix() is the chart's own.
    // It is a plain flag, not a counter, so installs must not be nested.
    m_applyingTransform = true;
    m_transform->setMatrix(matrix);
    // Disarmed so that a fit which lands on the left edge loads no older page; the view has to
    // leave the edge first.
    m_pointer->olderLoadArmed = false;
    m_applyingTransform = false;
}

// Handles both the redraw and the older-page trigger for a moved view. The chart's own installs
// only record the scale and stop, which leaves the visible range to whoever installed the matrix.
void PriceChartState::onTransformChanged()
{
    const plot::Matrix4 matrix = m_transform->matrix();
    const double scale = matrix.scaleOf();
    if (m_applyingTransform) {
        m_lastTransformScale = m_renderedScale = scale;
        return;
    }
    // Two comparisons with different strictness: this one ignores differences up to 1e-4, while
    // zoomChanged below is exact. A scale going from 1.0 to 1.00005 still causes a rebuild but is
    // treated as a pan, not as a zoom.
    const bool scaleChanged =
        std::isfinite(scale) && std::isfinite(m_lastTransformScale) && std::fabs(scale - m_lastTransformScale) > 1e-4;
    m_lastTransformScale = scale;
    const plot::IndexRange range = visibleRangeForTransform(matrix);
    const bool zoomChanged = scale != m_renderedScale;
    const bool rangeChanged = range.first != m_visibleFirstIndex || range.last != m_visibleLastIndex;
    if (zoomChanged || rangeChanged) {
        // A zoom or gesture lets the price range go so the axis follows the candles. A drag by a
        // pan or drawing pointer holds it, so prices do not shift under the pointer. Other moves
        // release it too.
        if (scaleChanged || m_isInteracting) {
            m_settleTimer->cancel();
            m_frozenPriceMin = m_frozenPriceMax = std::nullopt;
        } else if (m_pointer->panPointer || m_pointer->drawingPointer) {
            freezePriceRange();
        } else {
            m_settleTimer->cancel();
            m_frozenPriceMin = m_frozenPriceMax = std::nullopt;
        }
        if (m_mount.isMounted())
            stateChange(
                [&] {
                    m_renderedScale = scale;
                    m_visibleFirstIndex = range.first;
                    m_visibleLastIndex = range.last;
                },
                ViewChange);
    }
    if (m_isInteracting)
        return;
    // A zoom can bring the translation to the edge without the user asking for history, so it
    // disarms the trigger.
    if (scaleChanged) {
        m_pointer->olderLoadArmed = false;
        return;
    }
    // The trigger fires once per visit to the oldest end. Panning from -200 px, beyond the
    // tolerance, arms it; arriving at 0 disarms it and starts the load; small movements at the
    // edge then load nothing until the view has left again.
    if (std::fabs(matrix.translateX()) <= plot::kEdgeTolerancePx) {
        if (m_pointer->olderLoadArmed) {
            m_pointer->olderLoadArmed = false;
            if (m_pointer->panPointer)
                m_pointer->olderLoadTriggered = true;
            startDetachedTask(maybeLoadOlderOnPan(matrix), "Error loading older price candles: ");
        }
    } else {
        m_pointer->olderLoadArmed = true;
    }
}

plot::IndexRange PriceChartState::visibleRangeForTransform(const plot::Matrix4 &matrix) const
{
    const int count = m_payload ? m_payload->candleCount() : 0;
    const double width = plotWidthOf(m_screen, pricePanelWidth());
    return plot::visibleRangeFromTransform(count, chartMaxX(m_screen, count), chartMinX(m_screen, count), matrix.scaleOf(),
                                     matrix.translateX(), width);
}

void PriceChartState::setInteracting(bool interacting) { m_isInteracting = interacting; }

void PriceChartState::setCrosshairIndex(std::optional<int> index)
{
    // Moving the pointer within one candle gives the same index and costs no rebuild.
    if (m_crosshairIndex == index)
        return;
    stateChange([&] { m_crosshairIndex = index; }, CrosshairChange);
}

// Only remembers the range for freezePriceRange() to hold later. It asks for no rebuild.
void PriceChartState::setLastPriceRange(std::optional<double> min, std::optional<double> max)
{
    m_lastPriceMin = min;
    m_lastPriceMax = max;
}

void PriceChartState::resetChartDragState()
{
    m_pointer->panPointer = std::nullopt;
    m_pointer->panDistance = 0.0;
    m_pointer->olderLoadTriggered = false;
    // The held price range is let go after the settle delay, not at once. While the chart installs
    // a transform itself no settle is started.
    if (!m_applyingTransform)
        scheduleChartSettle();
}

void PriceChartState::freezePriceRange()
{
    // A settle left from the previous drag would otherwise release the range in the middle of this
    // one.
    m_settleTimer->cancel();
    // Only an empty bound is filled, so repeated calls during a drag keep the first range: with
    // 100 to 110 held, a later last range of 98 to 112 changes nothing.
    if (!m_frozenPriceMin)
        m_frozenPriceMin = m_lastPriceMin;
    if (!m_frozenPriceMax)
        m_frozenPriceMax = m_lastPriceMax;
}

void PriceChartState::scheduleChartSettle()
{
    m_settleTimer->start(kSettleDelay, [this] {
        if (!m_mount.isMounted())
            return;
        stateChange([&] { m_frozenPriceMin = m_frozenPriceMax = std::nullopt; });
    });
}

// ---- Candles and metrics ----------------------------------------------------------------------

const std::vector<CandleRecord> &PriceChartState::parseCandlePayloadData()
{
    const CandleListPtr data = m_payload ? m_payload->data() : nullptr;
    // Lists are compared by pointer, not by content, so a new list object counts as new even with
    // equal candles. An unchanged list skips straight to returning its records.
    if (data != m_parsedDataSource) {
        // A list continuing the previous one (a live tick) is compared from its first changed candle.
        const int knownSame = data && m_parsedDataSource ? data->knownSameLeadingCandles(*m_parsedDataSource).value_or(0) : 0;
        m_parsedDataSource = data;
        // Tells the cache which list its entries belong to. Code that reads candle-based entries
        // has to come through this method first, or it could get values of the previous list.
        m_indicatorCache->beginCandleList(data ? data->series() : nullptr, knownSame);
    }
    return data ? data->records() : noCandleRecords();
}

const plot::Series &PriceChartState::candleFieldSeries(const QString &field)
{
    // Called even when the columns below answer the request, because it also brings the cache in
    // line with the current list before getOrCompute() runs.
    const std::vector<CandleRecord> &candles = parseCandlePayloadData();
    // The list's own columns: read, never copied (a tick on a long history makes a new list).
    if (const CandleListPtr &data = m_payload ? m_payload->data() : nullptr; data && data->series()) {
        const indicators::CandleSeries &columns = *data->series();
        if (field == QLatin1String("open"))
            return columns.open;
        if (field == QLatin1String("high"))
            return columns.high;
        if (field == QLatin1String("low"))
            return columns.low;
        if (field == QLatin1String("close"))
            return columns.close;
        if (field == QLatin1String("volume"))
            return columns.volume;
    }
    // Reached for an unknown field name or a list without columns. The key contains the field, so
    // each name has its own entry.
    const std::string key = "input-" + field.toStdString();
    return m_indicatorCache->getOrCompute(key, [&] {
        double CandleRecord::*member = field == QLatin1String("open")     ? &CandleRecord::open
                                     : field == QLatin1String("high")     ? &CandleRecord::high
                                     : field == QLatin1String("low")      ? &CandleRecord::low
                                     : field == QLatin1String("close")    ? &CandleRecord::close
                                     : field == QLatin1String("volume")   ? &CandleRecord::volume
                                                                          : nullptr;
        plot::Series values;
        values.reserve(candles.size());
        // An unknown field leaves the member pointer null and yields 0.0 for each candle, so the
        // series still has the candles' length and indices match.
        for (const CandleRecord &c : candles)
            values.push_back(member ? c.*member : 0.0);
        return values;
    });
}

std::optional<double> PriceChartState::visibleCandleSpan() const
{
    const int count = m_payload ? m_payload->candleCount() : 0;
    const double scale = m_transform->matrix().scaleOf();
    // The form !(scale > 0) also refuses NaN, and the last test refuses infinity, which would give
    // a span of 0.
    if (count <= 0 || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    // For example, 300 candles at scale 5 show a span of 60.
    return count / scale;
}

plot::IndexRange PriceChartState::visibleCandleRange(int count) const
{
    // The chart:: prefix is needed: inside the class the bare name finds this method, not the free
    // function.
    return chart::visibleCandleRange(count, m_visibleFirstIndex, m_visibleLastIndex);
}

int PriceChartState::readoutCandleIndex(int count) const
{
    return chart::readoutCandleIndex(count, m_crosshairIndex, m_visibleFirstIndex, m_visibleLastIndex);
}

double PriceChartState::chartZoomRatio() const { return safeScaleRatio(m_renderedScale, m_zoomScale); }

double PriceChartState::chartSmallFontSize() const { return chart::chartSmallFontSize(m_screen, m_textScale); }

double PriceChartState::timeAxisHeight() const { return chart::timeAxisHeight(m_screen); }

bool PriceChartState::showAllTdCounts() const
{
    const int count = m_payload ? m_payload->candleCount() : 0;
    TdCountInputs in;
    in.screenWidth = m_windowSize.width();
    in.zoomRatio = chartZoomRatio();
    in.candleCount = count;
    // Without a laid-out panel the plot width keeps the default of TdCountInputs.
    if (const std::optional<double> width = pricePanelWidth())
        in.plotWidth = rangeRemainder(plotInsetWidth(m_screen), *width);
    in.scale = m_transform->matrix().scaleOf();
    in.axisSpan = chartMaxX(m_screen, count) - chartMinX(m_screen, count);
    in.smallFontSize = chartSmallFontSize();
    return chart::showAllTdCounts(in);
}

void PriceChartState::setChartLoading(bool loading)
{
    if (!m_mount.isMounted())
        return;
    stateChange([&] { m_isLoading = loading; });
    // The host is told after the frame, with the value of this call: true and then false in one
    // turn reports both. The callback is read from m_params at that moment, so parameters replaced
    // meanwhile are respected.
    ui::afterFrame(this, [this, loading] {
        if (m_mount.isMounted() && m_params.onLoadingChanged)
            m_params.onLoadingChanged(loading);
    });
}

void PriceChartState::updateChartTitle()
{
    if (!m_services.titles || !m_payload)
        return;
    ChartTitle title;
    // Without candles the title has no last close, and the symbol is still shown.
    if (const CandleListPtr &data = m_payload->data(); data && !data->isEmpty())
        title.lastClose = data->back().close;
    title.symbol = m_symbol.value_or(QString());
    title.appName = m_services.appDisplayName ? m_services.appDisplayName() : QStringLiteral("Quorvane");
    m_services.titles->setChartTitle(m_titleToken, std::move(title));
}

bool PriceChartState::isSignedInOnChart() const { return m_services.session.hasToken(); }

bool PriceChartState::needsSignInForPanel(const QString &panelId) const
{
    static const QStringList signedInPanels{QStringLiteral("takerFlow"), QStringLiteral("largeTrades"),
                                            QStringLiteral("tradeCount"), QStringLiteral("liquidations")};
    // Ids outside the list need no sign-in, so they give false whatever the session.
    return !isSignedInOnChart() && signedInPanels.contains(panelId);
}

// ---- Coins ------------------------------------------------------------------------------------

void PriceChartState::addCoinTab(const QString &symbol)
{
    if (m_coinTabs.contains(symbol))
        return;
    m_coinTabs.append(symbol);
    // Drops the first tab that is not the one just added. If the limit were 3, adding D to A, B, C
    // would leave B, C, D. The loop handles a list that was already over the limit. No rebuild is
    // asked for here; selectChartSymbol() wraps the call in its own change.
    while (m_coinTabs.size() > kMaxCoinTabs) {
        qsizetype drop = 0;
        for (qsizetype i = 0; i < m_coinTabs.size(); ++i)
            if (m_coinTabs.at(i) != symbol) {
                drop = i;
                break;
            }
        m_coinTabs.removeAt(drop);
    }
}

void PriceChartState::removeCoinTab(const QString &symbol)
{
    const qsizetype index = m_coinTabs.indexOf(symbol);
    // An unknown symbol is ignored and the last tab stays, so there is a neighbour to switch to
    // below.
    if (index < 0 || m_coinTabs.size() <= 1)
        return;
    stateChange([&] { m_coinTabs.removeAt(index); });
    // The left neighbour takes over, or the new first tab when the first was removed: from A, B,
    // C, removing the shown B selects A, and removing the shown A selects B. selectChartSymbol()
    // saves the preferences itself, so only the other branch saves here.
    if (m_symbol == symbol)
        selectChartSymbol(m_coinTabs.at(index > 0 ? index - 1 : 0));
    else
        startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
}

void PriceChartState::selectChartSymbol(const std::optional<QString> &symbol)
{
    if (!symbol || symbol == m_symbol || !m_mount.isMounted())
        return;
    // The symbol and its tab are set before the tasks below start, because the save writes the
    // values at its call and the load fetches for the current symbol.
    stateChange([&] {
        m_symbol = symbol;
        addCoinTab(*symbol);
    });
    if (m_services.linkedCoins)
        m_services.linkedCoins->setLinkedCoin(*symbol);
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
    startDetachedTask(loadChartCandles(), "Error loading price candles: ");
}

} // namespace chart
