#pragma once
// What other features hand the breakout replay chart to have it drawn as a plot: the readings,
// their x fractions, the trades and the colours. The plot is the replay painter's, with no point
// selected (a screen draws its own selection over it).
#include "core/json.h"

#include <QColor>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace plot { struct PlotModel; }

namespace widget_kit {

struct ReplayChartInput {
    double labelFontSize = 10;
    json::Array points;
    std::vector<std::optional<double>> xFractions;
    json::Array trades;
    QColor surface, error;  // the status markers' colours
    QColor gridColor, labelColor;
};

std::shared_ptr<const plot::PlotModel> replayChartModel(const ReplayChartInput &input, const QSizeF &size);

} // namespace widget_kit
