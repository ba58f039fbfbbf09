#pragma once
// The JSON form of drawings: the unit of the device store and of the server copy. Readers never
// fail: a value that is not a well-formed drawing gives none, a bad Fibonacci value the defaults.
#include "chart/drawings/chart_drawing.h"
#include "core/json.h"

#include <optional>

namespace drawings {

// Keys in order: id, tool, points ([time, price] pairs), text, color, fib (when present),
// timeframe (when present), locked; then the unknown members as they came.
json::Object drawingToJson(const ChartDrawing &drawing);
// Keys in order: extendLeft, extendRight, width, style, price, percent, decimal, right, trend,
// background, backgroundColor, backgroundOpacity, oneColor, opacity, shared, groups, levels.
json::Object fibSettingsToJson(const FibSettings &settings);

std::optional<ChartDrawing> drawingFromJson(const json::Value &value);
// Absent or wrongly typed keys read as percent off, decimal on and opacity 0.75 (unlike a new
// drawing's options); a value that is not an object gives a new drawing's options.
FibSettings fibSettingsFromJson(const json::Value &value);

// A colour member: an integer from 0 to 0xFFFFFFFF, else none.
std::optional<quint32> colorFromJson(const json::Value *value);
// A number as written to the store: integral values as integers, others as doubles.
json::Value numberToJson(double value);

} // namespace drawings
