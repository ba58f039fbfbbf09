#include "signals/history/signal_history_rows.h"

#include "core/json_coercion.h"
#include "signals/history/signal_history_types.h"

#include <QHash>

#include <string>
#include <unordered_map>
#include <vector>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sig {

namespace history_rows_parts {

std::string_view trimmedView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<double> fastNumber(const json::Value *value);

// Two direction members, trimmed and upper-cased, compared; absent against present differs.
bool directionsDiffer(const json::Value *a, const json::Value *b)
{
    const bool hasA = a && !a->is_null();
    const bool hasB = b && !b->is_null();
    if (hasA != hasB)
        return true;
    if (!hasA)
        return false;
    if (a->is_string() && b->is_string()) {
        const std::string_view x = trimmedView(std::string_view(a->get_string().data(), a->get_string().size()));
        const std::string_view y = trimmedView(std::string_view(b->get_string().data(), b->get_string().size()));
        if (isAscii(x) && isAscii(y)) {
            if (x.size() != y.size())
                return true;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const char cx = (x[i] >= 'a' && x[i] <= 'z') ? char(x[i] - 32) : x[i];
                const char cy = (y[i] >= 'a' && y[i] <= 'z') ? char(y[i] - 32) : y[i];
                if (cx != cy)
                    return true;
            }
            return false;
        }
    }
    const QString x = json::textOf(a).value_or(QString()).trimmed().toUpper();
    const QString y = json::textOf(b).value_or(QString()).trimmed().toUpper();
    return x != y;
}

bool crossesZero(const json::Value *a, const json::Value *b)
{
    const std::optional<double> h0 = fastNumber(a);
    const std::optional<double> h1 = fastNumber(b);
    if (!h0 || !h1)
        return false;
    return (*h0 <= 0 && *h1 > 0) || (*h0 >= 0 && *h1 < 0);
}

// The member of `object` named `key`, trying position `hint` first (rows list their profiles in
// one order, so the lookup is mostly one comparison).
const json::Value *memberAt(const json::Object &object, std::size_t hint, boost::json::string_view key)
{
    if (hint < object.size()) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(hint));
        if (entry.key() == key)
            return &entry.value();
    }
    return object.if_contains(key);
}

// memberAt that remembers where it found the member, for the next reading.
const json::Value *memberLearning(const json::Object &object, std::size_t &hint, boost::json::string_view key)
{
    if (hint < object.size()) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(hint));
        if (entry.key() == key)
            return &entry.value();
    }
    for (std::size_t i = 0; i < object.size(); ++i) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(i));
        if (entry.key() == key) {
            hint = i;
            return &entry.value();
        }
    }
    return nullptr;
}

// Where a reading holds its direction and histogram, learnt as the readings are read.
struct ReadingHints {
    std::size_t direction = 0;
    std::size_t histogram = 1;
};

// Profile a's decision for one key; nothing when the key does not qualify.
std::optional<bool> turnOf(const json::Value *pa, const json::Value *pb, ReadingHints &hints)
{
    if (!pa || !pb || !pa->is_object() || !pb->is_object())
        return std::nullopt;
    const json::Object &a = pa->get_object();
    const json::Object &b = pb->get_object();
    if (directionsDiffer(memberLearning(a, hints.direction, "direction"), memberLearning(b, hints.direction, "direction")))
        return true;
    return crossesZero(memberLearning(a, hints.histogram, "histogram"), memberLearning(b, hints.histogram, "histogram"));
}

const json::Object *profilesObject(const json::Object &row)
{
    const json::Value *value = row.if_contains("macd_profiles");
    return value && value->is_object() ? &value->get_object() : nullptr;
}

bool turnBetweenProfiles(const json::Object *a, const json::Object *b, ReadingHints &hints)
{
    if (!a || !b)
        return false;
    std::size_t position = 0;
    for (const auto &entry : *a) {
        if (const std::optional<bool> turn = turnOf(&entry.value(), memberAt(*b, position++, entry.key()), hints); turn && *turn)
            return true;
    }
    // A key that only b holds is no object in both: it never qualifies.
    return false;
}

std::optional<double> fastNumber(const json::Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_double())
        return value->get_double();
    if (value->is_int64())
        return double(value->get_int64());
    return json::number(value);
}

// The timestamp key as UTF-8 bytes: a string trimmed and cut to 16 characters without making a
// text when it is ASCII; other values through timestampKey.
std::string timestampKeyBytes(const json::Value *value)
{
    if (value && value->is_string()) {
        const std::string_view text = trimmedView(std::string_view(value->get_string().data(), value->get_string().size()));
        if (isAscii(text))
            return std::string(text.substr(0, 16));
    }
    return timestampKey(value).toStdString();
}

json::Array objectsOf(const json::Value *value)
{
    json::Array out;
    if (!value || !value->is_array())
        return out;
    for (const json::Value &entry : value->get_array())
        if (entry.is_object())
            out.push_back(entry);
    return out;
}

// The page's objects followed by the held ones.
json::Array pageThenHeld(const json::Object &page, const json::Object &held, const char *key)
{
    json::Array out = objectsOf(page.if_contains(key));
    const json::Array kept = objectsOf(held.if_contains(key));
    out.reserve(out.size() + kept.size());
    for (const json::Value &entry : kept)
        out.push_back(entry);
    return out;
}

void addKey(QSet<QString> &keys, const json::Value *value)
{
    const QString key = timestampKey(value);
    if (!key.isEmpty())
        keys.insert(key);
}

} // namespace history_rows_parts

using namespace history_rows_parts;

QList<int> evenlySampleIndices(const QList<int> &indices, int count)
{
    const int length = int(indices.size());
    if (count <= 0 || length == 0)
        return {};
    if (count >= length)
        return indices;
    if (count == 1)
        return {indices[length / 2]};
    QList<int> out;
    out.reserve(count);
    int last = -1;
    for (int i = 0; i < count; ++i) {
        const int at = int(std::round(double(length - 1) * i / double(count - 1)));
        if (at == last)
            continue;
        last = at;
        out.append(indices[at]);
    }
    return out;
}

bool macdTurnBetween(const json::Object &previous, const json::Object &row)
{
    ReadingHints hints;
    return turnBetweenProfiles(profilesObject(previous), profilesObject(row), hints);
}

QList<int> macdRowsKept(const QList<const json::Object *> &rows, const QSet<QString> &keepKeys)
{
    const int n = int(rows.size());
    QList<int> all;
    if (n <= kMacdRowBudget) {
        all.reserve(n);
        for (int i = 0; i < n; ++i)
            all.append(i);
        return all;
    }
    std::vector<char> kept(std::size_t(n), 0);
    int keptCount = 0;
    auto keep = [&](int i) {
        if (!kept[std::size_t(i)]) {
            kept[std::size_t(i)] = 1;
            ++keptCount;
        }
    };
    keep(0);
    keep(n - 1);

    // Keys viewed in place where the timestamp is plain ASCII; others made once and kept here
    // (reserved, so the views stay valid).
    std::vector<std::string> madeKeys;
    madeKeys.reserve(std::size_t(n));
    std::unordered_map<std::string_view, int> indexOfKey;
    indexOfKey.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const json::Value *stamp = rows[i]->if_contains("timestamp");
        std::string_view key;
        if (stamp && stamp->is_string()) {
            const std::string_view text = trimmedView(std::string_view(stamp->get_string().data(), stamp->get_string().size()));
            if (isAscii(text))
                key = text.substr(0, 16);
        }
        if (key.empty()) {
            madeKeys.push_back(timestampKeyBytes(stamp));
            key = madeKeys.back();
        }
        if (!key.empty())
            indexOfKey[key] = i;  // the later row wins
    }
    QList<int> eventRows;
    for (const QString &key : keepKeys) {
        const std::string bytes = key.toStdString();
        const auto it = indexOfKey.find(std::string_view(bytes));
        if (it != indexOfKey.end())
            eventRows.append(it->second);
    }
    std::sort(eventRows.begin(), eventRows.end());
    eventRows.erase(std::unique(eventRows.begin(), eventRows.end()), eventRows.end());

    std::vector<char> turning(std::size_t(n), 0);
    ReadingHints hints;
    const json::Object *previousProfiles = profilesObject(*rows[0]);
    for (int j = 1; j < n; ++j) {
        const json::Object *profiles = profilesObject(*rows[j]);
        const bool turn = turnBetweenProfiles(previousProfiles, profiles, hints);
        previousProfiles = profiles;
        if (turn) {
            turning[std::size_t(j - 1)] = 1;
            turning[std::size_t(j)] = 1;
        }
    }

    auto addSampled = [&](const QList<int> &candidates) {
        const int room = kMacdRowBudget - keptCount;
        if (room <= 0)
            return;
        for (int i : evenlySampleIndices(candidates, room))
            keep(i);
    };
    QList<int> events;
    for (int i : eventRows)
        if (!kept[std::size_t(i)])
            events.append(i);
    addSampled(events);
    if (kMacdRowBudget - keptCount > 0) {
        QList<int> turns;
        for (int i = 0; i < n; ++i)
            if (turning[std::size_t(i)] && !kept[std::size_t(i)])
                turns.append(i);
        addSampled(turns);
    }
    if (kMacdRowBudget - keptCount > 0) {
        QList<int> rest;
        for (int i = 1; i < n - 1; ++i)
            if (!kept[std::size_t(i)])
                rest.append(i);
        addSampled(rest);
    }
    all.reserve(keptCount);
    for (int i = 0; i < n; ++i)
        if (kept[std::size_t(i)])
            all.append(i);
    return all;
}

json::Array downsampleMacdRows(json::Array rows, const QSet<QString> &keepKeys)
{
    std::vector<std::size_t> at;
    QList<const json::Object *> pointers;
    at.reserve(rows.size());
    pointers.reserve(qsizetype(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].is_object()) {
            at.push_back(i);
            pointers.append(&rows[i].get_object());
        }
    }
    if (at.size() == rows.size() && int(at.size()) <= kMacdRowBudget)
        return rows;
    const QList<int> keep = macdRowsKept(pointers, keepKeys);
    json::Array out;
    out.reserve(std::size_t(keep.size()));
    for (int i : keep)
        out.push_back(std::move(rows[at[std::size_t(i)]]));
    return out;
}

TimelineMerge mergeTimelinePage(const json::Object &held, const json::Object &page)
{
    TimelineMerge merge;
    merge.reply = held;
    json::Array rows = pageThenHeld(page, held, "data");
    merge.added = int(historyRecordList(page.if_contains("data")).size());
    merge.reply["data"] = std::move(rows);
    return merge;
}

json::Object mergeMacdPage(const json::Object &held, const json::Object &page)
{
    json::Object merged = held;
    json::Array events = pageThenHeld(page, held, "signal_events");
    json::Array divergences = pageThenHeld(page, held, "divergences");
    json::Array trades = pageThenHeld(page, held, "trade_events");
    QSet<QString> keepKeys;
    for (const json::Value &event : events)
        addKey(keepKeys, event.get_object().if_contains("timestamp"));
    for (const json::Value &event : divergences)
        addKey(keepKeys, event.get_object().if_contains("timestamp"));
    for (const json::Value &trade : trades) {
        addKey(keepKeys, trade.get_object().if_contains("entry_time"));
        addKey(keepKeys, trade.get_object().if_contains("exit_time"));
    }
    json::Array rows = downsampleMacdRows(pageThenHeld(page, held, "data"), keepKeys);
    QSet<QString> rowKeys;
    for (const json::Value &row : rows)
        addKey(rowKeys, row.get_object().if_contains("timestamp"));
    json::Array prices;
    for (json::Value &point : pageThenHeld(page, held, "price_data")) {
        const QString key = timestampKey(point.get_object().if_contains("timestamp"));
        if (!key.isEmpty() && rowKeys.contains(key))
            prices.push_back(std::move(point));
    }
    merged["data"] = std::move(rows);
    merged["price_data"] = std::move(prices);
    merged["signal_events"] = std::move(events);
    merged["divergences"] = std::move(divergences);
    merged["trade_events"] = std::move(trades);
    return merged;
}

} // namespace sig
