#pragma once
// The backend's stored order-book samples: the reader of one stored sample and of its packed depth
// sides. The merge of the samples into a live feed is OrderBookLiquidityFeed::prependLiquidityHistory.
#include "core/json.h"
#include "market_data/liquidity_snapshots.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace market {

// A stored sample's side is Base64 of packed little-endian float32 values; more buckets per side
// than a live sample may hold is not a sample the feed could have written (2,160 of them stay a
// few megabytes).
inline constexpr qsizetype kMaxStoredBucketsPerSide = kMaxLiquidityBuckets;

// A stored side whose byte count is not a multiple of 4; its message is "bands".
class LiquidityBandsError : public std::runtime_error {
public:
    LiquidityBandsError() : std::runtime_error("bands") {}
};

// The float32 depths of one stored side, in order. Throws LiquidityBandsError.
QList<float> decodeLiquidityLevels(const QString &base64);

// One stored sample ({t, mid, bucket, base, bids, asks}) as a snapshot, or nothing when it is not
// a sound sample: both sides decode to the same non-zero number of finite, non-negative depths (at
// most kMaxStoredBucketsPerSide), `mid` and `bucket` are finite and positive, `t` and `base` are
// numbers within the 64-bit range, and every bucket index stays within it.
std::optional<LiquiditySnapshot> parseLiquiditySample(const json::Value &sample);

// The samples of a reply's `samples` list in reply order; elements that are not objects or not
// sound samples are skipped, and a reply without the list gives none.
QList<LiquiditySnapshot> parseLiquiditySamples(const json::Value &reply);

} // namespace market
