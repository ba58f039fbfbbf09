#pragma once
// Small readers that the dashboard's cards and the analysis widgets share. Plain
// functions over core only, so every feature may include this header.
#include "core/json.h"

#include <QString>

namespace dashboard {

// A copy of a decoded object: later changes to either leave the other as it was.
json::Object toJsonMap(const json::Object &object);

} // namespace dashboard
