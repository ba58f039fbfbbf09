/*
 * Holds the rules of the SMC settings as functions on JSON objects, without widgets.
 * companySmcEditedSettings() cuts the editable keys out of a reply; setSmcSetting(),
 * applySmcTestedSettings() and the two toggle functions then work out changes to that copy. The
 * choice and banner functions read the reply and the copy afresh on each call, so they must be
 * asked again after a change. Parts that are missing or of the wrong type give an empty list,
 * false or a fallback, not an error.
 */
#include "company/groups/company_smc_setup_types.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <cmath>

namespace company {

namespace {

constexpr double kSmcEpsilon = 1e-9;

// The pointer leads into `reply` and is valid only while that object lives unchanged.
const json::Value *smcChoicesPart(const json::Object &reply, const char *part)
{
    const json::Value *choices = json::find(reply, QStringLiteral("choices"));
    if (!choices || !choices->is_object())
        return nullptr;
    return json::find(choices->as_object(), QString::fromLatin1(part));
}

QStringList smcTextList(const json::Value *list)
{
    QStringList out;
    if (!list || !list->is_array())
        return out;
    for (const json::Value &item : list->as_array())
        if (const std::optional<QString> text = json::textOf(&item))
            out << *text;
    return out;
}

} // namespace

const QStringList &companySmcSettingKeys()
{
    // This list decides what is edited and sent: a reply key not named here is dropped.
    static const QStringList keys{"enabled",      "timeframe",    "ema_timeframe", "swing_bars", "sweep_lookback",
                                  "min_stop_pct", "target_r",     "require_sweep", "require_zone", "ema_filter",
                                  "events",       "audience_all", "audience_group_ids", "telegram"};
    return keys;
}

const json::Object &smcTestedSettings()
{
    static const json::Object tested = [] {
        json::Object o;
        o["timeframe"] = "15m";
        o["ema_timeframe"] = "1h";
        o["swing_bars"] = 4;
        o["sweep_lookback"] = 7;
        o["min_stop_pct"] = 0.5;
        o["target_r"] = 2.0;
        o["require_sweep"] = true;
        o["require_zone"] = true;
        o["ema_filter"] = true;
        return o;
    }();
    return tested;
}

// The order matters: the screen pairs its labels with these codes by index, and smcEventsToggled()
// writes them in this order.
const QStringList &smcEventCodes()
{
    static const QStringList codes{"SETUP", "FILLED", "TP", "SL", "TIME_LIMIT", "EXPIRED"};
    return codes;
}

json::Object companySmcEditedSettings(const json::Object &reply)
{
    json::Object edited;
    for (const QString &key : companySmcSettingKeys()) {
        const json::Value *value = json::find(reply, key);
        // A missing key becomes null, so the edited object has every key from the start.
        edited[key.toStdString()] = value ? *value : json::Value(nullptr);
    }
    return edited;
}

bool smcValuesMatch(const json::Value *a, const json::Value *b)
{
    if (!a || !b)
        return false;
    // Boost.JSON's == finds the integer 4 and the double 4.0 unequal, so numbers are compared as
    // doubles.
    if (a->is_number() && b->is_number())
        return std::abs(a->to_number<double>() - b->to_number<double>()) < kSmcEpsilon;
    return *a == *b;
}

// Only the nine tested keys are compared; a change to sharing, events or audience does not affect
// the result.
bool matchesSmcTestedSettings(const json::Object &edited)
{
    for (const auto &entry : smcTestedSettings()) {
        const json::Value *value = json::find(edited, QString::fromStdString(std::string(entry.key())));
        if (!value || value->is_null() || !smcValuesMatch(value, &entry.value()))
            return false;
    }
    return true;
}

void applySmcTestedSettings(json::Object &edited)
{
    for (const auto &entry : smcTestedSettings())
        edited[entry.key()] = entry.value();
}

// An unknown text gives 0, which makes it shorter than every known timeframe in the comparisons
// below.
int smcTimeframeMinutes(const QString &timeframe)
{
    if (timeframe == QLatin1String("15m"))
        return 15;
    if (timeframe == QLatin1String("30m"))
        return 30;
    if (timeframe == QLatin1String("1h"))
        return 60;
    if (timeframe == QLatin1String("4h"))
        return 240;
    return 0;
}

CompanySmcBanner companySmcBannerOf(const json::Object &edited)
{
    // With "15m" and swing_bars changed from 4 to 5 this fails, the timeframe test below fails
    // too, and the answer is NotTested.
    if (matchesSmcTestedSettings(edited))
        return CompanySmcBanner::Experimental;
    const json::Value *timeframe = json::find(edited, QStringLiteral("timeframe"));
    if (timeframe && timeframe->is_string()) {
        const QString text = json::toQString(timeframe->get_string());
        if (text == QLatin1String("30m") || text == QLatin1String("1h"))
            return CompanySmcBanner::LostInBacktest;
    }
    return CompanySmcBanner::NotTested;
}

// A range of 0.2 to 0.5 with step 0.1 gives 0.2, 0.3, 0.4 and 0.5. Without a usable range both
// ends stay 0 and the single option is 0; a maximum below the minimum gives none.
std::vector<double> smcRangeOptions(const json::Object &reply, const QString &key, double step)
{
    double minimum = 0;
    double maximum = 0;
    const json::Value *ranges = smcChoicesPart(reply, "ranges");
    if (ranges && ranges->is_object()) {
        const json::Value *range = json::find(ranges->as_object(), key);
        if (range && range->is_array() && range->as_array().size() == 2 && range->as_array()[0].is_number()
            && range->as_array()[1].is_number()) {
            minimum = range->as_array()[0].to_number<double>();
            maximum = range->as_array()[1].to_number<double>();
        }
    }
    std::vector<double> options;
    // Counted in steps from the minimum, so a tenth added many times does not drift.
    for (int i = 0;; ++i) {
        const double value = minimum + step * i;
        // The epsilon keeps the last step when rounding puts it just above the maximum. The count
        // limit ends the loop for a step of 0.
        if (value > maximum + kSmcEpsilon || i > 100000)
            break;
        // Rounded to one decimal, so a step finer than 0.1 would produce repeated options.
        options.push_back(numtext::fixed(value, 1).toDouble());
    }
    return options;
}

QStringList smcTimeframeChoices(const json::Object &reply, const json::Object &edited)
{
    QStringList choices = smcTextList(smcChoicesPart(reply, "timeframes"));
    // With no list in the reply, the stored timeframe is the only choice, so the field can still
    // show it.
    if (choices.isEmpty()) {
        const QString stored = json::memberText(edited, "timeframe");
        if (!stored.isEmpty())
            choices << stored;
    }
    return choices;
}

QStringList smcEmaChoices(const json::Object &reply, const json::Object &edited)
{
    const int minutes = smcTimeframeMinutes(json::memberText(edited, "timeframe"));
    QStringList out;
    for (const QString &choice : smcTextList(smcChoicesPart(reply, "ema_timeframes")))
        if (smcTimeframeMinutes(choice) > minutes)
            out << choice;
    return out;
}

int smcChoiceIndex(const std::vector<json::Value> &choices, const json::Value *value)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (smcValuesMatch(&choices[i], value))
            return int(i);
    // Also the answer for an empty list, so callers must check for that before using it as an
    // index.
    return 0;
}

void setSmcSetting(json::Object &edited, const QString &key, json::Value value)
{
    // Stored first, because the check below reads the new timeframe back from the object.
    edited[key.toStdString()] = std::move(value);
    if (key != QLatin1String("timeframe"))
        return;
    const QString timeframe = json::memberText(edited, "timeframe");
    // An EMA timeframe that is still longer is kept: "30m" with "1h" stays. Changing to "1h" makes
    // them equal, so the EMA moves to "4h"; at "4h" it becomes "4h" as well.
    if (smcTimeframeMinutes(timeframe) < smcTimeframeMinutes(json::memberText(edited, "ema_timeframe")))
        return;
    const bool longer = timeframe == QLatin1String("1h") || timeframe == QLatin1String("4h");
    edited["ema_timeframe"] = longer ? "4h" : "1h";
}

bool smcListHolds(const json::Object &edited, const char *key, const json::Value &item)
{
    const json::Value *list = json::find(edited, QString::fromLatin1(key));
    if (!list || !list->is_array())
        return false;
    for (const json::Value &entry : list->as_array())
        if (smcValuesMatch(&entry, &item))
            return true;
    return false;
}

// Built from the known codes, so order is fixed and repeated or unknown entries fall out: "TP",
// "SETUP" with "SL" switched on gives "SETUP", "TP", "SL".
json::Array smcEventsToggled(const json::Object &edited, const QString &code, bool selected)
{
    json::Array out;
    for (const QString &each : smcEventCodes()) {
        const bool on = each == code ? selected : smcListHolds(edited, "events", json::str(each));
        if (on)
            out.emplace_back(json::str(each));
    }
    return out;
}

std::vector<SmcMemberGroup> smcMemberGroups(const json::Object &reply)
{
    std::vector<SmcMemberGroup> groups;
    for (const json::Object *item : json::rowList(json::find(reply, QStringLiteral("member_groups")))) {
        const json::Value *id = json::find(*item, QStringLiteral("id"));
        // Only integer ids are taken; a row whose id is a text such as "7" is skipped.
        if (!id || !(id->is_int64() || id->is_uint64()))
            continue;
        groups.push_back({id->to_number<qint64>(), json::memberCompactText(*item, "name")});
    }
    return groups;
}

// Ids of groups not in `groups` are dropped: with 3 and 9 stored and groups 3 and 5 listed,
// ticking 5 gives 3 and 5.
json::Array smcGroupsToggled(const json::Object &edited, const std::vector<SmcMemberGroup> &groups, qint64 id, bool ticked)
{
    json::Array out;
    for (const SmcMemberGroup &group : groups) {
        const bool on = group.id == id ? ticked : smcListHolds(edited, "audience_group_ids", json::Value(group.id));
        if (on)
            out.emplace_back(group.id);
    }
    return out;
}

bool smcFlag(const json::Object &object, const char *key)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    // Only a JSON true counts; 1, "true", null and a missing key are all false.
    return value && value->is_bool() && value->get_bool();
}

} // namespace company
