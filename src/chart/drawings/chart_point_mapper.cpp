/*
 * Maps drawing anchors from time and price to screen positions and answers what lies under the
 * pointer. Times become fractional candle indexes and then x, prices become y, and segmentsOf
 * turns the mapped anchors into the lines of each tool. Hit testing builds on these same lines,
 * adding handles and box areas, so a change in the geometry moves the clickable area too.
 * claimsPointer sits on top and combines the active tool with the results of fibTargetAt and
 * drawingAt.
 */
#include "chart/drawings/chart_point_mapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawings {

namespace {

constexpr double kSingleCandleSpanMs = 60000.0;
constexpr double kFibHandleRadius = 22.0;
constexpr double kHandleRadius = 12.0;
constexpr double kSegmentHitDistance = 10.0;
constexpr double kTextBoxWidth = 180.0;
constexpr double kTextBoxHeight = 70.0;
constexpr double kBoxHitMargin = 8.0;

// Returns a reference either into the drawing or to a shared default, so it must not be kept
// longer than the drawing.
const FibSettings &mapperFibSettingsOf(const ChartDrawing &d)
{
    static const FibSettings defaults;
    return d.fib ? *d.fib : defaults;
}

std::vector<QPointF> mapperScreenAnchors(const ChartDrawing &d, const ChartPointMapper &mapper)
{
    std::vector<QPointF> out;
    out.reserve(d.points.size());
    for (const DrawingPoint &p : d.points)
        out.push_back(mapper.toScreen(p));
    return out;
}

void mapperAddRectangle(std::vector<ScreenSegment> &out, QPointF a, QPointF b)
{
    // The two missing corners; the four segments then run round the rectangle and close at a.
    const QPointF c(b.x(), a.y());
    const QPointF e(a.x(), b.y());
    out.push_back({a, c});
    out.push_back({c, b});
    out.push_back({b, e});
    out.push_back({e, a});
}

bool mapperNearTrendLine(const ChartDrawing &d, QPointF position, const ChartPointMapper &mapper)
{
    // The line between the anchors can be hit only while the trend option is on.
    if (d.tool != DrawingTool::Fibonacci || d.points.size() < 2 || !mapperFibSettingsOf(d).trend)
        return false;
    const ScreenSegment trend{mapper.toScreen(d.points[0]), mapper.toScreen(d.points[1])};
    return distanceToSegment(position, trend) < kSegmentHitDistance;
}

// The pointer refers to an entry of scene.drawings and is valid only as long as that entry is. An
// id that matches no drawing gives null, like no selection.
const ChartDrawing *mapperSelectedIn(const HitScene &scene)
{
    if (!scene.selectedId)
        return nullptr;
    for (const ChartDrawing &d : scene.drawings)
        if (d.id == *scene.selectedId)
            return &d;
    return nullptr;
}

} // namespace

// Gives a fractional candle index, extended in a straight line beyond both ends. The times must be
// in ascending order. For 1000, 2000 and 4000, time 3000 gives 1.5, time 5000 gives 2.5 and time 0
// gives -1.
double ChartPointMapper::timeToIndex(double time) const
{
    const std::size_t n = candleTimes.size();
    if (n == 0)
        return 0.0;
    // One candle has no spacing to measure, so a step of 60000 ms is assumed: a time 30000 ms
    // later gives 0.5.
    if (n == 1)
        return (time - candleTimes[0]) / kSingleCandleSpanMs;
    // The pair lo, lo + 1 with t[lo] <= time < t[lo + 1]; the first or last pair outside.
    std::size_t lo = 0;
    if (time >= candleTimes[n - 1]) {
        lo = n - 2;
    } else if (time > candleTimes[0]) {
        // Finds the first candle later than the time, so the one before it starts the pair. The
        // checks above keep the time strictly inside the range, which keeps both lo and lo + 1
        // valid.
        const auto upper = std::upper_bound(candleTimes.begin(), candleTimes.end(), time);
        lo = std::size_t(upper - candleTimes.begin()) - 1;
    }
    const double t0 = candleTimes[lo];
    const double t1 = candleTimes[lo + 1];
    // Two candles with the same time would otherwise divide by zero.
    if (t1 == t0)
        return double(lo);
    return double(lo) + (time - t0) / (t1 - t0);
}

QPointF ChartPointMapper::toScreen(const DrawingPoint &point) const
{
    const double n = double(candleTimes.size());
    // The 0.6 and 0.2 leave equal margins at both ends. With 10 candles, width 102, scale 1 and
    // offset 0, index 0 lands at 6 and index 9 at 96.
    const double x = (timeToIndex(point.time) + 0.6) / (n + 0.2) * width * scale + offset;
    // Screen y grows downwards, so topPrice maps to 0 and bottomPrice to the height; the two must
    // differ.
    const double y = (topPrice - point.price) / (topPrice - bottomPrice) * height;
    return {x, y};
}

// Clips the endless line through a and b to the view. Points are a + t * (b - a), and each axis
// narrows the range of t. For (10,10) and (20,20) in a view of 100 by 50, x allows -1 to 9 and y
// -1 to 4, giving (0,0) to (50,50).
std::optional<ScreenSegment> extendLine(QPointF a, QPointF b, double width, double height)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // Written as a negation so that NaN coordinates are refused along with points that coincide.
    if (!(dx * dx + dy * dy >= 1e-9))
        return std::nullopt;
    double tMin = -std::numeric_limits<double>::infinity();
    double tMax = std::numeric_limits<double>::infinity();
    const auto clipAxis = [&](double start, double direction, double extent) {
        if (std::fabs(direction) >= 1e-9) {
            const double t0 = (0.0 - start) / direction;
            const double t1 = (extent - start) / direction;
            tMin = std::max(tMin, std::min(t0, t1));
            tMax = std::min(tMax, std::max(t0, t1));
            return true;
        }
        // A line parallel to this axis's edges puts no limit on t; it is either within the extent
        // everywhere or nowhere.
        return start >= 0.0 && start <= extent;
    };
    if (!clipAxis(a.x(), dx, width) || !clipAxis(a.y(), dy, height))
        return std::nullopt;
    // An empty range means the line crosses the two bands at different places and never enters the
    // view.
    if (!(tMin <= tMax) || !std::isfinite(tMin) || !std::isfinite(tMax))
        return std::nullopt;
    return ScreenSegment{QPointF(a.x() + tMin * dx, a.y() + tMin * dy), QPointF(a.x() + tMax * dx, a.y() + tMax * dy)};
}

double distanceToSegment(QPointF position, const ScreenSegment &segment)
{
    const QPointF a = segment.first;
    const QPointF d = segment.second - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    double t = 0.0;
    // Projects the position onto the segment and clamps it to the ends. A segment of zero length
    // keeps t at 0, so the distance is to its single point.
    if (lengthSquared > 0.0)
        t = std::clamp(((position.x() - a.x()) * d.x() + (position.y() - a.y()) * d.y()) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + t * d;
    return std::hypot(position.x() - nearest.x(), position.y() - nearest.y());
}

std::vector<ScreenSegment> segmentsOf(const ChartDrawing &d, const ChartPointMapper &mapper)
{
    std::vector<ScreenSegment> out;
    const std::vector<QPointF> s = mapperScreenAnchors(d, mapper);
    switch (d.tool) {
    case DrawingTool::TrendLine:
    case DrawingTool::Pen:
        for (std::size_t i = 1; i < s.size(); ++i)
            out.push_back({s[i - 1], s[i]});
        break;
    case DrawingTool::Triangle:
        if (s.size() == 3) {
            out.push_back({s[0], s[1]});
            out.push_back({s[1], s[2]});
            out.push_back({s[2], s[0]});
        }
        break;
    case DrawingTool::Horizontal:
        if (!s.empty())
            out.push_back({QPointF(0.0, s[0].y()), QPointF(mapper.width, s[0].y())});
        break;
    case DrawingTool::Channel:
        if (s.size() == 3) {
            const QPointF a = s[0], b = s[1], c = s[2];
            // The vertical gap between the third anchor and the line through the first two. For
            // (0,0), (10,10) and (5,15) it is 15 - 5 = 10, so the second line is shifted by 10 and
            // the middle one by 5.
            const double dy = c.y() - (a.y() + (b.y() - a.y()) / (b.x() - a.x()) * (c.x() - a.x()));
            const QPointF shift(0.0, dy);
            for (const ScreenSegment &pair : {ScreenSegment{a, b}, ScreenSegment{a + shift, b + shift},
                                              ScreenSegment{a + shift / 2.0, b + shift / 2.0}}) {
                const std::optional<ScreenSegment> line = extendLine(pair.first, pair.second, mapper.width, mapper.height);
                // A line that misses the view keeps its unextended pair, so a channel still yields
                // three segments.
                out.push_back(line ? *line : pair);
            }
        }
        break;
    case DrawingTool::Measure:
    case DrawingTool::AngleRuler:
        if (s.size() == 2)
            out.push_back({s[0], s[1]});
        break;
    case DrawingTool::DatePriceRange:
    case DrawingTool::PriceRange:
        if (s.size() == 2)
            mapperAddRectangle(out, s[0], s[1]);
        break;
    case DrawingTool::DateRange:
        for (std::size_t i = 0; i < s.size() && i < 2; ++i)
            out.push_back({QPointF(s[i].x(), 0.0), QPointF(s[i].x(), mapper.height)});
        break;
    case DrawingTool::Fibonacci: {
        if (s.size() < 2)
            break;
        const FibSettings &fib = mapperFibSettingsOf(d);
        double left = fib.extendLeft ? 0.0 : std::min(s[0].x(), s[1].x());
        double right = fib.extendRight ? mapper.width : std::max(s[0].x(), s[1].x());
        // Must come before the clamping, which would squeeze levels lying wholly outside into
        // zero-length segments on the edge, where they could still be hit.
        if (right < 0.0 || left > mapper.width)
            break;
        left = std::clamp(left, 0.0, mapper.width);
        right = std::clamp(right, 0.0, mapper.width);
        for (const FibLevel &level : fib.levels) {
            if (!level.enabled)
                continue;
            // Only y is used; the first anchor's time just completes the point.
            const double y = mapper.toScreen({d.points[0].time, fibLevelPrice(d, level.ratio)}).y();
            out.push_back({QPointF(left, y), QPointF(right, y)});
        }
        break;
    }
    case DrawingTool::LongPosition:
    case DrawingTool::ShortPosition:
        // Entry, target and stop lines all span the x range of the first two anchors; the stop's
        // own time has no effect.
        if (s.size() == 3)
            for (const QPointF &level : s)
                out.push_back({QPointF(s[0].x(), level.y()), QPointF(s[1].x(), level.y())});
        break;
    case DrawingTool::Text:
    case DrawingTool::Cursor:
    case DrawingTool::Cross: break;
    }
    return out;
}

QPointF handlePosition(const ChartDrawing &d, int index, const ChartPointMapper &mapper)
{
    // A position plan has four handles for three anchors: 0 is the entry, 1 and 2 are the target
    // and stop prices placed at the entry's x, and 3 is the far end at the entry price.
    if (isPositionTool(d.tool) && d.points.size() == 3) {
        const QPointF entry = mapper.toScreen(d.points[0]);
        const QPointF target = mapper.toScreen(d.points[1]);
        const QPointF stop = mapper.toScreen(d.points[2]);
        switch (index) {
        case 1: return {entry.x(), target.y()};
        case 2: return {entry.x(), stop.y()};
        case 3: return {target.x(), entry.y()};
        default: return entry;
        }
    }
    // An index out of range falls back to the first anchor, or to the origin when there are no
    // points.
    if (index < 0 || std::size_t(index) >= d.points.size())
        return d.points.empty() ? QPointF() : mapper.toScreen(d.points[0]);
    return mapper.toScreen(d.points[std::size_t(index)]);
}

std::optional<int> handleAt(const ChartDrawing &d, QPointF position, const ChartPointMapper &mapper)
{
    int count = int(d.points.size());
    // A pen stroke offers only its first point as a handle, and a position plan without its three
    // anchors offers none.
    if (d.tool == DrawingTool::Pen)
        count = std::min(count, 1);
    else if (isPositionTool(d.tool))
        count = d.points.size() == 3 ? 4 : 0;
    const double radius = d.tool == DrawingTool::Fibonacci ? kFibHandleRadius : kHandleRadius;
    std::optional<int> best;
    double bestDistance = 0.0;
    for (int i = 0; i < count; ++i) {
        const QPointF h = handlePosition(d, i, mapper);
        const double distance = std::hypot(position.x() - h.x(), position.y() - h.y());
        // The nearest handle within the radius wins; at equal distance the lower index is kept.
        if (distance < radius && (!best || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ChartDrawing> drawingAt(const HitScene &scene, QPointF position)
{
    const double x = position.x();
    const double y = position.y();
    // Walks from the last drawing to the first, so the later one wins where drawings overlap.
    for (auto it = scene.drawings.rbegin(); it != scene.drawings.rend(); ++it) {
        const ChartDrawing &d = *it;
        // Handles count only on the selected drawing, and they can reach beyond its lines.
        if (scene.selectedId && d.id == *scene.selectedId && handleAt(d, position, scene.mapper))
            return d;
        if (mapperNearTrendLine(d, position, scene.mapper))
            return d;
        const std::vector<QPointF> s = mapperScreenAnchors(d, scene.mapper);
        if (d.tool == DrawingTool::Text && !s.empty()) {
            // Text has no segments, so this fixed box right of and below the anchor makes it
            // clickable.
            if (s[0].x() <= x && x < s[0].x() + kTextBoxWidth && s[0].y() <= y && y < s[0].y() + kTextBoxHeight)
                return d;
        }
        if ((d.tool == DrawingTool::Measure || d.tool == DrawingTool::DatePriceRange || d.tool == DrawingTool::PriceRange)
            && s.size() == 2) {
            // These tools can be hit anywhere inside their box, not just near an edge; the margin
            // keeps flat or narrow boxes reachable.
            const double left = std::min(s[0].x(), s[1].x()) - kBoxHitMargin;
            const double right = std::max(s[0].x(), s[1].x()) + kBoxHitMargin;
            const double top = std::min(s[0].y(), s[1].y()) - kBoxHitMargin;
            const double bottom = std::max(s[0].y(), s[1].y()) + kBoxHitMargin;
            if (left <= x && x < right && top <= y && y < bottom)
                return d;
        }
        if (d.tool == DrawingTool::DateRange && s.size() == 2) {
            // A date range has no vertical limits, so only x is compared.
            if (std::min(s[0].x(), s[1].x()) - kBoxHitMargin <= x && x <= std::max(s[0].x(), s[1].x()) + kBoxHitMargin)
                return d;
        }
        for (const ScreenSegment &segment : segmentsOf(d, scene.mapper))
            if (distanceToSegment(position, segment) < kSegmentHitDistance)
                return d;
    }
    return std::nullopt;
}

std::optional<ChartDrawing> fibTargetAt(const HitScene &scene, QPointF position)
{
    // Any other drawing tool is busy placing its own anchors, so a selected Fibonacci drawing does
    // not take the pointer from it.
    if (scene.tool != DrawingTool::Cross && scene.tool != DrawingTool::Cursor && scene.tool != DrawingTool::Fibonacci)
        return std::nullopt;
    const ChartDrawing *selected = mapperSelectedIn(scene);
    if (!selected || selected->tool != DrawingTool::Fibonacci || selected->locked)
        return std::nullopt;
    // Level lines are left out on purpose of this test: only a handle or the visible trend line
    // counts.
    if (handleAt(*selected, position, scene.mapper) || mapperNearTrendLine(*selected, position, scene.mapper))
        return *selected;
    return std::nullopt;
}

bool claimsPointer(const HitScene &scene, QPointF position)
{
    // Comes first because a selected Fibonacci drawing claims the pointer even under the cross
    // tool, which otherwise claims nothing. The cursor claims only positions over a drawing, and
    // the remaining tools claim every position.
    if (fibTargetAt(scene, position))
        return true;
    if (scene.tool == DrawingTool::Cross)
        return false;
    if (scene.tool == DrawingTool::Cursor)
        return drawingAt(scene, position).has_value();
    return true;
}

} // namespace drawings
