#pragma once
// The chart's candle data. One load delivers one payload: the backend's price-candles reply, or a
// payload the chart builds from exchange klines. A payload is immutable and shared; code that needs
// to know whether it still holds the current payload compares pointers. Its members other than
// `data` are kept as they came, in their order; `data` is parsed once, when the payload is made,
// into typed candle records (oldest first) with the five number columns the indicators read, and a
// copy of a payload that keeps its candles keeps the very same list object.
#include "chart/model/candle_list.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

namespace market {
struct Kline;
}
namespace net {
struct HttpReply;
}

namespace chart {

// Member names of a payload and of its candles.
namespace payloadkey {
inline constexpr char kSymbol[] = "symbol";
inline constexpr char kTimeframe[] = "timeframe";
inline constexpr char kAvailableSymbols[] = "available_symbols";
inline constexpr char kAvailableTimeframes[] = "available_timeframes";
inline constexpr char kData[] = "data";
inline constexpr char kLastUpdated[] = "last_updated";
inline constexpr char kHasMoreHistory[] = "has_more_history";
inline constexpr char kSource[] = "_source";
inline constexpr char kBinanceSource[] = "binance";
} // namespace payloadkey

class CandlePayload;
using CandlePayloadPtr = std::shared_ptr<const CandlePayload>;

class CandlePayload {
public:
    // A payload from a decoded object: `data`, when it is a list, is parsed (elements that are not
    // objects are dropped); every other member is kept as it is.
    static CandlePayloadPtr fromObject(json::Object object);
    static CandlePayloadPtr make(json::Object fields, CandleListPtr data);

    // Every member but `data`, in the order they came.
    const json::Object &fields() const { return m_fields; }
    const json::Value *field(const char *key) const;
    // The candles; null when `data` was absent or not a list.
    const CandleListPtr &data() const { return m_data; }
    int candleCount() const;

    // The member as text when it has one (numbers and booleans as their text), else nothing.
    std::optional<QString> text(const char *key) const;
    std::optional<QString> symbol() const { return nonEmptyText(payloadkey::kSymbol); }
    std::optional<QString> timeframe() const { return nonEmptyText(payloadkey::kTimeframe); }
    // `has_more_history` is the boolean true.
    bool hasMoreHistory() const;
    bool isFromExchange() const;

    // Copies: one member set (replaced in place, or appended), or other candles.
    CandlePayloadPtr withField(const char *key, json::Value value) const;
    CandlePayloadPtr withData(CandleListPtr data) const;

private:
    CandlePayload(json::Object fields, CandleListPtr data) : m_fields(std::move(fields)), m_data(std::move(data)) {}
    std::optional<QString> nonEmptyText(const char *key) const;

    json::Object m_fields;
    CandleListPtr m_data;
};

// A candle number: a number unchanged, a numeric text parsed, 0 otherwise.
double readCandleDouble(const json::Value *value);
// A number or numeric text as an integer (reals truncated), 0 otherwise.
qint64 parseEpochMs(const json::Value *value);
CandleRecord candleRecordFromObject(const json::Object &object);
// The open time of the last candle minus that of the one before; 0 with fewer than 2 candles.
qint64 candleIntervalMs(const CandleList &candles);
// The non-empty texts of a JSON list (each element as text); empty for anything else.
QStringList parseStringListField(const json::Value *value);

// Exchange klines as candle records, in their order, stamped in `zone`.
std::vector<CandleRecord> klinesToCandleMaps(const QList<market::Kline> &klines, const QTimeZone &zone);
QString candleTimestampText(qint64 openTimeMs, const QTimeZone &zone);

// The zone of a session's time-zone name (normalised; UTC when unknown).
QTimeZone chartTimeZone(const QString &sessionZoneName);

// Off the UI thread, on the background pool: a price-candles reply decoded (its character set,
// JSON, one object; FormatError or json::DecodeError otherwise) and made into a payload; exchange
// klines made into a candle list.
QCoro::Task<CandlePayloadPtr> candlePayloadFromReply(net::HttpReply reply);
QCoro::Task<CandleListPtr> candleListFromKlines(QList<market::Kline> klines, QTimeZone zone);

} // namespace chart
