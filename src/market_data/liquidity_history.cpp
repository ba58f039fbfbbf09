/*
 * Reads stored order-book samples from JSON into snapshots and refuses those that later arithmetic
 * could not rely on. Each element of a reply passes through parseLiquiditySample, which checks the
 * packed sides first and the single numbers after. decodeLiquidityLevels reports a bad byte count
 * by throwing, and the sample reader turns that into an empty result, so one bad sample does not
 * cost the rest of the list.
 */
#include "market_data/liquidity_history.h"

#include <QtEndian>

#include <cmath>
#include <limits>

namespace market {

namespace {

// 2^63: the first double outside the range of a qint64.
constexpr double kInt64Bound = 9223372036854775808.0;

// An integral number within the 64-bit range; a number that is not integral is truncated.
std::optional<qint64> boundedInteger(const json::Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return qint64(v->as_int64());
    if (v->is_uint64()) {
        // A larger value would turn negative in the conversion.
        if (v->as_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v->as_uint64());
    }
    if (v->is_double()) {
        const double d = std::trunc(v->as_double());
        // The bounds differ on purpose: -2^63 is a valid qint64 while 2^63 is not. Converting a
        // double outside them, or NaN, would be undefined. Within them 12.9 gives 12 and -12.9
        // gives -12.
        if (!std::isfinite(d) || d >= kInt64Bound || d < -kInt64Bound)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<double> numberValue(const json::Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_double())
        return v->as_double();
    if (v->is_int64())
        return double(v->as_int64());
    if (v->is_uint64())
        return double(v->as_uint64());
    return std::nullopt;
}

bool soundDepths(const QList<float> &depths)
{
    // NaN needs the finite test, because its comparison with 0 is false.
    for (float d : depths)
        if (!std::isfinite(d) || d < 0)
            return false;
    return true;
}

} // namespace

QList<float> decodeLiquidityLevels(const QString &base64)
{
    // Qt skips characters that are not Base64 here instead of failing, so damaged text may show
    // only in the byte count.
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (bytes.size() % 4 != 0)
        throw LiquidityBandsError();
    QList<float> out;
    out.reserve(bytes.size() / 4);
    for (qsizetype i = 0; i < bytes.size(); i += 4)
        out.append(qFromLittleEndian<float>(bytes.constData() + i));
    return out;
}

std::optional<LiquiditySnapshot> parseLiquiditySample(const json::Value &sample)
{
    if (!sample.is_object())
        return std::nullopt;
    const json::Value *bidsText = json::find(sample, QStringLiteral("bids"));
    const json::Value *asksText = json::find(sample, QStringLiteral("asks"));
    if (!bidsText || !asksText || !bidsText->is_string() || !asksText->is_string())
        return std::nullopt;
    // Base64 of more than the bounded bucket count is refused before it is decoded.
    const auto tooLong = [](const json::Value *v) {
        // Four bytes per bucket and four characters per three bytes, with 8 spare for padding:
        // 2,160 buckets make 8,640 bytes or 11,520 characters, and the limit is 11,528.
        return v->as_string().size() > size_t(kMaxStoredBucketsPerSide) * 4 * 4 / 3 + 8;
    };
    if (tooLong(bidsText) || tooLong(asksText))
        return std::nullopt;
    LiquiditySnapshot s;
    try {
        s.bids = decodeLiquidityLevels(json::toQString(bidsText->as_string()));
        s.asks = decodeLiquidityLevels(json::toQString(asksText->as_string()));
    } catch (const LiquidityBandsError &) {
        return std::nullopt;
    }
    // Both sides must be equally long because they share one first bucket, so an index means the
    // same price in each.
    if (s.bids.isEmpty() || s.bids.size() != s.asks.size() || s.bids.size() > kMaxStoredBucketsPerSide)
        return std::nullopt;
    if (!soundDepths(s.bids) || !soundDepths(s.asks))
        return std::nullopt;
    const std::optional<qint64> t = boundedInteger(json::find(sample, QStringLiteral("t")));
    const std::optional<double> mid = numberValue(json::find(sample, QStringLiteral("mid")));
    const std::optional<double> bucket = numberValue(json::find(sample, QStringLiteral("bucket")));
    const std::optional<qint64> base = boundedInteger(json::find(sample, QStringLiteral("base")));
    if (!t || !mid || !bucket || !base)
        return std::nullopt;
    if (!std::isfinite(*mid) || *mid <= 0 || !std::isfinite(*bucket) || *bucket <= 0)
        return std::nullopt;
    // The last bucket's index must stay a 64-bit integer too.
    if (*base > std::numeric_limits<qint64>::max() - s.bids.size())
        return std::nullopt;
    s.timeMs = *t;
    s.midPrice = *mid;
    s.bucketSize = *bucket;
    s.firstBucket = *base;
    return s;
}

QList<LiquiditySnapshot> parseLiquiditySamples(const json::Value &reply)
{
    QList<LiquiditySnapshot> out;
    const json::Array *samples = json::array(reply, QStringLiteral("samples"));
    if (!samples)
        return out;
    for (const json::Value &element : *samples)
        if (std::optional<LiquiditySnapshot> s = parseLiquiditySample(element))
            out.append(std::move(*s));
    return out;
}

} // namespace market
