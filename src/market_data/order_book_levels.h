#pragma once
// The local copy of one Binance USD-M order book: a REST snapshot kept in step with the
// diff-depth stream by the exchange's update ids.
#include "core/json.h"
#include "market_data/liquidity_snapshots.h"

#include <QByteArray>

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
};

enum class DepthApplyResult { waitingForSnapshot, stale, gap, applied };

// A diff-depth event from a decoded stream message (bare, or inside a "data" envelope);
// nothing when it is not an object or not a "depthUpdate" event.
std::optional<DepthUpdate> parseDepthUpdate(const json::Value &message);
// The same from the message text; throws json::DecodeError when the text is not JSON.
std::optional<DepthUpdate> parseDepthMessage(const QByteArray &utf8);

class OrderBookLevels {
public:
    using BidMap = std::map<double, double, std::greater<double>>;  // highest first
    using AskMap = std::map<double, double>;                        // lowest first

    void resetOrderBook();
    // Replaces both sides with the snapshot's levels and waits for the first update.
    void applyDepthSnapshot(const json::Object &snapshot);
    DepthApplyResult applyDepthUpdate(const DepthUpdate &update);

    std::optional<double> bestBid() const;
    std::optional<double> bestAsk() const;
    std::optional<double> midPrice() const;

    // The resting quantity in buckets of `bucketSize` within 5 % of the mid price.
    std::optional<LiquiditySnapshot> buildLiquiditySnapshot(qint64 timeMs, double bucketSize) const;

    const BidMap &bids() const { return m_bids; }
    const AskMap &asks() const { return m_asks; }
    std::optional<qint64> lastUpdateId() const { return m_lastUpdateId; }
    bool synced() const { return m_synced; }
    int snapshotCount() const { return m_snapshotCount; }

private:
    BidMap m_bids;
    AskMap m_asks;
    std::optional<qint64> m_lastUpdateId;
    bool m_synced = false;
    int m_snapshotCount = 0;
};

} // namespace market
