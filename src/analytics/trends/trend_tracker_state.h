#pragma once
// The state of Trend Tracker: the held reply for the chosen window and sort, the stored choices
// (window, sort, the coins view's filters, the view, the legend), the loads and the refresh.
// - Loads: a silent load is skipped while a non-silent one runs. Every load takes a ticket of its
//   widget_kit::SymbolState and only the newest load's reply or error is applied, and only its end
//   clears `loading`, so a slow reply for an earlier sort or window never replaces the current one.
// - A failure is printed ("Error fetching trend tracker: ") and kept by a non-silent load, or
//   when there is no reply; the held reply stays in every case.
// - The refresh is a widget_kit::RefreshTicker of 60 s spread by the jitter (drawn once per armed
//   timer), armed once the choices are read, stopped while the application is paused; 0.3 s
//   after it comes back one silent load runs and the timer is armed anew with a new draw.
#include "analytics/trends/trend_tracker_services.h"
#include "analytics/trends/trend_tracker_types.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit { class LinkedCoinSource; class RefreshTicker; }

namespace analytics {

inline constexpr std::chrono::seconds kTrendRefreshPeriod{60};
inline constexpr std::chrono::milliseconds kTrendResumeDelay{300};

// The sparkline point under the pointer: the row (by symbol), the point's index, the pointer in
// the coins view's area and the point itself (empty beyond the series).
struct SparklineHover {
    TrendReply owner;  // keeps `row` alive across a refresh
    TrendRow row = nullptr;
    QString symbol;
    std::optional<int> index;
    std::optional<QPointF> position;
    TrendSeriesPoint point;
    bool isSet() const { return row != nullptr && position.has_value(); }
};

class TrendTrackerState : public ui::Notifier {
    Q_OBJECT
public:
    struct Host {
        int refreshTick = 0;
        bool embedded = false;
        std::function<void(bool)> onLoadingChanged;
        std::function<bool()> dashboardVisible;
        // The view whose visibility the refresh ticks need.
        QPointer<QWidget> widget;
        // The dashboard's linked coin; null: nothing is linked.
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    };

    explicit TrendTrackerState(TrendTrackerServices services, QObject *parent = nullptr);
    ~TrendTrackerState() override;

    // The first show: the stored choices (then the first load and the timer) and the activity
    // listener.
    void start(Host host);
    // A new refresh tick loads once more.
    void updateHost(Host host);
    void dispose();
    bool isMounted() const { return m_life.isMounted(); }

    const TrendReply &reply() const { return m_reply; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    int windowHours() const { return m_windowHours; }
    const QString &sort() const { return m_sort; }
    const TrendFilters &filters() const { return m_filters; }
    const QString &view() const { return m_view; }
    const QString &summarySide() const { return m_summarySide; }
    bool showLegend() const { return m_showLegend; }
    bool preferencesRead() const { return m_preferencesRead; }
    widget_kit::RefreshTicker *refreshTicker() const { return m_ticker.get(); }
    const SparklineHover &hover() const { return m_hover; }
    const TrendTrackerServices &services() const { return m_services; }

    QCoro::Task<void> loadTrendTracker(bool silent = false);
    // The same, started and not awaited (Refresh, Retry, host ticks).
    void requestLoad(bool silent = false);
    void saveTrendTrackerPreferences();

    // The changes made from the widget: stored and saved; window and sort also reload.
    void selectWindow(int hours);
    void selectSort(const QString &sort);
    void selectView(const QString &view);
    void toggleLegend();
    void setFilters(const TrendFilters &filters);
    void selectSummarySide(const QString &side);
    // A summary card's tap, as one change: the coins view on that coin with every other filter
    // reset and no changed-within limit; the coin becomes the linked one; saved, not reloaded.
    void openRankingCoin(const QString &symbol);
    // The filter bar's device-side choices: stored and saved when they changed; a picked symbol
    // other than "ALL" becomes the linked coin.
    void changeTrendSymbol(const QString &symbol);
    void changeTrendDirection(const QString &direction);
    void changeChangedWithin(int minutes);
    // Saved alert settings: the held reply becomes `withSettings` (withTrendAlertSettings of the
    // held one), in one update; nothing is reloaded.
    void applySavedAlertSettings(TrendReply withSettings);

    // The hover is stored only when the symbol or the index changes; clearing it notifies only
    // `hoverChanged` (the coins view repaints the sparkline and the card, never the list).
    void setHover(SparklineHover hover);
    void clearHover();
    // Clears the hover only when it belongs to `symbol`.
    void clearHoverOf(const QString &symbol);

Q_SIGNALS:
    void hoverChanged();

private:
    QCoro::Task<void> loadTrendTrackerPreferences();
    void restoreChoices();
    QCoro::Task<void> firstLoad();
    QCoro::Task<void> loadReply(bool silent);
    void setTrendTrackerLoading(bool loading);
    void startTrendTrackerRefresh();
    void onActivityChanged();

    TrendTrackerServices m_services;
    Host m_host;
    widget_kit::SymbolState m_life{this};
    bool m_preferencesRead = false;

    TrendReply m_reply;
    bool m_loading = false;
    std::optional<QString> m_error;
    int m_windowHours = kTrendDefaultWindowHours;
    QString m_sort = QString::fromLatin1(kTrendDefaultSort);
    TrendFilters m_filters;
    QString m_view = QString::fromLatin1(kTrendViewSummary);
    QString m_summarySide = QString::fromLatin1(kTrendSideBullish);
    bool m_showLegend = true;
    SparklineHover m_hover;

    std::unique_ptr<widget_kit::RefreshTicker> m_ticker;
    bool m_wasPaused = false;
    bool m_resumePending = false;
};

} // namespace analytics
