#pragma once
// The replay chart of one symbol's breakout: price, support and resistance over a time window, a
// marker wherever the breakout state changes, the confidence trace below the price area, the
// hovered point and the simulated trade entries. Immutable, one per paint; it draws only from
// what it is given and skips what it cannot read.
#include "widget_kit/charts/breakout_replay_types.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
namespace plot { struct PlotModel; }

namespace widget_kit {

// The colours the replay is drawn in; replayColors() resolves them from the convention in force.
struct BreakoutReplayColors {
    QColor up;
    QColor down;
    QColor priceLine;
    QColor confidence;
};
BreakoutReplayColors replayColors();

// Where everything of a replay lies in a box, in pixels from its top left.
struct BreakoutReplayGeometry {
    struct Marker {
        QPointF at;
        std::optional<PointMarker> marker;  // none: a dot of radius 3 in dotColor
        QColor dotColor;
    };
    struct Trade {
        QPolygonF triangle;  // apex first
        bool isLong = false;
        QColor color;
    };

    bool drawn = false;  // false: nothing at all is painted
    double bottom = 0, span = 0;  // the value at the bottom of the price area and the value range
    double top = 0;               // the value at the top edge (hi + pad)
    double priceHeight = 0;       // P: the price area's height
    std::vector<double> gridY;
    QPolygonF priceLine, supportLine, resistanceLine;
    std::vector<Marker> markers;
    std::vector<QPointF> confidenceDots;
    std::optional<double> hoverX;
    std::optional<QPointF> hoverRing;
    std::vector<Trade> trades;

    double yOf(double value) const { return priceHeight - (value - bottom) / span * priceHeight; }
};

struct BreakoutReplayPainter {
    double labelFontSize = 10;
    ReplayChartPoints points;
    std::vector<std::optional<double>> xFractions;  // one per point; none: the point is skipped
    ReplayChartTrades trades;
    int selectedIndex = -1;
    BreakoutMarkerColors colorScheme;
    QColor gridColor;
    QColor labelColor;

    BreakoutReplayGeometry geometry(const QSizeF &size, const BreakoutReplayColors &colors) const;
    // The plot the replay is painted as: x from 0 to 1, the value range over the top 72 %.
    std::shared_ptr<const plot::PlotModel> plotModel(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
};

} // namespace widget_kit
