#include "market_data/order_book_levels.h"

#include "market_data/stream_fields.h"

#include <cmath>
#include <limits>

namespace market {
namespace {

// A level element as a double: a number as it stands, a text when it parses; nothing otherwise.
std::optional<double> bookLevelValue(const json::Value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_: return v.get_double();
    case boost::json::kind::int64: return double(v.get_int64());
    case boost::json::kind::uint64: return double(v.get_uint64());
    case boost::json::kind::string:
        return fields::decimalText(std::string_view(v.get_string().data(), v.get_string().size()));
    default: return std::nullopt;
    }
}

// U, u, pu and lastUpdateId: numbers truncated to integers.
std::optional<qint64> bookUpdateId(const json::Object &obj, boost::json::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    const json::Value &v = it->value();
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64())
        return v.get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                             : qint64(v.get_uint64());
    if (v.is_double()) {
        const double d = std::trunc(v.get_double());
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return std::nullopt;
}

// Stream levels: entries that are not lists of at least two elements are skipped; a value
// that does not parse counts as 0. Prices that are not finite cannot be ordered and are skipped.
void readStreamLevels(const json::Object &obj, boost::json::string_view key, std::vector<DepthLevel> &out)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->value().is_array())
        return;
    const json::Array &levels = it->value().get_array();
    out.reserve(levels.size());
    for (const json::Value &entry : levels) {
        const json::Array *pair = entry.if_array();
        if (!pair || pair->size() < 2)
            continue;
        const double price = bookLevelValue((*pair)[0]).value_or(0.0);
        const double quantity = bookLevelValue((*pair)[1]).value_or(0.0);
        if (!std::isfinite(price))
            continue;
        out.emplace_back(price, quantity);
    }
}

// Snapshot levels: an entry is skipped unless both values parse; a quantity above 0 (or not a
// number) is stored, any other removes the price.
template<typename Map>
void readSnapshotSide(const json::Object &snapshot, boost::json::string_view key, Map &side)
{
    const auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->value().is_array())
        return;
    for (const json::Value &entry : it->value().get_array()) {
        const json::Array *pair = entry.if_array();
        if (!pair || pair->size() < 2)
            continue;
        const std::optional<double> price = bookLevelValue((*pair)[0]);
        const std::optional<double> quantity = bookLevelValue((*pair)[1]);
        if (!price || !quantity || !std::isfinite(*price))
            continue;
        if (*quantity > 0 || std::isnan(*quantity))
            side.insert_or_assign(*price, *quantity);
        else
            side.erase(*price);
    }
}

template<typename Map>
void applyBookLevels(Map &side, const std::vector<DepthLevel> &levels)
{
    for (const DepthLevel &level : levels) {
        // One descent per level: erase by key would search the range twice.
        const auto at = side.lower_bound(level.first);
        const bool found = at != side.end() && !side.key_comp()(level.first, at->first);
        if (level.second == 0) {
            if (found)
                side.erase(at);
        } else if (found) {
            at->second = level.second;
        } else {
            side.emplace_hint(at, level.first, level.second);
        }
    }
}

} // namespace

std::optional<DepthUpdate> parseDepthUpdate(const json::Value &message)
{
    const json::Object *event = message.if_object();
    if (!event)
        return std::nullopt;
    if (const auto data = event->find("data"); data != event->end() && data->value().is_object())
        event = &data->value().get_object();
    const auto type = event->find("e");
    if (type == event->end() || !type->value().is_string() || type->value().get_string() != "depthUpdate")
        return std::nullopt;
    DepthUpdate update;
    update.firstUpdateId = bookUpdateId(*event, "U").value_or(0);
    update.finalUpdateId = bookUpdateId(*event, "u").value_or(0);
    update.previousFinalUpdateId = bookUpdateId(*event, "pu").value_or(-1);
    readStreamLevels(*event, "b", update.bids);
    readStreamLevels(*event, "a", update.asks);
    return update;
}

std::optional<DepthUpdate> parseDepthMessage(const QByteArray &utf8) { return parseDepthUpdate(json::decode(utf8)); }

void OrderBookLevels::resetOrderBook()
{
    m_bids.clear();
    m_asks.clear();
    m_lastUpdateId.reset();
    m_synced = false;
}

void OrderBookLevels::applyDepthSnapshot(const json::Object &snapshot)
{
    ++m_snapshotCount;
    m_bids.clear();
    m_asks.clear();
    readSnapshotSide(snapshot, "bids", m_bids);
    readSnapshotSide(snapshot, "asks", m_asks);
    m_lastUpdateId = bookUpdateId(snapshot, "lastUpdateId");
    m_synced = false;
}

DepthApplyResult OrderBookLevels::applyDepthUpdate(const DepthUpdate &update)
{
    if (!m_lastUpdateId)
        return DepthApplyResult::waitingForSnapshot;
    if (!m_synced) {
        if (update.finalUpdateId < *m_lastUpdateId)
            return DepthApplyResult::stale;
        if (*m_lastUpdateId < update.firstUpdateId)
            return DepthApplyResult::gap;
    } else if (update.previousFinalUpdateId != *m_lastUpdateId) {
        return DepthApplyResult::gap;
    }
    applyBookLevels(m_bids, update.bids);
    applyBookLevels(m_asks, update.asks);
    m_lastUpdateId = update.finalUpdateId;
    m_synced = true;
    return DepthApplyResult::applied;
}

std::optional<double> OrderBookLevels::bestBid() const
{
    return m_bids.empty() ? std::nullopt : std::optional<double>(m_bids.begin()->first);
}

std::optional<double> OrderBookLevels::bestAsk() const
{
    return m_asks.empty() ? std::nullopt : std::optional<double>(m_asks.begin()->first);
}

std::optional<double> OrderBookLevels::midPrice() const
{
    if (m_bids.empty() || m_asks.empty())
        return std::nullopt;
    return (m_bids.begin()->first + m_asks.begin()->first) / 2;
}

std::optional<LiquiditySnapshot> OrderBookLevels::buildLiquiditySnapshot(qint64 timeMs, double bucketSize) const
{
    const std::optional<double> mid = midPrice();
    if (!mid || !(bucketSize > 0))
        return std::nullopt;
    const double lower = 0.95 * *mid;
    const double upper = 1.05 * *mid;
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.midPrice = *mid;
    s.bucketSize = bucketSize;
    s.firstBucket = qint64(std::floor(lower / bucketSize));
    const qint64 count = qint64(std::floor(upper / bucketSize)) - s.firstBucket + 1;
    if (count <= 0)
        return std::nullopt;
    s.bids = QList<float>(qsizetype(count), 0.0f);
    s.asks = QList<float>(qsizetype(count), 0.0f);

    // Sorted walks visit each bucket in one run: sum the run in double, store it once.
    const auto walk = [&](auto begin, auto end, auto outside, float *out) {
        qint64 current = -1;
        double sum = 0;
        for (auto it = begin; it != end; ++it) {
            if (outside(it->first))
                break;
            const qint64 index = qint64(std::floor(it->first / bucketSize)) - s.firstBucket;
            if (index < 0 || index >= count)
                continue;
            if (index != current) {
                if (current >= 0)
                    out[current] = float(sum);
                current = index;
                sum = 0;
            }
            sum += it->second;
        }
        if (current >= 0)
            out[current] = float(sum);
    };
    walk(m_bids.begin(), m_bids.end(), [lower](double price) { return price < lower; }, s.bids.data());
    walk(m_asks.begin(), m_asks.end(), [upper](double price) { return price > upper; }, s.asks.data());
    return s;
}

} // namespace market
