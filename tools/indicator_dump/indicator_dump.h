#pragma once
// The text form of the candle-derived indicator entries: one JSON object with a member per
// cache key (records as objects with their field names, lists of series as arrays, absent
// values as null, numbers in their shortest round-trip form).
#include <QByteArray>

#include <optional>
#include <string>

namespace indicators {
class IndicatorCache;
}

namespace indicator_dump {

// Fills and writes every candle-derived entry of the cache's current candle list.
std::string dumpCandleDerivedEntries(indicators::IndicatorCache &cache);
// Reads a Binance klines reply and writes its entries; nothing (with `error` set) when the
// reply cannot be read.
std::optional<std::string> dumpKlinesReply(const QByteArray &reply, std::string *error = nullptr);

} // namespace indicator_dump
