#include "signals/history/signal_history_rows.h"

#include "core/json_coercion.h"
#include "signals/history/signal_history_types.h"

#include <QHash>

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
    const std::optional<double> h0 = json::number(a);
    const std::optional<double> h1 = json::number(b);
    if (!h0 || !h1)
        return false;
    return (*h0 <= 0 && *h1 > 0) || (*h0 >= 0 && *h1 < 0);
}

// Profile a's decision for one key; nothing when the key does not qualify.
std::optional<bool> turnOf(const json::Value *pa, const json::Value *pb)
{
    if (!pa || !pb || !pa->is_object() || !pb->is_object())
        return std::nullopt;
    const json::Object &a = pa->get_object();
    const json::Object &b = pb->get_object();
    if (directionsDiffer(a.if_contains("direction"), b.if_contains("direction")))
        return true;
    return crossesZero(a.if_contains("histogram"), b.if_contains("histogram"));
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
    const json::Value *pa = previous.if_contains("macd_profiles");
    const json::Value *pb = row.if_contains("macd_profiles");
    if (!pa || !pb || !pa->is_object() || !pb->is_object())
        return false;
    const json::Object &a = pa->get_object();
    const json::Object &b = pb->get_object();
    for (const auto &entry : a) {
        if (const std::optional<bool> turn = turnOf(&entry.value(), b.if_contains(entry.key())); turn && *turn)
            return true;
    }
    for (const auto &entry : b) {
        if (a.contains(entry.key()))
            continue;
        if (const std::optional<bool> turn = turnOf(a.if_contains(entry.key()), &entry.value()); turn && *turn)
            return true;
    }
    return false;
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

    QHash<QString, int> indexOfKey;
    indexOfKey.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString key = timestampKey(rows[i]->if_contains("timestamp"));
        if (!key.isEmpty())
            indexOfKey.insert(key, i);  // the later row wins
    }
    QList<int> eventRows;
    for (const QString &key : keepKeys) {
        const auto it = indexOfKey.constFind(key);
        if (it != indexOfKey.constEnd())
            eventRows.append(*it);
    }
    std::sort(eventRows.begin(), eventRows.end());
    eventRows.erase(std::unique(eventRows.begin(), eventRows.end()), eventRows.end());

    std::vector<char> turning(std::size_t(n), 0);
    for (int j = 1; j < n; ++j) {
        if (macdTurnBetween(*rows[j - 1], *rows[j])) {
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
    json::Array objects;
    objects.reserve(rows.size());
    for (json::Value &entry : rows)
        if (entry.is_object())
            objects.push_back(std::move(entry));
    if (int(objects.size()) <= kMacdRowBudget)
        return objects;
    QList<const json::Object *> pointers;
    pointers.reserve(qsizetype(objects.size()));
    for (const json::Value &entry : objects)
        pointers.append(&entry.get_object());
    const QList<int> keep = macdRowsKept(pointers, keepKeys);
    json::Array out;
    out.reserve(std::size_t(keep.size()));
    for (int i : keep)
        out.push_back(std::move(objects[std::size_t(i)]));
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
