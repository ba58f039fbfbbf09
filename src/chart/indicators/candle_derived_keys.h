#pragma once
// Every cache key whose entry is computed from the candles alone, with the function that
// fills it for the cache's current candle list.
#include <span>
#include <string_view>

namespace indicators {

class IndicatorCache;

struct CandleDerivedKey {
    std::string_view key;
    void (*fill)(IndicatorCache &cache);
};

std::span<const CandleDerivedKey> candleDerivedKeys();
// Fills every entry of candleDerivedKeys() that is not stored yet.
void fillCandleDerivedKeys(IndicatorCache &cache);

} // namespace indicators
