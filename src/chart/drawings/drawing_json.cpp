/*
 * Turns drawings and their Fibonacci settings into JSON objects and reads them back. Reading is
 * strict about what a drawing consists of, so a wrong id, tool or point refuses the whole entry,
 * and lenient about options, where an unusable value falls back to a fixed one by itself. Members
 * whose keys are not in the two key tables travel in `unknown` and are written last, so they
 * survive a read followed by a write. Both directions share the number and colour helpers.
 */
#include "chart/drawings/drawing_json.h"

#include <algorithm>
#include <cmath>

namespace drawings {

namespace {

// One more than a drawing may hold: with the extra point read, drawingFromJson can tell a list
// that is too long from one that is just full, without going through the rest of it.
constexpr int kMaxReadPoints = kMaxPenPoints + 1;
// Counts the list entries looked at, unusable ones included, so the entries after the 24th are not
// read.
constexpr int kMaxFibLevels = 24;
constexpr double kMaxFibRatio = 10.0;
// Below this size a double holds each whole number exactly, and the cast to a 64-bit integer
// cannot overflow.
constexpr double kIntegralLimit = 9007199254740992.0;  // 2^53

// The keys drawingToJson writes from fields. A key added there must be added here too: otherwise
// its old value is also read into `unknown`, which is written last, and replaces the new one.
const char *const kDrawingKeys[] = {"id", "tool", "points", "text", "color", "fib", "timeframe", "locked"};
const char *const kFibKeys[] = {"extendLeft", "extendRight", "width",      "style",   "price",
                                "percent",    "decimal",     "right",      "trend",   "background",
                                "backgroundColor", "backgroundOpacity", "oneColor", "opacity", "shared",
                                "groups",     "levels"};

template <std::size_t N>
bool drawingJsonKnownKey(boost::json::string_view key, const char *const (&known)[N])
{
    for (const char *k : known)
        if (key == k)
            return true;
    return false;
}

// Copies the members outside the table, in the order they came.
template <std::size_t N>
json::Object drawingJsonUnknownMembers(const json::Object &object, const char *const (&known)[N])
{
    json::Object out;
    for (const auto &member : object)
        if (!drawingJsonKnownKey(member.key(), known))
            out[member.key()] = member.value();
    return out;
}

// Boost.JSON keeps a number as one of three kinds depending on its text: 5 is signed, 5.0 is a
// double, and a whole number too large for the signed type is unsigned.
bool isJsonNumber(const json::Value &v) { return v.is_int64() || v.is_uint64() || v.is_double(); }

// Expects a value that isJsonNumber accepted; the last line reads whatever is neither kind of
// integer as a double.
double jsonNumber(const json::Value &v)
{
    if (v.is_int64())
        return double(v.get_int64());
    if (v.is_uint64())
        return double(v.get_uint64());
    return v.get_double();
}

// An absent key and a value of another type give the same empty result, so callers state their
// default once, with value_or.
std::optional<bool> drawingJsonBool(const json::Object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_bool())
        return std::nullopt;
    return it->value().get_bool();
}

std::optional<double> drawingJsonFinite(const json::Object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !isJsonNumber(it->value()))
        return std::nullopt;
    const double v = jsonNumber(it->value());
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The pointer leads into the object and holds only while the object lives and is not changed.
const json::Value *drawingJsonMember(const json::Object &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

} // namespace

// For example 65000.0 is written as 65000 and 0.5 stays a double; 2^53 itself also stays a double,
// because the limit is exclusive.
json::Value numberToJson(double value)
{
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < kIntegralLimit)
        return json::Value(std::int64_t(value));
    return json::Value(value);
}

std::optional<quint32> colorFromJson(const json::Value *value)
{
    if (!value)
        return std::nullopt;
    // Both integer kinds are accepted, since the kind depends on how the value was made. The range
    // is tested in 64 bits before narrowing, so 4294967296 gives none instead of wrapping to 0. A
    // double such as 255.0 gives none as well.
    if (value->is_int64()) {
        const std::int64_t v = value->get_int64();
        if (v >= 0 && v <= 0xFFFFFFFFll)
            return quint32(v);
    } else if (value->is_uint64()) {
        const std::uint64_t v = value->get_uint64();
        if (v <= 0xFFFFFFFFull)
            return quint32(v);
    }
    return std::nullopt;
}

json::Object fibSettingsToJson(const FibSettings &s)
{
    json::Object o;
    o["extendLeft"] = s.extendLeft;
    o["extendRight"] = s.extendRight;
    o["width"] = numberToJson(s.width);
    o["style"] = json::str(fibLineStyleName(s.style));
    o["price"] = s.price;
    o["percent"] = s.percent;
    o["decimal"] = s.decimal;
    o["right"] = s.right;
    o["trend"] = s.trend;
    o["background"] = s.background;
    o["backgroundColor"] = std::int64_t(s.backgroundColor);
    o["backgroundOpacity"] = numberToJson(s.backgroundOpacity);
    o["oneColor"] = s.oneColor;
    o["opacity"] = numberToJson(s.opacity);
    o["shared"] = s.shared;
    json::Array groups;
    // Walks the list of units and not the set, so the order written follows that list and equal
    // settings give equal text.
    for (const QString &unit : timeframeUnits())
        if (s.groups.count(unit))
            groups.push_back(json::str(unit));
    for (const QString &other : s.groups)  // never made here, kept when given
        if (!timeframeUnits().contains(other))
            groups.push_back(json::str(other));
    o["groups"] = std::move(groups);
    json::Array levels;
    for (const FibLevel &level : s.levels) {
        json::Object l;
        l["ratio"] = numberToJson(level.ratio);
        l["enabled"] = level.enabled;
        l["color"] = std::int64_t(level.color);
        levels.push_back(std::move(l));
    }
    o["levels"] = std::move(levels);
    // Assignment by key would replace a member written above; the reader prevents that by leaving
    // the keys of kFibKeys out of `unknown`.
    for (const auto &member : s.unknown)
        o[member.key()] = member.value();
    return o;
}

json::Object drawingToJson(const ChartDrawing &d)
{
    json::Object o;
    o["id"] = json::str(d.id);
    o["tool"] = json::str(toolName(d.tool));
    json::Array points;
    points.reserve(d.points.size());
    for (const DrawingPoint &p : d.points) {
        json::Array pair;
        pair.push_back(numberToJson(p.time));
        pair.push_back(numberToJson(p.price));
        points.push_back(std::move(pair));
    }
    o["points"] = std::move(points);
    o["text"] = json::str(d.text);
    o["color"] = std::int64_t(d.color);
    // Left out when absent, not written as null.
    if (d.fib)
        o["fib"] = fibSettingsToJson(*d.fib);
    if (d.timeframe)
        o["timeframe"] = json::str(*d.timeframe);
    o["locked"] = d.locked;
    for (const auto &member : d.unknown)
        o[member.key()] = member.value();
    return o;
}

FibSettings fibSettingsFromJson(const json::Value &value)
{
    FibSettings s;
    if (!value.is_object())
        return s;
    const json::Object &o = value.get_object();

    // Gathered apart from the settings, because the list is replaced as a whole when no level in
    // it is enabled.
    std::vector<FibLevel> levels;
    if (const json::Value *list = drawingJsonMember(o, "levels"); list && list->is_array()) {
        const json::Array &entries = list->get_array();
        const std::size_t count = std::min<std::size_t>(entries.size(), kMaxFibLevels);
        for (std::size_t i = 0; i < count; ++i) {
            if (!entries[i].is_object())
                continue;
            const json::Object &entry = entries[i].get_object();
            const std::optional<double> ratio = drawingJsonFinite(entry, "ratio");
            // Levels from -10 to 10 stay, both ends included; a ratio of 10.5 drops that level and
            // leaves the others.
            if (!ratio || std::fabs(*ratio) > kMaxFibRatio)
                continue;
            FibLevel level;
            level.ratio = *ratio;
            level.enabled = drawingJsonBool(entry, "enabled").value_or(true);
            level.color = colorFromJson(drawingJsonMember(entry, "color")).value_or(kDefaultFibColor);
            levels.push_back(level);
        }
    }
    // Also false for an empty list, so a missing list, one without usable levels and one with
    // every level switched off all give the default levels.
    const bool anyEnabled = std::any_of(levels.begin(), levels.end(), [](const FibLevel &l) { return l.enabled; });
    s.levels = anyEnabled ? std::move(levels) : defaultFibLevels();

    s.extendLeft = drawingJsonBool(o, "extendLeft").value_or(true);
    s.extendRight = drawingJsonBool(o, "extendRight").value_or(true);
    s.price = drawingJsonBool(o, "price").value_or(true);
    s.percent = drawingJsonBool(o, "percent").value_or(false);
    s.decimal = drawingJsonBool(o, "decimal").value_or(true);
    s.right = drawingJsonBool(o, "right").value_or(false);
    s.trend = drawingJsonBool(o, "trend").value_or(true);
    s.background = drawingJsonBool(o, "background").value_or(false);
    s.oneColor = drawingJsonBool(o, "oneColor").value_or(false);
    s.shared = drawingJsonBool(o, "shared").value_or(false);

    // A number outside the range moves to the nearer end, and anything else gives the fallback: a
    // width of 12 reads as 5, a width given as text reads as 1.
    const auto clamped = [&](const char *key, double lo, double hi, double fallback) {
        const std::optional<double> v = drawingJsonFinite(o, key);
        return v ? std::clamp(*v, lo, hi) : fallback;
    };
    s.width = clamped("width", 0.5, 5.0, 1.0);
    s.opacity = clamped("opacity", 0.1, 1.0, 0.75);
    s.backgroundOpacity = clamped("backgroundOpacity", 0.0, 1.0, 0.12);

    // The name must match exactly; any other leaves the line solid.
    s.style = FibLineStyle::Solid;
    if (const json::Value *style = drawingJsonMember(o, "style"); style && style->is_string()) {
        const QString name = json::toQString(style->get_string());
        for (FibLineStyle candidate : {FibLineStyle::Solid, FibLineStyle::Dashed, FibLineStyle::Dotted})
            if (fibLineStyleName(candidate) == name)
                s.style = candidate;
    }
    s.backgroundColor = colorFromJson(drawingJsonMember(o, "backgroundColor")).value_or(kDefaultFibColor);

    // An array replaces the default groups even when it is empty; without one the groups of a new
    // FibSettings stay.
    if (const json::Value *groups = drawingJsonMember(o, "groups"); groups && groups->is_array()) {
        s.groups.clear();
        for (const json::Value &g : groups->get_array())
            if (g.is_string())
                if (const QString unit = json::toQString(g.get_string()); timeframeUnits().contains(unit))
                    s.groups.insert(unit);
    }
    s.unknown = drawingJsonUnknownMembers(o, kFibKeys);
    return s;
}

// The checks that refuse an entry all come before the options are read, so from the colour on
// nothing can fail.
std::optional<ChartDrawing> drawingFromJson(const json::Value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const json::Object &o = value.get_object();
    const json::Value *id = drawingJsonMember(o, "id");
    const json::Value *tool = drawingJsonMember(o, "tool");
    const json::Value *points = drawingJsonMember(o, "points");
    if (!id || !id->is_string() || !tool || !tool->is_string() || !points || !points->is_array())
        return std::nullopt;
    const std::optional<DrawingTool> kind = toolFromName(json::toQString(tool->get_string()));
    // These two are tools without a drawing of their own; the layer places no points for them
    // either.
    if (!kind || *kind == DrawingTool::Cursor || *kind == DrawingTool::Cross)
        return std::nullopt;

    ChartDrawing d;
    d.id = json::toQString(id->get_string());
    d.tool = *kind;
    const json::Array &entries = points->get_array();
    const std::size_t count = std::min<std::size_t>(entries.size(), kMaxReadPoints);
    d.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // One malformed point refuses the whole drawing, since leaving it out would shift the
        // meaning of the points after it.
        if (!entries[i].is_array())
            return std::nullopt;
        const json::Array &pair = entries[i].get_array();
        if (pair.size() != 2 || !isJsonNumber(pair[0]) || !isJsonNumber(pair[1]))
            return std::nullopt;
        const double time = jsonNumber(pair[0]);
        const double price = jsonNumber(pair[1]);
        // A time must be above zero and at most kMaxPointTime; a price may be any finite number,
        // negative ones included.
        if (!std::isfinite(time) || !std::isfinite(price) || time <= 0.0 || time > kMaxPointTime)
            return std::nullopt;
        d.points.push_back({time, price});
    }
    if (const json::Value *text = drawingJsonMember(o, "text"); text && text->is_string())
        d.text = json::toQString(text->get_string());
    // A list longer than kMaxPenPoints arrives here with exactly one point too many and is
    // refused, not shortened.
    if (d.text.size() > kMaxDrawingText || d.points.size() > std::size_t(kMaxPenPoints))
        return std::nullopt;
    if (!isValidDrawing(d.tool, d.points))
        return std::nullopt;
    d.color = colorFromJson(drawingJsonMember(o, "color")).value_or(kDefaultDrawingColor);
    // A Fibonacci drawing leaves here with settings in any case, those of a new drawing when the
    // member is missing or not an object.
    if (d.tool == DrawingTool::Fibonacci) {
        const json::Value *fib = drawingJsonMember(o, "fib");
        d.fib = fib && fib->is_object() ? fibSettingsFromJson(*fib) : FibSettings{};
    }
    if (const json::Value *timeframe = drawingJsonMember(o, "timeframe"); timeframe && timeframe->is_string())
        d.timeframe = json::toQString(timeframe->get_string());
    // Anything but a JSON true reads as unlocked.
    const json::Value *locked = drawingJsonMember(o, "locked");
    d.locked = locked && locked->is_bool() && locked->get_bool();
    d.unknown = drawingJsonUnknownMembers(o, kDrawingKeys);
    return d;
}

} // namespace drawings
