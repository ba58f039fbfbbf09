/*
 * Works out where a replay's prices, levels, markers, confidence dots and trades lie in a box, and
 * draws them there. The data goes one way: geometry() turns points and trades into pixel
 * positions, plotModel() wraps that result in a plot model with one custom layer, and
 * paintReplay() draws it when the layer is painted. paint() builds such a model and renders it at
 * once, while replayChartModel() hands one to another caller. The positions are fixed for the size
 * given to plotModel(), so the model has to be shown at that size. The stamp classes keep small
 * images, so repeated shapes are painted once and then copied.
 */
#include "widget_kit/charts/breakout_replay_painter.h"
#include "widget_kit/charts/breakout_replay_interface.h"
#include "widget_kit/charts/raster_target.h"

#include "core/number_format.h"
#include "plot/marker_layers.h"
#include "plot/paint_cache.h"
#include "plot/plot_model.h"
#include "plot/plot_renderer.h"
#include "settings/color_preferences.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <QLineF>

#include <algorithm>
#include <deque>
#include <vector>
#include <cmath>
#include <limits>
#include <string_view>

namespace widget_kit {

namespace {

// A box 200 high gives 144 to the prices and leaves 56 below them for the confidence dots.
constexpr double kPriceAreaShare = 0.72;
// The smallest value range: yOf() divides by the span, which would be zero when every price and
// level is equal.
constexpr double kMinSpan = 0.0000001;
// Added above and below: values from 100 to 200 are drawn in a range from 94 to 206.
constexpr double kPadShare = 0.06;

const QColor kPriceLineDefault(0x38, 0xBD, 0xF8);
const QColor kConfidenceDefault(0xA7, 0x8B, 0xFA);

// A list shorter than the points, an empty entry and a NaN or infinite one all give none, and the
// callers then leave the point out. A fraction outside 0 to 1 is passed on as it is.
std::optional<double> fractionAt(const std::vector<std::optional<double>> &fractions, qsizetype i)
{
    if (i < 0 || size_t(i) >= fractions.size() || !fractions[size_t(i)] || !std::isfinite(*fractions[size_t(i)]))
        return std::nullopt;
    return fractions[size_t(i)];
}

} // namespace

// Resolved afresh at each call. A plot model keeps the set it was built with, so a changed colour
// convention shows only in a new model.
BreakoutReplayColors replayColors()
{
    return {conventionUpColor(), conventionDownColor(),
            settings::chartRoleColor(settings::ChartColor::PriceLine, kPriceLineDefault),
            settings::chartRoleColor(settings::ChartColor::ConfidenceLine, kConfidenceDefault)};
}

// The value range has to be complete before any position is computed, since yOf() reads bottom,
// span and priceHeight. An early return leaves `drawn` false, which plotModel() takes as nothing
// to paint.
BreakoutReplayGeometry BreakoutReplayPainter::geometry(const QSizeF &size, const BreakoutReplayColors &colors) const
{
    BreakoutReplayGeometry g;
    const double w = size.width(), h = size.height();
    // Written as a negated test so that a NaN width or height is turned away too.
    if (!(w > 0) || !(h > 0))
        return g;
    // Starting from the inverted infinite range lets the first positive price set both ends.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    int prices = 0;
    for (const ReplayChartPoint &f : points) {
        if (f.price && *f.price > 0) {
            ++prices;
            lo = std::min(lo, *f.price);
            hi = std::max(hi, *f.price);
        }
    }
    // Support and resistance do not count here: levels without two prices draw nothing.
    if (prices < 2)
        return g;
    // Levels widen the range so that they stay inside the price area. Prices from 100 to 110 with
    // a support of 95 give 95 to 110, a pad of 0.9, and so a range from 94.1 to 110.9.
    for (const ReplayChartPoint &f : points) {
        for (const std::optional<double> &v : {f.support, f.resistance}) {
            if (v && *v > 0) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
        }
    }
    // With all values equal the pad is 0.000000006 and the span falls back to kMinSpan, so the
    // flat line lies 6 % above the bottom of the price area.
    const double pad = kPadShare * std::max(hi - lo, kMinSpan);
    g.drawn = true;
    g.bottom = lo - pad;
    g.span = std::max(hi + pad - g.bottom, kMinSpan);
    g.top = hi + pad;
    const double ph = kPriceAreaShare * h;
    g.priceHeight = ph;
    g.gridY = {0, ph / 4, ph / 2, 3 * ph / 4, ph};

    g.priceLine.reserve(qsizetype(points.size()));
    g.supportLine.reserve(qsizetype(points.size()));
    g.resistanceLine.reserve(qsizetype(points.size()));
    g.confidenceDots.reserve(points.size());
    for (qsizetype i = 0; i < qsizetype(points.size()); ++i) {
        const auto fx = fractionAt(xFractions, i);
        if (!fx)
            continue;
        const double x = *fx * w;
        const ReplayChartPoint &f = points[size_t(i)];
        // A missing value only leaves out its vertex: the line then joins the neighbours on both
        // sides instead of breaking.
        if (f.price)
            g.priceLine << QPointF(x, g.yOf(*f.price));
        if (f.support)
            g.supportLine << QPointF(x, g.yOf(*f.support));
        if (f.resistance)
            g.resistanceLine << QPointF(x, g.yOf(*f.resistance));
    }

    // Markers and dots need both an x and a price, unlike the level lines above, which take
    // whatever the point has.
    for (qsizetype i = 0; i < qsizetype(points.size()); ++i) {
        const auto fx = fractionAt(xFractions, i);
        const ReplayChartPoint &f = points[size_t(i)];
        if (!fx || !f.price)
            continue;
        const QPointF at(*fx * w, g.yOf(*f.price));
        // A marker stands only where an event begins or changes: the keys A, A, B, B, A give
        // markers at points 0, 2 and 4. The comparison is with the preceding point in the list,
        // even if that one was skipped for want of a price or an x.
        if (f.event && (i == 0 || !f.sameEvent(points[size_t(i - 1)]))) {
            // The early warning's direction stands in only while there is no breakout direction.
            // Any text but SHORT, the empty one included, takes the up colour.
            const QString &direction = f.direction.isEmpty() ? f.early : f.direction;
            const QColor dirColor = direction == QLatin1String("SHORT") ? colors.down : colors.up;
            g.markers.push_back({at, breakoutLevelLineStyle(f.status, dirColor, colorScheme), dirColor});
        }
        // A missing confidence counts as 0 and lies on the bottom edge, and 100 lies 8 pixels
        // below the price area. In a box 200 high the price area ends at 144, so a confidence of
        // 50 gives 200 - 0.5 * 48 = 176.
        const double c = std::clamp(f.confidence.value_or(0.0), 0.0, 100.0) / 100;
        g.confidenceDots.emplace_back(at.x(), h - c * (h - ph - 8));
    }

    // An index outside the points, such as the default -1, leaves both hover members empty. A
    // selected point without a price still gets its vertical line, but no ring.
    if (selectedIndex >= 0 && size_t(selectedIndex) < points.size()) {
        if (const auto fx = fractionAt(xFractions, selectedIndex)) {
            g.hoverX = *fx * w;
            if (const auto price = points[size_t(selectedIndex)].price)
                g.hoverRing = QPointF(*g.hoverX, g.yOf(*price));
        }
    }

    // front() and back() are valid here because at least two points had a price.
    const std::optional<qint64> first = points.front().timeMs;
    const std::optional<qint64> last = points.back().timeMs;
    // A trade has no x fraction of its own, so its x comes from its time between the first and
    // last point: an entry 250 ms into a window of 1000 ms lies at 100 in a box 400 wide. The
    // strict comparison keeps the division from being by zero.
    if (first && last && *last > *first) {
        for (const ReplayChartTrade &t : trades) {
            const auto at = t.entryMs;
            const auto price = t.entryPrice;
            // Entries exactly at either end of the window are kept.
            if (!at || !price || *at < *first || *at > *last)
                continue;
            const double x = double(*at - *first) / double(*last - *first) * w;
            const double y = g.yOf(*price);
            BreakoutReplayGeometry::Trade trade;
            trade.isLong = t.isLong;
            // y grows downwards, so a long's apex at y - 7 points up and a short's at y + 7 points
            // down. The apex has to be the first vertex, as TriangleStamps places its image by it.
            if (trade.isLong) {
                trade.triangle << QPointF(x, y - 7) << QPointF(x - 5, y + 3) << QPointF(x + 5, y + 3);
                trade.color = colors.up;
            } else {
                trade.triangle << QPointF(x, y + 7) << QPointF(x - 5, y - 3) << QPointF(x + 5, y - 3);
                trade.color = colors.down;
            }
            g.trades.push_back(std::move(trade));
        }
    }
    return g;
}

namespace {

// A wide polyline goes out as separate square-capped segments: the raster engine draws those
// directly, where a joined polyline goes through its stroker at several microseconds a segment.
// The caps overlap at every joint and close it as a round join would at these widths.
void strokeLine(QPainter &p, const QPolygonF &line, const QColor &color, double width)
{
    if (line.size() < 2)
        return;
    RasterTarget raster(p);
    // The column path needs one logical pixel down to equal the raster's scale in device pixels. A
    // painter that is flipped or stretched vertically goes on to the segments below.
    if (raster.isValid() && raster.deviceY(1) - raster.deviceY(0) == raster.scale()) {
        // Into an image the line goes a span per pixel column, as the sparkline's does: the
        // stroker takes several microseconds a segment for a pen this wide.
        blendPolylineByColumn(raster, line.constData(), size_t(line.size()), qPremultiply(color.rgba()), width, true);
        return;
    }
    // Kept per thread so that its memory is reused from line to line, hence the clear() before
    // each use.
    thread_local std::vector<QLineF> segments;
    segments.clear();
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF &from = line[i - 1], &to = line[i];
        // A level often holds for many points: a run at one height goes out as one segment.
        if (!segments.empty()) {
            QLineF &last = segments.back();
            // (0,50)-(10,50) followed by (10,50)-(20,50) becomes (0,50)-(20,50). The product of
            // the x steps must be positive: for a step back from 10 to 5, moving the end would cut
            // off the stretch already covered, so it stays a segment of its own.
            if (last.p2() == from && last.y1() == last.y2() && from.y() == to.y()
                && (last.x2() - last.x1()) * (to.x() - from.x()) > 0) {
                last.setP2(to);
                continue;
            }
        }
        segments.emplace_back(from, to);
    }
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLines(segments.data(), int(segments.size()));
}

// A filled dot from the plot engine's cache of pre-painted dots, looked up once for many points.
class DotStamp {
public:
    DotStamp(plot::PaintCache &cache, const QColor &color, double radius, double dpr)
        : m_image(cache.dot(color.rgba(), radius, dpr)), m_size(m_image.width() / dpr, m_image.height() / dpr)
    {
    }
    void paint(QPainter &p, const QPointF &at) const
    {
        // The target rectangle is in logical pixels and centred on the point without rounding, so
        // a dot may lie between device pixels.
        p.drawImage(QRectF(at.x() - m_size.width() / 2, at.y() - m_size.height() / 2, m_size.width(), m_size.height()),
                    m_image);
    }

private:
    // Has to be declared before m_size, whose initialiser reads this image's width and height.
    QImage m_image;
    QSizeF m_size;
};

// The status markers as images: a replay holds many markers of a few looks, and each look is
// painted once per paint. A stamp's centre lies on a device pixel corner, so a marker lands on
// whole device pixels, within half a pixel of its point.
class MarkerStamps {
public:
    explicit MarkerStamps(double dpr) : m_dpr(dpr) {}

    void paint(QPainter &p, const PointMarker &marker, const QPointF &at)
    {
        const Stamp &s = stampOf(marker);
        p.drawImage(QPointF(at.x() - s.half, at.y() - s.half), s.image);
    }

private:
    struct Stamp {
        PointMarker marker;
        QImage image;
        double half = 0;  // logical pixels from the image's edge to the marker's centre
    };

    // Returns the stamp of an equal marker or paints a new one. A linear search is enough for the
    // few looks of one paint.
    const Stamp &stampOf(const PointMarker &marker)
    {
        for (const Stamp &s : m_stamps)
            if (s.marker == marker)
                return s;
        // The fill's extent plus the ring's whole width, and a pixel for the antialiased edge.
        const double fill = marker.shape == PointMarker::Shape::Circle ? marker.size : marker.size / 2;
        // The size is a circle's radius but the full width of other shapes. A circle of size 4
        // with a ring of 1.5 needs 4 + 1.5 + 1 = 6.5, which at a ratio of 2 makes half = 13 and an
        // image of 26 by 26 device pixels.
        const double extent = std::abs(fill) + (marker.hasRing() ? std::abs(marker.ringWidth) : 0) + 1;
        const int half = std::max(1, int(std::ceil(extent * m_dpr)));
        QImage image(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(m_dpr);
        {
            // The inner block ends this painter before the image is moved into the list; an image
            // must not change hands while a painter is active on it.
            QPainter q(&image);
            paintPointMarker(q, marker, QPointF(half / m_dpr, half / m_dpr));
        }
        m_stamps.push_back({marker, std::move(image), half / m_dpr});
        return m_stamps.back();
    }

    double m_dpr = 1;
    std::deque<Stamp> m_stamps;  // references stay valid as looks are added
};

// The trade triangles as images, one per shape and colour (a replay's trades come in two), placed
// like the marker stamps: the first vertex on a device pixel corner, within half a pixel.
class TriangleStamps {
public:
    explicit TriangleStamps(double dpr) : m_dpr(dpr) {}

    void paint(QPainter &p, const QPolygonF &triangle, const QColor &color)
    {
        if (triangle.isEmpty())
            return;
        const QPointF origin = triangle.front();
        // Moved so that its first vertex is the origin, a triangle matches others of its shape
        // wherever they stand, and one image serves them all.
        const Stamp &s = stampOf(triangle.translated(-origin), color);
        p.drawImage(origin + s.offset, s.image);
    }

private:
    struct Stamp {
        QPolygonF shape;  // the triangle with its first vertex at (0, 0)
        QRgb color = 0;
        QImage image;
        QPointF offset;  // from the first vertex to the image's top left, whole device pixels
    };

    const Stamp &stampOf(const QPolygonF &shape, const QColor &color)
    {
        for (const Stamp &s : m_stamps)
            if (s.color == color.rgba() && s.shape == shape)
                return s;
        const QRectF box = shape.boundingRect();
        // Rounded outwards with a spare pixel on each side for the antialiased edge. A long's
        // triangle spans -5 to 5 across and 0 to 10 down, so at a ratio of 1 the image is 12 by 12
        // and its offset is (-6, -1).
        const int left = int(std::floor(box.left() * m_dpr)) - 1, top = int(std::floor(box.top() * m_dpr)) - 1;
        const int right = int(std::ceil(box.right() * m_dpr)) + 1, bottom = int(std::ceil(box.bottom() * m_dpr)) + 1;
        QImage image(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(m_dpr);
        const QPointF offset(left / m_dpr, top / m_dpr);
        {
            // As with the markers, the painter has to end before the image is moved.
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            q.drawConvexPolygon(shape.translated(-offset));
        }
        m_stamps.push_back({shape, color.rgba(), std::move(image), offset});
        return m_stamps.back();
    }

    double m_dpr = 1;
    std::deque<Stamp> m_stamps;
};

// Paints the replay's geometry inside the plot rectangle of `map`.
struct ReplayLook {
    // The layer holds a copy of these settings, so it can be painted after the replay painter is
    // gone.
    double labelFontSize = 10;
    QColor gridColor, labelColor;
};

// The order of the steps is the stacking order: grid, lines, markers, confidence dots, hover line
// and ring, trades, and the two labels on top. The painter's origin has to be the plot's top left
// already, and its pen, brush and font are left changed.
void paintReplay(QPainter &p, const ReplayLook &replay, const BreakoutReplayGeometry &g,
                 const BreakoutReplayColors &colors, const QSizeF &size, plot::PaintCache &cache, double dpr)
{
    const double w = size.width();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(replay.gridColor, 1));
    for (double y : g.gridY)
        p.drawLine(QPointF(0, y), QPointF(w, y));
    strokeLine(p, g.priceLine, colors.priceLine, 2.2);
    strokeLine(p, g.supportLine, colors.up, 1.2);
    strokeLine(p, g.resistanceLine, colors.down, 1.2);
    MarkerStamps stamps(dpr);
    for (const auto &m : g.markers) {
        if (m.marker)
            stamps.paint(p, *m.marker, m.at);
        else
            DotStamp(cache, m.dotColor, 3, dpr).paint(p, m.at);
    }
    const DotStamp confidence(cache, colors.confidence, 1.5, dpr);
    for (const QPointF &dot : g.confidenceDots)
        confidence.paint(p, dot);
    if (g.hoverX) {
        QColor line = replay.labelColor;
        // Scales the colour's own alpha: 0.8 becomes 0.6.
        line.setAlphaF(line.alphaF() * 0.75);
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(*g.hoverX, 0), QPointF(*g.hoverX, size.height()));
        if (g.hoverRing) {
            p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(*g.hoverRing, 5, 5);
        }
    }
    TriangleStamps triangles(dpr);
    for (const auto &t : g.trades)
        triangles.paint(p, t.triangle, t.color);
    QFont font = p.font();
    // Qt accepts no pixel size below 1, and a font size under 0.5 would round to 0.
    font.setPixelSize(std::max(1, int(std::lround(replay.labelFontSize))));
    p.setFont(font);
    p.setPen(replay.labelColor);
    const QFontMetricsF fm(font);
    // drawText() takes the baseline, so the ascent is added to keep the upper label 2 pixels below
    // the top, and the descent is taken off to keep the lower one 2 pixels above the price area's
    // end.
    p.drawText(QPointF(2, 2 + fm.ascent()), numtext::formatAmount(g.top));
    p.drawText(QPointF(2, g.priceHeight - 2 - fm.descent()), numtext::formatAmount(g.bottom));
}

} // namespace

// The layer shares ownership of the geometry and the dot cache, so the model depends on nothing of
// this painter, and the cached dots last from one paint of the model to the next.
std::shared_ptr<const plot::PlotModel> BreakoutReplayPainter::plotModel(const QSizeF &size) const
{
    const BreakoutReplayColors colors = replayColors();
    auto g = std::make_shared<const BreakoutReplayGeometry>(geometry(size, colors));
    auto model = std::make_shared<plot::PlotModel>();
    if (!g->drawn)
        return model;
    // The price area spans the top 72 % of the box; the band below it carries the confidence trace.
    const double below = g->span * (size.height() - g->priceHeight) / g->priceHeight;
    // Extending the range downwards makes the plot's own y scale agree with yOf(). With a span of
    // 72 in a box 100 high, the price area is 72 high, `below` is 28, and one unit is one pixel in
    // both.
    model->bounds = {0, 1, g->bottom - below, g->bottom + g->span};
    const ReplayLook look{labelFontSize, gridColor, labelColor};
    auto cache = std::make_shared<plot::PaintCache>();
    model->layers.push_back(std::make_shared<plot::CustomLayer>(
        QStringLiteral("breakout-replay"), [look, g, colors, cache](QPainter &p, const plot::CoordinateMap &map) {
            const QRectF box = map.plotRect();
            // The geometry is counted from (0, 0), while the plot rectangle may start elsewhere.
            p.translate(box.topLeft());
            const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            paintReplay(p, look, *g, colors, box.size(), *cache, dpr);
        }));
    return model;
}

void BreakoutReplayPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const auto model = plotModel(size);
    if (!model->bounds.isValid())
        return;
    plot::PaintCache cache;
    const plot::CoordinateMap map = plot::coordinateMapFor(*model, plot::Matrix4::identity(), size);
    // The layer translates the painter and changes its pen, brush and font, so the caller's state
    // is put back afterwards.
    painter.save();
    plot::paintBase(painter, *model, map, size, painter.device() ? painter.device()->devicePixelRatioF() : 1.0, cache);
    painter.restore();
}

// The input is copied into a temporary painter; neither has to outlive the call, as the model
// holds its own geometry.
std::shared_ptr<const plot::PlotModel> replayChartModel(const ReplayChartInput &input, const QSizeF &size)
{
    BreakoutReplayPainter painter;
    painter.labelFontSize = input.labelFontSize;
    painter.points = input.points;
    painter.xFractions = input.xFractions;
    painter.trades = input.trades;
    painter.selectedIndex = -1;
    painter.colorScheme = {input.surface, input.error};
    painter.gridColor = input.gridColor;
    painter.labelColor = input.labelColor;
    return painter.plotModel(size);
}

} // namespace widget_kit
