/*
 * Builds the fixed list of tags on the first call by crossing stages with states, and hands out a
 * reference to that one list.
 */
#include "signal_vocabulary/macd_state_codes.h"

namespace sig {

const QStringList &macdStateCodes()
{
    static const QStringList codes = [] {
        static const char *const stages[] = {"EARLY", "SETUP", "CONFIRM", "TREND"};
        static const char *const states[] = {"NEUTRAL",         "BULL_EARLY_WATCH", "BULL_PULLBACK",
                                             "BEAR_EARLY_WATCH", "BULL_ZERO_BREAK",  "SHORT_EXIT_WATCH",
                                             "BEAR_ZERO_BREAK",  "BEAR_PULLBACK",    "LONG_EXIT_WATCH"};
        QStringList out{QStringLiteral("MACD_NEUTRAL")};
        // The stage varies slowest: MACD_EARLY_NEUTRAL has index 1, MACD_SETUP_NEUTRAL 10 and
        // MACD_TREND_LONG_EXIT_WATCH 36, so reordering either array moves the tags.
        for (const char *stage : stages)
            for (const char *state : states)
                out << QStringLiteral("MACD_%1_%2").arg(QLatin1String(stage), QLatin1String(state));
        return out;
    }();
    return codes;
}

} // namespace sig
