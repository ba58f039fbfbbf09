#pragma once
// Small readers and texts that the dashboard's cards and the analysis widgets share. Plain
// functions over core only, so every feature may include this header.
#include "core/json.h"

#include <QString>

namespace dashboard {

// A copy of a decoded object: later changes to either leave the other as it was.
json::Object toJsonMap(const json::Object &object);

// "▲1.23%", "▼0.50%", "0.00%" (also for -0): the sign mark, the magnitude with two decimals
// rounded half away from zero, then "%".
QString formatSignedPercent(double x);

} // namespace dashboard
