/*
 * Reads a market pulse reply into plain records once, then derives from them the lists and lookups
 * the views draw from. readMarketPulseReply() sends every object of `combined_heatmap` through one
 * shared text cache and one member picker, both of which look into the JSON and end before the
 * function returns. The later steps work on the record alone: pulseRows() gives pointers into its
 * row vector, and the symbol list, timeframe columns and row index are built from those pointers.
 * The record must therefore outlive them, with its rows unchanged. Coins are joined by the
 * normalized symbol, so a lookup has to use a key made by normalizePulseSymbol().
 */
#include "analytics/pulse/market_pulse_types.h"

#include "core/json_coercion.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace analytics {

// No stored choice, an unknown one and one in another case ("Heatmap") all end in the summary, so
// a caller gets one of two known names back.
QString restoredPulseView(const std::optional<QString> &stored)
{
    return stored && *stored == QLatin1String(kPulseViewHeatmap) ? QString::fromLatin1(kPulseViewHeatmap)
                                                                  : QString::fromLatin1(kPulseViewSummary);
}

QString normalizePulseSymbol(const std::optional<QString> &value)
{
    QString text = value.value_or(QString());
    // "BTC/USDT" becomes "BTCUSDT". Case and spaces stay as they are, so "btc/usdt" would be a
    // different key.
    text.remove(QLatin1Char('/'));
    return text;
}

QString shortPulseTimestamp(const QString &text, const QString &timeZone)
{
    return widget_kit::shortDateTimeText(text, timeZone);
}

namespace {

// A list member as texts, empty ones dropped; not a list: empty.
QStringList pulseTextList(const json::Object &reply, const char *key)
{
    QStringList out;
    const json::Value *member = reply.if_contains(key);
    if (!member || !member->is_array())
        return out;
    for (const json::Value &item : member->get_array()) {
        const QString text = json::textOf(&item).value_or(QString());
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// The texts of one reply's rows: coins, timeframes, statuses, profiles and times come back row
// after row, so each distinct string is made a QString (and upper-cased) once and then shared.
// The views point into the reply being read.
class PulseReplyTexts {
public:
    // The two forms need a map each: with one map, a string first asked for as it stands would
    // later come back without its upper-casing, or the other way round.
    QString text(const json::Value *value) { return kept(m_texts, value, false); }
    QString upper(const json::Value *value) { return kept(m_uppers, value, true); }

private:
    using Kept = std::unordered_map<std::string_view, QString>;
    static QString kept(Kept &texts, const json::Value *value, bool upper)
    {
        // Anything but a JSON string has no characters to point a view at, so it is converted on
        // each call and not kept.
        if (!value || !value->is_string()) {
            const QString text = json::textOf(value).value_or(QString());
            return upper ? text.toUpper() : text;
        }
        // The map key is a view of the JSON's own characters, so a lookup copies no text. The JSON
        // has to stay alive and unchanged for as long as this object is used.
        const std::string_view view(value->get_string().data(), value->get_string().size());
        auto it = texts.find(view);
        if (it == texts.end()) {
            const QString text = json::textOf(value).value_or(QString());
            it = texts.emplace(view, upper ? text.toUpper() : text).first;
        }
        return it->second;
    }

    Kept m_texts;
    Kept m_uppers;
};

// The members of an object a reader takes, found in one walk over the object (a lookup per
// member costs a hash or a scan each, 20 of them on every one of thousands of rows). Rows of one
// reply list their members in the same order, so the next expected key is tried first.
template <size_t N>
class PulseMemberPicker {
public:
    explicit PulseMemberPicker(const std::array<std::string_view, N> &keys) : m_keys(keys) {}

    // The object's values under the keys, in the keys' order; null where a key is absent.
    std::array<const json::Value *, N> pick(const json::Object &object)
    {
        std::array<const json::Value *, N> values{};
        for (const auto &member : object) {
            const std::string_view key(member.key().data(), member.key().size());
            // m_next is carried from one object to the next. After a row that ends with the last
            // key it equals N, so the bound check keeps it from indexing past the keys, and find()
            // meets the next row's first key at index 0. If a row leaves out key 3, key 4 is found
            // by the scan and the guess goes on at 5.
            size_t at = m_next < N && m_keys[m_next] == key ? m_next : find(key);
            // A member nobody asked for leaves m_next alone, so an extra one in the middle of a
            // row does not spoil the guess for its successor.
            if (at == N)
                continue;
            values[at] = &member.value();
            m_next = at + 1;
        }
        return values;
    }

private:
    size_t find(std::string_view key) const
    {
        for (size_t i = 0; i < N; ++i)
            if (m_keys[i] == key)
                return i;
        return N;
    }

    // Held by reference: the key array has to outlive the picker, as the constants at namespace
    // scope do.
    const std::array<std::string_view, N> &m_keys;
    size_t m_next = 0;
};

double pulseNumber(const json::Value *value) { return json::parseDoubleLoose(value); }
// A tag as the vocabulary reads it; a text tag shares the reply's kept text.
sig::SignalValue pulseTag(const json::Value *value, PulseReplyTexts &texts)
{
    return value && value->is_string() ? sig::SignalValue(texts.text(value)) : sig::SignalValue(value);
}
qint64 pulseInteger(const json::Value *value) { return json::parseIntLoose(value); }

// The names are indexes into kPulseReadingKeys and into what the picker returns, so both lists
// must keep the same order. A swapped pair would still compile and fill the wrong fields; `count`
// stays last because it sizes the array.
struct PulseReadingField {
    enum : size_t { profile, status, direction, histogram, histogramDelta, count };
};
constexpr std::array<std::string_view, PulseReadingField::count> kPulseReadingKeys{"macd_profile", "source_status", "direction", "histogram",
                                                                    "histogram_delta"};

std::optional<QList<PulseProfileReading>> readProfileDetails(const json::Value *details, PulseReplyTexts &texts)
{
    if (!details)
        return std::nullopt;
    json::Value decoded;
    if (details->is_string()) {
        const QByteArray text = QByteArray(details->get_string().data(), qsizetype(details->get_string().size()));
        // Three texts, three results: an empty one leaves `decoded` without a list and gives none,
        // one that does not decode becomes an empty list, and one that decodes to something other
        // than a list, such as "{}", gives none.
        if (!text.isEmpty())
            decoded = json::tryDecode(text).value_or(json::Value(json::Array()));
        // From here on a decoded text and a list sent as JSON take the same path.
        details = &decoded;
    }
    if (!details->is_array())
        return std::nullopt;
    // Texts of a details list decoded here would outlive it in the kept views: read them apart.
    PulseReplyTexts own;
    PulseReplyTexts &read = details == &decoded ? own : texts;
    PulseMemberPicker<PulseReadingField::count> picker(kPulseReadingKeys);
    QList<PulseProfileReading> readings;
    readings.reserve(qsizetype(details->get_array().size()));
    for (const json::Value &item : details->get_array()) {
        if (const json::Object *r = item.if_object()) {
            const auto v = picker.pick(*r);
            using F = PulseReadingField;
            // The values are placed by position, so their order has to follow the fields of
            // PulseProfileReading.
            readings.append({read.text(v[F::profile]), read.upper(v[F::status]), read.text(v[F::direction]),
                             pulseNumber(v[F::histogram]), pulseNumber(v[F::histogramDelta])});
        }
    }
    return readings;
}

// Pairs with kPulseCellKeys by position: alignmentScore is 4 and "alignment_score" is the fifth
// key. A new member goes into both lists at the same place, before `count`.
struct PulseCellField {
    enum : size_t {
        symbol,
        timeframe,
        sourceStatus,
        alignment,
        alignmentScore,
        confidenceScore,
        macdDirection,
        technicalStatus,
        technicalDirection,
        kdjTag,
        bbiTag,
        scannerSignalTimestamp,
        scannerAgeMinutes,
        macdSignalTimestamp,
        macdAgeMinutes,
        bullishProfiles,
        bearishProfiles,
        macdHistogramDelta,
        profileDetails,
        count
    };
};
// In the order the backend sends them.
constexpr std::array<std::string_view, PulseCellField::count> kPulseCellKeys{
    "symbol",           "timeframe",           "source_status",    "alignment",           "alignment_score",
    "confidence_score", "macd_direction",      "technical_status", "technical_direction", "kdj_tag",
    "bbi_tag",          "scanner_signal_timestamp", "scanner_age_minutes", "macd_signal_timestamp", "macd_age_minutes",
    "bullish_profiles", "bearish_profiles",    "macd_histogram_delta", "profile_details"};

// The cache and the picker come from the caller so that they last over all rows of a reply; made
// anew for each row they would save nothing.
PulseCell readPulseCell(const json::Object &row, PulseReplyTexts &texts, PulseMemberPicker<PulseCellField::count> &picker)
{
    using F = PulseCellField;
    const auto v = picker.pick(row);
    PulseCell c;
    c.symbol = texts.text(v[F::symbol]);
    c.timeframe = texts.text(v[F::timeframe]);
    c.sourceStatus = texts.upper(v[F::sourceStatus]);
    c.alignment = texts.upper(v[F::alignment]);
    c.macdDirection = texts.upper(v[F::macdDirection]);
    c.technicalStatus = texts.upper(v[F::technicalStatus]);
    c.technicalDirection = texts.text(v[F::technicalDirection]);
    c.kdjTag = pulseTag(v[F::kdjTag], texts);
    c.bbiTag = pulseTag(v[F::bbiTag], texts);
    c.scannerSignalTimestamp = texts.text(v[F::scannerSignalTimestamp]);
    c.macdSignalTimestamp = texts.text(v[F::macdSignalTimestamp]);
    c.scannerAgeMinutes = pulseInteger(v[F::scannerAgeMinutes]);
    c.macdAgeMinutes = pulseInteger(v[F::macdAgeMinutes]);
    c.bullishProfiles = pulseInteger(v[F::bullishProfiles]);
    c.bearishProfiles = pulseInteger(v[F::bearishProfiles]);
    c.alignmentScore = pulseNumber(v[F::alignmentScore]);
    c.confidenceScore = pulseNumber(v[F::confidenceScore]);
    // Unlike the loosely read numbers, a missing delta stays apart from a delta of 0, and a text
    // such as "0.5" counts as missing.
    if (const json::Value *delta = v[F::macdHistogramDelta]; delta && delta->is_number())
        c.macdHistogramDelta = delta->to_number<double>();
    c.profileDetails = readProfileDetails(v[F::profileDetails], texts);
    return c;
}

} // namespace

// Reads a single row with a cache and a picker of its own, by the same rules as the rows of a
// whole reply.
PulseCell readPulseCell(const json::Object &row)
{
    PulseReplyTexts texts;
    PulseMemberPicker<PulseCellField::count> picker(kPulseCellKeys);
    return readPulseCell(row, texts, picker);
}

PulseReplyRecord readMarketPulseReply(const json::Object &reply)
{
    PulseReplyRecord out;
    // Without a `combined_heatmap` list the rows stay empty and the other members are still read.
    if (const json::Value *member = reply.if_contains("combined_heatmap"); member && member->is_array()) {
        out.rows.reserve(member->get_array().size());
        PulseReplyTexts texts;
        PulseMemberPicker<PulseCellField::count> picker(kPulseCellKeys);
        for (const json::Value &item : member->get_array())
            if (const json::Object *row = item.if_object())
                out.rows.push_back(readPulseCell(*row, texts, picker));
    }
    out.profiles = pulseTextList(reply, "macd_profiles");
    out.timeframes = pulseTextList(reply, "timeframes");
    out.lastUpdated = json::textOf(reply.if_contains("last_updated")).value_or(QString());
    out.summaryTopLimit = settings::summaryTopLimit(&reply);
    return out;
}

std::vector<PulseRow> pulseRows(const PulseReplyRecord *reply)
{
    std::vector<PulseRow> rows;
    if (!reply)
        return rows;
    rows.reserve(reply->rows.size());
    // Has to loop by reference: with a copy, the address taken would be that of the loop variable
    // and not of the record's row.
    for (const PulseCell &row : reply->rows)
        rows.push_back(&row);
    return rows;
}

QString rawPulseSymbol(const PulseReplyRecord *reply, const QString &key)
{
    for (PulseRow row : pulseRows(reply)) {
        if (normalizePulseSymbol(row->symbol) == key)
            return row->symbol;
    }
    return key;
}

std::optional<QString> pulseLastUpdated(const PulseReplyRecord *reply, const QString &timeZone)
{
    // None, and not an empty text, tells the caller that there is no time to show.
    if (!reply || reply->lastUpdated.isEmpty())
        return std::nullopt;
    return shortPulseTimestamp(reply->lastUpdated, timeZone);
}

PulseSymbols pulseSymbols(const std::vector<PulseRow> &rows)
{
    PulseSymbols out;
    for (PulseRow row : rows) {
        const QString &symbol = row->symbol;
        if (symbol.isEmpty())
            continue;
        const QString key = normalizePulseSymbol(symbol);
        // A symbol of "/" alone is not empty but its key is, hence the second test. With rows
        // "BTC/USDT" and then "BTCUSDT", the key BTCUSDT is listed once and keeps the label
        // "BTC/USDT".
        if (key.isEmpty() || out.labels.contains(key))
            continue;
        out.labels.insert(key, symbol);
        out.keys << key;
    }
    // Sorting the keys leaves the labels right, since they are found by key and not by position.
    std::sort(out.keys.begin(), out.keys.end());
    return out;
}

int pulseTimeframeRank(const QString &timeframe)
{
    static const std::array<const char *, 10> order{"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};
    for (int i = 0; i < int(order.size()); ++i)
        if (timeframe == QLatin1String(order[size_t(i)]))
            return i;
    // One past the last index, so unknown timeframes sort after "1d". It has to grow with the list
    // above.
    return 10;
}

QStringList pulseTimeframes(const PulseReplyRecord *reply, const std::vector<PulseRow> &rows)
{
    QStringList out = reply ? reply->timeframes : QStringList();
    for (PulseRow row : rows) {
        if (!row->timeframe.isEmpty())
            out << row->timeframe;
    }
    out.removeDuplicates();
    // Equal ranks fall back to text order, which matters for unknown timeframes: "1h", "3h", "5m",
    // "1w" become "5m", "1h", "1w", "3h".
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int ra = pulseTimeframeRank(a), rb = pulseTimeframeRank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return out;
}

QHash<QString, PulseRow> pulseRowIndex(const std::vector<PulseRow> &rows)
{
    QHash<QString, PulseRow> index;
    index.reserve(qsizetype(rows.size()));
    for (PulseRow row : rows) {
        const QString key = normalizePulseSymbol(row->symbol);
        // A row without a timeframe is indexed under "KEY|", though pulseTimeframes() lists no
        // column for it.
        if (!key.isEmpty())
            index.insert(pulseCellKey(key, row->timeframe), row);
    }
    return index;
}

} // namespace analytics
