#pragma once
// The Price/OI thresholds (their requests and the body that Save and Reset send are in
// price_oi_api.h, the reply's record in price_oi_types.h): the check of a typed value on Save and
// the input filter of a field.
#include "analytics/price_oi/price_oi_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace l10n { class AppLocalizations; }

namespace analytics {

// The decimal number a text spells (finite), or nothing ("" and "abc" spell none).
std::optional<double> thresholdNumber(const QString &text);

// The reply's range: 0.01 and 5 without a reply.
std::pair<double, double> thresholdRange(const PriceOiThresholds *reply);
// Nothing when the text is a number within the range (both ends included), else the message
// "Enter a value between <min>% and <max>%".
std::optional<QString> validateThreshold(const QString &text, const PriceOiThresholds *reply, const l10n::AppLocalizations &l);
// What a field keeps of a typed or pasted text: its leading part matching ^\d*\.?\d{0,4}
// ("1.23456" -> "1.2345", "abc" -> "", "1.2.3" -> "1.2").
QString filterThresholdInput(const QString &text);

} // namespace analytics
