#include "analytics/trends/trend_tracker_types.h"

#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"

#include <algorithm>
#include <cmath>

namespace analytics {

namespace trend_types_parts {

const json::Value *member(const json::Object *object, const char *key)
{
    if (!object)
        return nullptr;
    const json::Value *value = object->if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

QStringList textList(const json::Object *reply, const char *key, std::initializer_list<const char *> fallback)
{
    QStringList out;
    const json::Value *value = member(reply, key);
    if (value && value->is_array()) {
        for (const json::Value &element : value->get_array())
            out.append(json::textOf(&element).value_or(QString()));
        return out;
    }
    for (const char *code : fallback)
        out.append(QString::fromLatin1(code));
    return out;
}

// Minutes as days, hours and minutes: whole days from a day on, minutes below an hour, otherwise
// whole hours and (when asked) the minutes left.
QString minutesText(qint64 n, bool withMinutes)
{
    if (n >= 1440)
        return QString::number(n / 1440) + QLatin1Char('d');
    if (n < 60)
        return QString::number(n) + QLatin1Char('m');
    const QString hours = QString::number(n / 60) + QLatin1Char('h');
    return withMinutes ? hours + QLatin1Char(' ') + QString::number(n % 60) + QLatin1Char('m') : hours;
}

} // namespace trend_types_parts

using namespace trend_types_parts;

// ---- Stored choices ---------------------------------------------------------------------------

int restoredTrendWindow(std::optional<qint64> stored)
{
    if (!stored)
        return kTrendDefaultWindowHours;
    if (*stored == 12)
        return 24;
    if (*stored == 1 || *stored == 6 || *stored == 24)
        return int(*stored);
    return kTrendDefaultWindowHours;
}

int restoredTrendChangedWithin(std::optional<qint64> stored)
{
    if (stored && (*stored == 0 || *stored == 5 || *stored == 15 || *stored == 60))
        return int(*stored);
    return 0;
}

QString restoredTrendView(const std::optional<QString> &stored)
{
    if (stored && (*stored == QLatin1String(kTrendViewCoins) || *stored == QLatin1String("radar")))
        return QString::fromLatin1(kTrendViewCoins);
    return QString::fromLatin1(kTrendViewSummary);
}

// ---- The reply --------------------------------------------------------------------------------

std::vector<TrendRow> trendRows(const json::Object *reply)
{
    std::vector<TrendRow> rows;
    const json::Value *data = member(reply, "data");
    if (!data || !data->is_array())
        return rows;
    rows.reserve(data->get_array().size());
    for (const json::Value &element : data->get_array())
        if (element.is_object())
            rows.push_back(&element.get_object());
    return rows;
}

std::optional<QString> trendLastUpdated(const json::Object *reply)
{
    return json::textOf(member(reply, "last_updated"));
}

TrendSideCounts trendSideCounts(const json::Object *reply)
{
    return {json::parseIntLoose(member(reply, "rising")), json::parseIntLoose(member(reply, "falling")),
            json::parseIntLoose(member(reply, "flat"))};
}

QList<int> trendWindowChoices(const json::Object *reply)
{
    const json::Value *value = member(reply, "window_choices");
    if (!value || !value->is_array())
        return {1, 6, 24};
    QList<int> out;
    for (const json::Value &element : value->get_array())
        out.append(int(json::parseIntLoose(&element)));
    return out;
}

QStringList trendSortChoices(const json::Object *reply)
{
    return textList(reply, "sort_choices",
                    {"time_to_market", "highest_confidence", "strongest_confirmed", "fastest_weakening", "newest_change",
                     "attention", "decaying", "improving", "strongest_up", "strongest_down", "symbol"});
}

QStringList trendStatusChoices(const json::Object *reply)
{
    return textList(reply, "status_choices",
                    {"flipped", "fading", "counter_trend", "building", "choppy", "strong", "steady", "quiet"});
}

QStringList trendLifecycleChoices(const json::Object *reply)
{
    return textList(reply, "lifecycle_choices",
                    {"accelerating", "emerging", "reversing", "exhausting", "confirmed", "failed", "dormant"});
}

json::Object trendAlertSettings(const json::Object *reply)
{
    const json::Value *value = member(reply, "alert_settings");
    return value && value->is_object() ? value->get_object() : json::Object();
}

TrendReply withTrendAlertSettings(const TrendReply &reply, json::Object settings)
{
    auto next = std::make_shared<json::Object>(reply ? *reply : json::Object());
    (*next)["alert_settings"] = std::move(settings);
    return next;
}

bool trendAlertsEnabled(const json::Object *reply)
{
    const json::Value *settings = member(reply, "alert_settings");
    if (!settings || !settings->is_object())
        return false;
    const json::Value *enabled = settings->get_object().if_contains("enabled");
    return enabled && enabled->is_bool() && enabled->get_bool();
}

// ---- One row ----------------------------------------------------------------------------------

QString trendRowSymbol(const json::Object &row)
{
    return json::memberText(row, "symbol").trimmed();
}

bool trendFlag(const json::Object &row, const char *key)
{
    const json::Value *value = member(&row, key);
    return value && value->is_bool() && value->get_bool();
}

std::vector<const json::Object *> trendSeries(const json::Object &row)
{
    std::vector<const json::Object *> points;
    const json::Value *series = member(&row, "series");
    if (!series || !series->is_array())
        return points;
    points.reserve(series->get_array().size());
    for (const json::Value &element : series->get_array())
        if (element.is_object())
            points.push_back(&element.get_object());
    return points;
}

std::vector<double> trendSeriesValues(const json::Object &row)
{
    std::vector<double> values;
    for (const json::Object *point : trendSeries(row))
        values.push_back(json::parseDoubleLoose(point->if_contains("value")));
    return values;
}

TrendSeriesPoint readTrendSeriesPoint(const json::Object &point)
{
    TrendSeriesPoint read;
    read.timestamp = json::textOf(point.if_contains("timestamp"));
    if (const json::Value *price = point.if_contains("price"); price && !price->is_null())
        read.price = json::parseDoubleLoose(price);
    read.value = json::parseDoubleLoose(point.if_contains("value"));
    return read;
}

QString trendWholeNumber(double value)
{
    return numtext::finiteFixed(value, 0);
}

QString formatTrendAge(const json::Object &row, int windowHours)
{
    if (trendFlag(row, "trend_age_lower_bound"))
        return QString::number(windowHours) + QStringLiteral("h+");
    if (!member(&row, "trend_age_minutes"))
        return QStringLiteral("-");
    return minutesText(json::parseIntLoose(member(&row, "trend_age_minutes")), true);
}

QString formatMacroHold(const json::Object &row, int windowHours)
{
    if (!member(&row, "hold_minutes"))
        return QString::number(windowHours) + QStringLiteral("h+");
    return minutesText(json::parseIntLoose(member(&row, "hold_minutes")), false);
}

QString trendRowNote(const l10n::AppLocalizations &l, const json::Object &row)
{
    if (trendFlag(row, "live_reversal"))
        return l.ttNoteLiveReversal(trendSideLabel(l, json::memberText(row, "lifecycle_direction")));
    const QString status = json::memberText(row, "status");
    const QString sideCode = json::memberText(row, "side");
    const QString side = trendSideLabel(l, sideCode);
    if (status == QLatin1String("flipped"))
        return l.ttNoteFlipped(side);
    if (status == QLatin1String("fading"))
        return sideCode.isEmpty() || sideCode == QLatin1String("NEUTRAL") ? l.ttNoteFadingNeutral() : l.ttNoteFading(side);
    if (status == QLatin1String("counter_trend"))
        return l.ttNoteCounterTrend(side, macroTrendLabel(l, json::memberText(row, "trend")));
    if (status == QLatin1String("building"))
        return trendFlag(row, "aligned") ? l.ttNoteBuildingAligned(side) : l.ttNoteBuilding(side);
    if (status == QLatin1String("choppy"))
        return l.ttNoteChoppy(QString::number(json::parseIntLoose(member(&row, "side_changes"))));
    if (status == QLatin1String("strong"))
        return l.ttNoteStrong(side);
    if (status == QLatin1String("steady"))
        return l.ttNoteSteady(side);
    return l.ttNoteQuiet();
}

// ---- The filters ------------------------------------------------------------------------------

QStringList trendRowSymbols(const std::vector<TrendRow> &rows)
{
    QStringList symbols;
    for (TrendRow row : rows) {
        const QString symbol = trendRowSymbol(*row);
        if (!symbol.isEmpty())
            symbols.append(symbol);
    }
    std::sort(symbols.begin(), symbols.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    return symbols;
}

QString effectiveSymbolFilter(const TrendFilters &filters, const QStringList &symbols)
{
    if (filters.symbol == QLatin1String(kTrendAll) || !symbols.contains(filters.symbol))
        return QString::fromLatin1(kTrendAll);
    return filters.symbol;
}

bool matchesTrendFilters(const json::Object &row, const TrendFilters &filters, const QString &effectiveSymbol,
                         bool applyStatus, bool applyLifecycle)
{
    const QLatin1String all(kTrendAll);
    if (effectiveSymbol != all && json::memberText(row, "symbol") != effectiveSymbol)
        return false;
    if (filters.direction != all && json::memberText(row, "intraday_direction").toUpper() != filters.direction)
        return false;
    if (applyStatus && filters.status != all && json::memberText(row, "status") != filters.status)
        return false;
    if (applyLifecycle && filters.lifecycle != all && json::memberText(row, "lifecycle") != filters.lifecycle)
        return false;
    if (filters.changedWithinMinutes != 0) {
        if (json::memberText(row, "previous_lifecycle").trimmed().isEmpty())
            return false;
        const json::Value *age = member(&row, "lifecycle_age_minutes");
        if (!age || json::parseIntLoose(age) > filters.changedWithinMinutes)
            return false;
    }
    return true;
}

std::vector<TrendRow> visibleTrendRows(const std::vector<TrendRow> &rows, const TrendFilters &filters)
{
    const QString symbol = effectiveSymbolFilter(filters, trendRowSymbols(rows));
    std::vector<TrendRow> out;
    out.reserve(rows.size());
    for (TrendRow row : rows)
        if (matchesTrendFilters(*row, filters, symbol))
            out.push_back(row);
    return out;
}

std::optional<int> trendSparklineIndex(double x, double width, int count)
{
    if (count < 2 || !(width > 0))
        return std::nullopt;
    const double t = std::clamp(x / width, 0.0, 1.0);
    return int(std::floor(t * (count - 1) + 0.5));
}

} // namespace analytics
