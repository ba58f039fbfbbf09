/*
 * Lists the cache keys that are computed from candles alone, each with the function that computes
 * it, and can run them all in one pass. The table is the single source for both public functions,
 * so a new row reaches the callers of either one.
 */
#include "chart/indicators/candle_derived_keys.h"

#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/momentum_volume.h"
#include "chart/indicators/oscillators.h"
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/structure_overlays.h"
#include "chart/indicators/trend_overlays.h"

#include <array>

namespace indicators {

namespace {

// Gives every producer the one signature the table needs, whatever type it returns. The producer
// is a template argument, so each instance is a plain function whose address fits the fill
// pointer. The result is dropped because only the cache entry matters here.
template <auto Producer>
void fillCandleKey(IndicatorCache &cache)
{
    (void)Producer(cache);
}

// The array takes its length from the rows. A key is not passed to its producer, so nothing here
// checks that the two belong together: a row must name the key its producer stores under.
const std::array kCandleDerivedKeyTable{
    CandleDerivedKey{keys::kMa, &fillCandleKey<&maOverlay>},
    CandleDerivedKey{keys::kEma, &fillCandleKey<&emaOverlay>},
    CandleDerivedKey{keys::kBoll, &fillCandleKey<&bollingerOverlay>},
    CandleDerivedKey{keys::kBbi, &fillCandleKey<&bbiOverlay>},
    CandleDerivedKey{keys::kKc, &fillCandleKey<&keltnerOverlay>},
    CandleDerivedKey{keys::kDc, &fillCandleKey<&donchianOverlay>},
    CandleDerivedKey{keys::kIchimoku, &fillCandleKey<&ichimokuOverlay>},
    CandleDerivedKey{keys::kSar, &fillCandleKey<&parabolicSarOverlay>},
    CandleDerivedKey{keys::kSupertrend, &fillCandleKey<&supertrendOverlay>},
    CandleDerivedKey{keys::kTd, &fillCandleKey<&tdSequentialOverlay>},
    CandleDerivedKey{keys::kSr, &fillCandleKey<&testedZonesOverlay>},
    CandleDerivedKey{keys::kSwing, &fillCandleKey<&swingLevelsOverlay>},
    CandleDerivedKey{keys::kRsiDiv, &fillCandleKey<&rsiDivergenceOverlay>},
    CandleDerivedKey{keys::kStochRsi, &fillCandleKey<&stochRsiSeries>},
    CandleDerivedKey{keys::kDmi, &fillCandleKey<&dmiSeries>},
    CandleDerivedKey{keys::kMacd, &fillCandleKey<&macdSeries>},
    CandleDerivedKey{keys::kAo, &fillCandleKey<&aoSeries>},
    CandleDerivedKey{keys::kRsi, &fillCandleKey<&rsiSeries>},
    CandleDerivedKey{keys::kKdj, &fillCandleKey<&kdjSeries>},
    CandleDerivedKey{keys::kObv, &fillCandleKey<&obvSeries>},
    CandleDerivedKey{keys::kMaObv, &fillCandleKey<&maObvSeries>},
    CandleDerivedKey{keys::kBrar, &fillCandleKey<&brarSeries>},
    CandleDerivedKey{keys::kWvf, &fillCandleKey<&wvfSeries>},
    CandleDerivedKey{keys::kVolumeMa5, &fillCandleKey<&volumeMa5Series>},
    CandleDerivedKey{keys::kVolumeMa10, &fillCandleKey<&volumeMa10Series>},
};

} // namespace

// The span looks into a table that lives as long as the program, so callers may keep it.
std::span<const CandleDerivedKey> candleDerivedKeys() { return kCandleDerivedKeyTable; }

void fillCandleDerivedKeys(IndicatorCache &cache)
{
    // The loop does not look at what is stored; leaving a finished entry alone is up to each
    // producer.
    for (const CandleDerivedKey &k : kCandleDerivedKeyTable)
        k.fill(cache);
}

} // namespace indicators
