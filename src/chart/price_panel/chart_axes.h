#pragma once
// The axis set that every layer of the price panel shares, the labels of its price and time axes
// and the shortening of candle timestamps by timeframe. Every chart layer reserves the same room
// on the right (the price axis) and at the bottom (the time axis), so all of them map x and y over
// one plot rectangle; only the candle layer draws the labels.
#include "chart/model/candle_list.h"
#include "chart/model/chart_viewport.h"
#include "plot/axis.h"
#include "plot/coordinate_map.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace plot {
class ViewTransform;
}

namespace chart {

class PriceChartState;

// A timestamp ("yyyy-MM-dd HH:mm:ss", or with "T") shortened for a timeframe of `minutes`
// (nothing: a code outside the table, treated as below a day). Texts under 16 characters come
// back unchanged.
QString formatCandleTimeLabel(const QString &timestamp, std::optional<int> minutes, bool withYear = false);
// The same for the chart's payload timeframe (else the state's own).
QString formatCandleTimeLabel(const PriceChartState &state, const QString &timestamp, bool withYear = false);

// Whether an automatic price label at `value` crowds one of the axis ends: within half the
// applied interval of the maximum (unless it is the maximum) or of the minimum (unless it is the
// minimum). Never with an interval that is not positive.
bool isNearAxisEdge(const plot::AxisInfo &info, double value);

// A value-axis label text: the value as an amount.
QString axisValueText(double value);
// A price-axis label text: every label of one axis with the same decimals, those of the amount
// band of the axis's larger end (none from 1000, two from 1, three significant digits below),
// or more when the applied interval needs them (an interval of 2.5 gives one).
QString priceAxisText(double value, const plot::AxisInfo &info);

// Whether a time label of `textWidth` centred at candle x `value` stays inside the plot: true
// while the candle layer has no width (or there are no candles).
bool timeLabelFitsPlot(std::optional<double> layerWidth, double plotInset, const plot::Bounds &bounds,
                       double scale, double translateX, int candleCount, double value, double textWidth);

// What the label builders read while the plot paints: the candles, the timeframe, the candle
// layer (whose width the fit test reads) and the shared transform.
struct TimeAxisSource {
    CandleListPtr candles;
    std::optional<int> timeframeMinutes;
    QPointer<QWidget> candleLayer;
    QPointer<plot::ViewTransform> transform;
    double plotInset = 0;
    plot::Bounds bounds;
};

struct ChartAxisStyle {
    ChartScreen screen;
    QColor labelColor;
    QFont priceFont;  // scaledFontSize(10)
    QFont timeFont;   // scaledFontSize(10)
};

// The shared axis set: right side plotInsetWidth wide, bottom side timeAxisHeight high, labels at
// the ends and every `labelInterval` candles at the bottom. With `labels` null both sides keep
// their room and draw nothing.
plot::AxisSet buildChartAxisTitles(const ChartAxisStyle &style, double labelInterval,
                                   std::shared_ptr<const TimeAxisSource> labels);

// The label builders of the price panel.
plot::AxisLabel priceAxisLabel(const ChartAxisStyle &style, double value, const plot::AxisInfo &info);
plot::AxisLabel timeAxisLabel(const ChartAxisStyle &style, const TimeAxisSource &source, double value);

} // namespace chart
