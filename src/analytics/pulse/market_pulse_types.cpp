#include "analytics/pulse/market_pulse_types.h"

#include "core/json_coercion.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <array>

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

QStringList pulseTextList(const json::Object *reply, const char *key)
{
    QStringList out;
    if (!reply)
        return out;
    const json::Value *member = reply->if_contains(key);
    if (!member || !member->is_array())
        return out;
    for (const json::Value &item : member->get_array()) {
        const QString text = json::textOf(&item).value_or(QString());
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

std::vector<PulseRow> pulseRows(const json::Object *reply)
{
    std::vector<PulseRow> rows;
    if (!reply)
        return rows;
    const json::Value *member = reply->if_contains("combined_heatmap");
    if (!member || !member->is_array())
        return rows;
    rows.reserve(member->get_array().size());
    for (const json::Value &item : member->get_array())
        if (item.is_object())
            rows.push_back(&item.get_object());
    return rows;
}

QString pulseRowUpper(const json::Object &row, const char *key)
{
    return json::memberText(row, key).toUpper();
}

double pulseNumber(const json::Object &row, const char *key)
{
    return json::parseDoubleLoose(row.if_contains(key));
}

qint64 pulseInteger(const json::Object &row, const char *key)
{
    return json::parseIntLoose(row.if_contains(key));
}

QString rawPulseSymbol(const json::Object *reply, const QString &key)
{
    for (PulseRow row : pulseRows(reply)) {
        const QString symbol = json::memberText(*row, "symbol");
        if (normalizePulseSymbol(symbol) == key)
            return symbol;
    }
    return key;
}

std::optional<QString> pulseLastUpdated(const json::Object *reply, const QString &timeZone)
{
    if (!reply)
        return std::nullopt;
    const QString text = json::textOf(reply->if_contains("last_updated")).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    return shortPulseTimestamp(text, timeZone);
}

PulseSymbols pulseSymbols(const std::vector<PulseRow> &rows)
{
    PulseSymbols out;
    for (PulseRow row : rows) {
        const QString symbol = json::memberText(*row, "symbol");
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

QStringList pulseTimeframes(const json::Object *reply, const std::vector<PulseRow> &rows)
{
    QStringList out = pulseTextList(reply, "timeframes");
    for (PulseRow row : rows) {
        const QString timeframe = json::memberText(*row, "timeframe");
        if (!timeframe.isEmpty())
            out << timeframe;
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
        const QString key = normalizePulseSymbol(json::memberText(*row, "symbol"));
        if (!key.isEmpty())
            index.insert(pulseCellKey(key, json::memberText(*row, "timeframe")), row);
    }
    return index;
}

} // namespace analytics
