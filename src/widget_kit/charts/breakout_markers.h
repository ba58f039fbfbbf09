#pragma once
// Breakout status markers and what the breakout charts read from their data: the bright rising and
// falling colours, the marker of each breakout status, the date-time of replay points, and the legend
// glyphs. None of them fails on odd data: what cannot be read is none.
#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
class QPointF;

namespace widget_kit {

// A marker drawn centred on its point: the ring (when its width is not 0 and its colour not fully
// transparent) and then the fill. `size` is the radius of a circle or the side of a square.
struct PointMarker {
    enum class Shape { Circle, Square };
    Shape shape = Shape::Circle;
    QColor fill;
    double size = 0;
    QColor ringColor;
    double ringWidth = 0;

    bool hasRing() const { return ringWidth != 0 && ringColor.alpha() != 0; }
    friend bool operator==(const PointMarker &, const PointMarker &) = default;
};

// The theme colours the markers take.
struct BreakoutMarkerColors {
    QColor surface;
    QColor error;
};

// The user's custom up colour, else #22C55E with green rising and #EF4444 with red rising.
QColor conventionUpColor();
// The user's custom down colour, else #EF4444 with green rising and #22C55E with red rising.
QColor conventionDownColor();

// The marker of "WATCH", "BREAKOUT", "CONFIRMED" or "FAILED" (compared upper-cased); none for any
// other status.
std::optional<PointMarker> breakoutLevelLineStyle(const QString &status, const QColor &directionColor,
                                                  const BreakoutMarkerColors &colors);

// An ISO 8601 date-time ("T" or a blank between date and time, seconds and a fraction optional,
// "Z", an offset or nothing for UTC; blanks around it allowed) in whole epoch milliseconds; none
// when it does not parse.
std::optional<qint64> parseChartTimestamp(const QString &text);

// Paints `marker` centred on `at`.
void paintPointMarker(QPainter &painter, const PointMarker &marker, const QPointF &at);

// The legend glyphs: one symbol in the middle of a box of `size`.
struct LegendMarkerPainter {
    PointMarker marker;
    void paint(QPainter &painter, const QSizeF &size) const;
};
struct LegendDotPainter {
    QColor color;
    double radius = 4;
    void paint(QPainter &painter, const QSizeF &size) const;
};
// The long trade-entry triangle in the rising convention colour.
struct TradeEntryLegendPainter {
    void paint(QPainter &painter, const QSizeF &size) const;
};

} // namespace widget_kit
