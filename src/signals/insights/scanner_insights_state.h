#pragma once
// The state of Scanner Signal Insights: the held reply of one coin and window, the stored
// choices, the load with its stale-reply guard and the per-lane zoom of the Trend lanes.
// - The first show, the shared and the linked coin and one load generation per load follow
//   widget_kit::SymbolState: only the newest load applies its reply and turns `loading` off, once.
//   A linked-coin switch that the backend answered for another coin goes back to the coin shown
//   before and loads again without applying the reply.
// - A reply for another coin than the one asked for, while the workspace holds a coin, is shown
//   empty (its `available_symbols` stay).
// - Each lane keeps one zoom controller (a plot::ViewTransform) and key, made on first use and
//   kept until dispose; a reply remembers each lane's zoom relative to its base zoom and the
//   viewport sync after the next frame puts it back about the lane's right edge.
// - Failures are printed ("Error loading Scanner Signal Insights: ") and keep what is held.
#include "core/json.h"
#include "plot/pointer_event.h"
#include "signals/insights/scanner_insights_services.h"
#include "signals/insights/scanner_insights_types.h"
#include "ui/notifier.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace plot { class ViewTransform; }
namespace widget_kit { class SharedSymbolSource; }

namespace sig {

inline constexpr double kLaneDefaultZoomLimit = 8;

class ScannerSignalAnalysisState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in, and hands again when it changes.
    struct Host {
        int refreshTick = 0;
        // The coin the caller asks for (the focus symbol); `focusRequested` when it was given,
        // which opens the Trend lanes.
        std::optional<QString> initialSymbol;
        bool focusRequested = false;
        QPointer<widget_kit::SharedSymbolSource> sharedSymbol;
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
        std::function<void(bool)> onLoadingChanged;
    };

    explicit ScannerSignalAnalysisState(ScannerInsightsServices services, QObject *parent = nullptr);
    ~ScannerSignalAnalysisState() override;

    // The first show: the shared-coin listener, loading on, the stored choices and the first load.
    void start(Host host);
    // The host's values changed: a new refresh tick reloads once the choices are in place.
    void updateHost(Host host);
    void dispose();
    bool isMounted() const { return m_life.isMounted(); }

    const ScannerAnalysisReply &reply() const { return m_reply; }
    // The held reply's readings as the Tile view's grid reads them: read when the tiles show a
    // reply and shared while a view holds them (the Trend lanes never pay for them, and no
    // earlier reply is kept for them).
    std::shared_ptr<const ScannerTileReadings> tileReadings();
    bool loading() const { return m_loading; }
    bool preferencesRestored() const { return m_preferencesRestored; }
    const QString &symbol() const { return m_symbol; }
    int windowHours() const { return m_windowHours; }
    // The user's time zone, in which the readings' times show.
    QString timeZone() const;
    ScannerAnalysisView view() const { return m_view; }
    bool showLegend() const { return m_showLegend; }
    quint64 generation() const { return m_life.loadGeneration(); }
    bool loadingOlder() const { return m_loadingOlder; }
    bool hasMoreHistory() const { return m_hasMoreHistory; }

    // One load of the first page; never fails.
    QCoro::Task<void> loadScannerSignalAnalysis();
    void requestLoad();
    void saveScannerAnalysisPreferences();
    void setScannerAnalysisLoading(bool loading);
    void resetOlderHistoryDrag();

    // ---- Older history ----
    // Asks for the rows before the oldest one held and merges them; returns at once while a
    // request runs, within a second of the last one, without more history or without a payload.
    QCoro::Task<void> loadOlderScannerAnalysis();
    void requestOlderHistory();
    // The tile grid scrolled to `offset` px from its oldest end.
    void onTileScrollChanged(int offset);
    // A pointer pressed over the tile grid (target "tiles") or a lane (its timeframe).
    void beginHistoryDrag(int pointer, plot::PointerEvent::Device device, Qt::MouseButtons buttons, const QString &target);
    // The tracked pointer moved `dx` px (rightward positive) with its target at `offset`.
    void onHistoryPointerMove(int pointer, plot::PointerEvent::Device device, Qt::MouseButtons buttons, double dx, double offset);
    void onHistoryPointerEnd(int pointer);
    bool historyDragTriggered() const { return m_dragFired; }
    std::optional<QString> historyDragTarget() const { return m_dragLane; }
    void toggleLegend();
    void selectView(ScannerAnalysisView view);
    void selectWindow(int hours);
    // A coin chosen in the widget: the linked coin, the shared coin, and a reload with the shown
    // readings emptied at once (the coin shown only selects it in the shared coin again).
    void selectScannerAnalysisSymbol(const QString &symbol);

    // ---- Lanes ----
    QString laneKey(const QString &timeframe);
    plot::ViewTransform *laneZoomController(const QString &timeframe);
    const std::map<QString, std::unique_ptr<plot::ViewTransform>> &zoomControllers() const { return m_zoomControllers; }
    double zoomLimit(const QString &timeframe) const;
    std::optional<double> baseZoom(const QString &timeframe) const;
    // Set by the older-history merge; tests set them to check the carry-over.
    void setBaseZoom(const QString &timeframe, double zoom);
    std::optional<double> lastSeenZoom(const QString &timeframe) const;
    std::optional<double> savedRelativeZoom(const QString &timeframe) const;
    bool awayFromEdge(const QString &timeframe) const;
    bool applyingZoom() const { return m_applyingZoom; }
    // The laid-out box of a lane (its zoom area), registered by the lanes view.
    void setLaneBox(const QString &timeframe, QWidget *box);
    // After the next frame: the viewport sync (restoring each lane's zoom when asked).
    void scheduleViewportSync(bool restoreZoom);
    void syncScannerAnalysisViewport(bool restoreZoom);
    // The controller listener of a lane.
    void onLaneZoomChanged(const QString &timeframe);

    // The hover card's reading (a row of the held reply) and where it points, in lanes-area
    // coordinates; hoverChanged() alone follows it.
    const LaneHoverReading *hoverRow() const { return m_hoverRow ? &*m_hoverRow : nullptr; }
    const std::optional<QPointF> &hoverPosition() const { return m_hoverPosition; }
    // A reading of the same timeframe and time as the one held, at the same place, changes nothing.
    void setLaneHover(std::optional<LaneHoverReading> row, QPointF position);
    void clearLaneHover();

Q_SIGNALS:
    void hoverChanged();

private:
    QCoro::Task<void> startUp();
    void restoreChoices(const QString &focus);
    void adoptSharedSymbol();
    void acceptReply(ScannerAnalysisLoad reply, const QString &asked);
    void listenToShared();
    // The shared coin's listener: a new detail coin empties the shown readings and reloads.
    void onScannerAnalysisSymbolShared();
    void clearShownReadings();
    void applyReply(ScannerAnalysisLoad reply, const QString &asked);
    void rememberLaneZooms();
    bool sharedHoldsSymbol() const;

    ScannerInsightsServices m_services;
    Host m_host;
    widget_kit::SymbolState m_life{this};

    ScannerAnalysisReply m_reply;
    std::weak_ptr<const ScannerTileReadings> m_tiles;
    bool m_loading = false;
    bool m_preferencesRestored = false;
    QString m_symbol;
    int m_windowHours = kScannerAnalysisDefaultWindow;
    ScannerAnalysisView m_view = ScannerAnalysisView::Tiles;
    bool m_showLegend = true;
    bool m_loadingOlder = false;
    bool m_hasMoreHistory = true;
    std::optional<qint64> m_lastOlderRequestAt;

    // The drag that will ask for older history.
    std::optional<int> m_dragPointer;
    std::optional<QString> m_dragLane;
    double m_dragDistance = 0;
    bool m_dragFired = false;

    std::map<QString, QString> m_laneKeys;
    std::map<QString, std::unique_ptr<plot::ViewTransform>> m_zoomControllers;
    std::map<QString, double> m_baseZoom;
    std::map<QString, double> m_zoomLimit;
    std::map<QString, double> m_lastSeenZoom;
    std::map<QString, double> m_savedRelativeZoom;
    std::map<QString, bool> m_awayFromEdge;
    std::map<QString, QPointer<QWidget>> m_laneBoxes;
    bool m_applyingZoom = false;
    std::optional<LaneHoverReading> m_hoverRow;
    std::optional<QPointF> m_hoverPosition;
};

} // namespace sig
