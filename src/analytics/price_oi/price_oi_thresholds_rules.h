#pragma once
// The Price/OI thresholds (their requests are in price_oi_api.h): the reading of a thresholds reply
// (the allowed range, the timeframes, whether the user may edit), the texts of a threshold value,
// the check of a typed value on Save, the input filter of a field and the body that Save and Reset
// send.
#include "core/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace l10n { class AppLocalizations; }

namespace analytics {

// A number as it is, a text read as the decimal number it spells, with 4 decimals and the trailing
// zeros (then a trailing point) removed: 0.25 "0.25", 1 "1", "0.3000" "0.3"; anything else "-".
QString formatThresholdPct(const json::Value *value);
// The decimal number a text spells (finite), or nothing ("" and "abc" spell none).
std::optional<double> thresholdNumber(const QString &text);

// `can_edit` exactly true; false without a reply.
bool canEditThresholds(const json::Object *reply);
// The object elements of `timeframes`, in order (entries that are not objects are left out).
QList<const json::Object *> thresholdRows(const json::Object *reply);
// The timeframe's text, as the fields are keyed by it.
QString thresholdTimeframe(const json::Object &row);
// `min_pct` and `max_pct` of the reply: 0.01 and 5 where absent or not numbers.
std::pair<double, double> thresholdRange(const json::Object *reply);
// Nothing when the text is a number within the range (both ends included), else the message
// "Enter a value between <min>% and <max>%".
std::optional<QString> validateThreshold(const QString &text, const json::Object *reply, const l10n::AppLocalizations &l);
// What a field keeps of a typed or pasted text: its leading part matching ^\d*\.?\d{0,4}
// ("1.23456" -> "1.2345", "abc" -> "", "1.2.3" -> "1.2").
QString filterThresholdInput(const QString &text);

// The texts of a timeframe's two fields.
struct ThresholdTexts {
    QString price;
    QString oi;
};
// The body's list, one object per timeframe of the reply in its order: `timeframe` copied; on Save
// the fields' numbers, on Reset the reply's defaults as they came.
json::Array thresholdBodyRows(const json::Object &reply, const QHash<QString, ThresholdTexts> &fields, bool reset);

} // namespace analytics
