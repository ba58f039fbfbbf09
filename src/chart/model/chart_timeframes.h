#pragma once
// The list the chart's timeframe picker offers and where each timeframe's candles come from. The
// codes and their lengths are read by market_data/timeframes.h.
#include <QString>
#include <QStringList>

#include <optional>

namespace chart {

// The timeframes the exchange serves for the chart when the backend does not: 1m, 3m, 5m, 2d, 3d,
// 5d, 1w.
const QStringList &exchangeServedTimeframes();
// The exchange-served codes together with the backend's, each once, ordered by length (stable;
// unknown codes last).
QStringList chartTimeframeList(const QStringList &backendTimeframes);
// True when the timeframe is exchange-served and the backend does not list it; false without one.
bool needsExchangeCandles(const std::optional<QString> &timeframe, const QStringList &backendTimeframes);

} // namespace chart
