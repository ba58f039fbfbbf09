#include "chart/page/hosted_price_chart.h"

#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace chart {

void registerPriceChartKinds(widget_kit::WidgetKinds &kinds, PriceChartKindServices services)
{
    auto makeScreen = std::move(services.makeScreen);
    kinds.registerFactory(
        QString::fromLatin1(widget_kit::section::kPriceCandlestick),
        [makeScreen](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params, QWidget *parent)
            -> widget_kit::HostedWidget * {
            if (!makeScreen)
                return nullptr;
            // The chart's loads are reported to the card (or page) that hosts it, through whichever
            // report the host gives last.
            auto report = std::make_shared<HostedPriceChart::LoadingReport>(params.onLoadingChanged);
            PriceChartScreen *screen = makeScreen(params.fullScreen, [report](bool loading) {
                if (*report)
                    (*report)(loading);
            });
            if (!screen)
                return nullptr;
            return new HostedPriceChart(screen, params, report, parent);
        });
}

} // namespace chart
