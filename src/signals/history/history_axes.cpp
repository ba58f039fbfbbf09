#include "signals/history/history_axes.h"

#include "widget_kit/candle_times.h"

namespace sig {

namespace {
// The short time of a row's timestamp text (nothing for a timestamp that is not text).
widget_kit::RowTimeText historyRowTimes(const QList<const json::Object *> &rows)
{
    return [rows](int i) {
        const json::Value *ts = rows[i]->if_contains("timestamp");
        return widget_kit::shortDateTimeText(ts && ts->is_string() ? json::toQString(ts->get_string()) : QString());
    };
}
} // namespace

plot::AxisSet buildHistoryAxisTitles(const QList<const json::Object *> &rows, int step, bool wholeNumbers,
                                     const widget_kit::ChartAxisOptions &options, bool compact)
{
    return widget_kit::buildRowAxes(int(rows.size()), step, wholeNumbers, historyRowTimes(rows), options, compact);
}

std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(const QList<const json::Object *> &rows, int step,
                                                                 bool compact)
{
    return widget_kit::buildRotatedTimeLabels(int(rows.size()), step, historyRowTimes(rows),
                                              QString::fromLatin1(kBreadthTimeLabelPrefix), compact);
}

} // namespace sig
