#pragma once
// The axes of the Signal History charts over their rows: the row frame's axes with each row's
// short time (its `timestamp` in the user's time zone) under the plot, straight or turned a
// quarter turn.
#include "plot/axis.h"
#include "widget_kit/charts/chart_frame.h"

#include <QString>

#include <functional>
#include <memory>

namespace plot { class Layer; }

namespace sig {

inline constexpr char kBreadthTimeLabelPrefix[] = "market-breadth-time-label-";

// The `timestamp` text of row i (of count rows).
using HistoryRowTimestamp = std::function<QString(int)>;

plot::AxisSet buildHistoryAxisTitles(int count, const HistoryRowTimestamp &timestampAt, int step, bool wholeNumbers,
                                     const widget_kit::ChartAxisOptions &options, bool compact,
                                     const QString &timeZone = QString());
std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(int count, const HistoryRowTimestamp &timestampAt,
                                                                 int step, bool compact, const QString &timeZone = QString());
// A row's `timestamp` text as the charts show it ("12-17 16:00" in the zone; "" for none).
QString historyRowTime(const QString &timestamp, const QString &timeZone);

} // namespace sig
