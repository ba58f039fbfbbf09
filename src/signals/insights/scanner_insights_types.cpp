/*
 * Turns a scanner analysis reply, held as JSON, into the plain structures the insight views draw
 * and the texts they show. A reply is first split into shared row blocks and the remaining fields;
 * its rows are then passed around as pointers, so the payload that owns the blocks has to outlive
 * whatever was built from them. The lane model, the tile readings and the hover or tooltip details
 * are separate reads of the same rows, and they share the trend, confidence and breakout rules
 * near the top. When older history arrives, the merge functions combine two row lists into one
 * ordered list and count the distinct times, without copying a row.
 */
#include "signals/insights/scanner_insights_types.h"

#include "core/json_coercion.h"
#include "core/json_member_cursor.h"
#include "core/number_text.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sig {

namespace scanner_insights_types_parts {

// The place of a timeframe in this list is its rank, and rank 10, one past the end, stands for all
// others. The group limits in laneGroupOf and the literal 10 in both merges rest on this order and
// length, so they change together.
constexpr std::array<const char *, 10> kInsightTimeframeOrder{"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};

// Whether `text` is `upper` (ASCII capitals) with its ASCII letters upper-cased.
bool asciiUpperEquals(std::string_view text, std::string_view upper)
{
    // Equal lengths are needed before the loop, which indexes both texts with the same i.
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a to z are shifted. A byte above ASCII is compared as it is and so never equals a
        // capital.
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i])
            return false;
    }
    return true;
}

// Whether a text value, upper-cased, is `upper`: in place for ASCII, else through QString (whose
// upper case may turn other letters into ASCII ones).
bool upperTextIs(const json::Value *value, std::string_view upper)
{
    // A missing value, a number or a JSON null matches no word, so callers need not test for them
    // first.
    if (!value || !value->is_string())
        return false;
    const std::string_view text = value->get_string();
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as below 0x80.
    if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
        return asciiUpperEquals(text, upper);
    // For example the long s (U+017F) upper-cases to a plain S, so a SHORT written with it matches
    // here although its bytes differ.
    return json::textOf(value).value_or(QString()).toUpper() == QLatin1String(upper.data(), qsizetype(upper.size()));
}

} // namespace scanner_insights_types_parts

using namespace scanner_insights_types_parts;

// The names must stay in step with scannerAnalysisViewNamed, which turns the same two words back
// into a view.
QString scannerAnalysisViewName(ScannerAnalysisView view)
{
    return view == ScannerAnalysisView::Line ? QStringLiteral("line") : QStringLiteral("tiles");
}

// The match is exact, case included. Any other name gives nothing, which leaves the choice of a
// fallback to the caller.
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

// A wide window never gets less than 500. A narrow one takes the remaining height from 360 up and
// otherwise jumps to 590: a remainder of 360 stays 360, while 359 becomes 590.
int scannerAnalysisBodyHeight(int allotted, bool narrowWindow)
{
    const int h = allotted - kScannerAnalysisHeaderAllowance;
    if (narrowWindow)
        return h >= 360 ? h : 590;
    return std::max(h, 500);
}

// Entries that are not objects are dropped, so a row's index here can differ from its index in the
// array. The pointers lead into `data`, which must outlive them and keep its elements in place.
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

// Takes the reply apart: the rows go into a shared block, everything else into the shared fields.
// A reply whose data is missing or not an array gives a payload with no blocks and no rows.
ScannerAnalysisPayload::ScannerAnalysisPayload(json::Object reply)
{
    if (json::Value *data = reply.if_contains("data"); data && data->is_array()) {
        // The decoded array moves in whole: its rows stay where the decoder put them.
        auto block = std::make_shared<const json::Array>(std::move(data->get_array()));
        // The pointers are collected from the block after the move, not from the reply, so they
        // stay good for as long as the block is held.
        m_rows = scannerAnalysisRows(*block);
        m_blocks.push_back(std::move(block));
    }
    // The fields must not carry a data member: by now it is either the emptied array or something
    // that was never a list of rows.
    reply.erase("data");
    m_fields = std::make_shared<const json::Object>(std::move(reply));
}

// Builds a payload that shares the fields and blocks of `base` instead of copying them. Each
// pointer in `rows` must lead into one of those blocks or into `added`, because the block list is
// what keeps the rows alive. A null `added` is allowed and adds nothing.
ScannerAnalysisPayload::ScannerAnalysisPayload(const ScannerAnalysisPayload &base, Block added, std::vector<const json::Object *> rows)
    : m_fields(base.m_fields), m_blocks(base.m_blocks), m_rows(std::move(rows))
{
    if (added)
        m_blocks.push_back(std::move(added));
}

// Keeps the reply's order and any repeats. Entries that are empty or have no text form are left
// out.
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

// Gives a window only when the reply names one of those offered. A fraction matches none, since
// the offered ones are whole numbers, and a number sent as text is not accepted.
std::optional<int> scannerReplyWindowHours(const json::Object &reply)
{
    const json::Value *window = reply.if_contains("window_hours");
    if (!window || !window->is_number())
        return std::nullopt;
    // Compared as a double: a number beyond the integers (1e20) names no window.
    const double hours = window->to_number<double>();
    for (const int offered : kScannerAnalysisWindows)
        if (hours == offered)
            return offered;
    return std::nullopt;
}

// Empties the history and the latest readings but keeps the other members, such as the symbols.
// The null `latest` makes readScannerLatestReading return nothing for the result. Members the
// reply lacked are added.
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

// Strict on purpose of type: only the JSON value true counts, so 1, "true" and a missing member
// are all false.
bool isTrueValue(const json::Value *value)
{
    return value && value->is_bool() && value->get_bool();
}

// The match is exact, so "1h" has rank 3 while "1H" falls to 10 and sorts after all the known
// timeframes.
int timeframeRank(const QString &timeframe)
{
    for (size_t i = 0; i < kInsightTimeframeOrder.size(); ++i)
        if (timeframe == QLatin1String(kInsightTimeframeOrder[i]))
            return int(i);
    return 10;
}

// Ranks 0 and 1 (5m, 15m) are Early, 2 to 4 (30m, 1h, 2h) Intraday and the rest Higher. An unknown
// timeframe has rank 10 and so lands in Higher too.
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
    return signedConfidenceOf(row.if_contains("confidence_score"), row.if_contains("trend"));
}

// Puts trend and confidence on one scale from -100 to 100. BEARISH with 72 gives -72, BULLISH with
// 140 is clamped to 100, and any other trend gives 0 whatever its confidence.
double signedConfidenceOf(const json::Value *confidenceValue, const json::Value *trendValue)
{
    // An integer as the lenient reader takes it, without the call.
    const double raw = confidenceValue && confidenceValue->is_int64() ? double(confidenceValue->get_int64())
                                                                      : json::parseDoubleLoose(confidenceValue);
    // The finite test has to come before the clamp, because std::clamp hands NaN back unchanged
    // and it would then reach the lane points.
    const double confidence = std::isfinite(raw) ? std::clamp(raw, 0.0, 100.0) : 0.0;
    int sign = 0;
    if (trendValue && trendValue->is_string()) {
        // The text's bytes as Latin-1 characters, compared without case: no character above
        // ASCII folds onto a letter of either word.
        const std::string_view trend = trendValue->get_string();
        sign = asciiUpperEquals(trend, "BULLISH") ? 1 : (asciiUpperEquals(trend, "BEARISH") ? -1 : 0);
    } else if (trendValue && !trendValue->is_null()) {
        const QString trend = json::textOf(trendValue).value_or(QString());
        sign = trend.compare(QLatin1String("BULLISH"), Qt::CaseInsensitive) == 0   ? 1
               : trend.compare(QLatin1String("BEARISH"), Qt::CaseInsensitive) == 0 ? -1
                                                                                   : 0;
    }
    if (sign > 0)
        return confidence;
    // Negating a zero would give -0.0, so a bearish reading without confidence returns a plain
    // 0.0.
    if (sign < 0)
        return confidence == 0 ? 0.0 : -confidence;
    return 0;
}

// Reduces status and direction to one case. Watch and Failed ignore the direction; only Breakout
// and Confirmed have a short form. A status that is none of the four words gives None.
LaneBreakout laneBreakoutOf(const json::Value *status, const json::Value *direction)
{
    // Only a text can read as one of the words (numbers, true and false, arrays and objects
    // never do).
    if (upperTextIs(status, "WATCH"))
        return LaneBreakout::Watch;
    if (upperTextIs(status, "FAILED"))
        return LaneBreakout::Failed;
    const bool breakout = upperTextIs(status, "BREAKOUT");
    if (!breakout && !upperTextIs(status, "CONFIRMED"))
        return LaneBreakout::None;
    // Anything but SHORT, a missing direction included, takes the form without a side: "confirmed"
    // with "short" gives ConfirmedShort, "confirmed" alone gives Confirmed.
    const bool isShort = upperTextIs(direction, "SHORT");
    if (breakout)
        return isShort ? LaneBreakout::BreakoutShort : LaneBreakout::Breakout;
    return isShort ? LaneBreakout::ConfirmedShort : LaneBreakout::Confirmed;
}

// The size without its sign picks the format: from 1000 up no decimals, from 1 up two decimals,
// below that a precision of 3. So 1234.5 shows no decimals, -12.345 shows two, and 0.01234 keeps
// its leading digits instead of shrinking to 0.01. Zero, NaN and infinity all show as 0.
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

// A value without a text form is passed on as an empty text.
QString insightTimeText(const json::Value *value, const QString &timeZone)
{
    return insightTimeText(json::textOf(value).value_or(QString()), timeZone);
}

QString insightTimeText(const QString &text, const QString &timeZone)
{
    return widget_kit::shortDateTimeText(text, timeZone);
}

// Finds a column's slot by binary search, which needs `columns` in ascending order without
// repeats, as buildTrendLanesModel leaves it. With columns 0, 2, 5, column 2 is slot 1 and column
// 3 gives -1. The slot also indexes rowAt, fresh and breakouts.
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

namespace {

// The members of a reading the lanes read, found in one walk over its members (a lookup by key
// walks them once per key).
struct LaneRowFields {
    // Each pointer leads into the row and is null when the member is absent. A member that is
    // present may still hold a JSON null, which readers have to test for separately.
    const json::Value *timestamp = nullptr;
    const json::Value *timeframe = nullptr;
    const json::Value *observedAt = nullptr;
    const json::Value *confidence = nullptr;
    const json::Value *trend = nullptr;
    const json::Value *breakoutStatus = nullptr;
    const json::Value *breakoutDirection = nullptr;
};

// Whether a key is `name` (a literal): a comparison of known length, inlined.
template <size_t N>
bool laneKeyIs(std::string_view key, const char (&name)[N])
{
    // N counts the closing zero of the literal, hence N - 1. The length is tested first, so memcmp
    // never reads past the key.
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

LaneRowFields laneRowFields(const json::Object &row)
{
    LaneRowFields f;
    for (const auto &member : row) {
        const std::string_view key = member.key();
        const json::Value *value = &member.value();
        // The key's length picks the few names it could be, so most members need no text
        // comparison. A new member must go under the case of its exact length or it is never
        // found: "timestamp" and "timeframe" share 9.
        switch (key.size()) {
        case 5:
            if (laneKeyIs(key, "trend"))
                f.trend = value;
            break;
        case 9:
            if (laneKeyIs(key, "timestamp"))
                f.timestamp = value;
            else if (laneKeyIs(key, "timeframe"))
                f.timeframe = value;
            break;
        case 11:
            if (laneKeyIs(key, "observed_at"))
                f.observedAt = value;
            break;
        case 15:
            if (laneKeyIs(key, "breakout_status"))
                f.breakoutStatus = value;
            break;
        case 16:
            if (laneKeyIs(key, "confidence_score"))
                f.confidence = value;
            break;
        case 18:
            if (laneKeyIs(key, "breakout_direction"))
                f.breakoutDirection = value;
            break;
        default:
            break;
        }
    }
    return f;
}

} // namespace

// Works in three steps: read every row once, number the distinct timestamps as columns, then build
// one lane per timeframe in rank order. The rows must not be null, and the model keeps pointers to
// them in rowAt, so their owner has to outlive it. The column and timeframe texts are copied.
TrendLanesModel buildTrendLanesModel(const std::vector<const json::Object *> &rows)
{
    // The texts are read in place (UTF-8 views into the reply); a member that is not a string is
    // read as its text form once and kept in `owned`.
    TrendLanesModel model;
    // A deque, because adding to its end leaves the strings already in it where they are. The
    // views handed out by textView point into them, and a vector that grew would leave those views
    // dangling.
    std::deque<std::string> owned;
    const auto textView = [&owned](const json::Value *v) -> std::string_view {
        if (!v || v->is_null())
            return {};
        if (v->is_string())
            return std::string_view(v->get_string().data(), v->get_string().size());
        owned.push_back(json::textOf(v).value_or(QString()).toStdString());
        return owned.back();
    };
    // Everything the lanes take from a reading, read while its members are at hand: one walk
    // over them, then the texts, the signed confidence and the breakout.
    struct Reading {
        std::string_view stamp, observed;
        double y = 0;
        LaneBreakout breakout = LaneBreakout::None;
    };
    // Runs parallel to `rows`: the same index names the same reading in both, and in columnAt as
    // well.
    std::vector<Reading> readings(rows.size());
    // Each row's column through the map's node (nodes stay put when the map grows).
    std::vector<const int *> columnAt(rows.size(), nullptr);
    std::unordered_map<std::string_view, int> columnOf;
    // A guess at the number of distinct times, with room for a short reply. It only saves
    // rehashing and sets no limit.
    columnOf.reserve(rows.size() / 4 + 16);
    // Rows per timeframe in reply order; the timeframes in first-seen order until ranked. A
    // reply holds a handful of timeframes: a row finds its own among them by a walk from the
    // last one found.
    std::vector<std::string_view> order;
    std::vector<std::vector<size_t>> byTimeframe;
    std::unordered_map<std::string_view, size_t> timeframeIndex;
    // An index into `order` and byTimeframe, which always grow together.
    size_t lastTimeframe = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const LaneRowFields f = laneRowFields(*rows[i]);
        Reading &r = readings[i];
        r.stamp = textView(f.timestamp);
        // A reading without its own observation time counts as observed at its timestamp, which
        // makes it differ from its neighbours in the freshness test below.
        r.observed = f.observedAt && !f.observedAt->is_null() ? textView(f.observedAt) : r.stamp;
        r.y = signedConfidenceOf(f.confidence, f.trend);
        r.breakout = laneBreakoutOf(f.breakoutStatus, f.breakoutDirection);
        // The 0 is a placeholder; the real column number is written through the same node once all
        // times are known. A row without a timestamp keeps a null here and gets no point. A row
        // with a timestamp but no timeframe still adds its column, though it joins no lane.
        if (!r.stamp.empty())
            columnAt[i] = &columnOf.try_emplace(r.stamp, 0).first->second;
        const std::string_view tf = textView(f.timeframe);
        if (tf.empty())
            continue;
        // The value order.size() means "not found yet". Each lookup below either replaces it with
        // a real index or leaves it, and then the timeframe is added.
        size_t at = order.size();
        if (!order.empty() && order[lastTimeframe] == tf) {
            at = lastTimeframe;
        } else if (order.size() <= 16) {
            at = size_t(std::find(order.begin(), order.end(), tf) - order.begin());
        } else if (const auto found = timeframeIndex.find(tf); found != timeframeIndex.end()) {
            at = found->second;
        }
        if (at == order.size()) {
            order.push_back(tf);
            byTimeframe.emplace_back();
            // The map stays empty up to 16 timeframes. The 17th makes this loop enter all 17 at
            // once and each later one adds just itself, so the map is complete whenever the lookup
            // above turns to it.
            if (order.size() > 16)
                for (size_t k = timeframeIndex.size(); k < order.size(); ++k)
                    timeframeIndex.emplace(order[k], k);
        }
        byTimeframe[at].push_back(i);
        lastTimeframe = at;
    }
    // Without a single timestamp there are no columns to place a lane on, so the model stays empty
    // even if timeframes were found.
    if (columnOf.empty())
        return model;
    std::vector<std::pair<std::string_view, int *>> sorted;
    sorted.reserve(columnOf.size());
    for (auto &entry : columnOf)
        sorted.emplace_back(entry.first, &entry.second);
    // The order is that of the text's bytes; no time is parsed. Columns therefore follow time only
    // as far as the timestamps are written in one sortable form.
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    model.columns.reserve(qsizetype(sorted.size()));
    // Writing the number through the map's value also sets it for every row that points at that
    // node, so no row has to look up its timestamp again.
    for (size_t c = 0; c < sorted.size(); ++c) {
        *sorted[c].second = int(c);
        model.columns.append(QString::fromUtf8(sorted[c].first.data(), qsizetype(sorted[c].first.size())));
    }
    std::vector<std::pair<QString, size_t>> ranked;
    for (size_t k = 0; k < order.size(); ++k)
        ranked.emplace_back(QString::fromUtf8(order[k].data(), qsizetype(order[k].size())), k);
    // A stable sort, so that unknown timeframes, which all share rank 10, keep the order in which
    // the reply first named them.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return timeframeRank(a.first) < timeframeRank(b.first); });
    struct Cell {
        int column;
        size_t row;
    };
    std::vector<Cell> cells;
    for (const auto &[tf, key] : ranked) {
        TrendLane lane;
        lane.timeframe = tf;
        const std::vector<size_t> &indices = byTimeframe[key];
        lane.points.reserve(indices.size());
        cells.clear();
        cells.reserve(indices.size());
        for (size_t i : indices) {
            if (!columnAt[i])
                continue;
            const int column = *columnAt[i];
            // Points keep every reading, also two at the same column, while the slot lists below
            // keep one per column. A slot number is therefore no index into `points`.
            lane.points.push_back({column, readings[i].y});
            cells.push_back({column, i});
        }
        // Replies come in time order: the sorts below only run when they would move something.
        const auto byColumn = [](const auto &a, const auto &b) { return a.column < b.column; };
        // The points were pushed together with the cells, so one test answers for both. The sorts
        // are stable to keep rows of one column in reply order, which the choice of the later row
        // depends on.
        if (!std::is_sorted(cells.begin(), cells.end(), byColumn)) {
            std::stable_sort(lane.points.begin(), lane.points.end(), byColumn);
            std::stable_sort(cells.begin(), cells.end(), byColumn);
        }
        // One slot per column, the later row of two winning it.
        lane.columns.reserve(cells.size());
        lane.rowAt.reserve(cells.size());
        lane.fresh.reserve(cells.size());
        lane.breakouts.reserve(cells.size());
        std::optional<std::string_view> previous;
        for (size_t k = 0; k < cells.size(); ++k) {
            // Only the last cell of a run with the same column goes on: columns 3, 3, 4 give two
            // slots, the first taken from the second row.
            if (k + 1 < cells.size() && cells[k + 1].column == cells[k].column)
                continue;
            const Reading &r = readings[cells[k].row];
            const std::optional<std::string_view> observed = r.observed;
            // A slot is fresh when its observation time differs from that of the slot before, and
            // the first slot is fresh as well. Observation times 10:00, 10:00, 10:05 give fresh,
            // not fresh, fresh.
            lane.fresh.push_back(lane.columns.empty() ? observed.has_value() : observed != previous);
            lane.columns.push_back(cells[k].column);
            lane.rowAt.push_back(rows[cells[k].row]);
            lane.breakouts.push_back(r.breakout);
            previous = observed;
        }
        const LaneGroup group = laneGroupOf(tf);
        // Looking at the last group is enough: the lanes come in rank order, so those of one group
        // follow each other. A timeframe whose rows all lack a timestamp still gets a lane, with
        // no points.
        if (model.groups.empty() || model.groups.back().group != group)
            model.groups.push_back({group, {}});
        model.groups.back().lanes.push_back(std::move(lane));
    }
    return model;
}

// The highest column index, but at least 1, so the axis keeps a width with no column or just one.
// Five columns give 4.
double laneAxisMax(int columns)
{
    return std::max(double(columns - 1), 1.0);
}

// A third of the columns, rounded up: 10 columns give 4 and 7 give 3. The lower bound of 1 keeps
// the interval usable as a step when there are no columns.
int laneTitleInterval(int columns)
{
    return std::max((columns + 2) / 3, 1);
}

namespace scanner_insights_types_parts {

// Reads a time only from a JSON number and cuts off a fraction. A time sent as text counts as
// none.
std::optional<qint64> historyTimeOf(const json::Value *ms)
{
    if (!ms || !ms->is_number())
        return std::nullopt;
    // A number beyond the integers (1e20) is no time.
    const double v = ms->to_number<double>();
    // The limit lies a little below the largest 64-bit integer, about 9.22e18, so the cast below
    // cannot overflow. The finite test also stops NaN, which would slip through the size
    // comparison.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18)
        return std::nullopt;
    return qint64(v);
}

// Reorders the caller's list and returns only how many different times it held: 5, 3, 5 gives 2.
// The list is not shortened, so its contents are of no use afterwards.
int distinctSortedTimes(std::vector<qint64> &times)
{
    if (!std::is_sorted(times.begin(), times.end()))
        std::sort(times.begin(), times.end());
    return int(std::unique(times.begin(), times.end()) - times.begin());
}

// The merge when every row is plain: an integer timestamp_ms within a double's exact range and a
// text timeframe, of at most 32 distinct texts. The key text is then the integer's digits, "|"
// and the timeframe, so (time, timeframe) as integers names the same rows; one sort by (time,
// rank, timeframe, position) brings each key's rows together in time order. Any other row, and
// null, hands the call back to the general merge.
std::optional<ScannerHistoryMerge> mergePlainHistoryRows(const std::vector<const json::Object *> &older,
                                                         const std::vector<const json::Object *> &current)
{
    // The general merge reads times through a double. Up to 2^53 that is exact, so both merges
    // order and count the same; beyond it they could part.
    constexpr qint64 kExact = qint64(1) << 53;
    constexpr size_t kMostTimeframes = 32;
    const size_t total = older.size() + current.size();
    // The position must fit the low 32 bits of `tail`.
    if (total >= (size_t(1) << 32))
        return std::nullopt;
    struct Entry {
        qint64 time;
        // One integer comparison thus orders by rank, then timeframe, then position. Rank 3,
        // timeframe 1 and position 7 give 3 << 40 | 1 << 32 | 7. The timeframe number stays below
        // 32 and never reaches the rank's bits, and `tail` >> 32 names the timeframe together with
        // its rank.
        quint64 tail;  // rank << 40 | timeframe << 32 | position
    };
    std::vector<Entry> entries;
    entries.reserve(total);
    std::array<std::string_view, kMostTimeframes> timeframes;
    std::array<quint64, kMostTimeframes> ranks{};
    size_t timeframeCount = 0;
    size_t lastTimeframe = 0;
    json::MemberCursor msOf("timestamp_ms"), timeframeOf("timeframe");
    quint64 position = 0;
    // The older rows go first, so a position below older.size() marks an older row and a current
    // row always has the higher position. Both the choice of the winning row and the count of
    // current times rest on this.
    for (const std::vector<const json::Object *> *rows : {&older, &current})
        for (const json::Object *row : *rows) {
            const json::Value *ms = msOf.find(*row);
            const json::Value *timeframe = timeframeOf.find(*row);
            if (!ms || !ms->is_int64() || !timeframe || !timeframe->is_string())
                return std::nullopt;
            const qint64 time = ms->get_int64();
            if (time > kExact || time < -kExact)
                return std::nullopt;
            const std::string_view text(timeframe->get_string());
            // Neighbouring rows often share a timeframe, so the last one found is tried before the
            // walk. The first test covers the empty table.
            if (lastTimeframe >= timeframeCount || timeframes[lastTimeframe] != text) {
                lastTimeframe = 0;
                while (lastTimeframe < timeframeCount && timeframes[lastTimeframe] != text)
                    ++lastTimeframe;
                if (lastTimeframe == timeframeCount) {
                    if (timeframeCount == kMostTimeframes)
                        return std::nullopt;
                    timeframes[timeframeCount] = text;
                    // The same rank as timeframeRank gives. Unknown timeframes share rank 10 but
                    // have different numbers, so their rows are not taken for one another.
                    quint64 rank = 10;
                    for (size_t i = 0; i < kInsightTimeframeOrder.size(); ++i)
                        if (text == kInsightTimeframeOrder[i])
                            rank = i;
                    ranks[timeframeCount++] = rank;
                }
            }
            entries.push_back({time, ranks[lastTimeframe] << 40 | quint64(lastTimeframe) << 32 | position++});
        }
    // Positions differ, so no two entries compare equal and a plain sort gives one fixed result.
    const auto before = [](const Entry &a, const Entry &b) { return a.time != b.time ? a.time < b.time : a.tail < b.tail; };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
    const auto rowAt = [&](quint64 tail) {
        const size_t at = size_t(tail & 0xffffffffu);
        return at < older.size() ? older[at] : current[at - older.size()];
    };
    ScannerHistoryMerge merge;
    merge.rows.reserve(entries.size());
    // Each key's rows, the first giving the place among equal (time, rank), the last the row.
    struct Group {
        // The position of the key's earliest row, which may be a different row from the one kept
        // beside it.
        quint64 first;
        const json::Object *row;
    };
    std::vector<Group> groups;
    const quint64 olderEnd = older.size();
    std::optional<qint64> lastCurrentTime;
    // Each turn takes all entries of one time and rank, then jumps past them.
    for (size_t k = 0; k < entries.size();) {
        const qint64 time = entries[k].time;
        // Entries of one time are adjacent, so a time is counted just where it first appears,
        // however many ranks follow under it.
        if (k == 0 || entries[k - 1].time != time)
            ++merge.mergedTimes;
        const quint64 rank = entries[k].tail >> 40;
        groups.clear();
        bool currentAtTime = false;
        size_t end = k;
        while (end < entries.size() && entries[end].time == time && entries[end].tail >> 40 == rank) {
            const quint64 key = entries[end].tail >> 32;
            const quint64 first = entries[end].tail & 0xffffffffu;
            // Ends on the key's highest position. That row wins, which lets a current row replace
            // an older one with the same time and timeframe.
            size_t last = end;
            while (last + 1 < entries.size() && entries[last + 1].time == time && entries[last + 1].tail >> 32 == key)
                ++last;
            groups.push_back({first, rowAt(entries[last].tail)});
            for (size_t j = end; j <= last; ++j)
                currentAtTime |= (entries[j].tail & 0xffffffffu) >= olderEnd;
            end = last + 1;
        }
        // More than one group arises only at rank 10, as each known rank belongs to one timeframe.
        // Sorting by first position gives the order the general merge reaches by its stable sort.
        if (groups.size() > 1)
            std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.first < b.first; });
        for (const Group &g : groups)
            merge.rows.push_back(g.row);
        // A time can come up again under another rank, so the last one counted is remembered:
        // current rows for 5m and 1h at one time take two turns but add one.
        if (currentAtTime && lastCurrentTime != time) {
            ++merge.currentTimes;
            lastCurrentTime = time;
        }
        k = end;
    }
    return merge;
}

} // namespace scanner_insights_types_parts

// Joins two row lists into one ordered by time and then rank, with one row per key. For a repeated
// key the later row wins, so `current` overrides `older`. The result points at the callers' rows
// and copies none.
ScannerHistoryMerge mergeScannerHistoryRows(const std::vector<const json::Object *> &older,
                                            const std::vector<const json::Object *> &current)
{
    if (std::optional<ScannerHistoryMerge> plain = mergePlainHistoryRows(older, current))
        return std::move(*plain);
    struct Kept {
        const json::Object *row;
        qint64 time;  // 0 when not a number
        // Tells a real time of 0 from a missing one. Both sort as 0, but only the real one is
        // counted.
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
    json::MemberCursor msOf("timestamp_ms"), stampOf("timestamp"), timeframeOf("timeframe");
    std::string key;
    const auto appendText = [&key](const json::Value *value) {
        if (!value || value->is_null())
            return;
        if (value->is_string()) {
            key += std::string_view(value->get_string());
        } else if (value->is_int64() || value->is_uint64()) {
            // The longest 64-bit integer takes 20 characters, sign included, so the buffer always
            // suffices.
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
            const json::Value *ms = msOf.find(*row);
            key.clear();
            // A row without timestamp_ms is identified by its timestamp text instead. It has no
            // time then, so it sorts as 0 and is left out of both counts.
            appendText(ms && !ms->is_null() ? ms : stampOf.find(*row));
            // The separator keeps different pairs apart: 12 with "5m" and 1 with "25m" would
            // otherwise both read "125m".
            key += '|';
            const json::Value *timeframe = timeframeOf.find(*row);
            appendText(timeframe);
            const std::optional<qint64> time = historyTimeOf(ms);
            if (time && rows == &current)
                currentTimes.push_back(*time);
            const Kept entry{row, time.value_or(0), time.has_value(), rankOf(timeframe)};
            auto [it, inserted] = byKey.try_emplace(std::pmr::string(key, &arena), kept.size());
            // A repeated key overwrites the entry in place and keeps its first position: A and B
            // followed by a newer A leave the newer A ahead of B.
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
        // Equal times are adjacent after the sort, so comparing with the last counted one is
        // enough.
        if (k.timed && k.time != previous) {
            ++merge.mergedTimes;
            previous = k.time;
        }
    }
    merge.currentTimes = distinctSortedTimes(currentTimes);
    return merge;
}

// Rows without a usable timestamp_ms are not counted.
int distinctHistoryTimes(const std::vector<const json::Object *> &rows)
{
    std::vector<qint64> times;
    times.reserve(rows.size());
    json::MemberCursor msOf("timestamp_ms");
    for (const json::Object *row : rows)
        if (const std::optional<qint64> t = historyTimeOf(msOf.find(*row)))
            times.push_back(*t);
    return distinctSortedTimes(times);
}

// Looks at every row, so the order does not matter. Nothing is returned when no row carries a
// time.
std::optional<qint64> oldestHistoryTime(const std::vector<const json::Object *> &rows)
{
    std::optional<qint64> oldest;
    json::MemberCursor msOf("timestamp_ms");
    for (const json::Object *row : rows)
        if (const std::optional<qint64> t = historyTimeOf(msOf.find(*row)))
            oldest = oldest ? std::min(*oldest, *t) : *t;
    return oldest;
}

// Reads everything the hover text needs from one row into ready texts. Optional levels and ratios
// stay unset when missing, so they can be told from a value that shows as 0.
LaneHoverReading readLaneHoverReading(const json::Object &row)
{
    const auto present = [&row](const char *key) -> const json::Value * {
        const json::Value *value = row.if_contains(key);
        // A member sent as null counts as missing, just like one that was not sent.
        return value && !value->is_null() ? value : nullptr;
    };
    const auto number = [&row](const char *key) { return formatInsightNumber(row.if_contains(key)); };
    const auto presentNumber = [&present](const char *key) -> std::optional<QString> {
        if (const json::Value *value = present(key))
            return formatInsightNumber(value);
        return std::nullopt;
    };
    const auto text = [&row](const char *key) { return json::textOf(row.if_contains(key)).value_or(QString()); };
    LaneHoverReading read;
    read.timeframe = text("timeframe");
    read.timestamp = text("timestamp");
    // The same calculation as for the lane's points, so the hover value agrees with the plotted
    // one.
    read.signedConfidence = signedConfidence(row);
    read.trend = SignalValue(row.if_contains("trend"));
    read.confidence = number("confidence_score");
    read.price = number("price");
    read.rsi = number("rsi_value");
    read.atr = number("atr");
    read.emaTag = SignalValue(row.if_contains("ema_tag"));
    read.obvTag = SignalValue(row.if_contains("obv_tag"));
    read.rsiTag = SignalValue(row.if_contains("rsi_tag"));
    read.macdTag = SignalValue(row.if_contains("macd_tag"));
    read.kdjTag = SignalValue(row.if_contains("kdj_tag"));
    read.bbiTag = SignalValue(row.if_contains("bbi_tag"));
    read.kdjK = number("kdj_k");
    read.kdjD = number("kdj_d");
    read.kdjJ = number("kdj_j");
    read.bbiValue = number("bbi_value");
    read.earlyWarningDirection = SignalValue(row.if_contains("early_warning_direction"));
    read.breakoutStatus = json::memberText(row, "breakout_status").toUpper();
    read.breakoutDirection = SignalValue(row.if_contains("breakout_direction"));
    if (present("breakout_observed_at"))
        read.breakoutObservedAt = text("breakout_observed_at");
    read.breakoutLevel = presentNumber("breakout_level");
    read.supportLevel = presentNumber("support_level");
    read.resistanceLevel = presentNumber("resistance_level");
    read.breakoutVolumeRatio = presentNumber("breakout_volume_ratio");
    read.breakoutAtrRatio = presentNumber("breakout_atr_ratio");
    if (const json::Value *aligned = row.if_contains("breakout_aligned_timeframes"); aligned && aligned->is_array())
        for (const json::Value &item : aligned->get_array())
            read.breakoutAlignedTimeframes << json::textOf(&item).value_or(QString());
    read.vwapAbove = isTrueValue(row.if_contains("vwap_above"));
    // Set only for a reading marked as carried forward that also names when it was observed; an
    // observation time alone does not set it.
    if (isTrueValue(row.if_contains("carried_forward")) && present("observed_at"))
        read.carriedObservedAt = text("observed_at");
    return read;
}

// The symbol, window and history flag are read before the payload is built, because the reply is
// moved into it and must not be read afterwards.
ScannerAnalysisLoad readScannerAnalysisReply(json::Object reply)
{
    ScannerAnalysisLoad read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    read.windowHours = scannerReplyWindowHours(reply);
    read.hasMoreHistory = isTrueValue(reply.if_contains("has_more_history"));
    read.payload = std::make_shared<const ScannerAnalysisPayload>(std::move(reply));
    return read;
}

} // namespace sig

namespace sig {

// Shared by the tile details and the latest reading, so both read a breakout alike. The status is
// kept as sent and in capitals; numbers are kept as values and left unformatted.
ScannerBreakoutDetails readScannerBreakoutDetails(const json::Object &row)
{
    ScannerBreakoutDetails read;
    read.status = json::memberText(row, "breakout_status");
    read.upperStatus = read.status.toUpper();
    read.upperDirection = json::memberText(row, "breakout_direction").toUpper();
    read.direction = SignalValue(row.if_contains("breakout_direction"));
    const auto amount = [&row](const char *key) -> std::optional<numtext::LooseNumber> {
        const json::Value *v = row.if_contains(key);
        // Unset means that the reply had no value, which is kept apart from a value that was sent.
        if (!v || v->is_null())
            return std::nullopt;
        return numtext::LooseNumber::fromJson(v);
    };
    read.level = amount("breakout_level");
    read.support = amount("support_level");
    read.resistance = amount("resistance_level");
    read.volumeRatio = amount("breakout_volume_ratio");
    read.atrRatio = amount("breakout_atr_ratio");
    if (const json::Value *aligned = row.if_contains("breakout_aligned_timeframes"); aligned && aligned->is_array())
        for (const json::Value &item : aligned->get_array())
            read.alignedTimeframes << json::textOf(&item).value_or(QString());
    return read;
}

TileTrend tileTrendOf(const json::Value *trend)
{
    if (trend && trend->is_string()) {
        // The common case in one pass: an ASCII text, compared in place.
        const std::string_view text = trend->get_string();
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
            return asciiUpperEquals(text, "BULLISH")   ? TileTrend::Rising
                   : asciiUpperEquals(text, "BEARISH") ? TileTrend::Falling
                                                       : TileTrend::Neutral;
    }
    // Reached by text with letters beyond ASCII, which needs the full upper-casing, and by values
    // that are missing or not text, which match neither word and end as Neutral.
    if (upperTextIs(trend, "BULLISH"))
        return TileTrend::Rising;
    if (upperTextIs(trend, "BEARISH"))
        return TileTrend::Falling;
    return TileTrend::Neutral;
}

// Produces one small reading per row, with timeframe and timestamp replaced by indexes into two
// text lists. The result holds on to the payload, so the details of a tile can be read from its
// row later.
std::shared_ptr<const ScannerTileReadings> readScannerTileReadings(ScannerAnalysisReply payload)
{
    auto read = std::make_shared<ScannerTileReadings>();
    // Without a payload the result is empty and has no source, which readScannerTileDetails tests
    // for.
    if (!payload)
        return read;
    const std::vector<const json::Object *> &rows = payload->rows();
    // Keys are compared in place where they are strings; other values keep their text here.
    std::deque<std::string> converted;
    const auto keyOf = [&converted](const json::Value *value) -> std::string_view {
        if (!value || value->is_null())
            return {};
        if (value->is_string())
            return std::string_view(value->get_string());
        const std::optional<QString> text = json::textOf(value);
        if (!text || text->isEmpty())
            return {};
        // The views of earlier keys stay good as this grows, since a deque does not move its
        // elements when one is added at the end.
        converted.push_back(text->toStdString());
        return converted.back();
    };
    // Rows come grouped by timeframe, each group in time order over the same times: a key is
    // first compared with the one a guess names (the previous row's timeframe, the time after
    // the previous row's), then looked up.
    struct Keys {
        // `byIndex` repeats the keys in number order, in step with the text list, so a guessed
        // number can be checked without hashing. The views are used only during this call.
        std::unordered_map<std::string_view, int> index;
        std::vector<std::string_view> byIndex;
    };
    const auto intern = [](std::string_view key, int guess, Keys &keys, QStringList &texts) {
        // The guess only saves a lookup. A wrong or out-of-range one, such as the initial -1,
        // falls through to the map and gives the same number.
        if (guess >= 0 && guess < int(keys.byIndex.size()) && keys.byIndex[size_t(guess)] == key)
            return guess;
        auto it = keys.index.try_emplace(key, int(texts.size()));
        if (it.second) {
            texts << QString::fromUtf8(key.data(), qsizetype(key.size()));
            keys.byIndex.push_back(key);
        }
        return it.first->second;
    };
    Keys timeframeIndex;
    Keys timestampIndex;
    json::MemberCursor timeframeOf("timeframe"), timestampOf("timestamp"), trendOf("trend"), confidenceOf("confidence_score");
    read->readings.reserve(rows.size());
    int lastTimeframe = -1, lastTimestamp = -1;
    for (const json::Object *row : rows) {
        ScannerTileReading reading;
        if (row) {
            const std::string_view timeframe = keyOf(timeframeOf.find(*row));
            const std::string_view timestamp = keyOf(timestampOf.find(*row));
            // A reading is placed only when both keys are present, otherwise neither index is set.
            // Its trend and confidence are read all the same.
            if (!timeframe.empty() && !timestamp.empty()) {
                reading.timeframe = intern(timeframe, lastTimeframe, timeframeIndex, read->timeframes);
                // Within a timeframe the next time is expected, and a new timeframe is expected to
                // start over at 0. For 5m at t0 and t1, then 15m at t0 and t1, the last two rows
                // find their times by the guess alone.
                const int guess = reading.timeframe == lastTimeframe ? lastTimestamp + 1 : 0;
                reading.timestamp = intern(timestamp, guess, timestampIndex, read->timestamps);
                lastTimeframe = reading.timeframe;
                lastTimestamp = reading.timestamp;
            }
            reading.trend = tileTrendOf(trendOf.find(*row));
            // An integer as the lenient reader takes it, without the call.
            const json::Value *confidence = confidenceOf.find(*row);
            // Kept as read, without the clamp to 0..100 that signedConfidenceOf applies.
            reading.confidence = confidence && confidence->is_int64() ? double(confidence->get_int64())
                                                                      : json::parseDoubleLoose(confidence);
        }
        // Added for every row, even a null one or one without keys, so that a reading's index
        // stays the index of its row in the payload. readScannerTileDetails relies on that.
        read->readings.push_back(reading);
    }
    // Moved last, after the loop, since `rows` refers into the payload. Holding it here keeps the
    // rows alive as long as the readings.
    read->source = std::move(payload);
    return read;
}

ScannerTileDetails readScannerTileDetails(const json::Object &row)
{
    ScannerTileDetails read;
    const auto text = [&row](const char *key) { return json::textOf(row.if_contains(key)).value_or(QString()); };
    // Unlike the breakout amounts, these are always set, also for a member that is missing.
    const auto amount = [&row](const char *key) { return numtext::LooseNumber::fromJson(row.if_contains(key)); };
    const auto value = [&row](const char *key) { return SignalValue(row.if_contains(key)); };
    read.timeframe = text("timeframe");
    read.timestamp = text("timestamp");
    read.trend = value("trend");
    read.confidence = amount("confidence_score");
    read.price = amount("price");
    read.rsi = amount("rsi_value");
    read.atr = amount("atr");
    read.kdjK = amount("kdj_k");
    read.kdjD = amount("kdj_d");
    read.kdjJ = amount("kdj_j");
    read.bbiValue = amount("bbi_value");
    read.emaTag = value("ema_tag");
    read.obvTag = value("obv_tag");
    read.rsiTag = value("rsi_tag");
    read.macdTag = value("macd_tag");
    read.kdjTag = value("kdj_tag");
    read.bbiTag = value("bbi_tag");
    read.earlyWarningDirection = value("early_warning_direction");
    read.breakout = readScannerBreakoutDetails(row);
    read.vwapAbove = isTrueValue(row.if_contains("vwap_above"));
    const json::Value *observed = row.if_contains("observed_at");
    // An observation time is passed on only for a carried-forward reading, the same rule as in
    // readLaneHoverReading.
    if (isTrueValue(row.if_contains("carried_forward")) && observed && !observed->is_null())
        read.carriedObservedAt = text("observed_at");
    return read;
}

// `index` is a reading's place in `readings`. Without a source, past its rows or at a null row,
// the details come back empty.
ScannerTileDetails readScannerTileDetails(const ScannerTileReadings &readings, size_t index)
{
    if (!readings.source || index >= readings.source->rows().size() || !readings.source->rows()[index])
        return {};
    return readScannerTileDetails(*readings.source->rows()[index]);
}

// Returns nothing when `latest` is missing, null or not an object, even if latest_by_timeframe has
// entries.
std::optional<ScannerLatestReading> readScannerLatestReading(const json::Object &fields)
{
    const json::Value *latestValue = fields.if_contains("latest");
    if (!latestValue || !latestValue->is_object())
        return std::nullopt;
    const json::Object &latest = latestValue->get_object();
    const auto text = [&latest](const char *key) { return json::textOf(latest.if_contains(key)).value_or(QString()); };
    const auto amount = [&latest](const char *key) { return numtext::LooseNumber::fromJson(latest.if_contains(key)); };
    ScannerLatestReading read;
    read.timeframe = text("timeframe");
    read.trend = SignalValue(latest.if_contains("trend"));
    read.trendLook = tileTrendOf(latest.if_contains("trend"));
    read.price = amount("price");
    read.confidence = amount("confidence_score");
    read.rsi = amount("rsi_value");
    read.atr = amount("atr");
    read.earlyWarning = text("early_warning_direction");
    read.earlyWarningDirection = SignalValue(latest.if_contains("early_warning_direction"));
    read.earlyWarningReason = text("early_warning_reason");
    read.breakout = readScannerBreakoutDetails(latest);
    if (const json::Value *by = fields.if_contains("latest_by_timeframe"); by && by->is_object())
        for (const auto &entry : by->get_object()) {
            // Entries that are not objects are not counted, so the three counts add up to the
            // number of timeframes that hold a reading.
            if (!entry.value().is_object())
                continue;
            const TileTrend trend = tileTrendOf(entry.value().get_object().if_contains("trend"));
            // Raises exactly one counter per entry. BULLISH, BEARISH, an entry without a trend and
            // another BULLISH give 2 bullish, 1 bearish and 1 other.
            ++(trend == TileTrend::Rising ? read.bullish : trend == TileTrend::Falling ? read.bearish : read.other);
        }
    return read;
}

} // namespace sig
