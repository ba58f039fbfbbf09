#pragma once
// The crosshair: the candle under the pointer (the state's crosshairIndex, which rebuilds the
// chart), and the pointer's price and time (two notifiers that only repaint the plot's overlay).
// Hover and exit over the price plot and touches on the candles set them; while a gesture runs
// (the state is interacting) they are left alone.
#include "chart/model/candle_list.h"
#include "chart/state/pointer_notifiers.h"
#include "plot/marker_layers.h"
#include "plot/overlay.h"
#include "plot/pointer_event.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

namespace chart {

class PriceChartState;

// The candle for a time: the first whose open time is at least t (the last when t is later than
// all), then the one before it when that is strictly nearer. -1 without candles.
int hoverCandleIndex(const CandleList &candles, double timeMs);
// A chart x (candle units) over the candle layer: rounded to the nearest candle, clamped.
int touchCandleIndex(double chartX, int count);
// The time in milliseconds at a chart x, between the open times of the neighbouring candles.
double chartXToTime(const CandleList &candles, double chartX);

// Mouse hover over the price plot at (timeMs, price), the pointer at `local` in the plot.
void onPriceCrosshairHover(PriceChartState &state, double timeMs, double price, QPointF local);
// The mouse left the price plot.
void onPriceCrosshairExit(PriceChartState &state);
// A touch on the candles: `chart` is the touched chart point (x in candle units, y a price), none
// without one; `continues` is false for the events that end an interaction.
void onCandleTouch(PriceChartState &state, bool continues, std::optional<QPointF> chart, QPointF local);

// The price plot's pointer input that no layer claimed: mouse hover and exit move the crosshair,
// touch and stylus events go to onCandleTouch.
void onPricePlotPointer(PriceChartState &state, const plot::PointerEvent &event, const plot::HitResult &hit);

// The vertical line at the crosshair candle for a line chart (none without a candle there);
// the label (the candle's time with its year) only when asked.
std::optional<plot::VLine> buildCrosshairLine(const PriceChartState &state, const CandleList &candles,
                                              bool showLabel);

// Where the price tags go in a price plot box `boxHeight` high.
struct PriceTagGeometry {
    double tagHeight = 0;   // font + 8
    double plotHeight = 0;  // box minus the time axis
};
PriceTagGeometry priceTagGeometry(double boxHeight, double timeAxisHeight, double fontSize);
// The last price's y, none when it cannot be placed (not finite, outside the scale, no room).
std::optional<double> lastPriceY(std::optional<double> price, double maxY, double minY, double plotHeight);
// The tag's top for a price at y: clamped into the box.
double priceTagTop(double y, double tagHeight, double boxHeight);

// Room beside a price tag's text, half on each side.
inline constexpr double kPriceTagTextPad = 8;

struct PriceTagStyle {
    QColor rising, falling, primary, onPrimary, pointerLine;
    QFont font;
    double fontSize = 10;
    double tagWidth = 46;  // the price axis width; a wider text widens its tag
    double timeAxisHeight = 28;
};
// The overlay of the price plot: the current-price line, the pointer line, the price tag and the
// time tag. `newest` is the newest candle; the scale is the plot's.
plot::Overlay buildPriceTagOverlay(const CrosshairNotifiers &crosshair, const CandleRecord *newest, double minY,
                                   double maxY, double boxHeight, const PriceTagStyle &style);
// The price plot's whole overlay from the state: the crosshair line (no label) under the tags.
plot::Overlay buildPricePlotOverlay(const PriceChartState &state, const QWidget *plot, double minY, double maxY);

} // namespace chart
