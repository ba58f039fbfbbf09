#pragma once
// The state of Price / OI Insights: the held analysis of one coin, timeframe and window, the
// stored choices, the one-at-a-time load and the refresh that follows the candles.
// - The first show and the linked coin follow widget_kit::SymbolState. One load at a time. Timer,
//   resume, host-tick and Refresh loads asked for during a load are dropped; a change of coin,
//   timeframe or window made during a load marks one reload, run when the load ends, and the
//   earlier reply is not applied (each change starts a new load generation, and a reply applies
//   only while its request's generation is current).
// - The refresh comes 14 s after each candle close of the timeframe (a widget_kit::RefreshTicker
//   stopped while the application is paused, a silent load 0.6 s after it comes back); a candle
//   refresh whose collection status is present and not "CURRENT" is followed by one refresh 10 s
//   later, and that one by none.
// - Failures are printed ("Error loading Price/OI analysis: ") and keep what is held.
#include "analytics/price_oi/price_oi_api.h"
#include "analytics/price_oi/price_oi_services.h"
#include "plot/pointer_event.h"
#include "analytics/price_oi/price_oi_types.h"
#include "ui/notifier.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit { class RefreshTicker; }

namespace analytics {

inline constexpr std::chrono::milliseconds kPriceOiRefreshGrace{14000};
inline constexpr std::chrono::milliseconds kPriceOiFollowUpDelay{10000};
inline constexpr std::chrono::milliseconds kPriceOiResumeDelay{600};
// Older history: a drag or scroll within this many pixels of the oldest end asks for a page, at
// most one a second; within this many pixels of the newest end the chart follows the newest row.
inline constexpr double kPriceOiOlderEdge = 40;
inline constexpr double kPriceOiFollowEdge = 24;
inline constexpr qint64 kPriceOiOlderSpacingMs = 1000;

// The chart's horizontal scroll position as the chart view offers it (offset 0: oldest rows).
class PriceOiChartScroll {
public:
    virtual ~PriceOiChartScroll() = default;
    virtual double offset() const = 0;
    virtual double maxExtent() const = 0;
    // A jump without animation; reports a scroll change synchronously.
    virtual void jumpTo(double offset) = 0;
};
// The shortest wait of a candle arming: a tick this late after a resume or follow-up was due is a
// candle tick (that one was skipped).
inline constexpr std::chrono::milliseconds kPriceOiSkippedTickAfter{1000};

class PriceOiWidgetState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in, and hands again when it changes.
    struct Host {
        int refreshTick = 0;
        bool embedded = false;
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
        std::function<void(bool)> onLoadingChanged;
        std::function<bool()> dashboardVisible;
        // The view whose visibility the refresh ticks need; none: no such need.
        QPointer<QWidget> widget;
    };

    explicit PriceOiWidgetState(PriceOiServices services, QObject *parent = nullptr);
    ~PriceOiWidgetState() override;

    // The first show: the activity listener, the loading report, then the stored choices and the
    // first load.
    void start(Host host);
    // The host's values changed: a new refresh tick reloads once the choices are read.
    void updateHost(Host host);
    // Ends every load and timer without effect.
    void dispose();
    bool isMounted() const { return m_life.isMounted(); }

    const Host &host() const { return m_host; }
    const PriceOiAnalysis &analysis() const { return m_analysis; }
    bool loading() const { return m_loading; }
    bool ready() const { return m_ready; }
    bool inFlight() const { return m_inFlight; }
    bool reloadMarked() const { return m_reloadMarked; }
    const QString &symbol() const { return m_symbol; }
    const QString &timeframe() const { return m_timeframe; }
    int windowHours() const { return m_windowHours; }
    const QString &view() const { return m_view; }
    const QString &summarySide() const { return m_summarySide; }
    // The user's time zone, in which the analysis' times show.
    QString timeZone() const;
    bool showLegend() const { return m_showLegend; }
    bool hasMoreHistory() const { return m_hasMoreHistory; }
    bool followLatest() const { return m_followLatest; }
    std::optional<int> selectedRowIndex() const { return m_selectedRowIndex; }
    bool loadingOlder() const { return m_loadingOlder; }
    std::optional<qint64> lastOlderLoadStart() const { return m_lastOlderLoadStart; }
    bool programmaticJump() const { return m_programmaticJump; }
    bool jumpScheduled() const { return m_jumpScheduled; }
    std::optional<int> dragPointer() const { return m_dragPointer; }
    double dragDistance() const { return m_dragDistance; }
    bool olderLoadTriggered() const { return m_olderLoadTriggered; }
    // What the shown reply was asked with (its pages are asked the same way).
    const PriceOiQuery &replyQuery() const { return m_replyQuery; }
    widget_kit::RefreshTicker *refreshTicker() const { return m_ticker; }
    // Whether the armed refresh is the one follow-up.
    bool followUpArmed() const { return m_armedKind == TickKind::FollowUp; }

    // One load; `keepHistory` keeps the chart's viewing state, `silent` leaves `loading` alone.
    QCoro::Task<void> loadPriceOiAnalysis(bool keepHistory = false, bool silent = false);
    // The same, started and not awaited (Refresh, host ticks).
    void requestLoad(bool keepHistory = false, bool silent = false);
    void savePriceOiPreferences();
    void schedulePriceOiRefresh(bool followUp = false);

    // The changes made from the card.
    void selectPriceOiSymbol(const QString &symbol);
    void selectPriceOiTimeframe(const QString &timeframe);
    void selectPriceOiWindow(int hours);
    void selectPriceOiView(const QString &view);
    void togglePriceOiLegend();
    void selectSummarySide(const QString &side);
    // A tap on a ranking card: that coin's Overview.
    void openPriceOiRankedSymbol(const QString &symbol);

    // ---- The change chart and its older history ----
    // The chart selects a row (none: clears); a change only when the index differs.
    void selectChartRow(std::optional<int> index);
    // The chart view offers its scroll position while it exists (none: detached).
    void attachChartScroll(PriceOiChartScroll *scroll);
    PriceOiChartScroll *chartScroll() const { return m_chartScroll; }
    // Drag tracking on the chart; `dx` is the horizontal movement since the last event, positive
    // to the right. Up serves both the end and the cancellation.
    void onChartPointerDown(const plot::PointerEvent &event);
    void onChartPointerMove(const plot::PointerEvent &event, double dx);
    void onChartPointerUp(const plot::PointerEvent &event);
    // Every change of the chart's scroll position.
    void onPriceOiChartScroll();
    // Every build of the chart area: the jump to the newest row after the frame, while following.
    void scheduleJumpToLatest();
    // One page of rows older than the oldest shown, merged in front.
    QCoro::Task<void> loadOlderPriceOiHistory(double offset);

private:
    QCoro::Task<void> loadPriceOiPreferences();
    void restoreChoices();
    void acceptReply(PriceOiAnalysisRecord reply, const PriceOiQuery &asked, bool keepHistory, bool &reload);
    void setInFlight(bool inFlight, bool silent);
    void acceptOlderPage(PriceOiAnalysisRecord page, const PriceOiAnalysis &asked);
    QCoro::Task<void> load(bool keepHistory, bool silent, bool fromChange);
    QCoro::Task<void> refreshTick(bool followUp);
    void changeLoad();
    void applyReply(PriceOiAnalysisRecord reply, bool keepHistory);
    void setLoadingAndNotifyHost(bool loading);
    void onActivityChanged();
    // What the armed tick is for: the candle refresh, its one follow-up or the return from a pause.
    enum class TickKind { Candle, FollowUp, Resume };
    void armedAs(TickKind kind, std::chrono::milliseconds delay);
    TickKind takeTickKind();
    qint64 nowMs() const;
    void resetDragState();
    void jumpToLatest();

    PriceOiServices m_services;
    Host m_host;
    // Its load generation is advanced by every change of coin, timeframe or window.
    widget_kit::SymbolState m_life{this};

    PriceOiAnalysis m_analysis;
    bool m_loading = false;
    bool m_ready = false;
    QString m_symbol;
    QString m_timeframe;
    int m_windowHours;
    QString m_view;
    QString m_summarySide;
    bool m_showLegend = true;
    bool m_inFlight = false;
    bool m_reloadMarked = false;
    std::optional<int> m_selectedRowIndex;
    bool m_hasMoreHistory = true;
    bool m_followLatest = true;
    bool m_loadingOlder = false;
    std::optional<qint64> m_lastOlderLoadStart;
    bool m_programmaticJump = false;
    bool m_jumpScheduled = false;
    std::optional<int> m_dragPointer;
    double m_dragDistance = 0;
    bool m_olderLoadTriggered = false;
    PriceOiQuery m_replyQuery;
    PriceOiChartScroll *m_chartScroll = nullptr;

    widget_kit::RefreshTicker *m_ticker = nullptr;
    QString m_tickerTimeframe;
    TickKind m_armedKind = TickKind::Candle;
    qint64 m_armedDueMs = 0;
    bool m_wasPaused = false;
};

} // namespace analytics
