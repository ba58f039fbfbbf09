/*
 * Shortens a quantity by testing limits from the largest down, so 15300 takes the K branch.
 */
#include "chart/indicators/liquidity/compact_quantity.h"

#include "core/number_text.h"

namespace indicators {

QString formatCompactQuantity(double v)
{
    if (v >= 1000000)
        return numtext::fixed(v / 1000000, 1) + QLatin1Char('M');
    if (v >= 10000)
        return numtext::fixed(v / 1000, 1) + QLatin1Char('K');
    if (v >= 100)
        return numtext::fixed(v, 0);
    if (v >= 1)
        return numtext::fixed(v, 1);
    // Negative and NaN values also end here, since they fail the tests above.
    return numtext::precision(v, 2);
}

} // namespace indicators
