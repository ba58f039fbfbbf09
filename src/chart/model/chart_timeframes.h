#pragma once
// The chart's timeframe codes ("1m" minute and "1M" month differ only by case; codes compare
// exactly), the list the timeframe picker offers and where each timeframe's candles come from.
#include <QString>
#include <QStringList>

#include <optional>

namespace chart {

// The length of a known code in minutes; nothing for a code outside the table.
std::optional<int> chartTimeframeMinutes(const QString &code);
// The timeframes the exchange serves for the chart when the backend does not: 1m, 3m, 5m, 2d, 3d,
// 5d, 1w.
const QStringList &exchangeServedTimeframes();
// The exchange-served codes together with the backend's, each once, ordered by length (stable;
// unknown codes last).
QStringList chartTimeframeList(const QStringList &backendTimeframes);
// True when the timeframe is exchange-served and the backend does not list it; false without one.
bool needsExchangeCandles(const std::optional<QString> &timeframe, const QStringList &backendTimeframes);

} // namespace chart
