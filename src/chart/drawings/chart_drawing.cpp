/*
 * Converts drawing tools to and from their stored names, makes changed copies of drawings, and
 * decides whether a set of anchors is well formed for its tool. The anchor order set by the
 * validity check is relied on elsewhere: position plans hold entry, target and stop, and Fibonacci
 * prices are measured between the first two anchors.
 */
#include "chart/drawings/chart_drawing.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace drawings {

namespace {

// Indexed by the enum value, so the order must match DrawingTool exactly. A tool added to the enum
// and the count without a name here would leave a null pointer at the end.
constexpr std::array<const char *, kDrawingToolCount> kDrawingToolNames = {
    "cursor",     "cross",         "text",           "pen",        "trendLine", "horizontal",
    "channel",    "triangle",      "fibonacci",      "longPosition", "shortPosition",
    "datePriceRange", "priceRange", "dateRange",     "angleRuler", "measure",
};

// Zero, negative, infinite and NaN times all fail.
bool finiteTime(double t) { return std::isfinite(t) && t > 0.0 && t <= kMaxPointTime; }

} // namespace

QString toolName(DrawingTool tool) { return QString::fromLatin1(kDrawingToolNames[std::size_t(tool)]); }

std::optional<DrawingTool> toolFromName(const QString &name)
{
    for (int i = 0; i < kDrawingToolCount; ++i)
        if (name == QLatin1String(kDrawingToolNames[std::size_t(i)]))
            return DrawingTool(i);
    return std::nullopt;
}

// The default also gives 2 for the pen, cursor and cross, but isValidDrawing deals with those
// before it asks for a count.
int anchorCount(DrawingTool tool)
{
    switch (tool) {
    case DrawingTool::Text:
    case DrawingTool::Horizontal: return 1;
    case DrawingTool::Channel:
    case DrawingTool::Triangle:
    case DrawingTool::LongPosition:
    case DrawingTool::ShortPosition: return 3;
    default: return 2;
    }
}

bool isPositionTool(DrawingTool tool) { return tool == DrawingTool::LongPosition || tool == DrawingTool::ShortPosition; }

QString fibLineStyleName(FibLineStyle style)
{
    switch (style) {
    case FibLineStyle::Dashed: return QStringLiteral("dashed");
    case FibLineStyle::Dotted: return QStringLiteral("dotted");
    case FibLineStyle::Solid: break;
    }
    return QStringLiteral("solid");
}

const QStringList &timeframeUnits()
{
    static const QStringList units{QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("h"),
                                   QStringLiteral("d"), QStringLiteral("w"), QStringLiteral("M")};
    return units;
}

const std::vector<FibLevel> &defaultFibLevels()
{
    static const std::vector<FibLevel> levels{
        {0.0, true, 0xFF6D23F1},   {0.236, true, 0xFFAD17E9}, {0.382, true, 0xFFA61DEA}, {0.5, true, 0xFF3C86EE},
        {0.618, true, 0xFF2F9BF0}, {0.786, true, 0xFFEA41C4}, {1.0, true, 0xFFF255CC},   {1.382, false, 0xFF26C331},
        {1.618, false, 0xFF4BD759}, {2.618, false, 0xFFF59C12},
    };
    return levels;
}

ChartDrawing copyChartDrawing(const ChartDrawing &drawing, const DrawingChanges &changes)
{
    // Starting from a full copy carries over the tool and the unknown members, which
    // DrawingChanges cannot name.
    ChartDrawing out = drawing;
    if (changes.id)
        out.id = *changes.id;
    if (changes.points)
        out.points = *changes.points;
    if (changes.text)
        out.text = *changes.text;
    if (changes.color)
        out.color = *changes.color;
    // Replaces the settings as a whole, including their own unknown members, so a caller changing
    // one option must start from the existing settings.
    if (changes.fib)
        out.fib = changes.fib;
    if (changes.timeframe)
        out.timeframe = changes.timeframe;
    if (changes.locked)
        out.locked = *changes.locked;
    return out;
}

std::optional<QString> timeframeUnit(const QString &timeframe)
{
    // Digits must come before the unit and case matters: "15m" gives "m", "1M" gives "M", and "m"
    // alone gives none.
    static const QRegularExpression pattern(QStringLiteral("^\\d+([smhdwM])$"));
    const QRegularExpressionMatch match = pattern.match(timeframe);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool isValidDrawing(DrawingTool tool, const std::vector<DrawingPoint> &points)
{
    if (tool == DrawingTool::Cursor || tool == DrawingTool::Cross)
        return false;
    if (points.size() > std::size_t(kMaxPenPoints))
        return false;
    for (const DrawingPoint &p : points)
        if (!finiteTime(p.time) || !std::isfinite(p.price))
            return false;
    // A pen stroke has no fixed count, so it leaves before the exact comparison with anchorCount.
    if (tool == DrawingTool::Pen)
        return points.size() >= 2;
    if (int(points.size()) != anchorCount(tool))
        return false;
    switch (tool) {
    // The first two anchors must be at least one millisecond apart, because a channel's slope is
    // divided by their horizontal distance.
    case DrawingTool::Channel: return std::fabs(points[0].time - points[1].time) >= 1.0;
    case DrawingTool::Fibonacci: return points[0].price != points[1].price;
    case DrawingTool::LongPosition:
        // The target lies above the entry and the stop below it, for example entry 100, target
        // 120, stop 90. A short plan mirrors this.
        return points[1].price > points[0].price && points[0].price > points[2].price && points[2].price > 0.0;
    case DrawingTool::ShortPosition:
        return points[2].price > points[0].price && points[0].price > points[1].price && points[1].price > 0.0;
    default: return true;
    }
}

double fibLevelPrice(const ChartDrawing &drawing, double ratio)
{
    // at() throws std::out_of_range when the drawing has fewer than two anchors.
    const DrawingPoint &p0 = drawing.points.at(0);
    const DrawingPoint &p1 = drawing.points.at(1);
    // With anchors at 100 and 200, ratio 0.382 gives 200 + (100 - 200) * 0.382 = 161.8.
    return p1.price + (p0.price - p1.price) * ratio;
}

} // namespace drawings
