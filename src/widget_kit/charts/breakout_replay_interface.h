#pragma once
// What other features hand the breakout replay chart to have it drawn as a plot: the readings,
// their x fractions, the trades and the colours. The plot is the replay painter's, with no point
// selected (a screen draws its own selection over it).
#include "widget_kit/charts/breakout_replay_types.h"

#include <QColor>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace plot { struct PlotModel; }

namespace widget_kit {

struct ReplayChartInput {
    double labelFontSize = 10;
    ReplayChartPoints points;
    std::vector<std::optional<double>> xFractions;
    ReplayChartTrades trades;
    QColor surface, error;  // the status markers' colours
    QColor gridColor, labelColor;
};

std::shared_ptr<const plot::PlotModel> replayChartModel(const ReplayChartInput &input, const QSizeF &size);

} // namespace widget_kit
