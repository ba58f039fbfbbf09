#pragma once
// The base of every plot layer. A layer has a name (the key other code finds it by), paints
// itself inside the plot rectangle from a CoordinateMap and may report its points for hit tests
// or claim pointer input.
#include "plot/coordinate_map.h"
#include "plot/hit_test.h"
#include "plot/series.h"

#include <QRectF>
#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace plot {

class PaintCache;
struct PointerEvent;

// What Layer::changedFrom answers for a layer that paints exactly as the one it replaces.
inline constexpr int kUnchangedLayer = std::numeric_limits<int>::max();

// What a layer paints with.
struct PaintContext {
    CoordinateMap map;
    double dpr = 1;
    // The label values of the vertical axis (right when shown, else left) and their interval.
    std::vector<double> yAxisValues;
    double yInterval = 0;
    PaintCache *cache = nullptr;
};

class Layer {
public:
    explicit Layer(QString name) : m_name(std::move(name)) {}
    virtual ~Layer() = default;
    Layer(const Layer &) = default;
    Layer &operator=(const Layer &) = default;

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Paints inside the plot rectangle (the painter is clipped to it unless clipsToPlot() is false).
    virtual void paint(QPainter &painter, const PaintContext &context) const = 0;
    virtual bool clipsToPlot() const { return true; }
    // Where paint() may draw, in widget pixels; none: anywhere. An overlay whose layers all say
    // where they draw repaints only there when it changes.
    virtual std::optional<QRectF> paintedBounds(const PaintContext &context) const { return std::nullopt; }

    // Where this layer paints differently from `previous` (the layer at its place in the model
    // this one replaces, painted under the same coordinate map): the first index from which its
    // points may differ, kUnchangedLayer when it paints exactly as `previous`, none when it
    // cannot tell (the plot then paints its whole base again).
    virtual std::optional<int> changedFrom(const Layer &previous) const { return std::nullopt; }
    // For a layer that knows where it paints: appends the widget rectangles where it paints
    // differently from `previous` under `context` and answers true; false leaves the answer to
    // changedFrom.
    virtual bool changedAreas(const Layer &previous, const PaintContext &context, std::vector<QRectF> &changed) const
    {
        return false;
    }
    // How a pan changes the layer's picture: `now` is `before` moved sideways by whole device
    // pixels (the same bounds, plot rectangle and scale). The plot moves its cached picture by
    // that much; true when the layer's part of it is then right but inside the widget rectangles
    // the layer appends to `damage` (what it paints in place, such as a label pinned to the plot's
    // edge, or what moved otherwise); false when it cannot tell (the plot is painted whole). The
    // columns that the pan brings in and the plot's edges are painted again by the plot itself.
    virtual bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const
    {
        return false;
    }
    // The number of indices the layer's series cover.
    virtual int count() const { return 0; }
    // Appends the layer's points at `index` with their distance from `pixel`.
    virtual void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                               std::vector<SeriesPoint> &out) const
    {
    }
    // Whether the layer takes pointer input; a claimed event (true) goes no further.
    virtual bool handlesPointer() const { return false; }
    virtual bool pointer(const PointerEvent &event, const CoordinateMap &map) const { return false; }

private:
    QString m_name;
};

using LayerPtr = std::shared_ptr<const Layer>;

// The collectPoints() of a layer drawn from one series: its point at `index` with the distance
// from `pixel`; nothing for an index outside the series or an absent value.
inline void collectSeriesPoint(const QString &layer, const Series &values, int index, const QPointF &pixel,
                               const CoordinateMap &map, std::vector<SeriesPoint> &out)
{
    if (index < 0 || size_t(index) >= values.size() || isAbsent(values[size_t(index)]))
        return;
    const QPointF p = map.point(index, values[size_t(index)]);
    out.push_back({layer, 0, index, values[size_t(index)], p, std::hypot(p.x() - pixel.x(), p.y() - pixel.y())});
}

}  // namespace plot
