/*
 * Turns the JSON replies of the trend tracker and its alert, validation and transition dialogs
 * into plain records, then answers questions about those records: choices, filters, row texts and
 * a sparkline position. Data runs one way: a reader takes a JSON object, substitutes a fallback
 * for what is missing or of the wrong type, and the later functions work on the record alone. A
 * null reply is answered from a shared empty record, so callers need no check of their own. Rows
 * travel as bare pointers into the reply's own vector, so the reply must outlive them.
 */
#include "analytics/trends/trend_tracker_types.h"

#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/widgets/summary_top_limit.h"

#include <algorithm>
#include <cmath>

namespace analytics {

namespace trend_types_parts {

// Folds three cases into nullptr: no object, no such key, and a key holding JSON null. Callers can
// then treat null as absent with one test. The pointer leads into the object, so it lasts no
// longer than the object does.
const json::Value *member(const json::Object *object, const char *key)
{
    if (!object)
        return nullptr;
    const json::Value *value = object->if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

// The fallback stands in for a missing or non-array key, not for an empty array: a reply that
// sends [] gets an empty list. An element without a text form becomes "" instead of being dropped,
// so the list keeps the array's length.
QStringList textList(const json::Object *reply, const char *key, const QStringList &fallback)
{
    QStringList out;
    const json::Value *value = member(reply, key);
    if (value && value->is_array()) {
        for (const json::Value &element : value->get_array())
            out.append(json::textOf(&element).value_or(QString()));
        return out;
    }
    return fallback;
}

// Minutes as days, hours and minutes: whole days from a day on, minutes below an hour, otherwise
// whole hours and (when asked) the minutes left.
QString minutesText(qint64 n, bool withMinutes)
{
    // Integer division drops the rest, so 2900 minutes gives 2900 / 1440 = 2 and reads "2d".
    // Testing days first leaves 60 to 1439 for the hours branch.
    if (n >= 1440)
        return QString::number(n / 1440) + QLatin1Char('d');
    if (n < 60)
        return QString::number(n) + QLatin1Char('m');
    const QString hours = QString::number(n / 60) + QLatin1Char('h');
    // With minutes asked for, 135 reads "2h 15m" and a full 120 still reads "2h 0m"; without them
    // both read "2h".
    return withMinutes ? hours + QLatin1Char(' ') + QString::number(n % 60) + QLatin1Char('m') : hours;
}

// No conversion is made: the text "true" or the number 1 counts as false, as does a null pointer.
bool isTrue(const json::Value *v)
{
    return v && v->is_bool() && v->get_bool();
}

// A wrong type is treated like a missing key, so callers loop only over a real array. The array is
// not copied; the pointer is good while the object stays alive and unchanged.
const json::Array *arrayAt(const json::Object &o, const char *key)
{
    const json::Value *v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

std::optional<QString> stringAt(const json::Object &o, const char *key)
{
    const json::Value *v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(std::string(v->get_string()));
}

// The loose parse returns a plain double, so it cannot report absence itself. The check ahead of
// it is what keeps a missing rate apart from a measured one.
std::optional<double> looseNumberAt(const json::Object &o, const char *key)
{
    if (!json::hasValue(o, key))
        return std::nullopt;
    return json::parseDoubleLoose(o.if_contains(key));
}

int countAt(const json::Object &o, const char *key)
{
    return int(json::parseIntLoose(o.if_contains(key)));
}

// A code as the alerts dialog reads it: a text as it is, anything else in its compact form.
QString alertTextForm(const json::Value &v)
{
    if (v.is_string())
        return QString::fromStdString(std::string(v.get_string()));
    return json::compactText(&v);
}

} // namespace trend_types_parts

using namespace trend_types_parts;

// ---- Stored choices ---------------------------------------------------------------------------

int restoredTrendWindow(std::optional<qint64> stored)
{
    if (!stored)
        return kTrendDefaultWindowHours;
    // 12 is not among the values accepted below, so without this step a stored 12 would fall
    // through to the default of 6 and shrink the window instead of widening it to 24.
    if (*stored == 12)
        return 24;
    if (*stored == 1 || *stored == 6 || *stored == 24)
        return int(*stored);
    return kTrendDefaultWindowHours;
}

// 0 is both an accepted choice and the fallback; matchesTrendFilters takes it as no age limit, so
// an unknown stored value hides no rows.
int restoredTrendChangedWithin(std::optional<qint64> stored)
{
    if (stored && (*stored == 0 || *stored == 5 || *stored == 15 || *stored == 60))
        return int(*stored);
    return 0;
}

// The result is one of two codes whatever was stored. "radar" is accepted as another spelling of
// the coins view; any other text, an empty one included, leads to the summary.
QString restoredTrendView(const std::optional<QString> &stored)
{
    if (stored && (*stored == QLatin1String(kTrendViewCoins) || *stored == QLatin1String("radar")))
        return QString::fromLatin1(kTrendViewCoins);
    return QString::fromLatin1(kTrendViewSummary);
}

// ---- The reply --------------------------------------------------------------------------------

namespace trend_types_parts {

// Keeps a missing number distinct from zero: a null or absent key gives an empty optional, while 0
// gives 0.0.
std::optional<double> number(const json::Object &row, const char *key)
{
    const json::Value *value = member(&row, key);
    return value ? std::optional<double>(json::parseDoubleLoose(value)) : std::nullopt;
}

// The whole-number twin of number(). The empty state matters later: formatTrendAge and
// formatMacroHold print something other than "0m" when the minutes are missing.
std::optional<qint64> whole(const json::Object &row, const char *key)
{
    const json::Value *value = member(&row, key);
    return value ? std::optional<qint64>(json::parseIntLoose(value)) : std::nullopt;
}

bool flag(const json::Object &row, const char *key)
{
    const json::Value *value = member(&row, key);
    return value && value->is_bool() && value->get_bool();
}

} // namespace trend_types_parts

// A missing price stays empty, but value is a plain double, so a missing value cannot be told from
// a parsed one afterwards.
TrendSeriesPoint readTrendSeriesPoint(const json::Object &point)
{
    TrendSeriesPoint read;
    read.timestamp = json::textOf(point.if_contains("timestamp"));
    if (const json::Value *price = point.if_contains("price"); price && !price->is_null())
        read.price = json::parseDoubleLoose(price);
    read.value = json::parseDoubleLoose(point.if_contains("value"));
    return read;
}

namespace trend_types_parts {

// Used as the sort choices when the reply sends no array, in this order. The list is built on
// first use and shared by reference after that.
const QStringList &knownSorts()
{
    static const QStringList codes{QStringLiteral("time_to_market"), QStringLiteral("highest_confidence"),
                                   QStringLiteral("strongest_confirmed"), QStringLiteral("fastest_weakening"),
                                   QStringLiteral("newest_change"), QStringLiteral("attention"), QStringLiteral("decaying"),
                                   QStringLiteral("improving"), QStringLiteral("strongest_up"),
                                   QStringLiteral("strongest_down"), QStringLiteral("symbol")};
    return codes;
}

// trendRowNote has a branch for each of these codes except "quiet", which takes its closing
// return. A code added here without a branch there would get the quiet note.
const QStringList &knownStatuses()
{
    static const QStringList codes{QStringLiteral("flipped"), QStringLiteral("fading"), QStringLiteral("counter_trend"),
                                   QStringLiteral("building"), QStringLiteral("choppy"), QStringLiteral("strong"),
                                   QStringLiteral("steady"), QStringLiteral("quiet")};
    return codes;
}

const QStringList &knownLifecycles()
{
    static const QStringList codes{QStringLiteral("accelerating"), QStringLiteral("emerging"), QStringLiteral("reversing"),
                                   QStringLiteral("exhausting"), QStringLiteral("confirmed"), QStringLiteral("failed"),
                                   QStringLiteral("dormant")};
    return codes;
}

// Built by running the real reader over an empty object, not by default construction. A default
// record would have empty choice lists and empty settings bytes, whereas this one holds the
// windows {1, 6, 24}, the known codes and "{}", the same as a reply lacking those keys.
const TrendTrackerReply &emptyReply()
{
    static const TrendTrackerReply empty = readTrendTrackerReply(json::Object());
    return empty;
}

// The result refers either to the caller's reply or to the shared static record. The accessors
// below return by value, so what they hand out does not depend on the reply's lifetime.
const TrendTrackerReply &orEmpty(const TrendTrackerReply *reply)
{
    return reply ? *reply : emptyReply();
}

} // namespace trend_types_parts

TrendCoin readTrendCoin(const json::Object &row)
{
    TrendCoin coin;
    coin.symbol = json::memberText(row, "symbol");
    coin.status = json::memberText(row, "status");
    // Asks the object directly instead of going through member(), which would hide a null. This
    // separates a status sent as null from one not sent, a difference the text in status no longer
    // shows.
    coin.statusPresent = row.if_contains("status") != nullptr;
    coin.side = json::memberText(row, "side");
    coin.trend = json::memberText(row, "trend");
    coin.lifecycle = json::memberText(row, "lifecycle");
    coin.previousLifecycle = json::memberText(row, "previous_lifecycle");
    coin.lifecycleDirection = json::memberText(row, "lifecycle_direction");
    coin.intradayDirection = json::memberText(row, "intraday_direction");
    coin.strongestTimeframe = json::memberText(row, "strongest_timeframe");
    coin.detectedTimeframe = json::memberText(row, "detected_timeframe");
    coin.higherTimeframeSide = json::memberText(row, "higher_timeframe_side");
    coin.value = number(row, "value");
    coin.strengthChange = number(row, "strength_change");
    coin.priceChangePct = number(row, "price_change_pct");
    coin.trendVelocity = number(row, "trend_velocity");
    coin.liveVelocity = number(row, "live_velocity");
    coin.liveAcceleration = number(row, "live_acceleration");
    coin.confidence = number(row, "confidence");
    coin.peak = number(row, "peak");
    coin.trough = number(row, "trough");
    coin.confirmationCount = whole(row, "confirmation_count");
    coin.sideChanges = whole(row, "side_changes");
    coin.trendAgeMinutes = whole(row, "trend_age_minutes");
    coin.holdMinutes = whole(row, "hold_minutes");
    coin.lifecycleAgeMinutes = whole(row, "lifecycle_age_minutes");
    coin.flips = whole(row, "flips");
    coin.aligned = flag(row, "aligned");
    coin.liveFresh = flag(row, "live_fresh");
    coin.liveReversal = flag(row, "live_reversal");
    coin.trendAgeLowerBound = flag(row, "trend_age_lower_bound");
    // Elements that are not objects are skipped, so positions can shift: three elements with a
    // null in the middle give two points.
    if (const json::Value *series = member(&row, "series"); series && series->is_array()) {
        coin.series.reserve(series->get_array().size());
        for (const json::Value &element : series->get_array())
            if (element.is_object())
                coin.series.push_back(readTrendSeriesPoint(element.get_object()));
    }
    // Filled from the points already read and not from the JSON array, so index i names the same
    // point in both vectors even when elements were skipped.
    coin.seriesValues.reserve(coin.series.size());
    for (const TrendSeriesPoint &point : coin.series)
        coin.seriesValues.push_back(point.value);
    return coin;
}

TrendTrackerReply readTrendTrackerReply(const json::Object &reply)
{
    TrendTrackerReply read;
    // Non-object elements are left out, so rows can be shorter than the array sent. Nothing may
    // add to or reorder rows after trendRows has handed out pointers into it.
    if (const json::Value *data = member(&reply, "data"); data && data->is_array()) {
        read.rows.reserve(data->get_array().size());
        for (const json::Value &element : data->get_array())
            if (element.is_object())
                read.rows.push_back(readTrendCoin(element.get_object()));
    }
    read.lastUpdated = json::textOf(member(&reply, "last_updated"));
    // These tallies come from their own keys and are not counted from the rows, so they need not
    // add up to the number of rows.
    read.rising = json::parseIntLoose(member(&reply, "rising"));
    read.falling = json::parseIntLoose(member(&reply, "falling"));
    read.flat = json::parseIntLoose(member(&reply, "flat"));
    if (const json::Value *value = member(&reply, "window_choices"); value && value->is_array()) {
        for (const json::Value &element : value->get_array())
            read.windowChoices.append(int(json::parseIntLoose(&element)));
    } else {
        read.windowChoices = {1, 6, 24};
    }
    read.sortChoices = textList(&reply, "sort_choices", knownSorts());
    read.statusChoices = textList(&reply, "status_choices", knownStatuses());
    read.lifecycleChoices = textList(&reply, "lifecycle_choices", knownLifecycles());
    const json::Value *settings = member(&reply, "alert_settings");
    if (settings && settings->is_object()) {
        // The whole object is kept as encoded bytes, so members that have no field here still
        // reach readTrendAlertSettings and a later merge.
        read.alertSettings = json::encode(*settings);
        const json::Value *enabled = settings->get_object().if_contains("enabled");
        read.alertsEnabled = enabled && enabled->is_bool() && enabled->get_bool();
    } else {
        read.alertSettings = QByteArrayLiteral("{}");
    }
    read.summaryTopLimit = settings::summaryTopLimit(&reply);
    return read;
}

// Each entry points into the reply's vector and owns nothing. Whoever holds the result must also
// hold the reply; letting the last shared pointer go leaves every entry dangling.
std::vector<TrendRow> trendRows(const TrendTrackerReply *reply)
{
    std::vector<TrendRow> rows;
    if (!reply)
        return rows;
    rows.reserve(reply->rows.size());
    for (const TrendCoin &row : reply->rows)
        rows.push_back(&row);
    return rows;
}

std::optional<QString> trendLastUpdated(const TrendTrackerReply *reply)
{
    return reply ? reply->lastUpdated : std::nullopt;
}

TrendSideCounts trendSideCounts(const TrendTrackerReply *reply)
{
    const TrendTrackerReply &read = orEmpty(reply);
    return {read.rising, read.falling, read.flat};
}

QList<int> trendWindowChoices(const TrendTrackerReply *reply)
{
    return orEmpty(reply).windowChoices;
}

QStringList trendSortChoices(const TrendTrackerReply *reply)
{
    return orEmpty(reply).sortChoices;
}

QStringList trendStatusChoices(const TrendTrackerReply *reply)
{
    return orEmpty(reply).statusChoices;
}

QStringList trendLifecycleChoices(const TrendTrackerReply *reply)
{
    return orEmpty(reply).lifecycleChoices;
}

// Decodes the stored bytes on each call, so keep the result when several members are needed. Bytes
// that do not decode to an object give an empty object. For the enabled state alone,
// trendAlertsEnabled reads a ready flag.
json::Object trendAlertSettings(const TrendTrackerReply *reply)
{
    std::optional<json::Value> settings = json::tryDecode(orEmpty(reply).alertSettings);
    return settings && settings->is_object() ? settings->get_object() : json::Object();
}

// Works on a full copy because the shared reply is const and others may still be reading it. Row
// pointers taken from the old reply do not point into the new one, so rows have to be fetched
// again after the swap.
TrendReply withTrendAlertSettings(const TrendReply &reply, const QByteArray &settings)
{
    auto next = std::make_shared<TrendTrackerReply>(orEmpty(reply.get()));
    next->alertSettings = settings;
    // Derived anew from the same bytes so that the flag and the settings cannot disagree. Bytes
    // that are not an object turn the flag off.
    next->alertsEnabled = readTrendAlertSettings(settings).enabled;
    return next;
}

// ---- The dialogs' replies ---------------------------------------------------------------------

TrendAlertSettings readTrendAlertSettings(const QByteArray &settings)
{
    TrendAlertSettings read;
    const std::optional<json::Value> decoded = json::tryDecode(settings);
    // On undecodable or non-object input the defaults go back untouched. Because bytes is set only
    // after this test, it then stays "{}" and does not carry the bad input into a save.
    if (!decoded || !decoded->is_object())
        return read;
    const json::Object &o = decoded->get_object();
    read.bytes = settings;
    read.enabled = isTrue(o.if_contains("enabled"));
    if (const json::Array *chosen = arrayAt(o, "lifecycles"))
        for (const json::Value &v : *chosen)
            read.lifecycles << alertTextForm(v);
    // The list is assigned only when an array exists. An empty array therefore gives a present but
    // empty list, which a caller can tell from no list at all; the cooldown choices below follow
    // the same rule.
    if (const json::Array *choices = arrayAt(o, "lifecycle_choices")) {
        QStringList codes;
        for (const json::Value &v : *choices)
            codes << alertTextForm(v);
        read.lifecycleChoices = codes;
    }
    if (const json::Array *cooldowns = arrayAt(o, "cooldown_choices")) {
        QList<int> minutes;
        for (const json::Value &v : *cooldowns)
            minutes << int(json::parseIntLoose(&v));
        read.cooldownChoices = minutes;
    }
    read.cooldownMinutes = int(json::parseIntLoose(o.if_contains("cooldown_minutes")));
    return read;
}

TrendAlertSettings trendAlertSettingsOf(const TrendTrackerReply *reply)
{
    return readTrendAlertSettings(orEmpty(reply).alertSettings);
}

// Layers are applied from weakest to strongest. Opened {"enabled": false, "x": 1} with saved
// {"enabled": true} gives enabled true and keeps x at 1. The overlay is shallow: a nested object
// in saved replaces the old one whole.
QByteArray mergedTrendAlertSettings(const QByteArray &opened, const json::Object &saved, const QStringList &choices,
                                    const QList<int> &cooldownChoices)
{
    const std::optional<json::Value> decoded = json::tryDecode(opened);
    // Opened bytes that do not decode to an object count as an empty one, so the save's reply
    // still ends up in the result.
    json::Object merged = decoded && decoded->is_object() ? decoded->get_object() : json::Object();
    for (const auto &entry : saved)
        merged[entry.key()] = entry.value();
    json::Array codes;
    for (const QString &code : choices)
        codes.emplace_back(code.toStdString());
    // Written after the overlay, so the caller's lists win over any choice lists in saved. The
    // same holds for cooldown_choices.
    merged["lifecycle_choices"] = std::move(codes);
    json::Array cooldowns;
    for (int minutes : cooldownChoices)
        cooldowns.emplace_back(minutes);
    merged["cooldown_choices"] = std::move(cooldowns);
    return json::encode(json::Value(std::move(merged)));
}

TrendAlertHistoryReply readTrendAlertHistoryReply(const json::Object &reply)
{
    TrendAlertHistoryReply read;
    read.total = countAt(reply, "total");
    // Delivered and suppressed are totals taken from this nested object, not counted from the
    // events read below. Without the object both stay 0.
    if (const json::Value *c = reply.if_contains("status_counts"); c && c->is_object()) {
        read.delivered = countAt(c->get_object(), "DELIVERED");
        read.suppressed = countAt(c->get_object(), "SUPPRESSED");
    }
    read.returned = countAt(reply, "returned");
    read.filteredTotal = countAt(reply, "filtered_total");
    read.truncated = isTrue(reply.if_contains("truncated"));
    if (const json::Array *data = arrayAt(reply, "data"))
        for (const json::Value &item : *data) {
            if (!item.is_object())
                continue;
            const json::Object &e = item.get_object();
            TrendAlertEvent event;
            event.symbol = json::memberCompactTextOr(e, "symbol", event.symbol);
            event.previousLifecycle = json::memberCompactTextOr(e, "previous_lifecycle", event.previousLifecycle);
            event.lifecycle = json::memberCompactTextOr(e, "lifecycle", event.lifecycle);
            event.timestamp = json::memberCompactTextOr(e, "event_timestamp", event.timestamp);
            event.direction = json::memberCompactTextOr(e, "direction", event.direction);
            const json::Value *status = e.if_contains("delivery_status");
            // The comparison is exact, case included; a missing status, another type or any other
            // text counts as not delivered.
            event.delivered = status && status->is_string() && status->get_string() == "DELIVERED";
            read.events.push_back(std::move(event));
        }
    return read;
}

// A missing sample count and a count of zero are not kept apart, while the three rates stay empty
// when absent. Code that shows a rate has to test it first.
TrendValidationStats readTrendValidationStats(const json::Object &stats)
{
    TrendValidationStats read;
    read.verdict = stringAt(stats, "verdict").value_or(QString());
    read.sampleCount = int(json::parseIntLoose(stats.if_contains("sample_count")));
    read.hitRatePct = looseNumberAt(stats, "hit_rate_pct");
    read.averageReturnPct = looseNumberAt(stats, "average_return_pct");
    read.medianReturnPct = looseNumberAt(stats, "median_return_pct");
    return read;
}

TrendValidationReply readTrendValidationReply(const json::Object &reply)
{
    TrendValidationReply read;
    if (const json::Value *summary = reply.if_contains("summary"); summary && summary->is_object())
        read.summary = readTrendValidationStats(summary->get_object());
    if (const json::Array *stages = arrayAt(reply, "by_lifecycle"))
        for (const json::Value &item : *stages) {
            if (!item.is_object())
                continue;
            TrendValidationStage stage;
            stage.lifecycle = stringAt(item.get_object(), "lifecycle").value_or(stage.lifecycle);
            // A stage's figures sit beside its lifecycle in the same object, not in a nested one,
            // so the summary's reader can take the item as it is.
            stage.stats = readTrendValidationStats(item.get_object());
            read.stages.push_back(std::move(stage));
        }
    return read;
}

TrendTransition readTrendTransition(const json::Object &t)
{
    TrendTransition read;
    read.id = json::compactText(t.if_contains("id"));
    read.previousLifecycle = json::memberCompactTextOr(t, "previous_lifecycle", read.previousLifecycle);
    read.lifecycle = json::memberCompactTextOr(t, "lifecycle", read.lifecycle);
    read.direction = json::memberCompactTextOr(t, "direction", read.direction);
    // The direction is kept twice: for an entry without one, direction says "NEUTRAL" while
    // rawDirection is "". Code that must know whether a direction was sent has to use the raw
    // form.
    read.rawDirection = json::compactText(t.if_contains("direction"));
    read.changedAt = json::compactText(t.if_contains("changed_at"));
    read.observedAt = json::compactText(t.if_contains("observed_at"));
    read.score = json::parseDoubleLoose(t.if_contains("score"));
    read.velocity = json::parseDoubleLoose(t.if_contains("velocity"));
    read.confidence = json::parseDoubleLoose(t.if_contains("confidence"));
    read.confirmationCount = json::parseIntLoose(t.if_contains("confirmation_count"));
    // Looping over fixed keys makes the order independent of the order in the JSON. With {"4":
    // {"directional_return_pct": 1.5}, "1": {}} the result is "1" without a return, then "4" with
    // 1.5; 24 gets no entry. An entry with an empty return is thus different from a horizon left
    // out.
    if (const json::Value *outcomes = t.if_contains("outcomes"); outcomes && outcomes->is_object())
        for (const char *horizon : {"1", "4", "24"}) {
            const json::Value *entry = outcomes->get_object().if_contains(horizon);
            if (!entry || !entry->is_object())
                continue;
            const json::Value *ret = entry->get_object().if_contains("directional_return_pct");
            std::optional<double> pct;
            if (ret && !ret->is_null())
                pct = json::parseDoubleLoose(ret);
            read.outcomes.push_back({QString::fromLatin1(horizon), pct});
        }
    return read;
}

TrendTransitionsReply readTrendTransitionsReply(const json::Object &reply)
{
    TrendTransitionsReply read;
    if (const json::Array *data = arrayAt(reply, "data"))
        for (const json::Value &item : *data)
            if (item.is_object())
                read.transitions.push_back(readTrendTransition(item.get_object()));
    if (const json::Value *current = reply.if_contains("current"); current && current->is_object())
        read.current = readTrendTransition(current->get_object());
    return read;
}

bool trendAlertsEnabled(const TrendTrackerReply *reply)
{
    return reply && reply->alertsEnabled;
}

// ---- One row ----------------------------------------------------------------------------------

QString trendRowSymbol(const TrendCoin &row)
{
    return row.symbol.trimmed();
}

QString trendWholeNumber(double value)
{
    return numtext::finiteFixed(value, 0);
}

QString formatTrendAge(const TrendCoin &row, int windowHours)
{
    // The lower bound is tested first and outranks any age sent: with a 6 hour window the text is
    // "6h+" even if trendAgeMinutes has a value. Without either the age reads "-".
    if (row.trendAgeLowerBound)
        return QString::number(windowHours) + QStringLiteral("h+");
    if (!row.trendAgeMinutes)
        return QStringLiteral("-");
    return minutesText(*row.trendAgeMinutes, true);
}

// Here a missing duration means at least the whole window, so it reads "24h+" for a 24 hour
// window, where formatTrendAge would give "-". A known 135 minutes reads "2h".
QString formatMacroHold(const TrendCoin &row, int windowHours)
{
    if (!row.holdMinutes)
        return QString::number(windowHours) + QStringLiteral("h+");
    return minutesText(*row.holdMinutes, false);
}

QString trendRowNote(const l10n::AppLocalizations &l, const TrendCoin &row)
{
    // A live reversal outranks every status and names the lifecycle direction, not the row's side.
    // Moving this test below the status branches would hide it for rows with a known status.
    if (row.liveReversal)
        return l.ttNoteLiveReversal(trendSideLabel(l, row.lifecycleDirection));
    const QString &status = row.status;
    const QString &sideCode = row.side;
    const QString side = trendSideLabel(l, sideCode);
    if (status == QLatin1String("flipped"))
        return l.ttNoteFlipped(side);
    // Fading has a text of its own for rows without a side, so that the sentence does not have to
    // name an empty or neutral one.
    if (status == QLatin1String("fading"))
        return sideCode.isEmpty() || sideCode == QLatin1String("NEUTRAL") ? l.ttNoteFadingNeutral() : l.ttNoteFading(side);
    if (status == QLatin1String("counter_trend"))
        return l.ttNoteCounterTrend(side, macroTrendLabel(l, row.trend));
    if (status == QLatin1String("building"))
        return row.aligned ? l.ttNoteBuildingAligned(side) : l.ttNoteBuilding(side);
    // A missing count of side changes is shown as 0.
    if (status == QLatin1String("choppy"))
        return l.ttNoteChoppy(QString::number(row.sideChanges.value_or(0)));
    if (status == QLatin1String("strong"))
        return l.ttNoteStrong(side);
    if (status == QLatin1String("steady"))
        return l.ttNoteSteady(side);
    // Catches "quiet" together with an empty or unknown status, so a new code from the server
    // still gets a note.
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
    // Sorting has to come before the next step because std::unique drops only neighbouring
    // duplicates. The comparison is case sensitive, so two spellings that differ in case both
    // stay.
    std::sort(symbols.begin(), symbols.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    return symbols;
}

// The filters are not altered: a chosen symbol that drops out of the rows is ignored for now and
// applies again once it returns. Without this, such a choice would leave the view empty.
QString effectiveSymbolFilter(const TrendFilters &filters, const QStringList &symbols)
{
    if (filters.symbol == QLatin1String(kTrendAll) || !symbols.contains(filters.symbol))
        return QString::fromLatin1(kTrendAll);
    return filters.symbol;
}

bool matchesTrendFilters(const TrendCoin &row, const TrendFilters &filters, const QString &effectiveSymbol,
                         bool applyStatus, bool applyLifecycle)
{
    const QLatin1String all(kTrendAll);
    if (effectiveSymbol != all && row.symbol != effectiveSymbol)
        return false;
    // Only the row's side is upper-cased, so a row with "bullish" matches the filter "BULLISH",
    // but a lower-case filter would match nothing.
    if (filters.direction != all && row.intradayDirection.toUpper() != filters.direction)
        return false;
    if (applyStatus && filters.status != all && row.status != filters.status)
        return false;
    if (applyLifecycle && filters.lifecycle != all && row.lifecycle != filters.lifecycle)
        return false;
    // A row without a previous lifecycle has no change to date, so it fails however young its
    // stage is. The limit is inclusive: with 15, an age of 15 passes and 16 fails, and an unknown
    // age fails too.
    if (filters.changedWithinMinutes != 0) {
        if (row.previousLifecycle.trimmed().isEmpty())
            return false;
        if (!row.lifecycleAgeMinutes || *row.lifecycleAgeMinutes > filters.changedWithinMinutes)
            return false;
    }
    return true;
}

std::vector<TrendRow> visibleTrendRows(const std::vector<TrendRow> &rows, const TrendFilters &filters)
{
    // Settled once, against all the rows and before any are filtered out. Checking it against the
    // filtered rows would let another filter cancel the symbol choice. The survivors keep their
    // input order.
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
    // One value has no span to divide. Writing the width test as a negation also turns away a NaN
    // width, which a plain width <= 0 would let through.
    if (count < 2 || !(width > 0))
        return std::nullopt;
    const double t = std::clamp(x / width, 0.0, 1.0);
    // Picks the nearest point: x 40 of width 100 with 5 values gives 0.4 * 4 + 0.5 = 2.1, so index
    // 2. A pointer past the right edge is clamped to 1, giving 4.5 and index 4, the last one, so
    // the index stays within the values.
    return int(std::floor(t * (count - 1) + 0.5));
}

} // namespace analytics
