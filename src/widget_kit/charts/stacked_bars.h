#pragma once
// Stacked bars over row indices, drawn through plot/: each row a bar of segments standing on one
// another from 0 (the first segment at the bottom), painted per device pixel column as the outline
// of the bars' union (a long history shown whole puts several bars in one column), the hit area of
// a bar widened on every side, and the tooltip box that sits above a bar inside the chart.
#include "plot/bar_layers.h"
#include "plot/series_paint.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace plot { class CoordinateMap; class Layer; }

namespace widget_kit {

// Rectangles covering the column intervals on one side of `baseRow` (above it when `up`), each
// column a bar from the base: a bar shared by neighbouring columns is one rectangle, so a fill
// takes about one rectangle per column however tall it is.
void appendBaseBars(const std::vector<plot::detail::ColumnInterval> &columns, int baseRow, bool up,
                    std::vector<QRect> &out);

// Bars from the base, painted as the outline of their union per device pixel column (the same
// picture as one rectangle per bar, in about one rectangle per column).
class ColumnUnionBars : public plot::BarLayer {
public:
    using plot::BarLayer::BarLayer;
    void paint(QPainter &painter, const plot::PaintContext &ctx) const override;
};

struct BarSegment {
    QString layerName;
    std::vector<double> values;  // per row; absent values (NaN) count as 0
    QColor color;
};
// The layers of the stack, back to front: each segment's bar reaches the sum of it and the
// segments below, so the top segment's layer comes first.
std::vector<std::shared_ptr<const plot::Layer>> buildStackedBars(const std::vector<BarSegment> &segments, double barWidth);
// The sum of every segment at row i.
double stackedBarTotal(const std::vector<BarSegment> &segments, int i);
// The largest total, at least 1.
double stackedBarsLargestTotal(const std::vector<BarSegment> &segments);
// Whether a pixel lies over the bar of row i (from 0 to `total`) widened by `margin` px on every side.
bool stackedBarHit(const plot::CoordinateMap &map, int i, double total, double barWidth, double margin,
                   const QPointF &pixel);

// A box of centred lines above a bar, kept inside its parent; it takes no input.
class BarTooltip : public QWidget {
    Q_OBJECT
public:
    BarTooltip(const QString &key, QWidget *parent);
    // Shows `text` above the point `barTop` (the top of the bar, in the parent's pixels).
    void showAt(const QString &text, const QPointF &barTop, bool compact);
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    QString m_text;
    bool m_compact = false;
};

} // namespace widget_kit
