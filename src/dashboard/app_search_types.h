#pragma once
// What the app search reads from the backend: the user's coins (searchCoinsFromReply). Defined in
// app_search_index.cpp.
#include "core/json.h"

#include <QStringList>

namespace dashboard {

// The coins of a /user-coins reply in display pair form ("BTC/USDT"), each once, in reply order.
QStringList searchCoinsFromReply(const json::Array &reply);

} // namespace dashboard
