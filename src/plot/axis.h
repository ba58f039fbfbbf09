#pragma once
// The four axis sides of a plot: which are shown, the room each reserves, where labels go and
// how they are built. The plot rectangle depends only on the shown sides and their reserved
// sizes, so plots with equal axis sets line up whatever their labels say.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace plot {

enum class Side { Left, Top, Right, Bottom };

// What a label builder learns about its axis: the axis minimum and maximum and the interval
// that was applied (0 when only the ends carry labels).
struct AxisInfo {
    double min = 0;
    double max = 0;
    double interval = 0;
};

// One axis label; an empty text draws nothing (the axis room stays reserved).
struct AxisLabel {
    QString text;
    QColor color;
    QFont font;
};

using LabelBuilder = std::function<AxisLabel(double value, const AxisInfo &info)>;

struct AxisTitle {
    QString text;
    QColor color;
    QFont font;
};

struct AxisSide {
    bool shown = false;
    // Room across the axis, in logical pixels, taken from the widget when the side is shown.
    double reservedSize = 0;
    // Distance between labels in chart units; 0 picks nice steps (1, 2, 2.5 or 5 times a power
    // of ten) for the room the axis has.
    double interval = 0;
    // Labels also at the axis minimum and maximum.
    bool labelsAtEnds = false;
    // Gap between the plot edge and a label.
    double labelGap = 4;
    // Drops a label that would reach beyond the plot along the axis.
    bool labelsInsidePlot = false;
    LabelBuilder labels;  // none: no labels
    AxisTitle title;      // drawn along the outer edge of the reserved room
};

struct AxisSet {
    AxisSide left, top, right, bottom;

    const AxisSide &side(Side s) const;
    AxisSide &side(Side s);
    // The room the shown sides take on each edge.
    double reserved(Side s) const;
};

// The plot rectangle of a widget of `size` under `axes`.
QRectF plotRectFor(const QSizeF &size, const AxisSet &axes);

// The smallest nice step (1, 2, 2.5 or 5 times a power of ten) that is at least `rough`; 0 for
// values that are not positive and finite.
double niceInterval(double rough);

// The label values of an axis running from `min` to `max` of which [visibleMin, visibleMax]
// is on screen: the multiples of `interval`, and the ends when asked, ascending and without
// duplicates. At most `limit` values.
std::vector<double> axisValues(double min, double max, double visibleMin, double visibleMax, double interval,
                               bool withEnds, int limit = 400);

}  // namespace plot
