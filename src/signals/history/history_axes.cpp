#include "signals/history/history_axes.h"

#include "widget_kit/candle_times.h"

namespace sig {

namespace {
widget_kit::RowTimeText historyRowTimes(const QList<const json::Object *> &rows, const QString &timeZone)
{
    return [rows, timeZone](int i) { return historyRowTime(*rows[i], timeZone); };
}
} // namespace

QString historyRowTime(const json::Object &row, const QString &timeZone)
{
    const json::Value *ts = row.if_contains("timestamp");
    return widget_kit::shortDateTimeText(ts && ts->is_string() ? json::toQString(ts->get_string()) : QString(), timeZone);
}

plot::AxisSet buildHistoryAxisTitles(const QList<const json::Object *> &rows, int step, bool wholeNumbers,
                                     const widget_kit::ChartAxisOptions &options, bool compact, const QString &timeZone)
{
    return widget_kit::buildRowAxes(int(rows.size()), step, wholeNumbers, historyRowTimes(rows, timeZone), options, compact);
}

std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(const QList<const json::Object *> &rows, int step,
                                                                 bool compact, const QString &timeZone)
{
    return widget_kit::buildRotatedTimeLabels(int(rows.size()), step, historyRowTimes(rows, timeZone),
                                              QString::fromLatin1(kBreadthTimeLabelPrefix), compact);
}

} // namespace sig
