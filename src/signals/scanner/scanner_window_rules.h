#pragma once
// The look-back windows of the scanner views (Scanner Intelligence, Signal History) and which
// candle timeframes each admits: a window admits a timeframe when it spans 12 of its candles
// (compared exactly, so 30m fits 6 h and 2h fits 24 h). The timeframe drop-down entries with their
// "needs <window>" hint are settings::buildTimeframeOptions.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace sig {

// The offered windows, in hours, in menu order.
inline constexpr std::array<int, 3> kScannerWindows{6, 24, 168};

// 12 candles of the timeframe (market::timeframeDuration: anything unreadable is 5 minutes) fit
// in the window.
bool timeframeFitsWindow(const QString &timeframe, int windowHours);
// The first offered window that admits the timeframe; nothing for one no window admits (1d).
std::optional<int> minimumWindowForTimeframe(const QString &timeframe);
// The last timeframe in market order (sig::orderTimeframes) that the window admits; nothing when
// none is.
std::optional<QString> largestTimeframeForWindow(const QStringList &timeframes, int windowHours);
// "6h", "24h", "7d": days only for whole days from 48 hours.
QString formatWindowHours(int hours);

} // namespace sig
