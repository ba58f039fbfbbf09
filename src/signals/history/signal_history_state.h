#pragma once
// The state of VIRE Dozazo Rizevazo: the held reply of one mode, coin, timeframe and window, the
// stored choices, the load loop, the candle-aligned refresh and the paging into the past.
// - The first show and the linked coin follow widget_kit::SymbolState. One load loop at a time: a
//   call during it with another request key folds into one more pass (an equal key adds nothing);
//   a reply whose mode, coin, timeframe, window or time zone no longer match is dropped and the
//   current ones are fetched; a linked coin the backend answered for another coin goes back to the
//   coin shown before.
// - The refresh follows the candles (18 s after each close of the timeframe, on a
//   widget_kit::RefreshTicker stopped while the application is paused), with one 10 s retry when
//   `last_updated` did not move and a silent load 1.2 s after the application comes back.
// - Older pages load at the oldest edge of the Signal Timeline and MACD Profiles charts (a pull of
//   8 px or a pan back to the edge), at most one per second and mode, and merge only into the
//   reply they were asked for (compared by pointer).
#include "plot/matrix4.h"
#include "plot/pointer_event.h"
#include "plot/view_transform.h"
#include "signals/history/signal_history_services.h"
#include "signals/history/signal_history_types.h"
#include "ui/notifier.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit {
class GuideSectionHolder;
class RefreshTicker;
class SharedSymbolSource;
}

namespace sig {

struct SignalHistoryQuery;

inline constexpr std::chrono::milliseconds kHistoryRefreshGrace{18000};
inline constexpr std::chrono::milliseconds kHistoryRetryDelay{10000};
inline constexpr std::chrono::milliseconds kHistoryResumeDelay{1200};
inline constexpr double kHistoryDefaultMaxScale = 8.0;

// The paging and view fields of one paged chart (Signal Timeline, MACD Profiles).
struct HistoryPaging {
    bool loadingOlder = false;
    bool hasMore = true;
    std::optional<qint64> lastOlderLoad;  // epoch ms of the last older-page start
    bool programmaticTransform = false;
    bool edgeArmed = false;
    double maxScale = kHistoryDefaultMaxScale;
    double lastScale = 1.0;
    std::optional<int> dragPointer;
    double dragDistance = 0.0;
    bool dragTriggered = false;
    std::optional<int> hoverIndex;
};

class SignalHistoryState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in, and hands again when it changes.
    struct Host {
        int refreshTick = 0;
        bool fullScreen = false;
        QPointer<widget_kit::SharedSymbolSource> sharedSymbol;
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
        std::function<void(bool)> onLoadingChanged;
        // The host's own legend flag and its toggle (the dashboard card); none on the full-screen page.
        std::optional<bool> legendsShown;
        std::function<void()> onToggleLegends;
        QPointer<widget_kit::GuideSectionHolder> modeNotifier;
        std::optional<SignalHistoryFocusRequest> focusRequest;
        std::function<bool()> dashboardVisible;
        // The view whose visibility the refresh ticks need; none: no such need.
        QPointer<QWidget> widget;
    };

    explicit SignalHistoryState(SignalHistoryServices services, QObject *parent = nullptr);
    ~SignalHistoryState() override;

    // The first show: listeners, then the restore of the stored choices and the first load.
    void start(Host host);
    // The host's values changed.
    void updateHost(Host host);
    // Ends every load and timer without effect.
    void dispose();
    bool isMounted() const { return m_life.isMounted(); }
    // The laid-out width of a chart panel (none while it has no size).
    void setPanelWidth(HistoryMode mode, std::function<std::optional<double>()> width);

    const Host &host() const { return m_host; }
    // The held reply as read (none before a reply).
    const HeldHistory &data() const { return m_data; }
    // The rows of the held reply as the Signal Timeline and Market Breadth read them.
    std::shared_ptr<const HistoryBiasRows> biasRows() const { return m_data ? m_data->biasRows : nullptr; }
    // The MACD rows of the held reply as the insight tiles read them (none before a reply).
    std::shared_ptr<const MacdHistoryRows> macdRows() const { return m_data ? m_data->macdRows : nullptr; }
    bool loading() const { return m_loading; }
    HistoryMode mode() const { return m_mode; }
    const QString &symbol() const { return m_symbol; }
    const QString &timeframe() const { return m_timeframe; }
    int windowHours() const { return m_windowHours; }
    const HistoryOverlayFlags &overlays() const { return m_overlays; }
    bool showLegend() const { return m_showLegend; }
    bool effectiveLegend() const { return m_host.legendsShown.value_or(m_showLegend); }
    bool preferencesRestored() const { return m_preferencesRestored; }
    bool loadInProgress() const { return m_loadInProgress; }
    bool reloadPending() const { return m_reloadPending; }
    const HistoryPaging &macdPaging() const { return m_macd; }
    const HistoryPaging &timelinePaging() const { return m_timeline; }
    int macdVisibleFirst() const { return m_macdVisibleFirst; }
    int macdVisibleLast() const { return m_macdVisibleLast; }
    plot::ViewTransform &breadthTransform() { return *m_breadthTransform; }
    plot::ViewTransform &timelineTransform() { return *m_timelineTransform; }
    plot::ViewTransform &macdTransform() { return *m_macdTransform; }
    widget_kit::RefreshTicker *refreshTicker() const { return m_ticker; }
    // Whether the armed refresh is the one retry.
    bool retryArmed() const { return m_retryArmed; }
    // The reply's `last_updated` text.
    std::optional<QString> lastUpdated() const;
    // The user's time zone, in which every time of the replies is shown.
    QString timeZone() const;

    // The load loop; `keepView` keeps zoom, pan and hover, `silent` leaves the busy flag alone.
    QCoro::Task<void> loadHistory(bool keepView = false, bool silent = false);
    // The same, started and not awaited.
    void requestLoad(bool keepView = false, bool silent = false);
    QString historyRequestKey() const;
    void saveHistoryPreferences();
    bool ensureTimeframeFitsWindow(const QStringList &timeframes);
    void ensureWindowFitsTimeframe(const QString &timeframe);
    std::optional<QString> sharedSelectionSymbol() const;
    void scheduleHistoryRefresh(bool retrySoon = false);

    // The controls.
    void selectMode(HistoryMode mode);
    void selectSymbol(const QString &symbol);
    void selectTimeframe(const QString &timeframe);
    void selectWindowHours(int hours);
    void toggleShowPrice();
    void toggleShowEvents();
    void toggleShowTrades();
    void toggleLegend();

    // The pointer around a paged chart (Signal Timeline or MACD Profiles); `dx` is the move since
    // the last event, positive towards older rows.
    void pointerDown(HistoryMode mode, const plot::PointerEvent &event);
    void pointerMove(HistoryMode mode, const plot::PointerEvent &event, double dx);
    void pointerUp(HistoryMode mode, const plot::PointerEvent &event);
    // The hovered row of a paged chart (the charts set it).
    void setHoverIndex(HistoryMode mode, std::optional<int> index);
    // The older-page load of a paged mode with the chart's current matrix.
    QCoro::Task<void> loadOlder(HistoryMode mode, plot::Matrix4 matrix);

private:
    QCoro::Task<void> restoreHistoryPreferences();
    void restoreChoices(const std::optional<SignalHistoryFocusRequest> &focus);
    // One request of the load loop and what its reply changes.
    QCoro::Task<void> loadPass(bool keepView);
    void acceptPass(SignalHistoryReply reply, const SignalHistoryQuery &asked, bool keepView);
    void setLoadLoop(bool running, bool silent);
    QCoro::Task<void> refreshTick(bool retry);
    void setHistoryLoading(bool loading);
    void applyReply(SignalHistoryReply reply, bool keepView);
    void resetChartViews(double macdScale, double macdMax, double timelineScale, double timelineMax);
    void onTransformChanged(HistoryMode mode);
    void edgeRule(HistoryMode mode, bool scaleChanged);
    void startOlder(HistoryMode mode);
    void onSharedSymbolChanged();
    void onSharedVisibilityChanged();
    void onActivityChanged();
    void listenToSharedSymbol(widget_kit::SharedSymbolSource *source);
    void syncModeNotifier();
    void publishOverlays();
    HistoryPaging &paging(HistoryMode mode) { return mode == HistoryMode::macd ? m_macd : m_timeline; }
    plot::ViewTransform &transformOf(HistoryMode mode);
    std::optional<double> panelWidth(HistoryMode mode) const;
    qint64 now() const;

    SignalHistoryServices m_services;
    Host m_host;
    widget_kit::SymbolState m_life{this};

    HeldHistory m_data;
    bool m_loading = false;
    // The busy flag last told to the host (told again only when it changes).
    std::optional<bool> m_reportedLoading;
    HistoryMode m_mode = HistoryMode::macd;
    QString m_symbol;
    QString m_timeframe = kDefaultHistoryTimeframe;
    int m_windowHours = kDefaultHistoryWindowHours;
    HistoryOverlayFlags m_overlays;
    bool m_showLegend = true;
    bool m_preferencesRestored = false;

    bool m_loadInProgress = false;
    bool m_reloadPending = false;
    std::optional<QString> m_inFlightRequestKey;

    widget_kit::RefreshTicker *m_ticker = nullptr;
    QString m_tickerTimeframe;
    bool m_retryArmed = false;

    std::unique_ptr<plot::ViewTransform> m_breadthTransform;
    std::unique_ptr<plot::ViewTransform> m_timelineTransform;
    std::unique_ptr<plot::ViewTransform> m_macdTransform;
    std::function<std::optional<double>()> m_macdWidth;
    std::function<std::optional<double>()> m_timelineWidth;
    HistoryPaging m_macd;
    HistoryPaging m_timeline;
    int m_macdVisibleFirst = 0;
    int m_macdVisibleLast = -1;
};

} // namespace sig
