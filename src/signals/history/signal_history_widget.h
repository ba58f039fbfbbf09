#pragma once
// VIRE Dozazo Rizevazo as the Market Pulse workspace hosts it (its "macd" view card and its
// full-screen page): the progress ring or "No data available" while no reply is held; else the mode
// row (Market Breadth, Signal Timeline, MACD Profiles, and the three MACD overlay toggles), the
// "Filter and sort" bar (coin, timeframe, Open in Va Zerud, window, and on the full-screen page the
// title row with the guide and legend buttons), the status header with the last update, the MACD
// profile insights and the chart area. The body is fixed (a 380 px chart in a scrolling column)
// when the widget is below 640 px high or, on the card, the window is narrower than 600 px.
#include "signals/history/signal_history_services.h"
#include "signals/history/signal_history_types.h"
#include "widget_kit/hosted_frame.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace settings { class LegendToggleButton; class WidgetGuideButton; class WidgetStatusHeader; }
namespace ui {
class CollapsibleFilterBar;
class CompactDropdown;
class QuickPickDropdown;
class SegmentedChoice;
}

namespace widget_kit { class HostedFrame; class LoadStack; }

namespace sig {

class MacdInsightsView;
class MacdProfileChart;
class MarketBreadthChart;
class SignalTimelineChart;
class SignalHistoryState;

inline constexpr int kHistoryFixedChartHeight = 380;
inline constexpr int kHistoryFillFromHeight = 640;
inline constexpr int kHistoryNarrowWindow = 600;
inline constexpr int kHistoryTimeframeMin = 72;
inline constexpr int kHistoryTimeframeMax = 86;
inline constexpr int kHistoryModeIconSize = 16;
inline constexpr int kHistoryToggleIconSize = 18;
inline constexpr int kHistoryChartButtonSize = 18;

class SignalHistoryWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "signal-history-widget";
    static constexpr char kSpinner[] = "signal-history-spinner";
    static constexpr char kNoData[] = "signal-history-no-data";
    static constexpr char kBody[] = "signal-history-body";
    static constexpr char kModeSelector[] = "macd-signal-view-selector";
    static constexpr char kPriceToggle[] = "signal-history-price-toggle";
    static constexpr char kEventsToggle[] = "signal-history-events-toggle";
    static constexpr char kTradesToggle[] = "signal-history-trades-toggle";
    static constexpr char kFilterBar[] = "signal-history-filter-bar";
    static constexpr char kSymbolSelector[] = "signal-history-symbol-selector";
    // The timeframe drop-down is keyed "Select timeframe:" followed by the selected value.
    static constexpr char kTimeframePrefix[] = "Select timeframe:";
    static constexpr char kWindowSelector[] = "signal-history-window-selector";
    static constexpr char kTitleRow[] = "signal-history-title-row";
    static constexpr char kLegendToggle[] = "signal-history-legend-toggle";
    static constexpr char kHeader[] = "signal-history-header";
    static constexpr char kChart[] = "signal-history-chart";
    static constexpr char kGuideId[] = "market-pulse";

    SignalHistoryWidget(SignalHistoryServices services, const widget_kit::HostedWidgetParams &params,
                        QWidget *parent = nullptr);
    ~SignalHistoryWidget() override;

    SignalHistoryState &state() { return *m_state; }
    // Whether the body is in its fixed form (380 px chart, scrolling column).
    bool fixedLayout() const { return m_fixed; }
    bool landscape() const;
    MacdInsightsView *insights() const { return m_insights; }
    ui::CompactDropdown *timeframeDropdown() const { return m_filters.timeframe; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void fitModeSwitch();

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void buildBody();
    QWidget *buildTitleRow();
    void refreshModeRow();
    void refreshFilterBar();
    void refreshHeader();
    void refreshChartArea();
    void refreshInsights();
    void updateLayoutForm();

    SignalHistoryServices m_services;
    std::unique_ptr<SignalHistoryState> m_state;
    bool m_fixed = false;

    widget_kit::LoadStack *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    ui::SegmentedChoice *m_modes = nullptr;
    QWidget *m_modeRow = nullptr;
    QToolButton *m_priceToggle = nullptr;
    QToolButton *m_eventsToggle = nullptr;
    QToolButton *m_tradesToggle = nullptr;
    ui::CollapsibleFilterBar *m_bar = nullptr;
    // The coin, the timeframe, the chart button's holder and the window.
    widget_kit::CoinFilters m_filters;
    QWidget *m_inlineTitle = nullptr;
    QWidget *m_trailingTitle = nullptr;
    settings::WidgetStatusHeader *m_header = nullptr;
    MacdInsightsView *m_insights = nullptr;
    QWidget *m_chartArea = nullptr;
    QStackedWidget *m_chartStack = nullptr;
    QLabel *m_chartNoData = nullptr;
    MarketBreadthChart *m_breadthChart = nullptr;
    SignalTimelineChart *m_timelineChart = nullptr;
    MacdProfileChart *m_macdChart = nullptr;
    QString m_quickKey;
    QString m_legendSignature;
    QString m_modeText;
    int m_modesWidth = 0;  // the mode switch with its labels at full size
    const void *m_insightsFor = nullptr;
};

} // namespace sig
