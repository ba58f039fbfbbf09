/*
 * Hands the row axes and the turned time labels on to widget_kit, giving both the same callback
 * from row index to short time, so that a row's label reads alike whether it stands straight or
 * turned.
 */
#include "signals/history/history_axes.h"

#include "widget_kit/candle_times.h"

namespace sig {

namespace {
widget_kit::RowTimeText historyRowTimes(const HistoryRowTimestamp &timestampAt, const QString &timeZone)
{
    // Both arguments are captured by value, so the callback outlives this call. Whatever
    // timestampAt itself refers to must still exist when a label is asked for.
    return [timestampAt, timeZone](int i) { return historyRowTime(timestampAt(i), timeZone); };
}
} // namespace

QString historyRowTime(const QString &timestamp, const QString &timeZone)
{
    return widget_kit::shortDateTimeText(timestamp, timeZone);
}

plot::AxisSet buildHistoryAxisTitles(int count, const HistoryRowTimestamp &timestampAt, int step, bool wholeNumbers,
                                     const widget_kit::ChartAxisOptions &options, bool compact, const QString &timeZone)
{
    return widget_kit::buildRowAxes(count, step, wholeNumbers, historyRowTimes(timestampAt, timeZone), options, compact);
}

std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(int count, const HistoryRowTimestamp &timestampAt,
                                                                 int step, bool compact, const QString &timeZone)
{
    return widget_kit::buildRotatedTimeLabels(count, step, historyRowTimes(timestampAt, timeZone),
                                              QString::fromLatin1(kBreadthTimeLabelPrefix), compact);
}

} // namespace sig
