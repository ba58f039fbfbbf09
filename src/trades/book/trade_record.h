#pragma once
// One simulated trade as the backend gives it (the decoded JSON object, read by key; a text at a
// key is json::memberText), the readers every trade screen shares, and the number text of a
// trade's prices.
#include "core/json.h"

#include <QString>

#include <optional>

namespace trades {

// A number as it is, any other value through its text read as a decimal number; exactly 8
// decimals, then trailing "0"s and a trailing "." removed ("27123.5", "100", "0.00012346").
// Empty when the value is absent, null or not numeric.
QString formatTrimmedNumber(const json::Value *value);
inline QString formatTrimmedNumber(const json::Object &trade, const char *key)
{
    return formatTrimmedNumber(trade.if_contains(key));
}

// A finite JSON number, or a text that reads as a finite decimal number (trimmed); nothing otherwise.
std::optional<double> tradeNumber(const json::Value *value);
inline std::optional<double> tradeNumber(const json::Object &trade, const char *key)
{
    return tradeNumber(trade.if_contains(key));
}

// Only the exact text "open".
bool isOpenTrade(const json::Object &trade);
// "LONG" exactly; every other direction is shown as a short.
bool isLongTrade(const json::Object &trade);
// "ISOLATED" exactly; every other mode reads as cross.
bool isIsolatedTrade(const json::Object &trade);
// The confidence score, or 80 when it is absent or not a number.
double tradeConfidenceOr80(const json::Object &trade);

// The `trades` list of a list reply; missing or null reads as empty.
json::Array tradesOfReply(const json::Object &reply);

} // namespace trades
