#pragma once
// The top label layer of the price panel: the "Swing H" / "Swing L" chips beside the swing levels
// and the two markers that point at the highest high and the lowest low of the visible candles.
// Every label goes to the first of a fixed list of candidate places that collides with nothing
// already on the chart (the TD count labels, the SMC markers, the labels placed before it), else
// to the one that overlaps least. Positions are recomputed from scratch on every paint, so the
// labels follow pans and zooms; the layer never takes pointer input.
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "plot/layer.h"
#include "plot/matrix4.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

namespace chart {

inline constexpr char kSwingChipLayer[] = "price-swing-chips";
inline constexpr char kSwingChipHigh[] = "price-swing-chip-high";
inline constexpr char kSwingChipLow[] = "price-swing-chip-low";
inline constexpr char kVisibleHighMarker[] = "price-visible-high";
inline constexpr char kVisibleLowMarker[] = "price-visible-low";

// The rectangle moved into `bounds`: a rectangle larger than the bounds keeps its left and top
// edge inside.
QRectF clampRectIntoBounds(const QRectF &rect, const QRectF &bounds);
// The first clamped candidate that overlaps none of `placed` (each grown by 3 px), else the one
// with the smallest overlap area, the earliest on a tie.
QRectF placeChipAvoiding(const std::vector<QRectF> &candidates, const std::vector<QRectF> &placed, const QRectF &bounds);

struct SwingChipLabel {
    QColor color;
    bool isHigh = false;
    QString text;
    int index = 0;
    double price = 0;
    friend bool operator==(const SwingChipLabel &, const SwingChipLabel &) = default;
};

struct SwingChipStyle {
    QFont chipFont;     // bold, chartSmallFontSize
    QFont markerFont;   // weight 500, scaledFontSize(10)
    QColor text;        // the theme's main text colour
    QColor surface;     // chip and marker backgrounds
    QString highAccessible, lowAccessible;  // "Highest visible candle price", ...
    friend bool operator==(const SwingChipStyle &, const SwingChipStyle &) = default;
};

struct SwingChipInputs {
    int highestIndex = 0;
    double highestPrice = 0;
    int lowestIndex = 0;
    double lowestPrice = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::vector<indicators::PriceLabelPlacement> obstacles;
    std::vector<SwingChipLabel> swingLabels;
    SwingChipStyle style;
    friend bool operator==(const SwingChipInputs &, const SwingChipInputs &) = default;
};

struct PlacedSwingLabel {
    QString key;   // kSwingChipHigh, ..., kVisibleLowMarker
    QRectF rect;   // in plot-box coordinates
    QString text;
    QColor color;  // the chip's colour; markers use the style's text colour
    bool chip = false;
    bool onRight = true;  // markers: right of the candle ("← price") or left ("price →")
    QString accessibleText;
};

// Every label's place in a plot box of `size` under `matrix`, in placing order (the chips, then
// the high marker, then the low marker); nothing for degenerate axes or an empty box.
std::vector<PlacedSwingLabel> layoutSwingChips(const SwingChipInputs &in, const plot::Matrix4 &matrix, const QSizeF &size);
void paintSwingChips(QPainter &painter, const std::vector<PlacedSwingLabel> &labels, const SwingChipStyle &style);

plot::LayerPtr swingChipLayer(SwingChipInputs inputs);

} // namespace chart
