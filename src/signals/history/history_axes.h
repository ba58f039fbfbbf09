#pragma once
// The axes of the Signal History charts over their rows: the row frame's axes with each row's
// short time (its `timestamp` in the user's time zone) under the plot, straight or turned a
// quarter turn.
#include "core/json.h"
#include "plot/axis.h"
#include "widget_kit/charts/chart_frame.h"

#include <QList>

#include <memory>

namespace plot { class Layer; }

namespace sig {

inline constexpr char kBreadthTimeLabelPrefix[] = "market-breadth-time-label-";

plot::AxisSet buildHistoryAxisTitles(const QList<const json::Object *> &rows, int step, bool wholeNumbers,
                                     const widget_kit::ChartAxisOptions &options, bool compact,
                                     const QString &timeZone = QString());
std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(const QList<const json::Object *> &rows, int step,
                                                                 bool compact, const QString &timeZone = QString());
// A row's `timestamp` as the charts show it ("12-17 16:00" in the zone; "" for none).
QString historyRowTime(const json::Object &row, const QString &timeZone);

} // namespace sig
