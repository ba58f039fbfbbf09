/*
 * Turns a Binance klines reply, or a cache that already has its candle list, into the text of one
 * JSON object. dumpKlinesReply parses the reply, starts a candle list in a fresh cache and passes
 * it to dumpCandleDerivedEntries, which walks the key list and looks up each key in a table of
 * writers. A table entry runs its producer on the cache, and the result's type picks the write
 * overload that feeds the one JsonWriter. Records go through writeRecord, which calls the
 * overloads again for their fields.
 */
#include "indicator_dump.h"

#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/momentum_volume.h"
#include "chart/indicators/oscillators.h"
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/structure_overlays.h"
#include "chart/indicators/trend_overlays.h"
#include "market_data/kline_client.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace indicator_dump {

namespace {

// Appends JSON straight to a string and places the commas itself. Callers keep the structure
// right: each begin needs its end, and inside an object each value follows a key call.
class JsonWriter {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view k)
    {
        separate();
        text(k);
        m_out += ':';
        m_afterKey = true;
    }
    void number(double v)
    {
        // JSON has no NaN or infinity, so these become null. The check comes before separate()
        // because null() calls it too, and a second call would add a stray comma.
        if (!std::isfinite(v)) {
            null();
            return;
        }
        separate();
        char buf[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double, so 0.1 stays 0.1. The longest such text has 24 characters, as in
        // -2.2250738585072014e-308, so the buffer is large enough.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        m_out.append(buf, end);
    }
    void integer(long long v)
    {
        separate();
        m_out += std::to_string(v);
    }
    void boolean(bool v)
    {
        separate();
        m_out += v ? "true" : "false";
    }
    void null()
    {
        separate();
        m_out += "null";
    }
    void string(std::string_view s)
    {
        separate();
        text(s);
    }
    // Moves the text out, so this is the last call on a writer.
    std::string take() { return std::move(m_out); }

private:
    // Runs before every key, value and opening bracket. For {"a":[1,2]}, the key clears the
    // object's first flag, the array uses up m_afterKey, 1 clears the array's own flag, and only 2
    // finds it cleared and gets a comma.
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        // The stack is empty only for the outermost value, which has nothing to be separated from.
        if (!m_first.empty()) {
            if (!m_first.back())
                m_out += ',';
            m_first.back() = false;
        }
    }
    void open(char c)
    {
        separate();
        m_out += c;
        // Pushed after separate(), so that the comma before the bracket is decided by the
        // enclosing container and not by the new one.
        m_first.push_back(true);
    }
    void close(char c)
    {
        // The enclosing container's flag was cleared when this one opened, so whatever follows the
        // bracket gets its comma.
        m_first.pop_back();
        m_out += c;
    }
    void text(std::string_view s)
    {
        m_out += '"';
        for (char c : s) {
            if (c == '"' || c == '\\')
                m_out += '\\';
            m_out += c;
        }
        m_out += '"';
    }

    std::string m_out;
    // One flag per open container, innermost last: true until its first member is written.
    std::vector<bool> m_first;
    // Set between a key and its value, so that the value follows the colon without a comma.
    bool m_afterKey = false;
};

// Every writer is declared before the record writer that calls them.
void write(JsonWriter &w, const plot::Series &s);
void write(JsonWriter &w, const indicators::TrendFlags &flags);
void write(JsonWriter &w, const std::vector<bool> &flags);
void write(JsonWriter &w, const std::vector<int> &counts);
void write(JsonWriter &w, const std::optional<indicators::SwingPoint> &p);

// Non-finite points come out as null rather than being left out, so array positions still match
// the series indexes.
void write(JsonWriter &w, const plot::Series &s)
{
    w.beginArray();
    for (double v : s)
        w.number(v);
    w.endArray();
}

void write(JsonWriter &w, const indicators::SeriesList &list)
{
    w.beginArray();
    for (const plot::Series &s : list)
        write(w, s);
    w.endArray();
}

// Expands to one key and value per field. The comma fold runs left to right, so members appear in
// argument order: fields k and d give {"k":...,"d":...}.
template <class... Fields>
void writeRecord(JsonWriter &w, const Fields &...fields)
{
    w.beginObject();
    ((w.key(fields.first), write(w, *fields.second)), ...);
    w.endObject();
}

// Pairs a name with the address of the value, so no series is copied. The value must live until
// writeRecord returns.
template <class T>
std::pair<std::string_view, const T *> field(std::string_view name, const T &value)
{
    return {name, &value};
}

void write(JsonWriter &w, const indicators::StochRsiSeries &s)
{
    writeRecord(w, field("k", s.k), field("d", s.d));
}

void write(JsonWriter &w, const indicators::DmiSeries &s)
{
    writeRecord(w, field("plusDi", s.plusDi), field("minusDi", s.minusDi), field("adx", s.adx));
}

void write(JsonWriter &w, const indicators::MacdSeries &s)
{
    writeRecord(w, field("dif", s.dif), field("dea", s.dea), field("histogram", s.histogram));
}

// RsiSeries is a separate type from SeriesList and needs its own overload, though the output has
// the same array-of-arrays form.
void write(JsonWriter &w, const indicators::RsiSeries &list)
{
    w.beginArray();
    for (const plot::Series &s : list)
        write(w, s);
    w.endArray();
}

void write(JsonWriter &w, const indicators::KdjSeries &s)
{
    writeRecord(w, field("k", s.k), field("d", s.d), field("j", s.j));
}

void write(JsonWriter &w, const indicators::BrarSeries &s)
{
    writeRecord(w, field("ar", s.ar), field("br", s.br));
}

void write(JsonWriter &w, const indicators::WvfSeries &s)
{
    writeRecord(w, field("values", s.values), field("highFear", s.highFear));
}

void write(JsonWriter &w, const indicators::BollingerSeries &b)
{
    writeRecord(w, field("upper", b.upper), field("middle", b.middle), field("lower", b.lower));
}

void write(JsonWriter &w, const indicators::KeltnerChannelSeries &k)
{
    writeRecord(w, field("upper", k.upper), field("middle", k.middle), field("lower", k.lower));
}

void write(JsonWriter &w, const indicators::DonchianChannelSeries &d)
{
    writeRecord(w, field("upper", d.upper), field("middle", d.middle), field("lower", d.lower));
}

void write(JsonWriter &w, const indicators::IchimokuSeries &i)
{
    writeRecord(w, field("conversion", i.conversion), field("base", i.base), field("leadingSpanA", i.leadingSpanA),
                field("leadingSpanB", i.leadingSpanB), field("lagging", i.lagging));
}

void write(JsonWriter &w, const indicators::TrendFlags &flags)
{
    w.beginArray();
    for (const std::optional<bool> &f : flags) {
        // Tests whether a flag is present, not whether it is true: a present false is written as
        // false, an empty one as null.
        if (f)
            w.boolean(*f);
        else
            w.null();
    }
    w.endArray();
}

void write(JsonWriter &w, const std::vector<bool> &flags)
{
    w.beginArray();
    for (bool f : flags)
        w.boolean(f);
    w.endArray();
}

void write(JsonWriter &w, const std::vector<int> &counts)
{
    w.beginArray();
    for (int c : counts)
        w.integer(c);
    w.endArray();
}

void write(JsonWriter &w, const indicators::ParabolicSarSeries &s)
{
    writeRecord(w, field("values", s.values), field("isUp", s.isUp));
}

void write(JsonWriter &w, const indicators::SupertrendSeries &s)
{
    writeRecord(w, field("line", s.line), field("isUp", s.isUp), field("flipped", s.flipped));
}

void write(JsonWriter &w, const indicators::TdSequentialCounts &td)
{
    writeRecord(w, field("buyCounts", td.buyCounts), field("sellCounts", td.sellCounts));
}

// Members are written one by one because writeRecord needs a write overload for each field, and
// plain numbers and booleans have none here.
void write(JsonWriter &w, const indicators::TestedZoneList &zones)
{
    w.beginArray();
    for (const indicators::TestedZone &z : zones) {
        w.beginObject();
        w.key("low");
        w.number(z.low);
        w.key("high");
        w.number(z.high);
        w.key("touches");
        w.integer(z.touches);
        w.key("isAbove");
        w.boolean(z.isAbove);
        w.key("rank");
        w.integer(z.rank);
        w.endObject();
    }
    w.endArray();
}

// An absent point still writes a value, which the key before it in a record needs.
void write(JsonWriter &w, const std::optional<indicators::SwingPoint> &p)
{
    if (!p) {
        w.null();
        return;
    }
    w.beginObject();
    w.key("index");
    w.integer(p->index);
    w.key("price");
    w.number(p->price);
    w.endObject();
}

void write(JsonWriter &w, const indicators::SwingLevels &s)
{
    writeRecord(w, field("swingHigh", s.swingHigh), field("swingLow", s.swingLow));
}

void write(JsonWriter &w, const indicators::RsiDivergenceList &list)
{
    w.beginArray();
    for (const indicators::RsiDivergence &d : list) {
        w.beginObject();
        w.key("forming");
        w.boolean(d.forming);
        w.key("kind");
        // Any kind other than up is written as "down".
        w.string(d.kind == indicators::RsiDivergenceKind::up ? "up" : "down");
        w.key("previousPivotIndex");
        w.integer(d.previousPivotIndex);
        w.key("pivotIndex");
        w.integer(d.pivotIndex);
        w.key("previousPrice");
        w.number(d.previousPrice);
        w.key("pivotPrice");
        w.number(d.pivotPrice);
        w.endObject();
    }
    w.endArray();
}

using EntryWriter = std::function<void(indicators::IndicatorCache &, JsonWriter &)>;

// The producer is a template argument, so the lambda captures nothing and its write overload is
// chosen at compile time. A producer with a new result type needs an overload for it.
template <auto Producer>
EntryWriter entryWriter()
{
    return [](indicators::IndicatorCache &cache, JsonWriter &w) { write(w, Producer(cache)); };
}

const std::map<std::string_view, EntryWriter> &entryWriters()
{
    namespace k = indicators::keys;
    // Built once, on the first call. The map holds views of the key texts, not copies, and
    // compares them by content.
    static const std::map<std::string_view, EntryWriter> writers{
        {k::kMa, entryWriter<&indicators::maOverlay>()},
        {k::kEma, entryWriter<&indicators::emaOverlay>()},
        {k::kBoll, entryWriter<&indicators::bollingerOverlay>()},
        {k::kBbi, entryWriter<&indicators::bbiOverlay>()},
        {k::kKc, entryWriter<&indicators::keltnerOverlay>()},
        {k::kDc, entryWriter<&indicators::donchianOverlay>()},
        {k::kIchimoku, entryWriter<&indicators::ichimokuOverlay>()},
        {k::kSar, entryWriter<&indicators::parabolicSarOverlay>()},
        {k::kSupertrend, entryWriter<&indicators::supertrendOverlay>()},
        {k::kTd, entryWriter<&indicators::tdSequentialOverlay>()},
        {k::kSr, entryWriter<&indicators::testedZonesOverlay>()},
        {k::kSwing, entryWriter<&indicators::swingLevelsOverlay>()},
        {k::kRsiDiv, entryWriter<&indicators::rsiDivergenceOverlay>()},
        {k::kStochRsi, entryWriter<&indicators::stochRsiSeries>()},
        {k::kDmi, entryWriter<&indicators::dmiSeries>()},
        {k::kMacd, entryWriter<&indicators::macdSeries>()},
        {k::kAo, entryWriter<&indicators::aoSeries>()},
        {k::kRsi, entryWriter<&indicators::rsiSeries>()},
        {k::kKdj, entryWriter<&indicators::kdjSeries>()},
        {k::kObv, entryWriter<&indicators::obvSeries>()},
        {k::kMaObv, entryWriter<&indicators::maObvSeries>()},
        {k::kBrar, entryWriter<&indicators::brarSeries>()},
        {k::kWvf, entryWriter<&indicators::wvfSeries>()},
        {k::kVolumeMa5, entryWriter<&indicators::volumeMa5Series>()},
        {k::kVolumeMa10, entryWriter<&indicators::volumeMa10Series>()},
    };
    return writers;
}

} // namespace

std::string dumpCandleDerivedEntries(indicators::IndicatorCache &cache)
{
    JsonWriter w;
    w.beginObject();
    // Members follow the order of candleDerivedKeys(), not the sorted order of the writer map.
    for (const indicators::CandleDerivedKey &k : indicators::candleDerivedKeys()) {
        w.key(k.key);
        const auto it = entryWriters().find(k.key);
        // The key is already written, so a value must follow. A key added to the list without a
        // table entry shows up as this text in the output.
        if (it == entryWriters().end())
            w.string("no writer for this key");
        else
            it->second(cache, w);
    }
    w.endObject();
    return w.take();
}

std::optional<std::string> dumpKlinesReply(const QByteArray &reply, std::string *error)
{
    const std::optional<market::KlineList> klines = market::parseBinanceKlines(reply);
    // The error text is optional, and on success it is left untouched.
    if (!klines) {
        if (error)
            *error = "not a klines reply (a JSON array of kline rows)";
        return std::nullopt;
    }
    indicators::IndicatorCache cache;
    // The candle list must be in place before the dump, whose producers work from the cache. The
    // span only views the parsed rows, which klines keeps alive until the return.
    cache.beginCandleList(std::make_shared<const indicators::CandleSeries>(indicators::candleSeriesFromKlines(
        std::span<const market::Kline>(klines->constData(), size_t(klines->size())))));
    return dumpCandleDerivedEntries(cache);
}

} // namespace indicator_dump
