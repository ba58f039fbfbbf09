/*
 * Draws the marks laid over a chart's series: points with text, reference lines with labels,
 * bands, the horizontal grid and callback-painted content. The built-in marks turn chart values
 * into pixels through the context's map, and text is measured through the context's paint cache or
 * a per-thread one. For lines, bands and the grid, one set of methods compares a layer with its
 * predecessor and another says whether a picture shifted by a pan can be kept and which rectangles
 * in it are wrong. Those answers repeat the geometry and the fields that painting uses, so a
 * change to how a mark is painted must be made in them too.
 */
#include "plot/marker_layers.h"

#include "plot/paint_cache.h"
#include "plot/series.h"
#include "plot/series_paint.h"

#include <QPainter>

#include <cmath>
#include <typeinfo>

namespace plot {

using namespace detail;

namespace {

// A label's text and its optional box with the box's top left at `at`; returns the box size.
QSizeF labelBoxSize(PaintCache &cache, const LineLabel &label)
{
    const QSizeF text = textSize(cache, label.text, label.font);
    // A transparent background means no box and so no padding; paintLabelBox() tests the same
    // alpha, which keeps the measured size equal to what is painted.
    if (label.background.alpha() == 0)
        return text;
    return {text.width() + 2 * label.paddingX, text.height() + 2 * label.paddingY};
}

void paintLabelBox(QPainter &painter, PaintCache &cache, const LineLabel &label, const QPointF &at)
{
    QPointF textAt = at;
    if (label.background.alpha() > 0) {
        const QSizeF box = labelBoxSize(cache, label);
        // The pen and brush set for the box are undone before the text is drawn, so they do not
        // reach whatever is painted next.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(label.background);
        if (label.radius > 0)
            painter.drawRoundedRect(QRectF(at, box), label.radius, label.radius);
        else
            painter.drawRect(QRectF(at, box));
        painter.restore();
        textAt += QPointF(label.paddingX, label.paddingY);
    }
    drawText(painter, cache, textAt, label.text, label.font, label.color);
}

PaintCache &cacheOf(const PaintContext &ctx)
{
    // One fallback per thread, so threads painting without a cache of their own never share one.
    // Being static, it outlives the call and the returned reference stays valid.
    static thread_local PaintCache fallback;
    return ctx.cache ? *ctx.cache : fallback;
}

}  // namespace

ScatterLayer::ScatterLayer(QString name, std::vector<ScatterPoint> p) : Layer(std::move(name)), points(std::move(p)) {}

void ScatterLayer::paint(QPainter &p, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || points.empty())
        return;
    // The margin is in chart units: with 10 to 50 visible and a margin of 2, points from x 8 to 52
    // are painted, so that a text centred just outside the plot can still reach into it.
    const double lo = map.visibleMinX() - margin, hi = map.visibleMaxX() + margin;
    PaintCache &cache = cacheOf(ctx);
    for (const ScatterPoint &pt : points) {
        // The range test is negated on purpose: a NaN x fails both comparisons and is skipped,
        // whereas testing for x < lo or x > hi would let it through.
        if (!(pt.x >= lo && pt.x <= hi) || !std::isfinite(pt.y))
            continue;
        const QPointF pixel = map.point(pt.x, pt.y);
        // The callback gets the bare chart position and must apply the point's offset itself.
        // Saving and restoring around each call keeps its pen, brush or transform from leaking
        // into the next point.
        if (painter) {
            p.save();
            painter(p, pt, pixel);
            p.restore();
            continue;
        }
        const QSizeF size = textSize(cache, pt.text, font);
        // The offset leads to the text's centre, so half its size is taken off to get the top
        // left: a 40 by 12 text at pixel (100, 50) with offset (0, -10) starts at (80, 34).
        drawText(p, cache, pixel + pt.offset - QPointF(size.width() / 2, size.height() / 2), pt.text, font, pt.color);
    }
}

int ScatterLayer::count() const
{
    // The count is the highest rounded x plus one, not the number of points: points at 2.4 and 6.5
    // round to 2 and 7 and give 8. Starting at -1 makes the result 0 when there are no points or
    // all of them round below zero.
    double last = -1;
    for (const ScatterPoint &pt : points)
        if (std::isfinite(pt.x))
            last = std::max(last, std::floor(pt.x + 0.5));
    // The cap comes before the conversion because turning a double beyond int's range into an int
    // is undefined; it also leaves room for the added one.
    return last < 0 ? 0 : int(std::min(last, 1.0e9)) + 1;
}

void ScatterLayer::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                                 std::vector<SeriesPoint> &out) const
{
    // Several points may share an index, so the whole list is scanned and each match is reported
    // with its place in `points`. The distance is measured to the position with the offset
    // applied, where the text is centred, not to the bare chart position.
    for (size_t k = 0; k < points.size(); ++k) {
        const ScatterPoint &pt = points[k];
        // Halves round up, as in count(): 2.5 belongs to index 3 and -2.5 to -2. std::round would
        // send -2.5 to -3.
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || std::floor(pt.x + 0.5) != index)
            continue;
        const QPointF at = map.point(pt.x, pt.y) + pt.offset;
        out.push_back({name(), int(k), index, pt.y, at, std::hypot(at.x() - pixel.x(), at.y() - pixel.y())});
    }
}

HLine::HLine(QString name, double v, QColor c, double w) : Layer(std::move(name)), value(v), color(std::move(c)), width(w) {}

void HLine::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || !std::isfinite(value))
        return;
    const QRectF plot = map.plotRect();
    const double y = snapLine(map.y(value), width, ctx.dpr);
    if (y < plot.top() - width || y > plot.bottom() + width)
        return;
    // The dashes keep their places on the chart's x (a pan moves them with the candles); a paint
    // that keeps some columns cuts every dash but draws only those near them.
    double start = plot.left();
    if (!dashes.empty()) {
        double period = 0;
        // A negative length counts as zero, so it cannot shorten the period.
        for (double d : dashes)
            period += std::max(d, 0.0);
        // The line starts up to one period left of the plot, a whole number of periods from chart
        // x 0. With the plot's left at 50, x 0 at pixel 27 and a period of 8, the phase is 7 and
        // the start 43, which is 16 from 27. std::fmod keeps the sign of its first operand, so a
        // negative phase gets one period added: x 0 at 60 gives -2, then 6, and a start of 44.
        const double phase = period > 0 ? std::fmod(plot.left() - map.x(0), period) : 0;
        if (std::isfinite(phase))
            start -= phase < 0 ? phase + period : phase;
    }
    strokeLine(painter, QLineF(start, y, plot.right(), y), {color, width, dashes, false}, ctx.dpr,
               std::max(plot.left(), map.paintingLeft()) - width - 2, map.paintingRight() + width + 2);
    if (label.text.isEmpty())
        return;
    PaintCache &cache = cacheOf(ctx);
    const QSizeF box = labelBoxSize(cache, label);
    const bool below = y - plot.top() < 0.2 * plot.height();
    // Two pixels stay free between the stroke's edge and the box. For y 100, width 2 and a box 16
    // high, the label above starts at 81 and ends at 97, while the stroke begins at 99.
    const double top = below ? y + width / 2 + 2 : y - width / 2 - 2 - box.height();
    // Only the left flag is tested; any other alignment puts the label at the right end.
    const double left = labelAlignment & Qt::AlignLeft ? plot.left() + labelInset
                                                       : plot.right() - labelInset - box.width();
    paintLabelBox(painter, cache, label, QPointF(left, top));
}

std::optional<QRectF> HLine::paintedBounds(const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    // An empty rectangle says that nothing is painted, matching the early return in paint().
    if (!map.isValid() || !std::isfinite(value))
        return QRectF();
    const QRectF plot = map.plotRect();
    const double y = snapLine(map.y(value), width, ctx.dpr);
    const double pad = width + 2;
    QRectF r(plot.left() - pad, y - pad, plot.width() + 2 * pad, 2 * pad);
    if (!label.text.isEmpty()) {
        const QSizeF box = labelBoxSize(cacheOf(ctx), label);
        // Room is reserved on both sides of the line and over the full plot width, so the bounds
        // need not repeat the choice of side or end. For y 100, width 2 and a box 16 high it spans
        // 78 to 122, and a label below the line takes 103 to 119.
        r |= QRectF(plot.left(), y - box.height() - width - 4, plot.width(), 2 * (box.height() + width + 4));
    }
    return r;
}

VLine::VLine(QString name, double v, QColor c, double w) : Layer(std::move(name)), value(v), color(std::move(c)), width(w) {}

void VLine::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || !std::isfinite(value))
        return;
    const QRectF plot = map.plotRect();
    const double x = snapLine(map.x(value), width, ctx.dpr);
    if (x < plot.left() - width || x > plot.right() + width)
        return;
    // The dashes start at the plot's top, which a sideways pan does not move, so they need no
    // phase as in HLine.
    strokeLine(painter, QLineF(x, plot.top(), x, plot.bottom()), {color, width, dashes, false}, ctx.dpr);
    if (label.text.isEmpty())
        return;
    PaintCache &cache = cacheOf(ctx);
    const QSizeF box = labelBoxSize(cache, label);
    // The inner maximum keeps the upper limit from falling below the lower one, which std::clamp
    // does not allow; a box wider than the plot then starts at its left edge. In a plot from 0 to
    // 200, a box 50 wide on a line at 190 would start at 165 and is moved to 150.
    const double left = std::clamp(x - box.width() / 2, plot.left(), std::max(plot.left(), plot.right() - box.width()));
    paintLabelBox(painter, cache, label, QPointF(left, plot.bottom() - box.height()));
}

std::optional<QRectF> VLine::paintedBounds(const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || !std::isfinite(value))
        return QRectF();
    const QRectF plot = map.plotRect();
    const double x = snapLine(map.x(value), width, ctx.dpr);
    const double pad = width + 2;
    QRectF r(x - pad, plot.top() - pad, 2 * pad, plot.height() + 2 * pad);
    if (!label.text.isEmpty()) {
        const QSizeF box = labelBoxSize(cacheOf(ctx), label);
        // The same clamping as in paint(), with two pixels around the box; the two must stay in
        // step or the label could leave its bounds.
        const double left = std::clamp(x - box.width() / 2, plot.left(), std::max(plot.left(), plot.right() - box.width()));
        r |= QRectF(left - 2, plot.bottom() - box.height() - 2, box.width() + 4, box.height() + 4);
    }
    return r;
}

HBand::HBand(QString name, double f, double t, QColor c) : Layer(std::move(name)), from(f), to(t), color(std::move(c)) {}

void HBand::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || !std::isfinite(from) || !std::isfinite(to) || color.alpha() == 0)
        return;
    const QRectF plot = map.plotRect();
    // The ends may come in either order; the larger value gives the upper edge. Clamping both
    // edges to the plot leaves a band wholly outside it with no height, so nothing is filled.
    const double y0 = std::clamp(map.y(std::max(from, to)), plot.top(), plot.bottom());
    const double y1 = std::clamp(map.y(std::min(from, to)), plot.top(), plot.bottom());
    // Filling works on whole device pixels, so the logical edges are scaled by the device pixel
    // ratio and rounded. Equal ends give an empty rectangle and draw nothing.
    const QRect device = QRectF(plot.left() * ctx.dpr, y0 * ctx.dpr, plot.width() * ctx.dpr, (y1 - y0) * ctx.dpr).toRect();
    if (!device.isEmpty())
        fillDeviceRects(painter, {device}, color, ctx.dpr);
}

VBand::VBand(QString name, double f, double t, QColor c) : Layer(std::move(name)), from(f), to(t), color(std::move(c)) {}

void VBand::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    if (!map.isValid() || !std::isfinite(from) || !std::isfinite(to) || color.alpha() == 0)
        return;
    const QRectF plot = map.plotRect();
    // As in HBand, the ends may be swapped: from 12 to 5 fills the same columns as from 5 to 12.
    const double x0 = std::clamp(map.x(std::min(from, to)), plot.left(), plot.right());
    const double x1 = std::clamp(map.x(std::max(from, to)), plot.left(), plot.right());
    const QRect device = QRectF(x0 * ctx.dpr, plot.top() * ctx.dpr, (x1 - x0) * ctx.dpr, plot.height() * ctx.dpr).toRect();
    if (!device.isEmpty())
        fillDeviceRects(painter, {device}, color, ctx.dpr);
}

GridSpec::GridSpec(QString name, QColor c, double w) : Layer(std::move(name)), color(std::move(c)), width(w) {}

void GridSpec::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    // Without a positive interval there are no multiples to draw, and the division below could be
    // by zero.
    if (!map.isValid() || ctx.yInterval <= 0)
        return;
    const QRectF plot = map.plotRect();
    for (double v : ctx.yAxisValues) {
        // The grid follows the interval only; labels at the axis ends get no line.
        const double k = v / ctx.yInterval;
        // The tolerance absorbs floating point error: 0.3 / 0.1 comes out just under 3 and still
        // counts as a multiple, while 0.37 gives 3.7 and is skipped.
        if (std::abs(k - std::round(k)) > 1e-6)
            continue;
        StrokeStyle style{color, width, {}, false};
        if (penFor) {
            const QPen pen = penFor(v);
            if (pen.style() == Qt::NoPen)
                continue;
            style.color = pen.color();
            // Qt allows a pen width of 0 for a hairline; it is drawn one logical pixel wide here,
            // which also keeps its dash lengths from becoming zero.
            style.width = pen.widthF() > 0 ? pen.widthF() : 1.0;
            if (pen.style() != Qt::SolidLine)
                for (qreal d : pen.dashPattern())
                    style.dashes.push_back(d * style.width);
        }
        const double y = snapLine(map.y(v), style.width, ctx.dpr);
        // Half a pixel of slack keeps a line at the plot's edge that snapping has moved slightly
        // outside.
        if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5)
            continue;
        strokeLine(painter, QLineF(plot.left(), y, plot.right(), y), style, ctx.dpr, map.paintingLeft() - style.width - 2,
                   map.paintingRight() + style.width + 2);
    }
}

CustomLayer::CustomLayer(QString name, Painter p, PointerHandler h)
    : Layer(std::move(name)), painter(std::move(p)), pointerHandler(std::move(h))
{
}

void CustomLayer::paint(QPainter &p, const PaintContext &ctx) const
{
    if (!painter || !ctx.map.isValid())
        return;
    // The callback may change any painter state; restoring it keeps the layers painted afterwards
    // unaffected.
    p.save();
    painter(p, ctx.map);
    p.restore();
}

bool CustomLayer::pointer(const PointerEvent &event, const CoordinateMap &map) const
{
    // Without a handler the event stays unclaimed.
    return pointerHandler && pointerHandler(event, map);
}

}  // namespace plot

namespace plot {

namespace {

bool sameLabel(const LineLabel &a, const LineLabel &b)
{
    // Covers every field of LineLabel; a field added there must be compared here too, or a change
    // to it would pass as unchanged.
    return a.text == b.text && a.color == b.color && a.font == b.font && a.background == b.background
           && a.paddingX == b.paddingX && a.paddingY == b.paddingY && a.radius == b.radius;
}

// kUnchangedLayer when `previous` is a layer of the same kind and name for which `same` holds.
template <typename L, typename Same>
std::optional<int> unchangedWhen(const L &layer, const Layer &previous, Same same)
{
    // The cast gives null for a layer of another kind, and `same` is then not called.
    const auto *p = dynamic_cast<const L *>(&previous);
    if (p && p->name() == layer.name() && same(*p))
        return kUnchangedLayer;
    return std::nullopt;
}

}  // namespace

std::optional<int> HLine::changedFrom(const Layer &previous) const
{
    // Compares everything paint() reads from the layer. A NaN value never equals itself, so such a
    // line is reported as changed.
    return unchangedWhen(*this, previous, [this](const HLine &p) {
        return p.value == value && p.color == color && p.width == width && p.dashes == dashes && sameLabel(p.label, label)
               && p.labelAlignment == labelAlignment && p.labelInset == labelInset;
    });
}

std::optional<int> VLine::changedFrom(const Layer &previous) const
{
    return unchangedWhen(*this, previous, [this](const VLine &p) {
        return p.value == value && p.color == color && p.width == width && p.dashes == dashes && sameLabel(p.label, label);
    });
}

std::optional<int> HBand::changedFrom(const Layer &previous) const
{
    return unchangedWhen(*this, previous, [this](const HBand &p) { return p.from == from && p.to == to && p.color == color; });
}

std::optional<int> VBand::changedFrom(const Layer &previous) const
{
    // Swapped ends count as a change although they paint the same band.
    return unchangedWhen(*this, previous, [this](const VBand &p) { return p.from == from && p.to == to && p.color == color; });
}

std::optional<int> GridSpec::changedFrom(const Layer &previous) const
{
    // A pen rule cannot be compared: a grid with one is painted again.
    return unchangedWhen(*this, previous,
                         [this](const GridSpec &p) { return !penFor && !p.penFor && p.color == color && p.width == width; });
}

}  // namespace plot

namespace plot {

namespace {

// How far a pan moved `now` from `before`, in logical pixels.
double markerPanShift(const PaintContext &before, const PaintContext &now)
{
    // Positive when the chart moved right; chart x 0 is also the anchor of HLine's dashes.
    return now.map.x(0) - before.map.x(0);
}

// A rectangle that stays in place while the picture around it moves: wrong where the moved
// picture put it and where it is.
void markerAddPinned(std::vector<QRectF> &damage, const QRectF &rect, double shift)
{
    if (rect.isEmpty())
        return;
    // With a shift of -30, a label at 150 to 200 was carried to 120 to 170: the first rectangle
    // draws it in place, the second clears the copy.
    damage.push_back(rect);
    damage.push_back(rect.translated(shift, 0));
}

}  // namespace

// A line across the plot looks the same after a pan (its dashes move with the chart); its label
// stays at the plot's end.
bool HLine::panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const
{
    // A subclass may paint more than this method knows of, so only the exact type answers for
    // itself. Returning true with no damage added means the shifted picture is right as it stands.
    if (typeid(*this) != typeid(HLine))
        return false;
    const CoordinateMap &map = now.map;
    if (label.text.isEmpty() || !map.isValid() || !std::isfinite(value))
        return true;
    const QRectF plot = map.plotRect();
    const double y = snapLine(map.y(value), width, now.dpr);
    if (y < plot.top() - width || y > plot.bottom() + width)
        return true;
    const double shift = markerPanShift(before, now);
    // The dashes move with the pan; the label stays at the plot's end.
    if (!label.text.isEmpty()) {
        const QSizeF box = labelBoxSize(cacheOf(now), label);
        // Side, top and left must be worked out exactly as in paint(), or the damage would miss
        // the label.
        const bool below = y - plot.top() < 0.2 * plot.height();
        const double top = below ? y + width / 2 + 2 : y - width / 2 - 2 - box.height();
        const double left = labelAlignment & Qt::AlignLeft ? plot.left() + labelInset : plot.right() - labelInset - box.width();
        // A glyph may reach a little beyond its advance.
        markerAddPinned(damage, QRectF(left, top, box.width(), box.height()).adjusted(-2, -1, 2, 1), shift);
    }
    return true;
}

// A line at a chart x moves with the pan; its label is kept inside the plot.
bool VLine::panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const
{
    if (typeid(*this) != typeid(VLine))
        return false;
    if (label.text.isEmpty())
        return true;
    const auto box = [&](const PaintContext &ctx, bool &clamped) {
        const CoordinateMap &map = ctx.map;
        const QRectF plot = map.plotRect();
        const double x = snapLine(map.x(value), width, ctx.dpr);
        const QSizeF size = labelBoxSize(cacheOf(ctx), label);
        const double free = x - size.width() / 2;
        const double left = std::clamp(free, plot.left(), std::max(plot.left(), plot.right() - size.width()));
        // std::clamp returns a value within the limits unchanged, so the exact comparison is
        // reliable.
        clamped = left != free;
        return QRectF(left - 2, plot.bottom() - size.height() - 2, size.width() + 4, size.height() + 4);
    };
    bool clampedBefore = false, clampedNow = false;
    const QRectF was = box(before, clampedBefore), is = box(now, clampedNow);
    // An unclamped label stays centred on its line and moves with it, so it needs no repair. In a
    // plot from 0 to 200 with a box 50 wide, a line going from 190 to 160 has its label clamped at
    // 150 before and free at 135 now; the shift carried the old one to 120, so both places are
    // damaged.
    if (clampedBefore || clampedNow) {
        damage.push_back(was.translated(markerPanShift(before, now), 0));
        damage.push_back(is);
    }
    return true;
}

bool HBand::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    // A band across the full width looks the same at any sideways shift.
    return typeid(*this) == typeid(HBand);
}

bool VBand::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    // The band's edges are chart x values and move with the picture.
    return typeid(*this) == typeid(VBand);
}

// Solid lines across the plot look the same after a pan; a pen rule may dash them.
bool GridSpec::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    return typeid(*this) == typeid(GridSpec) && !penFor;
}

}  // namespace plot
