#pragma once
// Bars from a base and candles, each with a colour per item and painted with one fill per
// colour. Where several items share a device pixel column they merge into one wick span and
// one body per colour.
#include "plot/layer.h"
#include "plot/series.h"

#include <QColor>
#include <QRgb>

namespace plot {

class BarLayer : public Layer {
public:
    BarLayer(QString name, Series values, QColor color, double barWidth, double base = 0);

    // Bars from 0, in `up` for values of at least 0 and in `down` below.
    static std::shared_ptr<BarLayer> histogram(QString name, Series values, const QColor &up, const QColor &down,
                                               double barWidth);

    Series values;
    QColor color;
    std::vector<QRgb> colors;  // per bar; `color` beyond it
    double barWidth = 2;       // logical pixels
    double base = 0;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    int count() const override { return int(values.size()); }
    void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                       std::vector<SeriesPoint> &out) const override;
};

class CandleLayer : public Layer {
public:
    CandleLayer(QString name, Series open, Series high, Series low, Series close);

    // Colours every candle: `rising` when its close is above its open, else `falling`.
    void colorByDirection(const QColor &rising, const QColor &falling);

    Series open, high, low, close;
    QColor color = Qt::gray;
    std::vector<QRgb> colors;  // per candle; `color` beyond it
    double bodyWidth = 6;      // logical pixels
    double wickWidth = 1;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    int count() const override;
    // The close with its distance from the candle's wick.
    void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                       std::vector<SeriesPoint> &out) const override;
};

}  // namespace plot
