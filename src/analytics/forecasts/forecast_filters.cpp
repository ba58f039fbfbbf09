#include "analytics/forecasts/forecast_filters.h"

#include "analytics/forecasts/forecast_formats.h"

#include <cmath>
#include <set>

namespace analytics {

std::optional<int> positiveWholeNumber(const QJsonValue &value)
{
    std::optional<double> n;
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d))
            n = d;
    } else if (value.isString()) {
        bool ok = false;
        const qlonglong parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            n = double(parsed);
    }
    if (!n || *n < 1 || *n > 2147483647.0)
        return std::nullopt;
    return int(*n);
}

std::optional<int> recordHorizonMinutes(const QJsonObject &record)
{
    const QJsonValue v = record.value(u"horizon_minutes");
    return v.isUndefined() ? std::optional<int>(60) : positiveWholeNumber(v);
}

QStringList shadowBaselineBookKeys(const QJsonObject &record)
{
    const QJsonObject baseline = mapAt(record, QStringLiteral("shadow_baseline"));
    const QJsonObject live = mapAt(baseline, QStringLiteral("live_book"));
    const QString liveKey = live.value(u"available").toBool() && live.value(u"book_key").isString()
        ? live.value(u"book_key").toString()
        : QString();
    QStringList keys;
    const QJsonObject books = mapAt(baseline, QStringLiteral("books"));
    for (auto it = books.begin(); it != books.end(); ++it) {
        const QJsonValue trades = mapAt(mapAt(it.value().toObject(), QStringLiteral("groups")), QStringLiteral("all"))
                                      .value(u"trades");
        if ((!liveKey.isEmpty() && it.key() == liveKey) || (isFiniteNumber(trades) && trades.toDouble() > 0))
            keys.append(it.key());
    }
    return keys;
}

ForecastQuery forecastQueryFilters(const ForecastViewState &c, bool fullMode)
{
    ForecastQuery q;
    const auto add = [&q](const char *key, const QString &value) {
        if (!value.isEmpty())
            q.append({QLatin1String(key), value});
    };
    const size_t view = size_t(std::clamp(c.viewIndex, 0, 2));
    add("symbol", c.symbol);
    add("horizon", c.horizon);
    if (fullMode)
        add("quality", c.qualityByView[view]);
    if (view != 1)
        add("readiness", c.readinessByView[view]);
    if (view == 0) {
        add("direction", c.direction);
        add("minimum_probability", c.minimumProbability);
    } else if (view == 1) {
        add("book", c.book);
        add("trade_direction", c.tradeDirection);
        add("trade_timeframe", c.tradeTimeframe);
        add("risk_availability", c.riskAvailability);
    } else {
        add("validation_metric", c.validationMetric);
    }
    return q;
}

QList<QJsonObject> prepareForecastRecords(const QJsonValue &data, const QList<int> &horizons)
{
    QList<QJsonObject> records;
    const QJsonArray items = data.toArray();
    records.reserve(items.size());
    for (const QJsonValue &item : items) {
        QJsonObject record = item.toObject();
        const std::optional<int> horizon = recordHorizonMinutes(record);
        if (!horizon || !horizons.contains(*horizon))
            continue;
        if (record.value(u"status").toString() == u"SHADOW"
            && record.value(u"forecast_contract").toString() != u"candle-forecast-v2") {
            record = QJsonObject{{QStringLiteral("symbol"), record.value(u"symbol")},
                                 {QStringLiteral("status"), QStringLiteral("V2_MODEL_PENDING")}};
        }
        record.insert(QStringLiteral("horizon_minutes"), *horizon);
        records.append(record);
    }
    return records;
}

bool tradeRiskEntryMatches(const QJsonObject &entry, const ForecastViewState &c)
{
    if (!c.book.isEmpty() && entry.value(u"book_key").toString() != c.book)
        return false;
    if (!c.tradeDirection.isEmpty() && entry.value(u"direction").toString() != c.tradeDirection)
        return false;
    if (!c.tradeTimeframe.isEmpty() && entry.value(u"timeframe").toString() != c.tradeTimeframe)
        return false;
    if (!c.riskAvailability.isEmpty()) {
        const QJsonValue rates = entry.value(u"rates");
        const QJsonObject r = rates.toObject();
        const bool available = rates.isObject() && isFiniteNumber(r.value(u"stop_first"))
            && isFiniteNumber(r.value(u"target_first")) && isFiniteNumber(r.value(u"unresolved"));
        if (available != (c.riskAvailability == u"available"))
            return false;
    }
    return true;
}

bool recordMatchesFilters(const QJsonObject &record, const ForecastViewState &c, bool fullMode)
{
    const size_t view = size_t(std::clamp(c.viewIndex, 0, 2));
    if (!c.symbol.isEmpty() && record.value(u"symbol").toString() != c.symbol)
        return false;
    if (!c.horizon.isEmpty()) {
        const QJsonValue h = record.value(u"horizon_minutes");
        const QString text = h.isUndefined() ? QStringLiteral("60") : QString::number(h.toInteger());
        if (text != c.horizon)
            return false;
    }
    if (fullMode && !c.qualityByView[view].isEmpty()) {
        const QJsonValue q = record.value(u"model_quality");
        if ((q.isUndefined() ? QStringLiteral("INSUFFICIENT_EVIDENCE") : q.toString()) != c.qualityByView[view])
            return false;
    }
    const QString &readiness = c.readinessByView[view];
    if (view != 1 && !readiness.isEmpty()) {
        const bool shadow = record.value(u"status").toString() == u"SHADOW";
        if (shadow != (readiness == u"ready"))
            return false;
    }
    if (view == 0) {
        const QString dominant = dominantDirection(record);
        if (!c.direction.isEmpty() && dominant != c.direction)
            return false;
        if (!c.minimumProbability.isEmpty()) {
            if (dominant.isEmpty())
                return false;
            const double minimum = c.minimumProbability.toDouble();
            const QJsonObject p = record.value(u"probabilities").toObject();
            bool reached = false;
            for (auto it = p.begin(); it != p.end() && !reached; ++it)
                reached = isFiniteNumber(it.value()) && it.value().toDouble() >= minimum;
            if (!reached)
                return false;
        }
    } else if (view == 1) {
        const bool anyTrade = !c.book.isEmpty() || !c.tradeDirection.isEmpty() || !c.tradeTimeframe.isEmpty()
            || !c.riskAvailability.isEmpty();
        if (anyTrade) {
            const QJsonArray risks = record.value(u"trade_risks").toArray();
            for (const QJsonValue &entry : risks) {
                if (entry.isObject() && tradeRiskEntryMatches(entry.toObject(), c))
                    return true;
            }
            const bool bookOnly = c.tradeDirection.isEmpty() && c.tradeTimeframe.isEmpty() && c.riskAvailability.isEmpty();
            return bookOnly && shadowBaselineBookKeys(record).contains(c.book);
        }
    } else if (!c.validationMetric.isEmpty()) {
        if (record.value(u"status").toString() != u"SHADOW" || !record.value(u"validation").isObject())
            return false;
        const QJsonObject v = record.value(u"validation").toObject();
        const auto num = [&v](const char *key) { return v.value(QLatin1String(key)); };
        const QString &metric = c.validationMetric;
        if (metric == u"brier")
            return num("brier").isDouble() && num("baseline_brier").isDouble()
                && num("brier").toDouble() < num("baseline_brier").toDouble();
        if (metric == u"mae")
            return num("return_mae_pct").isDouble() && num("no_change_mae_pct").isDouble()
                && num("return_mae_pct").toDouble() < num("no_change_mae_pct").toDouble();
        if (metric == u"coverage_high")
            return num("interval_coverage").isDouble() && num("interval_coverage").toDouble() >= 0.8;
        if (metric == u"coverage_low")
            return num("interval_coverage").isDouble() && num("interval_coverage").toDouble() < 0.8;
        return false;
    }
    return true;
}

int timeframeMinutes(const QString &timeframe)
{
    if (timeframe.isEmpty())
        return 0;
    bool ok = false;
    const int n = timeframe.left(timeframe.size() - 1).toInt(&ok);
    if (!ok)
        return 0;
    const QChar unit = timeframe.back();
    return n * (unit == u'd' ? 1440 : unit == u'h' ? 60 : 1);
}

QStringList offeredForecastSymbols(const QJsonObject &facets, const QList<QJsonObject> &records,
                                   const QString &symbolFilter)
{
    std::set<QString> unique;
    if (facets.value(u"symbols").isArray()) {
        for (const QJsonValue &v : facets.value(u"symbols").toArray()) {
            if (v.isString())
                unique.insert(v.toString());
        }
    } else {
        for (const QJsonObject &r : records) {
            if (r.value(u"symbol").isString())
                unique.insert(r.value(u"symbol").toString());
        }
    }
    QStringList symbols(unique.begin(), unique.end());
    if (!symbolFilter.isEmpty() && !symbols.contains(symbolFilter))
        symbols.append(symbolFilter);
    return symbols;
}

QStringList knownTradeTimeframes(const QJsonObject &facets, const QList<QJsonObject> &records)
{
    QStringList frames;
    const auto add = [&frames](const QJsonValue &v) {
        const QString t = v.toString();
        if (!t.isEmpty() && !frames.contains(t))
            frames.append(t);
    };
    if (facets.value(u"timeframes").isArray()) {
        for (const QJsonValue &v : facets.value(u"timeframes").toArray())
            add(v);
    } else {
        for (const QJsonObject &r : records) {
            for (const QJsonValue &entry : r.value(u"trade_risks").toArray())
                add(entry.toObject().value(u"timeframe"));
        }
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const QString &a, const QString &b) { return timeframeMinutes(a) < timeframeMinutes(b); });
    return frames;
}

int forecastPageCount(int total, int pageSize)
{
    if (total <= 0 || pageSize <= 0)
        return 1;
    return (total + pageSize - 1) / pageSize;
}

} // namespace analytics
