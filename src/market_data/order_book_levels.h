#pragma once
// The local copy of one Binance USD-M order book: a REST snapshot kept in step with the
// diff-depth stream by the exchange's update ids.
#include "core/json.h"
#include "market_data/liquidity_snapshots.h"

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace market {

// One price level: price and quantity.
using DepthLevel = std::pair<double, double>;

// One event of the diff-depth stream.
struct DepthUpdate {
    qint64 firstUpdateId = 0;           // U
    qint64 finalUpdateId = 0;           // u
    qint64 previousFinalUpdateId = -1;  // pu
    std::vector<DepthLevel> bids;
    std::vector<DepthLevel> asks;
    // A level with a price that is unreadable, not finite or not above 0, or with a quantity that
    // is negative or not finite: no level of the message is stored.
    bool malformed = false;
};

// `malformed`: the update continued the book, but none of its levels was stored (the book keeps
// its id chain); `crossed`: after the update the best bid is at or above the best ask.
enum class DepthApplyResult { waitingForSnapshot, stale, gap, applied, malformed, crossed };

// What became of a REST snapshot: stored, or refused (the book is then empty and without an id).
enum class DepthSnapshotResult { applied, malformed, crossed };

// The most levels kept on each side: the depth the feed asks for (1,000) with a margin; the
// levels farthest from the mid price go first.
inline constexpr qsizetype kMaxBookLevelsPerSide = 2000;

// A diff-depth event from a decoded stream message (bare, or inside a "data" envelope);
// nothing when it is not an object or not a "depthUpdate" event.
std::optional<DepthUpdate> parseDepthUpdate(const json::Value &message);
// The same from the message text; throws json::DecodeError when the text is not JSON. The usual
// flat message is read in one scan of its text, the same as the full parse reads it.
std::optional<DepthUpdate> parseDepthMessage(const QByteArray &utf8);
std::optional<DepthUpdate> parseDepthMessage(QStringView text);

// Where each price of one side of a book sits in its map: an open-addressed table keyed by the
// price, so that an update of a level already in the book needs no descent of the tree. Prices
// in a book are above 0; 0 marks a free slot.
template<typename Iterator>
class BookPriceSlots {
public:
    Iterator *find(double price);
    void insert(double price, Iterator at);  // a price not held yet
    void erase(double price);                // a price held
    void clear();

private:
    struct Slot {
        double price = 0;
        Iterator at{};
    };
    std::size_t home(double price) const;
    void grow();

    std::vector<Slot> m_slots;  // a power of two in size, at most half full
    std::size_t m_count = 0;
};

class OrderBookLevels {
public:
    using BidMap = std::map<double, double, std::greater<double>>;  // highest first
    using AskMap = std::map<double, double>;                        // lowest first

    OrderBookLevels() = default;
    OrderBookLevels(const OrderBookLevels &other);
    OrderBookLevels &operator=(const OrderBookLevels &other);
    OrderBookLevels(OrderBookLevels &&) = default;  // moved maps keep their nodes: the slots stay right
    OrderBookLevels &operator=(OrderBookLevels &&) = default;

    void resetOrderBook();
    // Replaces both sides with the snapshot's levels and waits for the first update. A snapshot
    // with a bad level (the same rules as the stream's) or a crossed book is refused whole.
    DepthSnapshotResult applyDepthSnapshot(const json::Object &snapshot);
    DepthApplyResult applyDepthUpdate(const DepthUpdate &update);
    // The best bid is at or above the best ask.
    bool crossed() const;

    std::optional<double> bestBid() const;
    std::optional<double> bestAsk() const;
    std::optional<double> midPrice() const;

    // The resting quantity in buckets of `bucketSize` within 5 % of the mid price; none when the
    // band would need more than kMaxLiquidityBuckets buckets.
    std::optional<LiquiditySnapshot> buildLiquiditySnapshot(qint64 timeMs, double bucketSize) const;
    // The levels within 5 % of the mid price, copied for a sample built elsewhere.
    std::optional<LiquidityWindow> liquidityWindow() const;

    const BidMap &bids() const { return m_bids; }
    const AskMap &asks() const { return m_asks; }
    std::optional<qint64> lastUpdateId() const { return m_lastUpdateId; }
    bool synced() const { return m_synced; }
    int snapshotCount() const { return m_snapshotCount; }

private:
    void rebuildPriceSlots();

    BidMap m_bids;
    AskMap m_asks;
    BookPriceSlots<BidMap::iterator> m_bidSlots;
    BookPriceSlots<AskMap::iterator> m_askSlots;
    std::optional<qint64> m_lastUpdateId;
    bool m_synced = false;
    int m_snapshotCount = 0;
};

} // namespace market
