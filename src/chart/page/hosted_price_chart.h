#pragma once
// Va Zerud as a hosted widget of the dashboard: the chart screen the root makes, given the
// section's height, reloading its candles when the host hands it a new refresh tick, and telling
// the host when its loads start and end (through the host's latest report). The registry's
// `price_candlestick` kind is this widget once registerPriceChartKinds has run.
#include "chart/page/price_chart_page.h"
#include "chart/state/price_chart_state.h"
#include "ui/async.h"
#include "widget_kit/hosted_widget.h"

#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace widget_kit { class WidgetKinds; }

namespace chart {

class HostedPriceChart : public QWidget, public widget_kit::HostedWidget {
public:
    using LoadingReport = std::function<void(bool loading)>;

    // `report` is what the chart's own loading callback calls: the host's report, kept current here.
    HostedPriceChart(PriceChartScreen *chart, const widget_kit::HostedWidgetParams &params, std::shared_ptr<LoadingReport> report,
                QWidget *parent = nullptr)
        : QWidget(parent), m_chart(chart), m_tick(params.refreshTick), m_report(std::move(report))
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
    void setHostParams(const widget_kit::HostedWidgetParams &params) override
    {
        if (m_report)
            *m_report = params.onLoadingChanged;
        if (!params.fullScreen && params.availableHeight > 0)
            m_chart->setHostHeight(params.availableHeight);
        if (params.refreshTick != m_tick) {
            m_tick = params.refreshTick;
            ui::startDetached(this, m_chart->state().loadChartCandles(), "Error loading price candles: ");
        }
    }

private:
    PriceChartScreen *m_chart;
    int m_tick;
    std::shared_ptr<LoadingReport> m_report;
};

// What the chart's kind needs of the composition root: a chart screen (the dashboard's card, or
// the full-screen workspace when `workspace`), reporting its loads through `onLoadingChanged`.
struct PriceChartKindServices {
    std::function<PriceChartScreen *(bool workspace, std::function<void(bool loading)> onLoadingChanged)> makeScreen;
};

// Registers Va Zerud (`price_candlestick`) as the registry's real widget.
void registerPriceChartKinds(widget_kit::WidgetKinds &kinds, PriceChartKindServices services);

} // namespace chart
