/*
 * Turns server replies and exchange klines into immutable candle lists and payloads. A reply is
 * decoded on a worker thread: its JSON object loses the candle array, which becomes a CandleList,
 * and the other fields stay as JSON in the payload. A list holds its records and matching number
 * columns, and a list that continues another takes over columns instead of reading the records
 * again. Changing a payload means building a new one that shares whatever did not change. Failures
 * cross from the worker as text and are thrown again in the awaiting coroutine.
 */
#include "chart/model/candle_payload.h"

#include "api/api_error.h"
#include "api/response_decoding.h"
#include "chart/indicators/indicator_cache.h"
#include "core/background_pool.h"
#include "core/http.h"
#include "core/json_coercion.h"
#include "market_data/kline_client.h"
#include "platform/time_zone_name.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <string>
#include <utility>

namespace chart {

namespace {

// All five columns get the records' length, so index i means the same candle in each of them and
// in the records.
std::shared_ptr<const indicators::CandleSeries> candleColumnsOf(const std::vector<CandleRecord> &records)
{
    auto series = std::make_shared<indicators::CandleSeries>();
    const size_t n = records.size();
    series->open.resize(n);
    series->high.resize(n);
    series->low.resize(n);
    series->close.resize(n);
    series->volume.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const CandleRecord &r = records[i];
        series->open[i] = r.open;
        series->high[i] = r.high;
        series->low[i] = r.low;
        series->close[i] = r.close;
        series->volume[i] = r.volume;
    }
    return series;
}

// Reserves the joint length first, so the two inserts need only one allocation.
plot::Series joinedColumn(const plot::Series &older, const plot::Series &newer)
{
    plot::Series out;
    out.reserve(older.size() + newer.size());
    out.insert(out.end(), older.begin(), older.end());
    out.insert(out.end(), newer.begin(), newer.end());
    return out;
}

} // namespace

// Named, not anonymous: coroutine frames hold these types.
namespace payload_decoding {

// What a worker hands back: the payload, or the failure as text (no exception crosses threads).
struct PayloadDecodeOutcome {
    // Stays null when decoding failed.
    CandlePayloadPtr payload;
    std::string error;
    // Decides which exception type candlePayloadFromReply throws for the text in `error`.
    bool formatError = false;
};

PayloadDecodeOutcome decodeCandlePayloadNow(const net::HttpReply &reply)
{
    PayloadDecodeOutcome out;
    try {
        json::Value value = json::decode(api::decodeResponseText(reply).toUtf8());
        // Valid JSON of another kind, such as an array, counts as a format error and not as a
        // decoding failure.
        if (!value.is_object()) {
            out.formatError = true;
            out.error = "Expected a JSON object in the reply";
            return out;
        }
        // This handler stands before the general one so that the flag is set; other exceptions
        // leave it false and reach the caller as json::DecodeError.
        out.payload = CandlePayload::fromObject(std::move(value.as_object()));
    } catch (const api::FormatError &e) {
        out.formatError = true;
        out.error = e.what();
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    return out;
}

CandleListPtr candleListFromKlinesNow(const QList<market::Kline> &klines, const QTimeZone &zone)
{
    return std::make_shared<const CandleList>(klinesToCandleMaps(klines, zone));
}

} // namespace payload_decoding

using namespace payload_decoding;

// The columns are read from m_records, not from the moved-from parameter. This works because the
// class declares m_records before m_series, and members are initialised in that order.
CandleList::CandleList(std::vector<CandleRecord> records)
    : m_records(std::move(records)), m_series(candleColumnsOf(m_records))
{
}

CandleList::CandleList(const CandleListPtr &previous, std::vector<CandleRecord> records, int firstChanged)
    : m_records(std::move(records))
{
    const size_t n = m_records.size();
    // The kept count can exceed neither list, and a negative firstChanged counts as 0. With 1000
    // previous candles, 1001 new records and firstChanged = 999, 999 are kept and the records at
    // 999 and 1000 are read.
    const size_t kept = previous && previous->m_series
                            ? std::min({size_t(std::max(firstChanged, 0)), n, previous->m_records.size()})
                            : 0;
    // Nothing to take over, so this is an ordinary new list. The link to `previous` stays unset
    // and knownSameLeadingCandles will not recognise it.
    if (kept == 0) {
        m_series = candleColumnsOf(m_records);
        return;
    }
    using indicators::CandleSeries;
    const CandleSeries &from = *previous->m_series;
    // Pointers to members let one loop treat the five columns alike.
    plot::Series CandleSeries::*const columns[] = {&CandleSeries::open, &CandleSeries::high, &CandleSeries::low,
                                                   &CandleSeries::close, &CandleSeries::volume};
    // The spare columns hold the older list's candles, alike with `previous`'s before its kept
    // count; no reader is left on them once `previous` holds the only reference.
    std::shared_ptr<const CandleSeries> spare = std::exchange(previous->m_spare, nullptr);
    std::shared_ptr<CandleSeries> series;
    size_t valid = 0;
    // The exchange above took the spare out of `previous`, so a count of 1 means that this local
    // pointer is the last holder. A second list continuing the same `previous` finds no spare and
    // allocates its own columns.
    if (spare && spare.use_count() == 1) {
        // Casting const away is allowed here because the columns are created as non-const objects
        // and only shared as const.
        series = std::const_pointer_cast<CandleSeries>(std::move(spare));
        // Up to this index the spare already equals the columns of `previous`. If `previous` kept
        // 999 candles and this list keeps 1000, only the value at 999 is copied per column. New
        // columns start with 0 and get the whole kept range.
        valid = std::min(size_t(previous->m_sameAsContinued), kept);
    } else {
        series = std::make_shared<CandleSeries>();
    }
    for (plot::Series CandleSeries::*column : columns) {
        plot::Series &out = (*series).*column;
        // Resizing leaves the leading values of a reused column in place, which the shortened copy
        // relies on.
        out.resize(n);
        std::copy((from.*column).begin() + std::ptrdiff_t(valid), (from.*column).begin() + std::ptrdiff_t(kept),
                  out.begin() + std::ptrdiff_t(valid));
    }
    // The changed and added candles are the only ones read from the records.
    for (size_t i = kept; i < n; ++i) {
        const CandleRecord &r = m_records[i];
        series->open[i] = r.open;
        series->high[i] = r.high;
        series->low[i] = r.low;
        series->close[i] = r.close;
        series->volume[i] = r.volume;
    }
    m_series = std::move(series);
    // A weak reference, since an owning one would keep the whole chain of earlier lists alive.
    m_continued = previous;
    m_sameAsContinued = int(kept);
    // Holds the columns of `previous` only, one generation back; the list after this one may write
    // over them when no reader is left.
    m_spare = previous->m_series;
}

std::optional<int> CandleList::knownSameLeadingCandles(const CandleList &other) const
{
    if (&other == this)
        return size();
    // Locking guards against a reused address: once the continued list is gone the result is null
    // and matches no other list. Only the direct predecessor is recognised, and only when asked
    // from the newer list.
    if (const CandleListPtr continued = m_continued.lock(); continued.get() == &other)
        return m_sameAsContinued;
    return std::nullopt;
}

// Candles are neither compared nor sorted, so the caller must pass lists that do not overlap; a
// candle in both would appear twice. The joined list continues neither of the two.
CandleList::CandleList(const CandleList &older, const CandleList &newer)
{
    m_records.reserve(older.m_records.size() + newer.m_records.size());
    m_records.insert(m_records.end(), older.m_records.begin(), older.m_records.end());
    m_records.insert(m_records.end(), newer.m_records.begin(), newer.m_records.end());
    auto series = std::make_shared<indicators::CandleSeries>();
    series->open = joinedColumn(older.m_series->open, newer.m_series->open);
    series->high = joinedColumn(older.m_series->high, newer.m_series->high);
    series->low = joinedColumn(older.m_series->low, newer.m_series->low);
    series->close = joinedColumn(older.m_series->close, newer.m_series->close);
    series->volume = joinedColumn(older.m_series->volume, newer.m_series->volume);
    m_series = std::move(series);
}

CandlePayloadPtr CandlePayload::fromObject(json::Object object)
{
    CandleListPtr data;
    if (const auto it = object.find(payloadkey::kData); it != object.end()) {
        // A value that is not an array leaves `data` null, while an empty array gives an empty
        // list. candleCount reads 0 for both.
        if (const json::Array *list = json::array(&it->value())) {
            std::vector<CandleRecord> records;
            records.reserve(list->size());
            // Elements that are not objects are skipped, so the list can be shorter than the
            // array.
            for (const json::Value &element : *list)
                if (const json::Object *candle = json::object(&element))
                    records.push_back(candleRecordFromObject(*candle));
            data = std::make_shared<const CandleList>(std::move(records));
        }
        // Erased after the records are built, because `list` points into this entry. It goes even
        // when it was no array, so the candles are never found among the fields. The stable form
        // keeps the order of the remaining ones.
        object.stable_erase(it);
    }
    return make(std::move(object), std::move(data));
}

CandlePayloadPtr CandlePayload::make(json::Object fields, CandleListPtr data)
{
    return CandlePayloadPtr(new CandlePayload(std::move(fields), std::move(data)));
}

// The pointer leads into this payload's own fields, so it must not outlive the payload. Null means
// that the key is missing.
const json::Value *CandlePayload::field(const char *key) const
{
    const auto it = m_fields.find(key);
    return it == m_fields.end() ? nullptr : &it->value();
}

int CandlePayload::candleCount() const { return m_data ? m_data->size() : 0; }

std::optional<QString> CandlePayload::text(const char *key) const { return json::textOf(field(key)); }

std::optional<QString> CandlePayload::nonEmptyText(const char *key) const
{
    std::optional<QString> t = text(key);
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

bool CandlePayload::hasMoreHistory() const
{
    const json::Value *v = field(payloadkey::kHasMoreHistory);
    // Only a JSON true counts; a text "true" or the number 1 reads as false.
    return v && v->is_bool() && v->get_bool();
}

bool CandlePayload::isFromExchange() const
{
    const json::Value *v = field(payloadkey::kSource);
    return v && v->is_string() && v->get_string() == payloadkey::kBinanceSource;
}

CandlePayloadPtr CandlePayload::withField(const char *key, json::Value value) const
{
    // The fields are copied and the candle list is shared, so holders of this payload see no
    // change. An existing value under the key is replaced.
    json::Object fields = m_fields;
    fields[key] = std::move(value);
    return make(std::move(fields), m_data);
}

CandlePayloadPtr CandlePayload::withData(CandleListPtr data) const { return make(m_fields, std::move(data)); }

double readCandleDouble(const json::Value *value) { return json::number(value).value_or(0.0); }

// Accepts what coerceInt can read, then any other number with its fraction cut off, so 12.9 gives
// 12. Anything else gives 0.
qint64 parseEpochMs(const json::Value *value)
{
    if (const std::optional<qint64> i = json::coerceInt(value))
        return *i;
    if (const std::optional<double> d = json::number(value)) {
        const double t = std::trunc(*d);
        // Converting a double outside the range of qint64 is undefined, so the limits lie just
        // inside it. NaN fails both comparisons and ends at 0 as well.
        if (t > -9.2e18 && t < 9.2e18)
            return qint64(t);
    }
    return 0;
}

CandleRecord candleRecordFromObject(const json::Object &object)
{
    // Keys looked up as they are stored (UTF-8), without a text made per key and candle.
    const auto at = [&object](const char *key) { return object.if_contains(key); };
    CandleRecord r;
    const json::Value *openTime = at("open_time_ms");
    r.openTimeMs = parseEpochMs(openTime);
    // Looks at the JSON kind and not at the parsed value, so a time given as text can fill
    // openTimeMs and still leave this false.
    r.openTimeIsNumber = openTime && openTime->is_number();
    r.timestamp = json::textOf(at("timestamp")).value_or(QString());
    r.open = readCandleDouble(at("open"));
    r.high = readCandleDouble(at("high"));
    r.low = readCandleDouble(at("low"));
    r.close = readCandleDouble(at("close"));
    r.volume = readCandleDouble(at("volume"));
    return r;
}

qint64 candleIntervalMs(const CandleList &candles)
{
    const int n = candles.size();
    if (n < 2)
        return 0;
    // Only the newest two candles count, so a gap between them is returned as the interval. Open
    // times of 60000 and 120000 give 60000.
    return candles.at(n - 1).openTimeMs - candles.at(n - 2).openTimeMs;
}

QStringList parseStringListField(const json::Value *value)
{
    QStringList out;
    // A missing value or one that is not an array gives an empty list. Order and duplicates are
    // kept; elements without text are left out.
    if (const json::Array *list = json::array(value))
        for (const json::Value &element : *list)
            if (std::optional<QString> t = json::textOf(&element); t && !t->isEmpty())
                out.append(*t);
    return out;
}

QString candleTimestampText(qint64 openTimeMs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(openTimeMs, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::vector<CandleRecord> klinesToCandleMaps(const QList<market::Kline> &klines, const QTimeZone &zone)
{
    std::vector<CandleRecord> out;
    out.reserve(size_t(klines.size()));
    for (const market::Kline &k : klines) {
        CandleRecord r;
        r.openTimeMs = k.openTimeMs;
        // Kline times are integers already, so these candles count as having a numeric open time.
        r.openTimeIsNumber = true;
        r.timestamp = candleTimestampText(k.openTimeMs, zone);
        r.open = k.open;
        r.high = k.high;
        r.low = k.low;
        r.close = k.close;
        r.volume = k.volume;
        out.push_back(std::move(r));
    }
    return out;
}

QTimeZone chartTimeZone(const QString &sessionZoneName)
{
    const QString name = platform::normalizeTimeZoneName(sessionZoneName);
    QTimeZone zone(name.toUtf8());
    // A name that gives no valid zone falls back to UTC, so callers get a usable zone in either
    // case.
    return zone.isValid() ? zone : QTimeZone::utc();
}

// The reply is taken by value because the coroutine may outlive its caller's variables while it
// waits; it is then moved on to the worker.
QCoro::Task<CandlePayloadPtr> candlePayloadFromReply(net::HttpReply reply)
{
    QFuture<PayloadDecodeOutcome> future = QtConcurrent::run(core::backgroundPool(), &decodeCandlePayloadNow, std::move(reply));
    PayloadDecodeOutcome out = co_await future;
    // Tested first, since a format error fills `error` too and would otherwise be thrown as a
    // DecodeError.
    if (out.formatError)
        throw api::FormatError(QString::fromStdString(out.error));
    if (!out.error.empty())
        throw json::DecodeError(out.error);
    co_return std::move(out.payload);
}

// Runs on the worker because it formats a timestamp text per candle. List and zone are owned by
// the coroutine and handed over by move.
QCoro::Task<CandleListPtr> candleListFromKlines(QList<market::Kline> klines, QTimeZone zone)
{
    QFuture<CandleListPtr> future = QtConcurrent::run(core::backgroundPool(), &candleListFromKlinesNow, std::move(klines),
                                                      std::move(zone));
    CandleListPtr out = co_await future;
    co_return out;
}

} // namespace chart
