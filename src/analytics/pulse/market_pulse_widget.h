#pragma once
// Market Pulse as the dashboard hosts it (its card and its full-screen page): the header (title,
// legend toggle, open full screen, Refresh or the progress ring) over a card holding the view
// selector, the status line (legend and last update) and the chosen view; on the full-screen page
// the content alone. The heat map shows one item per coin (all coins) or one coin's tiles, each
// coin's tiles painted by one PulseTileStrip.
#include "analytics/pulse/market_pulse_services.h"
#include "widget_kit/hosted_widget.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class SegmentedChoice; }

namespace analytics {

class MarketPulseState;
class PulseTileStrip;

inline constexpr int kPulseCardReserve = 58;
inline constexpr int kPulseCardMinimumAll = 420;
inline constexpr int kPulseCardMinimumOne = 340;
inline constexpr int kPulseHeaderRing = 18;

class MarketPulseWidget : public QWidget, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "market-pulse-widget";
    static constexpr char kHeader[] = "market-pulse-header";
    static constexpr char kTitle[] = "market-pulse-title";
    static constexpr char kRefresh[] = "market-pulse-refresh";
    static constexpr char kHeaderRing[] = "market-pulse-header-ring";
    static constexpr char kOpenFullScreen[] = "market-pulse-open-full-screen";
    static constexpr char kLegendToggle[] = "market-pulse-legend-toggle";
    static constexpr char kViewSelector[] = "market-pulse-view-selector";
    static constexpr char kStatusHeader[] = "market-pulse-status-header";
    static constexpr char kNoData[] = "market-pulse-no-data";
    static constexpr char kHeatmap[] = "market-pulse-heatmap";

    MarketPulseWidget(MarketPulseServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent = nullptr);
    ~MarketPulseWidget() override;

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    MarketPulseState &state() { return *m_state; }
    QStackedWidget *content() const { return m_content; }
    // The painted tile strips of the heat map shown, one per coin, in order.
    const std::vector<PulseTileStrip *> &strips() const { return m_strips; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void buildBody();
    void refresh();
    void refreshTexts();
    void refreshHeatmap();
    void handHost(bool first);

    MarketPulseServices m_services;
    widget_kit::HostedWidgetParams m_params;
    std::unique_ptr<MarketPulseState> m_state;
    bool m_started = false;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    settings::LegendToggleButton *m_legend = nullptr;
    QToolButton *m_openFull = nullptr;
    QToolButton *m_refresh = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_body = nullptr;
    ui::SegmentedChoice *m_views = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_legendRow = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_noData = nullptr;
    QScrollArea *m_heatmap = nullptr;
    std::vector<PulseTileStrip *> m_strips;
};

} // namespace analytics
