/*
 * Turns a plot model into pixels and pixels back into chart values, with one coordinate map
 * carrying the geometry for both directions. A caller builds the map from the model, the matrix
 * and the widget size, paints the base picture with it, then the overlay on top, and passes the
 * same map to the hit test so that hits match what is seen. Label values are worked out once per
 * side and shared with the layers through the paint context. The painting functions set their own
 * clips and leave the painter without one.
 */
#include "plot/plot_renderer.h"

#include "plot/overlay.h"
#include "plot/paint_cache.h"
#include "plot/plot_model.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

constexpr double kVerticalLabelSpacing = 48;     // px between automatic labels of a vertical axis
constexpr double kHorizontalLabelSpacing = 110;  // ... of a horizontal axis

// The right side wins when both are shown; null means that neither is.
const AxisSide *valueSide(const AxisSet &axes)
{
    if (axes.right.shown)
        return &axes.right;
    if (axes.left.shown)
        return &axes.left;
    return nullptr;
}

// How far from its value's place a label may reach, along its axis (half a tall label's height,
// half a long label's width): a paint of some pixels only builds the labels that may reach them.
constexpr double kLabelReachAcross = 64, kLabelReachAlong = 320;

void paintAxisLabels(QPainter &p, const AxisSide &side, Side which, const CoordinateMap &map, const AxisValues &av,
                     const QSizeF &size, PaintCache &cache, const std::optional<QRectF> &within)
{
    if (!side.shown || !side.labels || av.values.empty())
        return;
    const QRectF plot = map.plotRect();
    const bool vertical = which == Side::Left || which == Side::Right;
    const Bounds &b = map.bounds();
    const AxisInfo info{vertical ? b.minY : b.minX, vertical ? b.maxY : b.maxX, av.interval};
    for (double v : av.values) {
        // Tested before side.labels is called, so that no text is built for a label too far away:
        // on a horizontal axis a label at x 100 reaches 420 at most and is skipped when the kept
        // pixels start at 500.
        if (within) {
            const double at = vertical ? map.y(v) : map.x(v);
            const double lo = vertical ? within->top() : within->left(), hi = vertical ? within->bottom() : within->right();
            const double reach = vertical ? kLabelReachAcross : kLabelReachAlong;
            if (at + reach < lo || at - reach > hi)
                continue;
        }
        const AxisLabel label = side.labels(v, info);
        if (label.text.isEmpty())
            continue;
        const QSizeF s = textSize(cache, label.text, label.font);
        QPointF at;
        if (vertical) {
            const double y = map.y(v);
            // A label inside the plot is dropped whole rather than shifted or cut when it would
            // cross the plot's edge.
            if (side.labelsInsidePlot && (y - s.height() / 2 < plot.top() || y + s.height() / 2 > plot.bottom()))
                continue;
            // Other labels are pushed back into the widget: 14 px tall at y 198 in a height of 200
            // gives 191, held to 186. The inner max keeps the upper bound from falling below 0 in
            // a widget shorter than the label, which std::clamp does not allow.
            const double top = std::clamp(y - s.height() / 2, 0.0, std::max(0.0, size.height() - s.height()));
            at = {which == Side::Right ? plot.right() + side.labelGap : plot.left() - side.labelGap - s.width(), top};
        } else {
            const double x = map.x(v);
            const double left = x - s.width() / 2;
            if (side.labelsInsidePlot && (left < plot.left() || left + s.width() > plot.right()))
                continue;
            at = {left, which == Side::Bottom ? plot.bottom() + side.labelGap : plot.top() - side.labelGap - s.height()};
        }
        drawText(p, cache, at, label.text, label.font, label.color);
    }
}

void paintAxisTitle(QPainter &p, const AxisSide &side, Side which, const QRectF &plot, const QSizeF &size,
                    PaintCache &cache)
{
    if (!side.shown || side.title.text.isEmpty())
        return;
    const QSizeF s = textSize(cache, side.title.text, side.title.font);
    p.save();
    switch (which) {
    case Side::Bottom:
        drawText(p, cache, {plot.center().x() - s.width() / 2, size.height() - s.height()}, side.title.text,
                 side.title.font, side.title.color);
        break;
    case Side::Top:
        drawText(p, cache, {plot.center().x() - s.width() / 2, 0}, side.title.text, side.title.font, side.title.color);
        break;
    case Side::Right:
        // After the quarter turn clockwise the text runs downwards and its own y axis points left.
        // Drawing it at -s.height() therefore fills the strip from size.width() - s.height() to
        // the widget's right edge.
        p.translate(size.width() - s.height(), plot.center().y() - s.width() / 2);
        p.rotate(90);
        drawText(p, cache, {0, -s.height()}, side.title.text, side.title.font, side.title.color);
        break;
    case Side::Left:
        // Turned the other way, the text runs upwards, so its start lies half its width below the
        // plot's centre, and its height extends rightwards from the widget's left edge.
        p.translate(0, plot.center().y() + s.width() / 2);
        p.rotate(-90);
        drawText(p, cache, {0, 0}, side.title.text, side.title.font, side.title.color);
        break;
    }
    p.restore();
}

// Whether the labels of a value axis can paint inside `within`: they stay beside the plot, from
// the label gap on (a pixel or two more for a glyph's overhang).
bool labelsMayReach(const AxisSide &side, Side which, const QRectF &plot, const std::optional<QRectF> &within)
{
    constexpr double kSlack = 2;
    if (!within)
        return true;
    if (which == Side::Right)
        return within->right() + kSlack >= plot.right() + side.labelGap;
    if (which == Side::Left)
        return within->left() - kSlack <= plot.left() - side.labelGap;
    return true;
}

// QFont reports a pixel size of -1 when the font was set in points; QFontInfo then gives the size
// in pixels.
double fontPixels(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

}  // namespace

CoordinateMap coordinateMapFor(const PlotModel &model, const Matrix4 &matrix, const QSizeF &size)
{
    return CoordinateMap(plotRectFor(size, model.axes), model.bounds, matrix);
}

AxisValues verticalAxisValues(const AxisSide &side, const CoordinateMap &map)
{
    AxisValues out;
    if (!map.isValid())
        return out;
    const Bounds &b = map.bounds();
    // A fixed interval of the side goes first. Otherwise a plot 480 px high has room for 480 / 48
    // = 10 steps, so a range of 50 asks for a nice interval near 5. The max keeps a plot lower
    // than 48 px from asking for a step larger than its whole range.
    out.interval = side.interval > 0 ? side.interval
                                     : niceInterval((b.maxY - b.minY) / std::max(1.0, map.plotRect().height() / kVerticalLabelSpacing));
    out.values = axisValues(b.minY, b.maxY, b.minY, b.maxY, out.interval, side.labelsAtEnds);
    return out;
}

AxisValues horizontalAxisValues(const AxisSide &side, const CoordinateMap &map)
{
    AxisValues out;
    if (!map.isValid())
        return out;
    const Bounds &b = map.bounds();
    // The step follows the visible range, so it changes with the zoom, while a vertical axis is
    // divided over its full bounds.
    const double lo = map.visibleMinX(), hi = map.visibleMaxX();
    out.interval = side.interval > 0 ? side.interval
                                     : niceInterval((hi - lo) / std::max(1.0, map.plotRect().width() / kHorizontalLabelSpacing));
    out.values = axisValues(b.minX, b.maxX, lo, hi, out.interval, side.labelsAtEnds);
    return out;
}

// The background is not painted here: the caller fills the picture with it first. A clip that the
// caller has set is replaced and is gone afterwards.
void paintBase(QPainter &p, const PlotModel &model, const CoordinateMap &map, const QSizeF &size, double dpr,
               PaintCache &cache, const std::optional<QRectF> &within)
{
    if (!map.isValid())
        return;
    PaintContext ctx;
    // A paint that keeps some pixels only paints the series points near them (as far as a dot or
    // a bar may reach).
    constexpr double kPaintReach = 16;
    ctx.map = within ? map.paintingArea(within->adjusted(-kPaintReach, -kPaintReach, kPaintReach, kPaintReach)) : map;
    ctx.dpr = dpr;
    ctx.cache = &cache;
    static const AxisSide kNoAxis;
    const AxisSide *valueAxis = valueSide(model.axes);
    // With neither value side shown, a default side stands in, so that the layers still receive
    // values and an interval.
    const AxisValues yValues = verticalAxisValues(valueAxis ? *valueAxis : kNoAxis, map);
    ctx.yAxisValues = yValues.values;
    ctx.yInterval = yValues.interval;

    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF plot = map.plotRect();
    // The clip keeps whole columns, a margin wider than the kept pixels: the raster engine
    // strokes a segment that a clip's edge cuts a shade differently along its whole length, so
    // no segment that reaches the kept pixels may be cut (a segment spans one index across, any
    // height up and down).
    const double clipMargin = std::max(16.0, std::min(std::abs(map.pxPerX()), 1e6) + 8);
    const std::optional<QRectF> clip =
        within ? std::optional<QRectF>(QRectF(within->left() - clipMargin, 0, within->width() + 2 * clipMargin, size.height()))
               : std::nullopt;
    // Takes off the plot's clip, going back to the wide clip of a partial paint where there is
    // one.
    auto unclip = [&] {
        if (clip)
            p.setClipRect(*clip);
        else
            p.setClipping(false);
    };
    unclip();
    bool clipped = false;
    // A paint that keeps none of the plot's pixels (an axis strip) skips the layers inside it.
    const bool plotKept = !within || plot.intersects(*within);
    for (const LayerPtr &layer : model.layers) {
        if (!layer || (layer->clipsToPlot() && !plotKept))
            continue;
        // The clip changes only where clipped and unclipped layers meet, so a run of the same kind
        // shares one. A layer must therefore leave the painter's clip as it found it.
        if (layer->clipsToPlot() != clipped) {
            clipped = layer->clipsToPlot();
            if (clipped)
                p.setClipRect(clip ? plot & *clip : plot);
            else
                unclip();
        }
        layer->paint(p, ctx);
    }
    // Labels and titles lie beside the plot, so the last layer's clip must not cut them away.
    unclip();

    const AxisSet &axes = model.axes;
    for (Side s : {Side::Left, Side::Right}) {
        const AxisSide &side = axes.side(s);
        // The value axis reuses the values given to the layers; the other side works out its own,
        // as its interval may differ.
        if (side.shown && side.labels && labelsMayReach(side, s, plot, within))
            paintAxisLabels(p, side, s, map, &side == valueAxis ? yValues : verticalAxisValues(side, map), size, cache, within);
    }
    for (Side s : {Side::Top, Side::Bottom}) {
        const AxisSide &side = axes.side(s);
        if (side.shown && side.labels)
            paintAxisLabels(p, side, s, map, horizontalAxisValues(side, map), size, cache, within);
    }
    for (Side s : {Side::Left, Side::Top, Side::Right, Side::Bottom})
        paintAxisTitle(p, axes.side(s), s, plot, size, cache);
    p.setClipping(false);
}

QRectF tagRect(const Tag &tag, const CoordinateMap &map, const AxisSet &axes, const QSizeF &size, PaintCache &cache)
{
    const bool vertical = tag.side == Side::Left || tag.side == Side::Right;
    const double at = tag.positionInPixels ? tag.position : vertical ? map.y(tag.position) : map.x(tag.position);
    // An empty rectangle tells the callers to leave the tag out.
    if (!std::isfinite(at))
        return {};
    const QSizeF text = textSize(cache, tag.text, tag.font);
    const double reserved = axes.reserved(tag.side);
    // A tag placed in pixels needs no chart mapping, so it gets a rectangle even while the map is
    // invalid.
    const QRectF plot = map.isValid() ? map.plotRect() : plotRectFor(size, axes);
    if (vertical) {
        const double length = tag.length > 0 ? tag.length : fontPixels(tag.font) + 8;
        const double thickness = tag.thickness > 0 ? tag.thickness : reserved > 0 ? reserved : text.width() + 8;
        // Held inside the widget: a tag 20 long at y 295 in a height of 300 would start at 285 and
        // is moved up to 280.
        const double top = std::clamp(at - length / 2, 0.0, std::max(0.0, size.height() - length));
        const double left = tag.side == Side::Right ? size.width() - thickness : 0.0;
        return {left, top, thickness, length};
    }
    const double length = tag.length > 0 ? tag.length : text.width() + 12;
    const double thickness = tag.thickness > 0 ? tag.thickness : reserved > 0 ? reserved : text.height() + 6;
    // Held inside the plot's width: in a plot from 0 to 400, a tag 80 long at 390 would start at
    // 350 and is moved to 320. One longer than the plot starts at its left edge.
    const double left = std::clamp(at - length / 2, plot.left(), std::max(plot.left(), plot.right() - length));
    const double top = tag.side == Side::Bottom ? size.height() - thickness : 0.0;
    return {left, top, length, thickness};
}

// Each clip set here replaces the caller's own, so a caller that has clipped the painter must pass
// the same rectangle as `within`.
void paintOverlay(QPainter &p, const PlotModel &model, const CoordinateMap &map, const Overlay &overlay,
                  const QSizeF &size, double dpr, PaintCache &cache, const std::optional<QRectF> &within)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // Every clip is one rectangle: the raster engine strokes and fills through its fast paths
    // only under one.
    const auto clipTo = [&](const std::optional<QRectF> &r) {
        if (r)
            p.setClipRect(*r);
        else
            p.setClipping(false);
    };
    // Only the layers need a valid map; the tags below are tried regardless.
    if (map.isValid() && !overlay.layers.empty()) {
        PaintContext ctx;
        // A paint of some rectangles (a crosshair move) keeps only their pixels: the layers cut
        // and fill only what lies near them.
        ctx.map = within ? map.paintingArea(*within) : map;
        ctx.dpr = dpr;
        ctx.cache = &cache;
        const QRectF plot = within ? map.plotRect() & *within : map.plotRect();
        for (const LayerPtr &layer : overlay.layers) {
            if (!layer)
                continue;
            // A margin around a layer's bounds for the antialiased edges its shapes may have.
            if (within) {
                // A layer that gives no bounds cannot be ruled out and is painted.
                const std::optional<QRectF> bounds = layer->paintedBounds(ctx);
                if (bounds && !bounds->adjusted(-2, -2, 2, 2).intersects(*within))
                    continue;
            }
            if (layer->clipsToPlot())
                p.setClipRect(plot);
            else
                clipTo(within);
            layer->paint(p, ctx);
        }
    }
    // The last layer may have left the plot's clip behind, which would hide the tags on the axis
    // sides.
    clipTo(within);
    for (const Tag &tag : overlay.tags) {
        const QRectF r = tagRect(tag, map, model.axes, size, cache);
        if (r.isEmpty() || (within && !r.adjusted(-2, -2, 2, 2).intersects(*within)))
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(tag.background);
        if (tag.radius > 0)
            p.drawRoundedRect(r, tag.radius, tag.radius);
        else
            p.drawRect(r);
        if (tag.text.isEmpty())
            continue;
        const QSizeF s = textSize(cache, tag.text, tag.font);
        // The text's clip is undone after each tag, or it would cut the next one. Text 90 wide in
        // a box 60 wide starts 15 px left of the box and loses 15 px at either end.
        p.save();
        p.setClipRect(within ? r & *within : r);
        drawText(p, cache, {r.center().x() - s.width() / 2, r.center().y() - s.height() / 2}, tag.text, tag.font,
                 tag.textColor);
        p.restore();
    }
    p.setClipping(false);
}

// Chart values, index and points are worked out for a pixel outside the plot too; `inside` tells
// the two cases apart. With an invalid map or no indices the result is returned early, without
// points.
HitResult hitTestModel(const PlotModel &model, const CoordinateMap &map, const QPointF &pixel, double threshold)
{
    HitResult hit;
    hit.x = map.chartX(pixel.x());
    hit.y = map.chartY(pixel.y());
    hit.inside = map.isValid() && map.plotRect().contains(pixel);
    const int n = model.indexCount();
    if (!map.isValid() || n < 1 || !std::isfinite(hit.x))
        return hit;
    // Rounds to the nearest index, halves upwards: 2.4 gives 2 and 2.5 gives 3. With 10 indices,
    // 12.7 is held to 9. Clamping before the cast keeps a far-off value from overflowing int.
    hit.index = int(std::clamp(std::floor(hit.x + 0.5), 0.0, double(n - 1)));
    std::vector<SeriesPoint> points;
    for (const LayerPtr &layer : model.layers)
        if (layer)
            layer->collectPoints(hit.index, pixel, map, points);
    // A point exactly at the threshold counts as hit.
    for (SeriesPoint &pt : points)
        if (pt.distance <= threshold)
            hit.points.push_back(std::move(pt));
    // Nearest first; the stable sort leaves points at equal distance in the order collected, lower
    // layers first.
    std::stable_sort(hit.points.begin(), hit.points.end(),
                     [](const SeriesPoint &a, const SeriesPoint &b) { return a.distance < b.distance; });
    return hit;
}

}  // namespace plot
