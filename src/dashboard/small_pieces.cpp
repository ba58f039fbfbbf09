/*
 * Gives callers their own copy of a decoded JSON object.
 */
#include "dashboard/small_pieces.h"

namespace dashboard {

json::Object toJsonMap(const json::Object &object) { return json::Object(object); }

} // namespace dashboard
