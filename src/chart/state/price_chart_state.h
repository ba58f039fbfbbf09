#pragma once
// The state behind one price chart: everything the chart draws, loads, caches or remembers. The
// chart screen owns it (the dashboard card and the full-screen page both show one) and rebuilds on
// changed(), which fires once per event-loop turn however many changes that turn made.
//
// Created, it starts in this order: the activity listener, the user key suffix, the chart tour
// check, the loading flag, the transform and drawing listeners, the preference load (which ends in
// the first candle load), the 3 s live refresh timer and the 60 s drawing sync timer. dispose()
// (also run by the destructor) ends them in the reverse sense; work still running then finds the
// chart gone and changes nothing.
//
// Candle loads carry a generation: only the newest load applies its payload and clears the loading
// flag. An older page is merged only into the payload it was requested for. Transforms the chart
// installs itself (a fit, an older page) are marked with applyingTransform, so they never start a
// gesture follow-up or an older-page load.
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "chart/model/candle_list.h"
#include "chart/model/chart_preferences.h"
#include "chart/model/chart_viewport.h"
#include "chart/model/liquidation_buffers.h"
#include "widget_kit/linked_coin.h"
#include "core/json.h"
#include "plot/coordinate_map.h"
#include "plot/matrix4.h"
#include "plot/series.h"
#include "ui/future.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <set>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimeZone;
class QWidget;

namespace api {
class ApiClient;
class PriceCandlesApi;
}
namespace auth {
class SessionState;
}
namespace drawings {
class DrawingChangeChannel;
class DrawingController;
struct DrawingSnapshot;
class DrawingsSyncClient;
struct PanelPointerState;
}
namespace indicators {
class IndicatorCache;
class OverlayProducerTable;
}
namespace market {
class BinanceAvailability;
class SharedTickerStore;
class FallbackTickerCache;
class KlineClient;
class LargeTradesFeed;
class LiquidationStream;
class OrderBookLiquidityFeed;
class ReconnectBackoff;
}
namespace platform {
class PreferenceStore;
}
namespace plot {
class ViewTransform;
struct PointerEvent;
}
namespace settings {
class AppActivityState;
}
namespace timing {
class OneShotTimer;
}
namespace ui {
class BusyScope;
}

namespace chart {

class CandlePayload;
class CrosshairNotifiers;
using CandlePayloadPtr = std::shared_ptr<const CandlePayload>;
class ChartTitleRegistry;
class DerivativesData;
class TakerFlowData;
class PanelPointerState;
class LargeTradesFeedRegistry;
class LiquidityFeedRegistry;
class SmcAccessCache;
struct SmcOverlay;
struct SmcSetup;

// The chart's timers (tests drive them through PriceChartServices::timers).
enum class ChartTimer {
    LiveRefresh,
    DrawingSync,
    DrawingSyncDebounce,
    Settle,
    DerivativesRetry,
    LargeTradesCheck,
    LiquidationRefresh,
};

inline constexpr std::chrono::milliseconds kLiveRefreshPeriod{3000};
inline constexpr std::chrono::milliseconds kDrawingSyncPeriod{60000};
inline constexpr std::chrono::milliseconds kDrawingSyncDebounce{600};
inline constexpr std::chrono::milliseconds kSettleDelay{180};
inline constexpr std::chrono::milliseconds kLargeTradesCheckPeriod{1000};
inline constexpr std::chrono::milliseconds kLiquidationRefreshDelay{500};
// The live refresh: klines asked, the used weight that pauses it and for how long, the window in
// which a gap seen again is filled from the exchange, and the bounds of a fill.
inline constexpr int kLiveRefreshKlines = 2;
inline constexpr qint64 kHeavyUsedWeight = 1200;
inline constexpr qint64 kHeavyWeightPauseMs = 10000;
inline constexpr qint64 kGapRefillWindowMs = 300000;

// Page sizes of the loads.
inline constexpr int kFirstPageCandles = 300;
inline constexpr int kProbeCandles = 20;
inline constexpr int kExchangePageKlines = 300;
inline constexpr double kRefitAboveScale = 1.0001;
inline constexpr double kPanScaleEpsilon = 1e-4;

// What a chart uses of the application; the members live longer than the chart.
struct PriceChartServices {
    auth::SessionState &session;
    api::ApiClient &backend;  // bound to the session
    api::PriceCandlesApi &priceCandles;
    market::FallbackTickerCache &fallbackTickers;  // the exchange client is made from it on first use
    settings::AppActivityState &activity;
    platform::PreferenceStore &preferences;
    // The run's channel of drawing saves: the charts of one document reload each other.
    drawings::DrawingChangeChannel &drawingChanges;
    widget_kit::LinkedCoinSource *linkedCoins = nullptr;  // no coin linking without it
    ChartTitleRegistry *titles = nullptr;
    std::function<QString()> appDisplayName;
    // Milliseconds since the epoch; the system clock when empty.
    std::function<qint64()> clock;
    // Qt timers when empty.
    std::function<std::unique_ptr<timing::OneShotTimer>(ChartTimer)> timers;
    // A number in [0, 1) for the jitter of the derivatives retry; a uniform random one when empty.
    std::function<double()> random;
    // The run's shared live feeds; a chart without them holds no order-book or large-trades feed.
    LiquidityFeedRegistry *liquidityFeeds = nullptr;
    LargeTradesFeedRegistry *largeTradesFeeds = nullptr;
    // The live tickers and the exchange's availability, for the page's watch list, coin tabs and
    // market notice; none of them shows without.
    market::SharedTickerStore *tickerStore = nullptr;
    market::BinanceAvailability *availability = nullptr;
    // The run's memo of the SMC access check; without it no account is granted by the check.
    SmcAccessCache *smcAccess = nullptr;
};

// The SMC settings dialog: completes with true when the settings were saved.
using SmcSettingsDialog = std::function<QCoro::Task<bool>()>;

// The screen's parameters that the state reads.
struct PriceChartParams {
    int refreshTick = 0;
    std::function<void(bool)> onLoadingChanged;  // told the loading flag after each frame it changed in
    bool fullScreen = false;
};

// The liquidity settings sheet: completes with the edited settings, or nothing when dismissed.
// The price panel installs the real sheet unless one was set before it (tests set their own).
using LiquiditySettingsSheet = std::function<QCoro::Task<std::optional<indicators::LiquiditySettings>>(
    indicators::LiquiditySettingsPtr current, std::optional<double> bucketSize)>;

class PriceChartState : public ui::Notifier {
    Q_OBJECT
public:
    PriceChartState(PriceChartServices services, PriceChartParams params = {}, QObject *parent = nullptr);
    ~PriceChartState() override;

    // The host rebuilt the screen: a new refresh tick reloads the candles once the preferences are in.
    void updateParams(PriceChartParams params);
    // Ends every timer and listener; later results are dropped. Idempotent.
    void dispose();
    bool isMounted() const { return m_mount.isMounted(); }

    // What the changes of one notification touched. A notification of only the first three kinds
    // lets the screen update in place: the crosshair's candle, the view's range or zoom, and the
    // live candles merged into the same history. Outside a notification: every kind.
    enum ChangeKind : unsigned { CrosshairChange = 1, ViewChange = 2, LiveCandleChange = 4, OtherChange = 8 };
    unsigned notifiedChanges() const { return m_notifiedChanges; }

    // ---- Where the chart is shown ----
    // The window the chart is in decides wide and compact; the price panel's laid-out width the fit.
    // When that width changes (a scroll bar comes, the window is resized) the panel keeps showing
    // the same candles.
    void setWindowSize(QSize window);
    ChartScreen screen() const { return m_screen; }
    void setTextScale(double scale) { m_textScale = scale; }
    void setPricePanel(QWidget *panel);
    std::optional<double> pricePanelWidth() const;
    // The dashboard's visibility scope; visible when none is given.
    void setVisibilityScope(std::function<bool()> visible) { m_visible = std::move(visible); }
    void setLiquiditySettingsSheet(LiquiditySettingsSheet sheet) { m_liquiditySheet = std::move(sheet); }
    bool hasLiquiditySettingsSheet() const { return bool(m_liquiditySheet); }

    // ---- Fields ----
    const CandlePayloadPtr &payload() const { return m_payload; }
    const std::optional<QString> &symbol() const { return m_symbol; }
    const std::optional<QString> &timeframe() const { return m_timeframe; }
    const QStringList &availableTimeframes() const { return m_availableTimeframes; }
    const QStringList &coinTabs() const { return m_coinTabs; }
    bool isLoading() const { return m_isLoading; }
    // How many candle loads were started (each takes a ticket of the next generation).
    quint64 loadGeneration() const { return m_chartLoads.value(); }
    bool preferencesLoaded() const { return m_preferencesLoaded; }
    bool hasMoreHistory() const { return m_hasMoreHistory; }
    bool loadingOlder() const { return m_loadingOlder; }
    std::optional<qint64> lastOlderLoadAt() const { return m_lastOlderLoadAt; }
    std::optional<qint64> backoffUntil() const { return m_backoffUntil; }
    plot::ViewTransform &transform() const { return *m_transform; }
    double renderedScale() const { return m_renderedScale; }
    double zoomScale() const { return m_zoomScale; }
    double maxZoomScale() const { return m_maxZoomScale; }
    double lastTransformScale() const { return m_lastTransformScale; }
    bool viewFitted() const { return m_viewFitted; }
    bool applyingTransform() const { return m_applyingTransform; }
    bool olderLoadArmed() const;
    int visibleFirstIndex() const { return m_visibleFirstIndex; }
    int visibleLastIndex() const { return m_visibleLastIndex; }
    std::optional<int> crosshairIndex() const { return m_crosshairIndex; }
    // The pointer's price and time under the crosshair (chart/chart_crosshair.h).
    CrosshairNotifiers &crosshair() const { return *m_crosshair; }
    std::optional<int> dragPointer() const;
    std::optional<int> drawingPointer() const;
    double dragDistance() const;
    bool olderLoadTriggered() const;
    // A pan, zoom or two-finger gesture runs: hover and touches leave the crosshair alone.
    bool isInteracting() const { return m_isInteracting; }
    // Touch pointers down on the panels.
    const std::set<int> &touchPointers() const { return m_touchPointers; }
    std::optional<double> frozenPriceMin() const { return m_frozenPriceMin; }
    std::optional<double> frozenPriceMax() const { return m_frozenPriceMax; }
    std::optional<double> lastPriceMin() const { return m_lastPriceMin; }
    std::optional<double> lastPriceMax() const { return m_lastPriceMax; }
    const QStringList &enabledIndicators() const { return m_enabledIndicators; }
    const QStringList &panelOrder() const { return m_panelOrder; }
    bool presetDefaultsApplied() const { return m_presetDefaultsApplied; }
    const std::optional<QStringList> &indicatorShortcuts() const { return m_indicatorShortcuts; }
    int shortcutsRevision() const { return int(m_shortcutEdits.value()); }
    bool showReadout() const { return m_showReadout; }
    bool takerDivergencesOn() const { return m_takerDivergencesOn; }
    // The "Div" chip: switches the CVD divergences of the taker-flow panel and saves the choice.
    void setTakerDivergencesOn(bool on);
    bool watchPanelVisible() const { return m_watchPanelVisible; }
    bool tourVisible() const { return m_tourVisible; }
    bool allTdCountsShown() const { return m_showAllTdCounts; }
    const QString &userKeySuffix() const { return m_userKeySuffix; }
    const widget_kit::LinkedSymbolRequest &linkedSymbolRequest() const { return m_linkedSymbolRequest; }
    const indicators::LiquiditySettingsPtr &liquiditySettings() const { return m_liquiditySettings; }
    indicators::IndicatorCache &indicatorCache() const { return *m_indicatorCache; }
    // The producers of this chart's price overlays: the standard set (tests put fixtures there).
    indicators::OverlayProducerTable &overlayProducers() const { return *m_overlayProducers; }
    // The derivatives panels' data: loads, request keys, stored replies, back-off and retry.
    DerivativesData &derivatives() const { return *m_derivatives; }
    // The taker-flow and trade-count panels' data: futures and spot taker volumes per candle.
    TakerFlowData &takerFlow() const { return *m_takerFlow; }
    drawings::DrawingController &drawingController() const { return *m_drawingController; }
    // The name of the time zone the chart shows its candles in (the session's, else UTC).
    QString timeZoneName() const;
    // The value tag shared by the sub-panels and the sub-panel under the pointer.
    PanelPointerState &panelPointer() const { return *m_panelPointer; }
    quint64 titleToken() const { return m_titleToken; }
    // The drawings text last synchronised (or loaded), as encodeDrawingsJson writes it.
    std::optional<QString> lastSyncedDrawings() const;
    // The stored symbol ("BTCUSDT") of the drawings document last loaded; none before.
    const std::optional<QString> &drawingsSymbol() const { return m_drawingsSymbol; }
    // A merge with the server copy of the drawings is under way.
    bool drawingsSyncing() const;
    int drawingSyncCount() const { return m_drawingSyncCount; }
    bool timerActive(ChartTimer timer) const;

    // Set by the gesture handling and the price panel.
    void setInteracting(bool interacting);
    void setCrosshairIndex(std::optional<int> index);
    void setLastPriceRange(std::optional<double> min, std::optional<double> max);
    void setShowAllTdCounts(bool shown) { m_showAllTdCounts = shown; }

    // ---- Candles ----
    // The payload's candles, parsed once per candle list; a new list empties the indicator cache.
    const std::vector<CandleRecord> &parseCandlePayloadData();
    // One double per candle of a field ("open", "high", "low", "close", "volume"): the candle
    // list's own column (another field reads 0 for every candle, cached as "input-" + field).
    const plot::Series &candleFieldSeries(const QString &field);
    // The candle count divided by the transform's scale; nothing without candles or a positive scale.
    std::optional<double> visibleCandleSpan() const;
    plot::IndexRange visibleRangeForTransform(const plot::Matrix4 &matrix) const;
    plot::IndexRange visibleCandleRange(int count) const;
    int readoutCandleIndex(int count) const;
    double chartZoomRatio() const;
    double chartSmallFontSize() const;
    double timeAxisHeight() const;
    bool showAllTdCounts() const;

    // The first page for the current symbol and timeframe, applied unless a newer load began.
    QCoro::Task<void> loadChartCandles();
    // One older page before the oldest candle; fitView refits the view to the merged candles.
    QCoro::Task<void> loadOlderCandles(bool fitView = false);
    // After a payload was applied: one older page, while that payload is still the current one.
    QCoro::Task<void> loadOlderAfterApply(CandlePayloadPtr applied);
    // The left-edge trigger: an older page when the view rests at its oldest end.
    QCoro::Task<void> maybeLoadOlderOnPan(plot::Matrix4 matrix);
    void applyLoadedCandlePayload(CandlePayloadPtr payload, std::optional<double> carriedSpan);
    void fitViewAfterLayout(CandlePayloadPtr payload, std::optional<double> carriedSpan);
    void setChartLoading(bool loading);

    // ---- Coins ----
    void addCoinTab(const QString &symbol);
    void removeCoinTab(const QString &symbol);
    // Switches to `symbol` (nothing for none or the current one): tab, linked coin, save, load.
    void selectChartSymbol(const std::optional<QString> &symbol);

    // ---- Live feeds ----
    // Brings the liquidation stream, the large-trades feed and the order-book feed in line with
    // the payload's symbol and the enabled panels; nothing when nothing changed. Run before every
    // rebuild.
    void syncLiveFeeds();
    void syncLiquidationStream();
    void syncLargeTradesFeed();
    void syncLiquidityFeed();
    // `liquidity` is enabled (the overlay needs no sign-in).
    bool isLiquidityShown() const;
    market::OrderBookLiquidityFeed *liquidityFeed() const { return m_liquidityFeed; }
    market::LargeTradesFeed *largeTradesFeed() const { return m_largeTradesFeed; }
    qint64 largeTradesVersionSeen() const { return m_largeTradesVersionSeen; }
    const std::optional<QString> &liquidationSymbol() const { return m_liquidationSymbol; }
    const LiquidationBuffers &liquidationBuffers() const { return m_liquidationBuffers; }
    bool liquidationStreamFailed() const { return m_liquidationStreamFailed; }
    market::LiquidationStream *liquidationStream() const { return m_liquidationStream.get(); }
    // Times the liquidations panel was sent to be computed again.
    int liquidationRecomputeCount() const { return m_liquidationRecomputes; }
    // Rebuilds of the chart asked for by the order-book feed.
    int liquidityRebuildCount() const { return m_liquidityRebuilds; }
    void onLiquidationEvent(const market::Liquidation &event);
    // The backend's stored samples of the last 3 hours, merged into the feed; failures are silent.
    QCoro::Task<void> loadLiquidityHistory(market::OrderBookLiquidityFeed *feed);

    // ---- Live candles ----
    // Every 3 s: the two newest klines merged into the shown candles, a gap reloaded or filled.
    QCoro::Task<void> refreshLatestCandles();
    QCoro::Task<void> fillCandlesFromExchange(CandlePayloadPtr payload, QString symbol, QString timeframe,
                                              qint64 lastOpenMs, qint64 stepMs, qint64 exchangeOpenMs);
    // The merged candles become the payload's (a new `last_updated`, the visible range recomputed).
    // Those before `firstChanged` are the payload's own, untouched (the merge knows).
    void mergeLiveCandles(const CandlePayloadPtr &payload, std::vector<CandleRecord> candles, int firstChanged = 0);
    bool liveRefreshBusy() const { return m_liveRefreshBusy; }
    const QString &liveRefreshKey() const { return m_liveRefreshKey; }

    // ---- SMC overlay ----
    // The account's role allows the overlay, or the server's access check granted it.
    bool canShowSmcOverlay() const;
    // "smc" is switched on and the account may see it.
    bool isSmcOverlayOn() const;
    // The stored reply's setups when it was asked for exactly this symbol and timeframe, else none.
    const std::vector<SmcSetup> &smcSetupsForChart(const QString &symbol, const QString &timeframe) const;
    // The loaded candles' open times, computed once per candle list.
    const std::vector<qint64> &smcCandleOpenTimes();
    bool smcAccessGranted() const { return m_smcAccessGranted; }
    // The last overlay reply, with its `forTag` = symbol + "|" + timeframe; none before the first.
    const std::shared_ptr<const SmcOverlay> &smcOverlay() const { return m_smcOverlay; }
    bool smcOverlayLoading() const { return m_smcOverlayLoading; }
    const QString &smcOverlayKey() const { return m_smcOverlayKey; }
    // Run once after the first frame: accounts whose role alone does not allow the overlay ask.
    QCoro::Task<void> checkSmcAccessAfterFirstFrame();
    // The overlay for the candles' time range, unless that range was asked for in this minute
    // (or `force`); one request at a time, started after the current frame.
    void reloadSmcOverlayForChart(const std::vector<CandleRecord> &candles, bool force = false);
    // Holds the overlay's loading flag (`busy`) until it ends.
    QCoro::Task<void> loadSmcOverlay(ui::BusyScope busy, QString symbol, QString timeframe, qint64 startMs, qint64 endMs);
    // The badge's tap: the settings dialog, and the overlay fetched again when they were saved.
    QCoro::Task<void> openSmcSettingsFromBadge();
    void setSmcSettingsDialog(SmcSettingsDialog dialog) { m_smcSettingsDialog = std::move(dialog); }

    // ---- Session ----
    // The session has a non-empty access token.
    bool isSignedInOnChart() const;
    const auth::SessionState &session() const { return m_services.session; }
    // The order-flow panels (taker flow, large trades, trade count, liquidations) need a sign-in.
    bool needsSignInForPanel(const QString &panelId) const;

    // The clock the chart runs on (ms since the epoch) and the name the chart texts give the app.
    qint64 currentTimeMs() const { return now(); }
    QString appDisplayName() const;

    // ---- Indicators and sub-panels ----
    // The panel order's enabled ids that need no sign-in, in order.
    QStringList shownPanelIds() const;
    // Switches an overlay or a sub-panel on or off and saves the choice. A panel that needs a
    // sign-in is refused while signed out (either way; false), with the sign-in message in the
    // window of `context` (absent: the chart's).
    bool toggleChartIndicator(const QString &id, bool on, const QWidget *context = nullptr);
    // Moves the shown panel at `oldIndex` to `newIndex` (clamped) and saves the order; ids that are
    // switched off leave the order, panels that need a sign-in keep their places.
    void reorderPanels(int oldIndex, int newIndex);

    // ---- Preferences ----
    QString userPreferenceKey(const QString &base) const { return base + m_userKeySuffix; }
    // Saves run one after another, in call order; each writes the values of its call.
    QCoro::Task<void> saveChartPreferences();
    QCoro::Task<void> loadChartPreferences();
    QCoro::Task<void> syncIndicatorShortcuts();
    // Errors reach the caller; the unsynced mark stays set after a failed upload.
    QCoro::Task<void> pushIndicatorShortcuts(QStringList shortcuts);
    // The indicator picker changed the shortcuts.
    void setIndicatorShortcuts(const QStringList &shortcuts);
    void toggleValuesHidden();
    // Shows or hides the watch list beside the wide chart and saves the preferences.
    void setWatchPanelVisible(bool visible);
    QCoro::Task<void> maybeShowChartTour();
    // ---- The chart header ----
    // Switches to `code` (nothing for the current one): save, then the first page of the new timeframe.
    void selectChartTimeframe(const QString &code);
    // A chart style: the enabled ids, the panel order and the pins in one change, the indicator
    // cache emptied; then saved (and the pins sent to the account) like a change of the pins.
    void replaceIndicatorChoice(const QStringList &enabled, const QStringList &panelOrder, const QStringList &shortcuts);
    // Hides the tour at once and marks it seen on this device (a failed write is ignored).
    void dismissChartTour();
    QCoro::Task<void> loadLiquiditySettings();
    QCoro::Task<void> openLiquiditySettings();

    // ---- Gestures and drawings ----
    void resetChartDragState();
    void freezePriceRange();
    // (Re)arms the settle timer: 180 ms later the held price range is let go.
    void scheduleChartSettle();
    // A zoom or pan gesture starts: the crosshair goes, a half-started drag is forgotten and the
    // price axis follows the zoom.
    void beginChartGesture();
    // A gesture's pointers were released: ends it once no touch pointer is left.
    void onChartPointersReleased();
    // The pointer listener around the panel column: touch pointers counted, two make a gesture.
    void onPanelsPointerDown(const plot::PointerEvent &event);
    void onPanelsPointerUp(const plot::PointerEvent &event);
    // The panels' drag pointers (mouse, touch, stylus; positions need not be local): the drag pans
    // the shared transform by dx, kept within [min(w x (1 - s), 0), 0], and pages at the left edge.
    void onPricePanelPointerDown(const plot::PointerEvent &event);
    void onPricePanelPointerMove(const plot::PointerEvent &event, double dx);
    void onPricePanelPointerUp(const plot::PointerEvent &event);
    // A drawing owns the pointer (the pan and zoom area lets two fingers pinch at once).
    bool isChartDrawingActive() const;

    void scheduleDrawingSync();
    void syncDrawingsNow();
    // The price panel calls this on every build: a changed symbol or timeframe loads the drawings
    // after the frame, then synchronises them.
    void scheduleDrawingsLoad();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepRangeOverNewWidth(int oldPanelWidth, int newPanelWidth);
    template <class F>
    void stateChange(F &&change, unsigned kind = OtherChange)
    {
        change();
        scheduleRebuild(kind);
    }
    void scheduleRebuild(unsigned kind = OtherChange);
    qint64 now() const;
    std::unique_ptr<timing::OneShotTimer> makeTimer(ChartTimer which);
    void armLiveRefresh();
    void armDrawingSync();
    void onTransformChanged();
    void onDrawingsChanged();
    QCoro::Task<void> loadDrawingsForChart(QString loadKey, QString storageKey, QString symbol, QString timeframe);
    void onAppActivityChanged();
    void onLiquidityFeedChanged();
    void onLargeTradesChanged();
    void armLargeTradesCheck();
    bool chartShown() const;
    void releaseLiveFeeds();
    void installTransform(const plot::Matrix4 &matrix);
    void panChartBy(double dx);
    class PointerHost;
    std::shared_ptr<market::KlineClient> klineClient();
    QTimeZone candleTimeZone() const;
    void updateChartTitle();
    void applySavedChartPreferences(const SavedChartPreferences &saved);
    ChartPreferenceSnapshot preferenceSnapshot() const;
    void startDetachedTask(QCoro::Task<void> task, const char *failurePrefix);
    QCoro::Task<CandlePayloadPtr> fetchCandlePayload(QString symbol, std::optional<int> limit, QString timeframe,
                                                     std::optional<qint64> beforeTimeMs);

    PriceChartServices m_services;
    PriceChartParams m_params;
    ui::Mount m_mount;  // dispose() ends it
    bool m_rebuildPending = false;
    unsigned m_pendingChanges = 0;
    unsigned m_notifiedChanges = OtherChange;
    ChartScreen m_screen;
    QSize m_windowSize{1280, 720};
    double m_textScale = 1.0;
    QPointer<QWidget> m_pricePanel;
    std::function<bool()> m_visible;
    LiquiditySettingsSheet m_liquiditySheet;

    bool m_showAllTdCounts = false;
    QString m_userKeySuffix;
    ui::Future<ui::Done> m_preferenceSaveChain;
    CandlePayloadPtr m_payload;
    CandleListPtr m_parsedDataSource;
    std::unique_ptr<indicators::IndicatorCache> m_indicatorCache;
    std::unique_ptr<indicators::OverlayProducerTable> m_overlayProducers;
    bool m_isInteracting = false;
    bool m_isLoading = false;
    ui::Generation m_chartLoads;  // a newer candle load makes the running one stale
    bool m_preferencesLoaded = false;
    std::optional<QString> m_symbol;
    widget_kit::LinkedSymbolRequest m_linkedSymbolRequest;
    QStringList m_coinTabs;
    bool m_watchPanelVisible = true;
    std::optional<QString> m_timeframe;
    QStringList m_enabledIndicators;
    bool m_presetDefaultsApplied = false;
    QStringList m_panelOrder;
    std::unique_ptr<plot::ViewTransform> m_transform;
    double m_renderedScale = 1.0;
    double m_zoomScale = 1.0;
    bool m_viewFitted = false;
    bool m_loadingOlder = false;
    bool m_hasMoreHistory = true;
    std::optional<qint64> m_lastOlderLoadAt;
    bool m_applyingTransform = false;
    double m_maxZoomScale = kUnfittedMaxScale;
    double m_lastTransformScale = 1.0;
    int m_visibleFirstIndex = 0;
    int m_visibleLastIndex = -1;
    // The drag and drawing pointers, the drag distance and the older-edge flags.
    std::unique_ptr<drawings::PanelPointerState> m_pointer;
    std::unique_ptr<PointerHost> m_pointerHost;
    std::set<int> m_touchPointers;
    std::unique_ptr<timing::OneShotTimer> m_settleTimer;
    std::optional<double> m_lastPriceMin, m_lastPriceMax;
    std::optional<double> m_frozenPriceMin, m_frozenPriceMax;
    std::optional<int> m_crosshairIndex;
    std::unique_ptr<CrosshairNotifiers> m_crosshair;
    std::shared_ptr<market::KlineClient> m_klineClient;
    std::unique_ptr<timing::OneShotTimer> m_liveRefreshTimer;
    quint64 m_titleToken = 0;
    std::optional<qint64> m_backoffUntil;
    QStringList m_availableTimeframes;
    std::unique_ptr<drawings::DrawingController> m_drawingController;
    std::unique_ptr<drawings::DrawingsSyncClient> m_drawingsSync;
    QString m_drawingLoadKey;
    std::optional<QString> m_drawingsSymbol;
    std::unique_ptr<timing::OneShotTimer> m_drawingSyncTimer;
    std::unique_ptr<timing::OneShotTimer> m_drawingSyncDebounce;
    // The drawings last synchronised (none before the first load), compared with the controller's
    // at every change.
    std::unique_ptr<drawings::DrawingSnapshot> m_lastSyncedDrawings;
    int m_drawingSyncCount = 0;
    bool m_showReadout = true;
    bool m_takerDivergencesOn = false;
    bool m_tourVisible = false;
    std::optional<QStringList> m_indicatorShortcuts;
    ui::Generation m_shortcutEdits;  // an edit makes a running shortcut sync stale
    indicators::LiquiditySettingsPtr m_liquiditySettings;
    QMetaObject::Connection m_activityConnection;
    QMetaObject::Connection m_transformConnection;
    QMetaObject::Connection m_drawingsConnection;
    std::unique_ptr<DerivativesData> m_derivatives;
    std::unique_ptr<TakerFlowData> m_takerFlow;
    std::unique_ptr<PanelPointerState> m_panelPointer;

    // Live feeds. The registries may go before the chart when the run ends.
    QPointer<QObject> m_liquidityRegistryAlive;
    QPointer<QObject> m_largeTradesRegistryAlive;
    market::OrderBookLiquidityFeed *m_liquidityFeed = nullptr;
    int m_liquidityRevisionSeen = -1;
    int m_liquidityStateSeen = -1;
    bool m_liquiditySettingsRequested = false;
    QMetaObject::Connection m_liquidityConnection;
    market::LargeTradesFeed *m_largeTradesFeed = nullptr;
    qint64 m_largeTradesVersionSeen = -1;
    QMetaObject::Connection m_largeTradesConnection;
    std::unique_ptr<timing::OneShotTimer> m_largeTradesTimer;
    std::optional<QString> m_liquidationSymbol;
    std::unique_ptr<market::LiquidationStream> m_liquidationStream;
    bool m_liquidationSubscribed = false;
    LiquidationBuffers m_liquidationBuffers;
    bool m_liquidationStreamFailed = false;
    std::unique_ptr<timing::OneShotTimer> m_liquidationRefreshTimer;
    int m_liquidationRecomputes = 0;
    int m_liquidityRebuilds = 0;

    // Live candles.
    bool m_liveRefreshBusy = false;
    std::unique_ptr<market::ReconnectBackoff> m_liveBackoff;  // 6 s to 60 s
    QString m_liveRefreshKey;
    std::optional<qint64> m_lastLiveRefreshAt;

    // SMC overlay.
    bool m_smcAccessGranted = false;
    std::shared_ptr<const SmcOverlay> m_smcOverlay;
    bool m_smcOverlayLoading = false;
    QString m_smcOverlayKey;
    SmcSettingsDialog m_smcSettingsDialog;
};

} // namespace chart
