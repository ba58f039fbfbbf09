#pragma once
// A score sparkline (values from -100 to 100 around a midline): one segment per pair of
// neighbouring values, coloured by the sign of their average, and the hovered point. Immutable;
// it draws only from what it is given.
#include <QColor>
#include <QFuture>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
namespace plot { struct PlotModel; }

namespace widget_kit {

struct SparklineGeometry {
    struct Segment {
        QPointF from, to;
        bool positive = true;
    };
    double midY = 0;
    double width = 0, height = 0;
    std::vector<Segment> segments;
    std::optional<QPointF> cursor;  // the hovered point; its line runs at cursor->x() over the full height
};

struct TrendSparklinePainter {
    std::vector<double> values;
    QColor positiveColor;
    QColor negativeColor;
    QColor midlineColor;
    std::optional<int> selectedIndex;
    QColor cursorColor;

    SparklineGeometry geometry(const QSizeF &size) const;
    // The plot the sparkline is painted as: x over the value indices, y from -100 to 100.
    std::shared_ptr<const plot::PlotModel> plotModel(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
};

// A sparkline to paint ahead: its look, its size in logical pixels and the pixel ratio it will be
// painted at.
struct SparklineImageRequest {
    TrendSparklinePainter painter;
    QSize size;
    double dpr = 1;
};

// Paints the kept images of sparklines not painted yet on the background pool, so that a list's
// rows built later draw their sparklines from an image on their first paint. Requests off whole
// device pixels, and sparklines already kept, are skipped. The future ends when all are kept.
QFuture<void> prepareSparklineImages(std::vector<SparklineImageRequest> requests);

} // namespace widget_kit
