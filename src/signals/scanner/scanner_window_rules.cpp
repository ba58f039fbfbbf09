/*
 * Searches windows and timeframes for a pair that fits; both searches use the one test in
 * settings.
 */
#include "signals/scanner/scanner_window_rules.h"

#include "settings/widgets/widget_options.h"
#include "signal_vocabulary/column_values.h"

namespace sig {

bool timeframeFitsWindow(const QString &timeframe, int windowHours)
{
    return settings::windowHoldsTimeframe(windowHours, timeframe);
}

std::optional<int> minimumWindowForTimeframe(const QString &timeframe)
{
    // The windows ascend, so the first hit is the smallest: 1h needs 12 hours, fails at 6 and
    // returns 24.
    for (int hours : kScannerWindows)
        if (timeframeFitsWindow(timeframe, hours))
            return hours;
    return std::nullopt;
}

std::optional<QString> largestTimeframeForWindow(const QStringList &timeframes, int windowHours)
{
    const QStringList ordered = orderTimeframes(timeframes);
    // Runs from the longest down: for 1h and 4h in 24 hours, 4h needs 48 and fails, so 1h is
    // returned.
    for (auto it = ordered.crbegin(); it != ordered.crend(); ++it)
        if (timeframeFitsWindow(*it, windowHours))
            return *it;
    return std::nullopt;
}

QString formatWindowHours(int hours)
{
    return settings::windowHoursLabel(hours);
}

} // namespace sig
