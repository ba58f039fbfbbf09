#include "signals/insights/scanner_insights_types.h"

#include "core/json_coercion.h"
#include "core/number_text.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sig {

namespace scanner_insights_types_parts {

constexpr std::array<const char *, 10> kInsightTimeframeOrder{"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};

QString insightRowText(const json::Object &row, const char *key)
{
    return json::textOf(row.if_contains(key)).value_or(QString());
}

} // namespace scanner_insights_types_parts

using namespace scanner_insights_types_parts;

QString scannerAnalysisViewName(ScannerAnalysisView view)
{
    return view == ScannerAnalysisView::Line ? QStringLiteral("line") : QStringLiteral("tiles");
}

std::optional<ScannerAnalysisView> scannerAnalysisViewNamed(const QString &name)
{
    if (name == QLatin1String("tiles"))
        return ScannerAnalysisView::Tiles;
    if (name == QLatin1String("line"))
        return ScannerAnalysisView::Line;
    return std::nullopt;
}

bool isScannerAnalysisWindow(qint64 hours)
{
    return std::find(kScannerAnalysisWindows.begin(), kScannerAnalysisWindows.end(), hours) != kScannerAnalysisWindows.end();
}

int scannerAnalysisBodyHeight(int allotted, bool narrowWindow)
{
    const int h = allotted - kScannerAnalysisHeaderAllowance;
    if (narrowWindow)
        return h >= 360 ? h : 590;
    return std::max(h, 500);
}

std::vector<const json::Object *> scannerAnalysisRows(const json::Array &data)
{
    std::vector<const json::Object *> rows;
    rows.reserve(data.size());
    for (const json::Value &entry : data)
        if (entry.is_object())
            rows.push_back(&entry.get_object());
    return rows;
}

std::vector<const json::Object *> scannerAnalysisRows(const json::Object &reply)
{
    const json::Value *data = reply.if_contains("data");
    return data && data->is_array() ? scannerAnalysisRows(data->get_array()) : std::vector<const json::Object *>();
}

ScannerAnalysisPayload::ScannerAnalysisPayload(json::Object reply)
{
    if (json::Value *data = reply.if_contains("data"); data && data->is_array()) {
        // The decoded array moves in whole: its rows stay where the decoder put them.
        auto block = std::make_shared<const json::Array>(std::move(data->get_array()));
        m_rows = scannerAnalysisRows(*block);
        m_blocks.push_back(std::move(block));
    }
    reply.erase("data");
    m_fields = std::make_shared<const json::Object>(std::move(reply));
}

ScannerAnalysisPayload::ScannerAnalysisPayload(const ScannerAnalysisPayload &base, Block added, std::vector<const json::Object *> rows)
    : m_fields(base.m_fields), m_blocks(base.m_blocks), m_rows(std::move(rows))
{
    if (added)
        m_blocks.push_back(std::move(added));
}

QStringList scannerAnalysisSymbols(const json::Object &reply)
{
    QStringList out;
    const json::Value *list = reply.if_contains("available_symbols");
    if (!list || !list->is_array())
        return out;
    for (const json::Value &entry : list->get_array()) {
        const QString text = json::textOf(&entry).value_or(QString());
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

json::Object clearedAnalysisPayload(const json::Object &reply)
{
    json::Object copy = reply;
    copy["data"] = json::Array();
    copy["latest"] = nullptr;
    copy["latest_by_timeframe"] = json::Object();
    copy["has_more_history"] = false;
    copy["last_updated"] = nullptr;
    return copy;
}

bool isTrueValue(const json::Value *value)
{
    return value && value->is_bool() && value->get_bool();
}

int timeframeRank(const QString &timeframe)
{
    for (size_t i = 0; i < kInsightTimeframeOrder.size(); ++i)
        if (timeframe == QLatin1String(kInsightTimeframeOrder[i]))
            return int(i);
    return 10;
}

LaneGroup laneGroupOf(const QString &timeframe)
{
    const int rank = timeframeRank(timeframe);
    if (rank <= 1)
        return LaneGroup::Early;
    if (rank <= 4)
        return LaneGroup::Intraday;
    return LaneGroup::Higher;
}

double signedConfidence(const json::Object &row)
{
    const double raw = json::parseDoubleLoose(row.if_contains("confidence_score"));
    const double confidence = std::isfinite(raw) ? std::clamp(raw, 0.0, 100.0) : 0.0;
    const json::Value *trendValue = row.if_contains("trend");
    QString trend;
    if (trendValue && trendValue->is_string()) {
        const auto &s = trendValue->get_string();
        trend = QString::fromLatin1(s.data(), qsizetype(s.size()));
    } else {
        trend = insightRowText(row, "trend");
    }
    if (trend.compare(QLatin1String("BULLISH"), Qt::CaseInsensitive) == 0)
        return confidence;
    if (trend.compare(QLatin1String("BEARISH"), Qt::CaseInsensitive) == 0)
        return confidence == 0 ? 0.0 : -confidence;
    return 0;
}

QString formatInsightNumber(const json::Value *value)
{
    const double v = json::parseDoubleLoose(value);
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    const double magnitude = std::fabs(v);
    if (magnitude >= 1000)
        return numtext::fixed(v, 0);
    if (magnitude >= 1)
        return numtext::fixed(v, 2);
    return numtext::precision(v, 3);
}

QString insightTimeText(const json::Value *value)
{
    return widget_kit::shortDateTimeText(json::textOf(value).value_or(QString()));
}

int TrendLane::slotOf(int column) const
{
    const auto it = std::lower_bound(columns.begin(), columns.end(), column);
    return it != columns.end() && *it == column ? int(it - columns.begin()) : -1;
}

int TrendLanesModel::laneCount() const
{
    int n = 0;
    for (const TrendLaneGroup &g : groups)
        n += int(g.lanes.size());
    return n;
}

TrendLanesModel buildTrendLanesModel(const std::vector<const json::Object *> &rows)
{
    // One pass over the rows with the texts read in place (UTF-8 views into the reply); a member
    // that is not a string is read as its text form once and kept in `owned`.
    TrendLanesModel model;
    std::deque<std::string> owned;
    const auto textView = [&owned](const json::Object &row, const char *key) -> std::string_view {
        const json::Value *v = row.if_contains(key);
        if (!v || v->is_null())
            return {};
        if (v->is_string())
            return std::string_view(v->get_string().data(), v->get_string().size());
        owned.push_back(json::textOf(v).value_or(QString()).toStdString());
        return owned.back();
    };
    std::vector<std::string_view> stamps(rows.size());
    std::unordered_map<std::string_view, int> columnOf;
    for (size_t i = 0; i < rows.size(); ++i) {
        stamps[i] = textView(*rows[i], "timestamp");
        if (!stamps[i].empty())
            columnOf.emplace(stamps[i], 0);
    }
    if (columnOf.empty())
        return model;
    std::vector<std::string_view> sorted;
    sorted.reserve(columnOf.size());
    for (const auto &entry : columnOf)
        sorted.push_back(entry.first);
    std::sort(sorted.begin(), sorted.end());
    model.columns.reserve(qsizetype(sorted.size()));
    for (size_t c = 0; c < sorted.size(); ++c) {
        columnOf[sorted[c]] = int(c);
        model.columns.append(QString::fromUtf8(sorted[c].data(), qsizetype(sorted[c].size())));
    }
    // Rows per timeframe in reply order; the timeframes in first-seen order until ranked.
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, std::vector<size_t>> byTimeframe;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view tf = textView(*rows[i], "timeframe");
        if (tf.empty())
            continue;
        auto [it, added] = byTimeframe.try_emplace(tf);
        if (added)
            order.push_back(tf);
        it->second.push_back(i);
    }
    std::vector<std::pair<QString, std::string_view>> ranked;
    for (std::string_view tf : order)
        ranked.emplace_back(QString::fromUtf8(tf.data(), qsizetype(tf.size())), tf);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return timeframeRank(a.first) < timeframeRank(b.first); });
    for (const auto &[tf, key] : ranked) {
        TrendLane lane;
        lane.timeframe = tf;
        const std::vector<size_t> &indices = byTimeframe[key];
        lane.points.reserve(indices.size());
        std::vector<std::pair<int, const json::Object *>> cells;
        cells.reserve(indices.size());
        for (size_t i : indices) {
            if (stamps[i].empty())
                continue;
            const int column = columnOf[stamps[i]];
            lane.points.push_back({column, signedConfidence(*rows[i])});
            cells.emplace_back(column, rows[i]);
        }
        std::stable_sort(lane.points.begin(), lane.points.end(),
                         [](const TrendLanePoint &a, const TrendLanePoint &b) { return a.column < b.column; });
        // One slot per column, the later row of two winning it.
        std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::optional<std::string_view> previous;
        for (size_t k = 0; k < cells.size(); ++k) {
            if (k + 1 < cells.size() && cells[k + 1].first == cells[k].first)
                continue;
            const json::Object *row = cells[k].second;
            const json::Value *observedValue = row->if_contains("observed_at");
            std::optional<std::string_view> observed;
            if (observedValue && !observedValue->is_null())
                observed = textView(*row, "observed_at");
            else
                observed = textView(*row, "timestamp");
            lane.fresh.push_back(lane.columns.empty() ? observed.has_value() : observed != previous);
            lane.columns.push_back(cells[k].first);
            lane.rowAt.push_back(row);
            previous = observed;
        }
        const LaneGroup group = laneGroupOf(tf);
        if (model.groups.empty() || model.groups.back().group != group)
            model.groups.push_back({group, {}});
        model.groups.back().lanes.push_back(std::move(lane));
    }
    return model;
}

double laneAxisMax(int columns)
{
    return std::max(double(columns - 1), 1.0);
}

int laneTitleInterval(int columns)
{
    return std::max((columns + 2) / 3, 1);
}

namespace scanner_insights_types_parts {

// A member found where it was in the row before: the rows of one reply share their members'
// order, so that one key comparison mostly finds it (a row's members are searched one by one).
class RowMember {
public:
    explicit RowMember(std::string_view key) : m_key(key) {}
    const json::Value *in(const json::Object &row)
    {
        if (m_index < row.size()) {
            const boost::json::key_value_pair &entry = row.begin()[m_index];
            if (entry.key() == m_key)
                return &entry.value();
        }
        const auto it = row.find(m_key);
        if (it == row.end())
            return nullptr;
        m_index = size_t(it - row.begin());
        return &it->value();
    }

private:
    std::string_view m_key;
    size_t m_index = 0;
};

std::optional<qint64> historyTimeOf(const json::Value *ms)
{
    if (!ms || !ms->is_number())
        return std::nullopt;
    const double v = ms->to_number<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return qint64(v);
}

int distinctSortedTimes(std::vector<qint64> &times)
{
    if (!std::is_sorted(times.begin(), times.end()))
        std::sort(times.begin(), times.end());
    return int(std::unique(times.begin(), times.end()) - times.begin());
}

} // namespace scanner_insights_types_parts

ScannerHistoryMerge mergeScannerHistoryRows(const std::vector<const json::Object *> &older,
                                            const std::vector<const json::Object *> &current)
{
    struct Kept {
        const json::Object *row;
        qint64 time;  // 0 when not a number
        bool timed;
        int rank;
    };
    // The keys live in one arena for the call: no allocation per row.
    std::pmr::monotonic_buffer_resource arena((older.size() + current.size()) * 96);
    std::pmr::unordered_map<std::pmr::string, size_t> byKey(&arena);
    std::vector<Kept> kept;
    byKey.reserve(older.size() + current.size());
    kept.reserve(older.size() + current.size());
    std::vector<qint64> currentTimes;
    currentTimes.reserve(current.size());
    RowMember msOf("timestamp_ms"), stampOf("timestamp"), timeframeOf("timeframe");
    std::string key;
    const auto appendText = [&key](const json::Value *value) {
        if (!value || value->is_null())
            return;
        if (value->is_string()) {
            key += std::string_view(value->get_string());
        } else if (value->is_int64() || value->is_uint64()) {
            char digits[24];
            const auto end = value->is_int64() ? std::to_chars(digits, digits + sizeof digits, value->get_int64()).ptr
                                               : std::to_chars(digits, digits + sizeof digits, value->get_uint64()).ptr;
            key.append(digits, end);
        } else {
            key += json::textOf(value).value_or(QString()).toStdString();
        }
    };
    const auto rankOf = [](const json::Value *timeframe) {
        if (!timeframe || !timeframe->is_string())
            return timeframe && !timeframe->is_null() ? timeframeRank(json::textOf(timeframe).value_or(QString())) : 10;
        const std::string_view text(timeframe->get_string());
        for (size_t i = 0; i < kInsightTimeframeOrder.size(); ++i)
            if (text == kInsightTimeframeOrder[i])
                return int(i);
        return 10;
    };
    for (const std::vector<const json::Object *> *rows : {&older, &current})
        for (const json::Object *row : *rows) {
            const json::Value *ms = msOf.in(*row);
            key.clear();
            appendText(ms && !ms->is_null() ? ms : stampOf.in(*row));
            key += '|';
            const json::Value *timeframe = timeframeOf.in(*row);
            appendText(timeframe);
            const std::optional<qint64> time = historyTimeOf(ms);
            if (time && rows == &current)
                currentTimes.push_back(*time);
            const Kept entry{row, time.value_or(0), time.has_value(), rankOf(timeframe)};
            auto [it, inserted] = byKey.try_emplace(std::pmr::string(key, &arena), kept.size());
            if (inserted)
                kept.push_back(entry);
            else
                kept[it->second] = entry;
        }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        return a.time != b.time ? a.time < b.time : a.rank < b.rank;
    });
    ScannerHistoryMerge merge;
    merge.rows.reserve(kept.size());
    std::optional<qint64> previous;
    for (const Kept &k : kept) {
        merge.rows.push_back(k.row);
        if (k.timed && k.time != previous) {
            ++merge.mergedTimes;
            previous = k.time;
        }
    }
    merge.currentTimes = distinctSortedTimes(currentTimes);
    return merge;
}

int distinctHistoryTimes(const std::vector<const json::Object *> &rows)
{
    std::vector<qint64> times;
    times.reserve(rows.size());
    RowMember msOf("timestamp_ms");
    for (const json::Object *row : rows)
        if (const std::optional<qint64> t = historyTimeOf(msOf.in(*row)))
            times.push_back(*t);
    return distinctSortedTimes(times);
}

std::optional<qint64> oldestHistoryTime(const std::vector<const json::Object *> &rows)
{
    std::optional<qint64> oldest;
    RowMember msOf("timestamp_ms");
    for (const json::Object *row : rows)
        if (const std::optional<qint64> t = historyTimeOf(msOf.in(*row)))
            oldest = oldest ? std::min(*oldest, *t) : *t;
    return oldest;
}

} // namespace sig
