#pragma once
// The records of the drawing tools: the tool kinds, one drawing with its anchors, and the
// Fibonacci options and levels. Records are values; a change makes a new record through the copy
// operations. Colours are 32-bit ARGB, times milliseconds since the epoch (UTC) as doubles.
//
// Members a newer version of the application wrote and this one does not know are kept in
// `unknown` (in the order they came) and written back after the known keys, so that an edit here
// never strips what another device added.
#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace drawings {

// The order is the order of the tool buttons.
enum class DrawingTool {
    Cursor,
    Cross,
    Text,
    Pen,
    TrendLine,
    Horizontal,
    Channel,
    Triangle,
    Fibonacci,
    LongPosition,
    ShortPosition,
    DatePriceRange,
    PriceRange,
    DateRange,
    AngleRuler,
    Measure,
};
inline constexpr int kDrawingToolCount = 16;

// The JSON name of a tool ("trendLine"), and the tool of a name (none for an unknown one).
QString toolName(DrawingTool tool);
std::optional<DrawingTool> toolFromName(const QString &name);
// 1 for text and horizontal lines; 3 for channels, triangles and position plans; else 2.
int anchorCount(DrawingTool tool);
bool isPositionTool(DrawingTool tool);

enum class FibLineStyle { Solid, Dashed, Dotted };
QString fibLineStyleName(FibLineStyle style);

inline constexpr quint32 kDefaultDrawingColor = 0xFF26A69A;
inline constexpr quint32 kDefaultFibColor = 0xFF42A5F5;
inline constexpr int kMaxPenPoints = 1000;
inline constexpr int kMaxDrawingText = 200;
inline constexpr double kMaxPointTime = 1e15;

struct DrawingPoint {
    double time = 0.0;   // epoch milliseconds
    double price = 0.0;
    bool operator==(const DrawingPoint &) const = default;
};

struct FibLevel {
    double ratio = 0.0;
    bool enabled = true;
    quint32 color = kDefaultFibColor;
    bool operator==(const FibLevel &) const = default;
};

// The unit letters a shared Fibonacci drawing can be shown on, in set order.
const QStringList &timeframeUnits();
// The ten levels a new Fibonacci drawing starts with.
const std::vector<FibLevel> &defaultFibLevels();

// Initialised as a new drawing's options (initFibSettings); the reader's defaults differ in places.
struct FibSettings {
    bool extendLeft = true;
    bool extendRight = true;
    bool price = true;
    bool percent = true;
    bool decimal = false;
    bool right = false;
    bool trend = true;
    bool background = false;
    bool oneColor = false;
    bool shared = false;
    double width = 1.0;
    double backgroundOpacity = 0.12;
    double opacity = 1.0;
    FibLineStyle style = FibLineStyle::Solid;
    quint32 backgroundColor = kDefaultFibColor;
    std::set<QString> groups = std::set<QString>(timeframeUnits().begin(), timeframeUnits().end());
    std::vector<FibLevel> levels = defaultFibLevels();
    json::Object unknown;

    bool operator==(const FibSettings &) const = default;
};

struct ChartDrawing {
    QString id;
    DrawingTool tool = DrawingTool::TrendLine;
    std::vector<DrawingPoint> points;
    QString text;
    quint32 color = kDefaultDrawingColor;
    std::optional<FibSettings> fib;
    std::optional<QString> timeframe;  // none: every timeframe
    bool locked = false;
    json::Object unknown;

    bool operator==(const ChartDrawing &) const = default;
};

// The fields a copy replaces; what is not given is kept (so `fib` and `timeframe` cannot be
// cleared by a copy). The tool never changes.
struct DrawingChanges {
    std::optional<QString> id;
    std::optional<std::vector<DrawingPoint>> points;
    std::optional<QString> text;
    std::optional<quint32> color;
    std::optional<FibSettings> fib;
    std::optional<QString> timeframe;
    std::optional<bool> locked;
};
ChartDrawing copyChartDrawing(const ChartDrawing &drawing, const DrawingChanges &changes);

// The unit letter of a timeframe such as "15m" or "1M"; none for any other text.
std::optional<QString> timeframeUnit(const QString &timeframe);

// Whether the anchors make a well-formed drawing of the tool.
bool isValidDrawing(DrawingTool tool, const std::vector<DrawingPoint> &points);

// A level's price: ratio 0 at the second anchor, 1 at the first.
double fibLevelPrice(const ChartDrawing &drawing, double ratio);

} // namespace drawings
