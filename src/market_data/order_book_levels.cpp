#include "market_data/order_book_levels.h"

#include "market_data/stream_fields.h"

#include <cmath>
#include <iterator>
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

// A level the book can hold: a finite price above 0 and a finite quantity that is not negative.
bool bookLevelSound(double price, double quantity)
{
    return std::isfinite(price) && price > 0 && std::isfinite(quantity) && quantity >= 0;
}

// Stream levels: entries that are not lists of at least two elements are skipped; a quantity
// that does not parse counts as 0 (it removes the price). A price that does not parse, is not
// finite or not above 0, and a quantity that is negative or not finite make the message malformed.
void readStreamLevels(const json::Object &obj, boost::json::string_view key, std::vector<DepthLevel> &out,
                      bool &malformed)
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
        const std::optional<double> price = bookLevelValue((*pair)[0]);
        const double quantity = bookLevelValue((*pair)[1]).value_or(0.0);
        if (!price || !bookLevelSound(*price, quantity)) {
            malformed = true;
            continue;
        }
        out.emplace_back(*price, quantity);
    }
}

// Drops the levels farthest from the mid price beyond the side's bound (both maps end there).
template<typename Map>
void trimBookSide(Map &side)
{
    while (qsizetype(side.size()) > kMaxBookLevelsPerSide)
        side.erase(std::prev(side.end()));
}

// Snapshot levels: an entry is skipped unless both values parse; a quantity above 0 is stored, 0
// removes the price. A bad price or quantity (as in the stream) makes the snapshot malformed:
// false, and the caller refuses it.
template<typename Map>
bool readSnapshotSide(const json::Object &snapshot, boost::json::string_view key, Map &side)
{
    const auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->value().is_array())
        return true;
    for (const json::Value &entry : it->value().get_array()) {
        const json::Array *pair = entry.if_array();
        if (!pair || pair->size() < 2)
            continue;
        const std::optional<double> price = bookLevelValue((*pair)[0]);
        const std::optional<double> quantity = bookLevelValue((*pair)[1]);
        if (!price)
            return false;
        if (!quantity)
            continue;
        if (!bookLevelSound(*price, *quantity))
            return false;
        if (*quantity > 0) {
            side.insert_or_assign(*price, *quantity);
            trimBookSide(side);
        } else {
            side.erase(*price);
        }
    }
    return true;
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
    trimBookSide(side);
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
    readStreamLevels(*event, "b", update.bids, update.malformed);
    readStreamLevels(*event, "a", update.asks, update.malformed);
    if (update.malformed) {
        update.bids.clear();
        update.asks.clear();
    }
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

DepthSnapshotResult OrderBookLevels::applyDepthSnapshot(const json::Object &snapshot)
{
    resetOrderBook();
    if (!readSnapshotSide(snapshot, "bids", m_bids) || !readSnapshotSide(snapshot, "asks", m_asks)) {
        resetOrderBook();
        return DepthSnapshotResult::malformed;
    }
    if (crossed()) {
        resetOrderBook();
        return DepthSnapshotResult::crossed;
    }
    ++m_snapshotCount;
    m_lastUpdateId = bookUpdateId(snapshot, "lastUpdateId");
    m_synced = false;
    return DepthSnapshotResult::applied;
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
    } else if (update.previousFinalUpdateId != *m_lastUpdateId || update.finalUpdateId < *m_lastUpdateId) {
        // A final id before the book's own goes back: the book cannot follow it.
        return DepthApplyResult::gap;
    }
    if (update.finalUpdateId < update.firstUpdateId)
        return DepthApplyResult::gap;
    m_lastUpdateId = update.finalUpdateId;
    m_synced = true;
    // A malformed update keeps the chain of ids (the next one still follows), but none of its levels.
    if (update.malformed)
        return DepthApplyResult::malformed;
    applyBookLevels(m_bids, update.bids);
    applyBookLevels(m_asks, update.asks);
    return crossed() ? DepthApplyResult::crossed : DepthApplyResult::applied;
}

bool OrderBookLevels::crossed() const
{
    return !m_bids.empty() && !m_asks.empty() && m_bids.begin()->first >= m_asks.begin()->first;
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
    if (!mid)
        return std::nullopt;
    const std::optional<LiquidityBucketRange> range = liquidityBucketRange(*mid, bucketSize);
    if (!range)
        return std::nullopt;
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.midPrice = *mid;
    s.bucketSize = bucketSize;
    s.firstBucket = range->firstBucket;
    s.bids = QList<float>(qsizetype(range->count), 0.0f);
    s.asks = QList<float>(qsizetype(range->count), 0.0f);
    // Each walk starts at the band's edge nearest the mid and stops at its far edge.
    addLiquidityLevels(m_bids.lower_bound(range->upper), m_bids.end(), *range, bucketSize, s.bids.data());
    addLiquidityLevels(m_asks.lower_bound(range->lower), m_asks.end(), *range, bucketSize, s.asks.data());
    return s;
}

std::optional<LiquidityWindow> OrderBookLevels::liquidityWindow() const
{
    const std::optional<double> mid = midPrice();
    if (!mid || !std::isfinite(*mid))
        return std::nullopt;
    LiquidityWindow window;
    window.midPrice = *mid;
    const double lower = 0.95 * *mid;
    const double upper = 1.05 * *mid;
    for (auto it = m_bids.lower_bound(upper); it != m_bids.end() && it->first >= lower; ++it)
        window.bids.emplace_back(it->first, it->second);
    for (auto it = m_asks.lower_bound(lower); it != m_asks.end() && it->first <= upper; ++it)
        window.asks.emplace_back(it->first, it->second);
    return window;
}

} // namespace market
