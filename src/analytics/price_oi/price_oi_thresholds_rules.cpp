/*
 * Filters threshold text as it is typed and checks it against the allowed range. The filter works
 * on shape alone, so it can leave "" or ".", which the later check then refuses as no number.
 */
#include "analytics/price_oi/price_oi_thresholds_rules.h"

#include "core/json.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"

#include <cmath>

namespace analytics {

std::optional<double> thresholdNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double n = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

std::pair<double, double> thresholdRange(const PriceOiThresholds *reply)
{
    // A default-constructed record supplies the range when there is no reply.
    const PriceOiThresholds defaults;
    return reply ? std::pair{reply->minPct, reply->maxPct} : std::pair{defaults.minPct, defaults.maxPct};
}

std::optional<QString> validateThreshold(const QString &text, const PriceOiThresholds *reply, const l10n::AppLocalizations &l)
{
    const auto [low, high] = thresholdRange(reply);
    if (const std::optional<double> n = thresholdNumber(text); n && *n >= low && *n <= high)
        return std::nullopt;
    const json::Value lowValue(low);
    const json::Value highValue(high);
    return l.priceOiThresholdsRange(formatThresholdPct(&lowValue), formatThresholdPct(&highValue));
}

QString filterThresholdInput(const QString &text)
{
    // ^\d*\.?\d{0,4} with ASCII digits: digits, one optional point, then at most four digits.
    qsizetype i = 0;
    const auto digit = [&text](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    while (digit(i))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        // For "12.34567" the index is 3 after the point and stops at 7 after four decimals,
        // leaving "12.3456".
        for (int decimals = 0; decimals < 4 && digit(i); ++decimals)
            ++i;
    }
    return text.left(i);
}

} // namespace analytics
