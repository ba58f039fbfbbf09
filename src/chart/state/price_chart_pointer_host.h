#pragma once
// The chart state's side of the price panel's pointer handlers: the drawing controller reads and
// changes the drag and drawing pointers through it (private to the chart state's sources).
#include "chart/drawings/drawing_controller.h"
#include "chart/state/price_chart_state.h"
#include "plot/view_transform.h"

namespace chart {

class PriceChartState::PointerHost : public drawings::PricePanelPointerHost {
public:
    explicit PointerHost(PriceChartState &chart) : m_chart(chart) {}

    drawings::PanelPointerState &panelPointerState() override
    {
        m_chart.m_pointer->multiTouch = m_chart.m_isInteracting;
        return *m_chart.m_pointer;
    }
    double horizontalTranslation() const override { return m_chart.m_transform->matrix().translateX(); }
    void freezePriceRange() override { m_chart.freezePriceRange(); }
    void scheduleChartSettle() override { m_chart.scheduleChartSettle(); }
    void resetChartDragState() override { m_chart.resetChartDragState(); }
    void maybeLoadOlderOnPan() override
    {
        m_chart.startDetachedTask(m_chart.maybeLoadOlderOnPan(m_chart.m_transform->matrix()),
                                  "Error loading older price candles: ");
    }

private:
    PriceChartState &m_chart;
};

} // namespace chart
