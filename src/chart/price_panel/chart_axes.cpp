/*
 * Turns raw axis values into label texts and assembles the axis set of a price chart. A candle
 * timestamp is cut to the part that suits its timeframe, a price gets decimals chosen for the
 * whole axis, and a label that crowds an axis end or would leave the plot comes back empty.
 * buildChartAxisTitles ties these together through two stored callbacks that run after it has
 * returned, so they own or share what they read.
 */
#include "chart/price_panel/chart_axes.h"

#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "market_data/timeframes.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr int kChartAxesMinutesYear = 525600;
constexpr int kChartAxesMinutesMonth = 43200;
constexpr int kChartAxesMinutesWeek = 10080;
constexpr int kChartAxesMinutesDay = 1440;
constexpr double kChartAxesTimeLabelGap = 8;

} // namespace

QString formatCandleTimeLabel(const QString &timestamp, std::optional<int> minutes, bool withYear)
{
    QString text = timestamp;
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Sixteen characters reach through the minutes, the longest cut below. The separator is
    // already swapped here, so a short text also comes back with a space for its T.
    if (text.size() < 16)
        return text;
    const int m = minutes.value_or(0);
    if (m >= kChartAxesMinutesYear)
        return text.left(4);
    if (m >= kChartAxesMinutesMonth)
        return text.left(7);
    if (m >= kChartAxesMinutesWeek)
        return text.left(10);
    // From here down withYear matters; the longer timeframes above start with the year anyway.
    // mid(5, 5) leaves MM-dd and mid(5, 11) leaves MM-dd HH:mm.
    if (m >= kChartAxesMinutesDay)
        return withYear ? text.left(10) : text.mid(5, 5);
    return withYear ? text.left(16) : text.mid(5, 11);
}

QString formatCandleTimeLabel(const PriceChartState &state, const QString &timestamp, bool withYear)
{
    std::optional<QString> timeframe = state.payload() ? state.payload()->timeframe() : std::nullopt;
    if (!timeframe)
        timeframe = state.timeframe();
    return formatCandleTimeLabel(timestamp, timeframe ? market::chartTimeframeMinutes(*timeframe) : std::nullopt, withYear);
}

bool isNearAxisEdge(const plot::AxisInfo &info, double value)
{
    // With an axis from 0 to 103 and an interval of 10, h is 5: the label at 100 is dropped for
    // being 3 from the maximum, while 103 itself stays.
    const double h = info.interval / 2;
    if (!(h > 0))
        return false;
    if (value != info.max && std::fabs(info.max - value) < h)
        return true;
    if (value == info.min)
        return false;
    return std::fabs(value - info.min) < h;
}

QString axisValueText(double value) { return numtext::formatAmount(value); }

QString priceAxisText(double value, const plot::AxisInfo &info)
{
    const double end = std::max(std::abs(info.min), std::abs(info.max));
    // A zero end must leave here, because log10(0) below is minus infinity and cannot be converted
    // to int.
    if (!std::isfinite(end) || !std::isfinite(value) || end == 0)
        return axisValueText(value);
    // For an end of 0.05 the logarithm is about -1.3, its floor -2, and the result 4 decimals:
    // 0.0500.
    int decimals = end >= 1000 ? 0 : end >= 1 ? 2 : 2 - int(std::floor(std::log10(end)));
    if (info.interval > 0 && std::isfinite(info.interval)) {
        // The decimals that show every multiple of the interval exactly (at most ten).
        int needed = 0;
        // The tolerance absorbs binary rounding. For 2.5 the first pass is off by 0.5, the second
        // tests 25 and stops at one decimal.
        while (needed < 10 && std::abs(info.interval * std::pow(10.0, needed) - std::round(info.interval * std::pow(10.0, needed))) > 1e-9)
            ++needed;
        decimals = std::max(decimals, needed);
    }
    return numtext::fixed(value, std::clamp(decimals, 0, 12));
}

bool timeLabelFitsPlot(std::optional<double> layerWidth, double plotInset, const plot::Bounds &bounds, double scale,
                       double translateX, int candleCount, double value, double textWidth)
{
    if (!layerWidth || candleCount <= 0)
        return true;
    const double plotWidth = rangeRemainder(plotInset, *layerWidth);
    const double span = bounds.maxX - bounds.minX;
    if (!(span > 0))
        return true;
    // The value's share of the span, in pixels, then zoomed and shifted: 50 in 0..100 over 500 px
    // at scale 2 and shift -300 lands on x 200.
    const double x = (value - bounds.minX) / span * plotWidth * scale + translateX;
    return x - textWidth / 2 >= 0 && x + textWidth / 2 <= plotWidth;
}

plot::AxisLabel priceAxisLabel(const ChartAxisStyle &style, double value, const plot::AxisInfo &info)
{
    if (isNearAxisEdge(info, value))
        return {};
    return {priceAxisText(value, info), style.labelColor, style.priceFont};
}

plot::AxisLabel timeAxisLabel(const ChartAxisStyle &style, const TimeAxisSource &source, double value)
{
    // Without candles the count is 0, so the range test below rejects every value before the list
    // is dereferenced.
    const int count = source.candles ? source.candles->size() : 0;
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < 0 || rounded >= count)
        return {};
    const QString text =
        formatCandleTimeLabel(source.candles->at(int(rounded)).timestamp, source.timeframeMinutes, false);
    const double width = QFontMetricsF(style.timeFont).horizontalAdvance(text);
    const plot::Matrix4 matrix = source.transform ? source.transform->matrix() : plot::Matrix4();
    // The fit test takes the unrounded value, since that is where the label is centred; only the
    // text comes from the rounded candle.
    if (!timeLabelFitsPlot(plot::renderedWidthOf(source.candleLayer.data()), source.plotInset, source.bounds,
                           matrix.scaleOf(), matrix.translateX(), count, value, width))
        return {};
    return {text, style.labelColor, style.timeFont};
}

plot::AxisSet buildChartAxisTitles(const ChartAxisStyle &style, double labelInterval,
                                   std::shared_ptr<const TimeAxisSource> labels)
{
    plot::AxisSet axes;
    axes.right.shown = true;
    axes.right.reservedSize = plotInsetWidth(style.screen);
    axes.right.labelsAtEnds = true;
    axes.right.labelGap = chartSidePadding(style.screen);
    axes.bottom.shown = true;
    axes.bottom.reservedSize = timeAxisHeight(style.screen);
    axes.bottom.interval = labelInterval;
    axes.bottom.labelsAtEnds = true;
    axes.bottom.labelGap = kChartAxesTimeLabelGap;
    // Leaves only after the reserved sizes are set, so a layer without labels still gets the same
    // plot rectangle.
    if (!labels)
        return axes;
    // The style is copied into both callbacks and the time source is shared, which keeps them
    // valid for as long as the axis set is.
    axes.right.labels = [style](double v, const plot::AxisInfo &info) { return priceAxisLabel(style, v, info); };
    axes.bottom.labels = [style, labels](double v, const plot::AxisInfo &) { return timeAxisLabel(style, *labels, v); };
    return axes;
}

} // namespace chart
