#include "indicator_dump.h"

#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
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
        if (!std::isfinite(v)) {
            null();
            return;
        }
        separate();
        char buf[32];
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
    std::string take() { return std::move(m_out); }

private:
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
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
        m_first.push_back(true);
    }
    void close(char c)
    {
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
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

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

template <class... Fields>
void writeRecord(JsonWriter &w, const Fields &...fields)
{
    w.beginObject();
    ((w.key(fields.first), write(w, *fields.second)), ...);
    w.endObject();
}

template <class T>
std::pair<std::string_view, const T *> field(std::string_view name, const T &value)
{
    return {name, &value};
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

using EntryWriter = std::function<void(indicators::IndicatorCache &, JsonWriter &)>;

template <auto Producer>
EntryWriter entryWriter()
{
    return [](indicators::IndicatorCache &cache, JsonWriter &w) { write(w, Producer(cache)); };
}

const std::map<std::string_view, EntryWriter> &entryWriters()
{
    namespace k = indicators::keys;
    static const std::map<std::string_view, EntryWriter> writers{
        {k::kMa, entryWriter<&indicators::maOverlay>()},
        {k::kEma, entryWriter<&indicators::emaOverlay>()},
        {k::kBoll, entryWriter<&indicators::bollingerOverlay>()},
        {k::kBbi, entryWriter<&indicators::bbiOverlay>()},
        {k::kKc, entryWriter<&indicators::keltnerOverlay>()},
        {k::kDc, entryWriter<&indicators::donchianOverlay>()},
        {k::kIchimoku, entryWriter<&indicators::ichimokuOverlay>()},
    };
    return writers;
}

} // namespace

std::string dumpCandleDerivedEntries(indicators::IndicatorCache &cache)
{
    JsonWriter w;
    w.beginObject();
    for (const indicators::CandleDerivedKey &k : indicators::candleDerivedKeys()) {
        w.key(k.key);
        const auto it = entryWriters().find(k.key);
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
    if (!klines) {
        if (error)
            *error = "not a klines reply (a JSON array of kline rows)";
        return std::nullopt;
    }
    indicators::IndicatorCache cache;
    cache.beginCandleList(std::make_shared<const indicators::CandleSeries>(indicators::candleSeriesFromKlines(
        std::span<const market::Kline>(klines->constData(), size_t(klines->size())))));
    return dumpCandleDerivedEntries(cache);
}

} // namespace indicator_dump
