#include "analytics/pulse/market_pulse_types.h"

#include "core/json_coercion.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace analytics {

QString restoredPulseView(const std::optional<QString> &stored)
{
    return stored && *stored == QLatin1String(kPulseViewHeatmap) ? QString::fromLatin1(kPulseViewHeatmap)
                                                                  : QString::fromLatin1(kPulseViewSummary);
}

QString normalizePulseSymbol(const std::optional<QString> &value)
{
    QString text = value.value_or(QString());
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
    QString text(const json::Object &row, std::string_view key) { return kept(m_texts, row.if_contains(key), false); }
    QString upper(const json::Object &row, std::string_view key) { return kept(m_uppers, row.if_contains(key), true); }

private:
    using Kept = std::unordered_map<std::string_view, QString>;
    static QString kept(Kept &texts, const json::Value *value, bool upper)
    {
        if (!value || !value->is_string()) {
            const QString text = json::textOf(value).value_or(QString());
            return upper ? text.toUpper() : text;
        }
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

double pulseNumber(const json::Object &row, const char *key) { return json::parseDoubleLoose(row.if_contains(key)); }
qint64 pulseInteger(const json::Object &row, const char *key) { return json::parseIntLoose(row.if_contains(key)); }

std::optional<QList<PulseProfileReading>> readProfileDetails(const json::Object &row, PulseReplyTexts &texts)
{
    const json::Value *details = row.if_contains("profile_details");
    if (!details)
        return std::nullopt;
    json::Value decoded;
    if (details->is_string()) {
        const QByteArray text = QByteArray(details->get_string().data(), qsizetype(details->get_string().size()));
        if (!text.isEmpty())
            decoded = json::tryDecode(text).value_or(json::Value(json::Array()));
        details = &decoded;
    }
    if (!details->is_array())
        return std::nullopt;
    // Texts of a details list decoded here would outlive it in the kept views: read them apart.
    PulseReplyTexts own;
    PulseReplyTexts &read = details == &decoded ? own : texts;
    QList<PulseProfileReading> readings;
    for (const json::Value &item : details->get_array()) {
        if (const json::Object *r = item.if_object())
            readings.append({read.text(*r, "macd_profile"), read.upper(*r, "source_status"), read.text(*r, "direction"),
                             pulseNumber(*r, "histogram"), pulseNumber(*r, "histogram_delta")});
    }
    return readings;
}

PulseCell readPulseCell(const json::Object &row, PulseReplyTexts &texts)
{
    PulseCell c;
    c.symbol = texts.text(row, "symbol");
    c.timeframe = texts.text(row, "timeframe");
    c.sourceStatus = texts.upper(row, "source_status");
    c.alignment = texts.upper(row, "alignment");
    c.macdDirection = texts.upper(row, "macd_direction");
    c.technicalStatus = texts.upper(row, "technical_status");
    c.technicalDirection = texts.text(row, "technical_direction");
    c.kdjTag = sig::SignalValue(row.if_contains("kdj_tag"));
    c.bbiTag = sig::SignalValue(row.if_contains("bbi_tag"));
    c.scannerSignalTimestamp = texts.text(row, "scanner_signal_timestamp");
    c.macdSignalTimestamp = texts.text(row, "macd_signal_timestamp");
    c.scannerAgeMinutes = pulseInteger(row, "scanner_age_minutes");
    c.macdAgeMinutes = pulseInteger(row, "macd_age_minutes");
    c.bullishProfiles = pulseInteger(row, "bullish_profiles");
    c.bearishProfiles = pulseInteger(row, "bearish_profiles");
    c.alignmentScore = pulseNumber(row, "alignment_score");
    c.confidenceScore = pulseNumber(row, "confidence_score");
    if (const json::Value *delta = row.if_contains("macd_histogram_delta"); delta && delta->is_number())
        c.macdHistogramDelta = delta->to_number<double>();
    c.profileDetails = readProfileDetails(row, texts);
    return c;
}

} // namespace

PulseCell readPulseCell(const json::Object &row)
{
    PulseReplyTexts texts;
    return readPulseCell(row, texts);
}

PulseReplyRecord readMarketPulseReply(const json::Object &reply)
{
    PulseReplyRecord out;
    if (const json::Value *member = reply.if_contains("combined_heatmap"); member && member->is_array()) {
        out.rows.reserve(member->get_array().size());
        PulseReplyTexts texts;
        for (const json::Value &item : member->get_array())
            if (const json::Object *row = item.if_object())
                out.rows.push_back(readPulseCell(*row, texts));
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
        if (key.isEmpty() || out.labels.contains(key))
            continue;
        out.labels.insert(key, symbol);
        out.keys << key;
    }
    std::sort(out.keys.begin(), out.keys.end());
    return out;
}

int pulseTimeframeRank(const QString &timeframe)
{
    static const std::array<const char *, 10> order{"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};
    for (int i = 0; i < int(order.size()); ++i)
        if (timeframe == QLatin1String(order[size_t(i)]))
            return i;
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
        if (!key.isEmpty())
            index.insert(pulseCellKey(key, row->timeframe), row);
    }
    return index;
}

} // namespace analytics
