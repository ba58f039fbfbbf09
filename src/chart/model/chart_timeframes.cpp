/*
 * Merges the codes the exchange can serve with those the backend offers into one ordered list, and
 * tells from the same two lists whether a chosen code needs the exchange; the backend wins when
 * both have it.
 */
#include "chart/model/chart_timeframes.h"

#include "market_data/timeframes.h"

#include <algorithm>
#include <limits>

namespace chart {

const QStringList &exchangeServedTimeframes()
{
    static const QStringList codes{QStringLiteral("1m"), QStringLiteral("3m"), QStringLiteral("5m"), QStringLiteral("2d"),
                                   QStringLiteral("3d"), QStringLiteral("5d"), QStringLiteral("1w")};
    return codes;
}

QStringList chartTimeframeList(const QStringList &backendTimeframes)
{
    QStringList codes;
    // The exchange codes go in first and the sort below is stable, so codes of equal length keep
    // that order.
    for (const QStringList *source : {&exchangeServedTimeframes(), &backendTimeframes})
        for (const QString &code : *source)
            if (!codes.contains(code))
                codes.append(code);
    const auto rank = [](const QString &code) { return market::chartTimeframeMinutes(code).value_or(std::numeric_limits<int>::max()); };
    std::stable_sort(codes.begin(), codes.end(), [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return codes;
}

bool needsExchangeCandles(const std::optional<QString> &timeframe, const QStringList &backendTimeframes)
{
    return timeframe && exchangeServedTimeframes().contains(*timeframe) && !backendTimeframes.contains(*timeframe);
}

} // namespace chart
