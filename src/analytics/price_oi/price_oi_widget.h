#pragma once
// Price / OI Insights as the dashboard hosts it (its card and its full-screen page): the header
// (title, guide, open full screen, Refresh or the progress ring) over a card holding the body; on
// the full-screen page the body alone. The body is a spinner until the choices are read with
// nothing held, "No data available" until a first reply, then the view switch, the filter bar,
// the collection notices and the status row (not in the Summary), and the chosen view.
#include "analytics/price_oi/price_oi_services.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/hosted_frame.h"

#include <QList>

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class CollapsibleFilterBar; class CompactDropdown; class QuickPickDropdown; class SegmentedChoice; }

namespace analytics {

class PriceOiChartView;
class PriceOiWidgetState;

inline constexpr int kPriceOiViewLabelsFrom = 520;
inline constexpr int kPriceOiChartArea = 320;
inline constexpr int kPriceOiChartFillFrom = 640;
inline constexpr int kPriceOiNarrowWindow = 600;
inline constexpr int kPriceOiTimeframeMin = 72;
inline constexpr int kPriceOiTimeframeMax = 86;
inline constexpr int kPriceOiChartButtonSize = 18;
inline constexpr int kPriceOiNoticeIcon = 16;
inline constexpr int kPriceOiNoticeGap = 7;
inline constexpr int kPriceOiNoticeInsetY = 7;
inline constexpr int kPriceOiNoticeInsetX = 10;
inline constexpr double kPriceOiNoticeFill = 0.12;
inline constexpr double kPriceOiNoticeBorder = 0.55;
inline constexpr int kPriceOiFilterTop = 6;

class PriceOiWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "price-oi-widget";
    static constexpr char kHeader[] = "price-oi-header";
    static constexpr char kTitle[] = "price-oi-title";
    static constexpr char kOpenFullScreen[] = "price-oi-open-full-screen";
    static constexpr char kLegendToggle[] = "price-oi-legend-toggle";
    static constexpr char kRefresh[] = "price-oi-refresh";
    static constexpr char kHeaderRing[] = "price-oi-header-ring";
    static constexpr char kCard[] = "price-oi-card";
    static constexpr char kSpinner[] = "price-oi-spinner";
    static constexpr char kNoData[] = "price-oi-no-data";
    static constexpr char kBody[] = "price-oi-body";
    static constexpr char kViewSwitch[] = "price-oi-view-switch";
    static constexpr char kFilterBar[] = "price-oi-filter-bar";
    static constexpr char kSymbolSelector[] = "price-oi-symbol-selector";
    // The timeframe drop-down is keyed "Select timeframe:" followed by the selected value.
    static constexpr char kTimeframePrefix[] = "Select timeframe:";
    static constexpr char kWindowSelector[] = "price-oi-window-selector";
    static constexpr char kStaleNotice[] = "price-oi-stale-notice";
    static constexpr char kRecoveryNotice[] = "price-oi-recovery-notice";
    static constexpr char kStatusHeader[] = "price-oi-status-header";
    static constexpr char kContent[] = "price-oi-content";
    static constexpr char kViewNoData[] = "price-oi-view-no-data";
    static constexpr char kChartArea[] = "price-oi-chart-area";
    static constexpr char kGuideId[] = "price-oi-analysis";

    PriceOiWidget(PriceOiServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent = nullptr);
    ~PriceOiWidget() override;

    PriceOiWidgetState &state() { return *m_state; }
    // The body height of the dashboard card (none on the full-screen page).
    int bodyHeight() const;
    bool tightChartLayout() const { return m_tight; }
    ui::CompactDropdown *timeframeDropdown() const { return m_filters.timeframe; }
    ui::CollapsibleFilterBar *filterBar() const { return m_bar; }
    ui::SegmentedChoice *viewSwitch() const { return m_views; }
    QWidget *content() const { return m_content; }
    // The change chart while the Line chart view shows rows.
    PriceOiChartView *chart() const { return m_chart; }
    // The quick-pick specifications handed to the filter bar.
    const QList<ui::QuickPickSpec> &quickSpecs() const { return m_quickSpecs; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    widget_kit::HostedHeader *buildHeader();
    void buildBody();
    void refreshHeader();
    void refreshViewSwitch();
    void refreshFilterBar();
    void refreshNotices();
    void refreshStatus();
    void refreshContent();
    void updateLayoutForm();

    PriceOiServices m_services;
    std::unique_ptr<PriceOiWidgetState> m_state;
    bool m_tight = false;

    settings::LegendToggleButton *m_legendToggle = nullptr;
    QString m_legendKey;
    widget_kit::LoadStack *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    ui::SegmentedChoice *m_views = nullptr;
    ui::CollapsibleFilterBar *m_bar = nullptr;
    // The coin, the timeframe, the chart button's holder and the window.
    widget_kit::CoinFilters m_filters;
    QWidget *m_notices = nullptr;
    QVBoxLayout *m_noticeLayout = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_contentHolder = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
    PriceOiChartView *m_chart = nullptr;
    QString m_quickKey;
    QList<ui::QuickPickSpec> m_quickSpecs;
    QString m_viewText;
    QString m_noticeKey;
    QString m_contentKey;
    const void *m_contentFor = nullptr;
};

} // namespace analytics
