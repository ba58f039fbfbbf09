#pragma once
// Overlays that mark market structure: tested support and resistance zones, the latest swing
// high and low, and RSI divergences (the confirmed ones, then at most one still forming at the
// open last candle).
#include "chart/indicators/rsi_divergence.h"
#include "chart/indicators/tested_zones.h"

#include <optional>
#include <span>
#include <vector>

namespace indicators {

class IndicatorCache;

using TestedZoneList = std::vector<TestedZone>;
using RsiDivergenceList = std::vector<RsiDivergence>;

// The zone finder over the full series, the open candle included.
TestedZoneList computeTestedZonesOverlay(std::span<const double> highs, std::span<const double> lows,
                                         std::span<const double> closes);
SwingLevels computeSwingLevelsOverlay(std::span<const double> highs, std::span<const double> lows);
// The divergences confirmed over the candles without the last one, in the detector's order,
// then the forming divergence when there is one; empty below 2 candles.
RsiDivergenceList computeRsiDivergenceOverlay(std::span<const double> highs, std::span<const double> lows,
                                              std::span<const double> closes);
// The divergence whose later pivot lies among the last six candles (the open one included);
// nothing below 30 candles or for lists of different lengths. Of a peak and a trough candidate
// the later wins, the peak on a tie.
std::optional<RsiDivergence> findFormingRsiDivergence(std::span<const double> closes,
                                                      std::span<const double> highs,
                                                      std::span<const double> lows);
// The same search over the RSI 14 of the closes, already computed.
std::optional<RsiDivergence> findFormingRsiDivergenceInRsi(std::span<const double> rsi,
                                                           std::span<const double> highs,
                                                           std::span<const double> lows);

// The entries of the cache's current candle list.
const TestedZoneList &testedZonesOverlay(IndicatorCache &cache);
const SwingLevels &swingLevelsOverlay(IndicatorCache &cache);
const RsiDivergenceList &rsiDivergenceOverlay(IndicatorCache &cache);

} // namespace indicators
