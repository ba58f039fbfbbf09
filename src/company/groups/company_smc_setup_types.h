#pragma once
// The rules of the company's SMC alert sharing, on the settings as JSON: the fourteen edited keys,
// the backtested settings and the match against them, the banner, the parameter choices, the
// timeframe rule and the fixed orders of the events and member groups. Pure: no widget.
#include "core/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace company {

// The keys a save sends, all of them, in this order.
const QStringList &companySmcSettingKeys();
// The nine tested values, by key.
const json::Object &smcTestedSettings();
// The alert event codes in their fixed order.
const QStringList &smcEventCodes();

// The fourteen keys taken from a reply; a key the reply lacks holds null.
json::Object companySmcEditedSettings(const json::Object &reply);
// Numbers are equal within 1e-9 (4 and 4.0 are one value); anything else by equality; a missing
// value never matches.
bool smcValuesMatch(const json::Value *a, const json::Value *b);
bool matchesSmcTestedSettings(const json::Object &edited);
// Copies the nine tested values in (the other five keys keep theirs).
void applySmcTestedSettings(json::Object &edited);

// "15m" 15, "30m" 30, "1h" 60, "4h" 240, anything else 0.
int smcTimeframeMinutes(const QString &timeframe);

enum class CompanySmcBanner { Experimental, LostInBacktest, NotTested };
CompanySmcBanner companySmcBannerOf(const json::Object &edited);

// From the range's minimum by `step` while not above its maximum + 1e-9, each value rounded to
// one decimal; [0, 0] (the single choice 0) without a range.
std::vector<double> smcRangeOptions(const json::Object &reply, const QString &key, double step);
// The texts of "choices"."timeframes"; none given: the stored timeframe as the one entry.
QStringList smcTimeframeChoices(const json::Object &reply, const json::Object &edited);
// The EMA timeframes longer than the edited timeframe, in the reply's order.
QStringList smcEmaChoices(const json::Object &reply, const json::Object &edited);
// The entry a drop-down shows: the first choice equal to the value, else the first (0).
int smcChoiceIndex(const std::vector<json::Value> &choices, const json::Value *value);

// Stores one value; a new timeframe moves the EMA timeframe above it when it is not already.
void setSmcSetting(json::Object &edited, const QString &key, json::Value value);
// The event codes of the fixed order whose chip is on after `code` changed to `selected`.
json::Array smcEventsToggled(const json::Object &edited, const QString &code, bool selected);

struct SmcMemberGroup {
    qint64 id = 0;
    QString name;
};
// "member_groups" entries with a whole-number id, in their order.
std::vector<SmcMemberGroup> smcMemberGroups(const json::Object &reply);
// The ids of the member groups, in their order, whose box is on after `id` changed.
json::Array smcGroupsToggled(const json::Object &edited, const std::vector<SmcMemberGroup> &groups, qint64 id, bool ticked);
// Whether the list `key` of the edited settings holds the text or number.
bool smcListHolds(const json::Object &edited, const char *key, const json::Value &item);
// Only a JSON true counts.
bool smcFlag(const json::Object &object, const char *key);

} // namespace company
