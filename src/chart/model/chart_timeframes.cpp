#include "chart/model/chart_timeframes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace chart {

namespace {

struct ChartTimeframeLength {
    const char *code;
    int minutes;
};

constexpr std::array<ChartTimeframeLength, 19> kChartTimeframeLengths{{
    {"1m", 1},       {"3m", 3},       {"5m", 5},        {"15m", 15},      {"30m", 30},
    {"1h", 60},      {"2h", 120},     {"4h", 240},      {"6h", 360},      {"8h", 480},
    {"12h", 720},    {"1d", 1440},    {"2d", 2880},     {"3d", 4320},     {"5d", 7200},
    {"1w", 10080},   {"1M", 43200},   {"3M", 129600},   {"1y", 525600},
}};

} // namespace

std::optional<int> chartTimeframeMinutes(const QString &code)
{
    for (const ChartTimeframeLength &t : kChartTimeframeLengths)
        if (code == QLatin1String(t.code))
            return t.minutes;
    return std::nullopt;
}

const QStringList &exchangeServedTimeframes()
{
    static const QStringList codes{QStringLiteral("1m"), QStringLiteral("3m"), QStringLiteral("5m"), QStringLiteral("2d"),
                                   QStringLiteral("3d"), QStringLiteral("5d"), QStringLiteral("1w")};
    return codes;
}

QStringList chartTimeframeList(const QStringList &backendTimeframes)
{
    QStringList codes;
    for (const QStringList *source : {&exchangeServedTimeframes(), &backendTimeframes})
        for (const QString &code : *source)
            if (!codes.contains(code))
                codes.append(code);
    const auto rank = [](const QString &code) { return chartTimeframeMinutes(code).value_or(std::numeric_limits<int>::max()); };
    std::stable_sort(codes.begin(), codes.end(), [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return codes;
}

bool needsExchangeCandles(const std::optional<QString> &timeframe, const QStringList &backendTimeframes)
{
    return timeframe && exchangeServedTimeframes().contains(*timeframe) && !backendTimeframes.contains(*timeframe);
}

} // namespace chart
