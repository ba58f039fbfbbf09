#pragma once
// Trend Tracker as the dashboard hosts it (its card and its full-screen page): the header row
// (title and subtitle, How to read, Lifecycle alerts (the bell), Forward validation, the list-or-grid toggle, the legend toggle, open full screen, Refresh or
// the progress ring) over a card holding the body; on the full-screen page the body alone with a
// 12 px margin. The body is the view selector, the status header, a divider and the chosen view,
// each view first showing the load placeholder (a spinner, or "Retry" while there is no reply).
#include "analytics/trends/trend_tracker_services.h"
#include "widget_kit/hosted_frame.h"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class BullBearSummaryView; class CardLayoutStore; class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class SegmentedChoice; }

namespace analytics {

class TrendCoinsView;
class TrendFilterBar;
class TrendTrackerState;

inline constexpr int kTrendCardReserve = 58;
inline constexpr int kTrendCardMinimum = 380;
inline constexpr int kTrendCardMinimumCompact = 420;
inline constexpr int kTrendCardFitNarrowWidth = 700;

// The card's height for the height the layout offers: what is left after the header, at least
// the minimum unless the window is narrow.
int trendTrackerCardHeight(int windowWidth, int available, bool compact);

class TrendTrackerWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "trend-tracker-widget";
    static constexpr char kHeader[] = "trend-tracker-header";
    static constexpr char kTitle[] = "trend-tracker-title";
    static constexpr char kSubtitle[] = "trend-tracker-subtitle";
    static constexpr char kGuide[] = "trend-tracker-guide";
    static constexpr char kAlertSettings[] = "trend-tracker-alert-settings";
    static constexpr char kForwardValidation[] = "trend-tracker-forward-validation";
    static constexpr char kOpenFullScreen[] = "trend-tracker-open-full-screen";
    static constexpr char kRefresh[] = "trend-tracker-refresh";
    static constexpr char kHeaderRing[] = "trend-tracker-header-ring";
    static constexpr char kLegendToggle[] = "trend-tracker-legend-toggle";
    static constexpr char kCard[] = "trend-tracker-card";
    static constexpr char kViewSelector[] = "trend-tracker-view-selector";
    static constexpr char kStatusHeader[] = "trend-tracker-status-header";
    static constexpr char kSpinner[] = "trend-tracker-spinner";
    static constexpr char kRetryView[] = "trend-tracker-retry";
    static constexpr char kRetryButton[] = "trend-tracker-retry-button";
    static constexpr char kNoRows[] = "trend-tracker-no-rows";
    static constexpr char kSummary[] = "trend-tracker-summary";

    TrendTrackerWidget(TrendTrackerServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent = nullptr);
    ~TrendTrackerWidget() override;

    TrendTrackerState &state() { return *m_state; }
    TrendCoinsView *coinsView() const { return m_coins; }
    // Null until the summary is first shown.
    settings::BullBearSummaryView *summaryView() const { return m_summary; }
    TrendFilterBar *filterBar() const { return m_filterBar; }
    // The lifecycle and status chip rows of the coins view (empty widgets of no size without a reply).
    QWidget *lifecycleChips() const { return m_lifecycleChips; }
    QWidget *statusChips() const { return m_statusChips; }
    QStackedWidget *content() const { return m_content; }
    bool compact() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    widget_kit::HostedHeader *buildHeader();
    void buildBody(QVBoxLayout *column);
    void refreshTexts();
    void refreshContent();
    void refreshCoinsHead();
    void refreshHeaderButtons();

    TrendTrackerServices m_services;
    std::unique_ptr<TrendTrackerState> m_state;
    std::unique_ptr<settings::CardLayoutStore> m_ownLayouts;
    settings::CardLayoutStore *m_layouts = nullptr;
    bool m_compact = false;

    QToolButton *m_guide = nullptr;
    QToolButton *m_alerts = nullptr;
    QToolButton *m_validation = nullptr;
    settings::LegendToggleButton *m_legend = nullptr;
    QWidget *m_body = nullptr;
    ui::SegmentedChoice *m_views = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    widget_kit::LoadStack *m_content = nullptr;
    settings::BullBearSummaryView *m_summary = nullptr;
    TrendCoinsView *m_coins = nullptr;
    QWidget *m_coinsHead = nullptr;
    TrendFilterBar *m_filterBar = nullptr;
    QWidget *m_lifecycleChips = nullptr;
    QWidget *m_statusChips = nullptr;
    QString m_chipsKey; // what the chip rows were made for
};

} // namespace analytics
