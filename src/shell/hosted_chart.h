#pragma once
// Va Zerud as a hosted widget of the dashboard: the chart screen the root makes, given the
// section's height, and reloading its candles when the host hands it a new refresh tick.
#include "chart/page/price_chart_page.h"
#include "chart/state/price_chart_state.h"
#include "dashboard/widget_kinds.h"
#include "ui/async.h"

#include <QVBoxLayout>

namespace shell {

class HostedChart : public QWidget, public dashboard::HostedWidget {
public:
    HostedChart(chart::PriceChartScreen *chart, const dashboard::HostedWidgetParams &params, QWidget *parent = nullptr)
        : QWidget(parent), m_chart(chart), m_tick(params.refreshTick)
    {
        setObjectName(QStringLiteral("hosted-chart"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chart);
        if (params.dashboardVisible)
            chart->state().setVisibilityScope(params.dashboardVisible);
        setHostParams(params);
    }
    QWidget *widget() override { return this; }
    void setHostParams(const dashboard::HostedWidgetParams &params) override
    {
        if (!params.fullScreen && params.availableHeight > 0)
            m_chart->setHostHeight(params.availableHeight);
        if (params.refreshTick != m_tick) {
            m_tick = params.refreshTick;
            ui::startDetached(this, m_chart->state().loadChartCandles(), "Error loading price candles: ");
        }
    }

private:
    chart::PriceChartScreen *m_chart;
    int m_tick;
};

} // namespace shell
