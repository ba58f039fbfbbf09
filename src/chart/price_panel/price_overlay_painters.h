#pragma once
// Painters that draw straight onto the price panel's plot: the dashed price rule, RSI
// divergences with their labels, tested support and resistance zones and the swing level
// markers. Each maps (candle index, price) to its painted size with the chart's pan/zoom matrix:
// x = (i - xMin) / (xMax - xMin) * width * s + tx, y = (pMax - p) / (pMax - pMin) * height, and
// draws nothing for an empty range or size. The *Layer functions wrap them as plot layers that
// follow the live transform over the plot rectangle.
#include "chart/indicators/rsi_divergence.h"
#include "chart/indicators/tested_zones.h"
#include "plot/layer.h"
#include "plot/matrix4.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace chart {

inline constexpr char kPriceSrZonesLayer[] = "price-sr-zones";
inline constexpr char kPriceRsiDivergencesLayer[] = "price-rsi-divergences";
inline constexpr char kPriceSwingMarkersLayer[] = "price-swing-markers";

// The candle and price ranges a painter maps over, with the matrix it follows.
struct OverlayMapping {
    plot::Matrix4 matrix;
    double xMin = 0, xMax = 0, pMin = 0, pMax = 0;

    bool isValid(const QSizeF &size) const;
    QPointF map(double index, double price, const QSizeF &size) const;
};

// A horizontal rule at half the height: 1 px, dashes of 2 every 5 from the left.
void paintPriceLine(QPainter &painter, const QSizeF &size, const QColor &color);

struct RsiDivergenceTexts {
    QString up, down, upForming, downForming;
};
struct RsiDivergenceStyle {
    QColor up, down, labelBackground;
    QFont font;
};
void paintRsiDivergences(QPainter &painter, const QSizeF &size, const std::vector<indicators::RsiDivergence> &divergences,
                         const OverlayMapping &mapping, const RsiDivergenceStyle &style, const RsiDivergenceTexts &texts);

struct SrZonesStyle {
    QColor rising, falling;
    QFont font;
};
// Zones over the whole width; only the price range is used.
void paintSrZones(QPainter &painter, const QSizeF &size, const std::vector<indicators::TestedZone> &zones, double pMin,
                  double pMax, const SrZonesStyle &style);

struct PriceLevelMarker {
    QPointF point;  // candle index, price
    QColor color;
    QString label;
    bool isHigh = false;
};
void paintPriceLevelMarkers(QPainter &painter, const QSizeF &size, const std::vector<PriceLevelMarker> &markers,
                            const OverlayMapping &mapping);

// The band that marks a swing level: from max(1.5, ...) slots left of the candle to 8.5 slots
// right of it (at least 4 and 44 px), kept inside the width, 12 px below a high or above a low.
std::optional<QRectF> swingLevelAnchor(const QPointF &point, bool isHigh, const plot::Matrix4 &matrix,
                                       const QSizeF &size, double xMax, double pMax, double xMin, double pMin);

// The painters as layers of the price plot (they ignore the pointer).
plot::LayerPtr srZonesLayer(std::vector<indicators::TestedZone> zones, SrZonesStyle style);
plot::LayerPtr rsiDivergenceLayer(std::vector<indicators::RsiDivergence> divergences, RsiDivergenceStyle style,
                                  RsiDivergenceTexts texts);
plot::LayerPtr swingMarkersLayer(std::vector<PriceLevelMarker> markers);

} // namespace chart
