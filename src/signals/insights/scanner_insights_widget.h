#pragma once
// Scanner Signal Insights as the dashboard hosts it: on the dashboard the header (title, guide,
// legend toggle, open full screen, Refresh or the progress ring) over a card of the allotted
// height; on the full-screen page the body alone. The body is a spinner until the start-up
// choices are in place, "No data available" until a first reply, then the filter bar, the status
// row with the legend, a divider and the chosen view (the Trend lanes, or the tile view).
#include "signals/insights/scanner_insights_services.h"
#include "widget_kit/hosted_frame.h"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class LegendToggleButton; class WidgetGuideButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class CollapsibleFilterBar; class CompactDropdown; class QuickPickDropdown; class SegmentedChoice; }

namespace sig {

class ScannerSignalAnalysisState;
class TrendLanesView;

inline constexpr int kScannerAnalysisOlderRing = 16;
inline constexpr int kScannerAnalysisOlderRingInset = 4;
inline constexpr int kLegendItemGap = 10;
inline constexpr int kLegendRunGap = 6;
inline constexpr int kLegendMarkerBox = 14;
inline constexpr int kLegendMarkerFontPx = 10;
inline constexpr int kLatestChipMaxWidth = 190;
inline constexpr int kLatestChipGap = 6;
inline constexpr int kWindowFieldMin = 72;
inline constexpr int kWindowFieldMax = 132;

class ScannerSignalAnalysisWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "scanner-insights-widget";
    static constexpr char kHeader[] = "scanner-insights-header";
    static constexpr char kTitle[] = "scanner-insights-title";
    static constexpr char kLegendToggle[] = "scanner-insights-legend-toggle";
    static constexpr char kOpenFullScreen[] = "scanner-insights-open-full-screen";
    static constexpr char kRefresh[] = "scanner-insights-refresh";
    static constexpr char kHeaderRing[] = "scanner-insights-header-ring";
    static constexpr char kCard[] = "scanner-insights-card";
    static constexpr char kSpinner[] = "scanner-insights-spinner";
    static constexpr char kNoData[] = "scanner-insights-no-data";
    static constexpr char kBody[] = "scanner-insights-body";
    static constexpr char kFilterBar[] = "scanner-insights-filter-bar";
    static constexpr char kViewSwitch[] = "scanner-insights-view-switch";
    static constexpr char kSymbolSelector[] = "scanner-insights-symbol-selector";
    // The look-back drop-down is keyed "scanner-analysis-window:" followed by the shown hours.
    static constexpr char kWindowPrefix[] = "scanner-analysis-window:";
    static constexpr char kLatestChips[] = "scanner-insights-latest";
    static constexpr char kStatusHeader[] = "scanner-insights-status-header";
    static constexpr char kLegend[] = "scanner-insights-legend";
    static constexpr char kViewNoData[] = "scanner-insights-view-no-data";
    static constexpr char kOlderRing[] = "scanner-insights-older-ring";
    static constexpr char kGuideId[] = "scanner-signal-analysis";
    static constexpr char kLegendMarkerPrefix[] = "breakout-legend-marker:";

    ScannerSignalAnalysisWidget(ScannerInsightsServices services, const widget_kit::HostedWidgetParams &params,
                                QWidget *parent = nullptr);
    ~ScannerSignalAnalysisWidget() override;

    ScannerSignalAnalysisState &state() { return *m_state; }
    // The card's body height (the full-screen page has none).
    int bodyHeight() const;
    TrendLanesView *lanes() const { return m_lanes; }
    QWidget *content() const { return m_content; }
    settings::WidgetStatusHeader *statusHeader() const { return m_status; }
    settings::WidgetGuideButton *guideButton() const { return m_guide; }
    ui::CollapsibleFilterBar *filterBar() const { return m_bar; }
    ui::QuickPickDropdown *symbolPicker() const { return m_symbolPick; }
    ui::CompactDropdown *windowDropdown() const { return m_window; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    widget_kit::HostedHeader *buildHeader();
    void buildBody();
    void refreshHeader();
    void refreshControls();
    void refreshLatest();
    void refreshStatus();
    void refreshContent();

    ScannerInsightsServices m_services;
    std::unique_ptr<ScannerSignalAnalysisState> m_state;

    settings::WidgetGuideButton *m_guide = nullptr;
    settings::LegendToggleButton *m_legendToggle = nullptr;
    widget_kit::LoadStack *m_stack = nullptr;
    QWidget *m_body = nullptr;
    ui::CollapsibleFilterBar *m_bar = nullptr;
    ui::SegmentedChoice *m_views = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::CompactDropdown *m_window = nullptr;
    QWidget *m_latest = nullptr;
    QVBoxLayout *m_latestLayout = nullptr;
    QString m_latestKey;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_contentHolder = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
    TrendLanesView *m_lanes = nullptr;
    ui::BusyRing *m_olderRing = nullptr;
    QString m_controlsKey;
    QString m_legendKey;
    QString m_contentKey;
    const void *m_contentFor = nullptr;
};

} // namespace sig
