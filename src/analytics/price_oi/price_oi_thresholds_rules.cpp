#include "analytics/price_oi/price_oi_thresholds_rules.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"

#include <cmath>

namespace analytics {

namespace {

constexpr double kDefaultMinPct = 0.01;
constexpr double kDefaultMaxPct = 5;

const json::Value *field(const json::Object &object, const char *key)
{
    return object.if_contains(key);
}

std::optional<double> finiteNumber(const json::Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double n = value->to_number<double>();
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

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

QString formatThresholdPct(const json::Value *value)
{
    std::optional<double> n = finiteNumber(value);
    if (!n && value && value->is_string())
        n = thresholdNumber(json::toQString(value->as_string()));
    if (!n)
        return QStringLiteral("-");
    return numtext::trimTrailingZeros(numtext::fixed(*n, 4), 0);
}

bool canEditThresholds(const json::Object *reply)
{
    const json::Value *value = reply ? field(*reply, "can_edit") : nullptr;
    return value && value->is_bool() && value->as_bool();
}

QList<const json::Object *> thresholdRows(const json::Object *reply)
{
    QList<const json::Object *> rows;
    const json::Value *list = reply ? field(*reply, "timeframes") : nullptr;
    if (!list || !list->is_array())
        return rows;
    for (const json::Value &item : list->as_array()) {
        if (item.is_object())
            rows.append(&item.as_object());
    }
    return rows;
}

QString thresholdTimeframe(const json::Object &row)
{
    return json::compactText(field(row, "timeframe"));
}

std::pair<double, double> thresholdRange(const json::Object *reply)
{
    const auto bound = [reply](const char *key, double fallback) {
        return reply ? finiteNumber(field(*reply, key)).value_or(fallback) : fallback;
    };
    return {bound("min_pct", kDefaultMinPct), bound("max_pct", kDefaultMaxPct)};
}

std::optional<QString> validateThreshold(const QString &text, const json::Object *reply, const l10n::AppLocalizations &l)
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
        for (int decimals = 0; decimals < 4 && digit(i); ++decimals)
            ++i;
    }
    return text.left(i);
}

json::Array thresholdBodyRows(const json::Object &reply, const QHash<QString, ThresholdTexts> &fields, bool reset)
{
    json::Array rows;
    for (const json::Object *row : thresholdRows(&reply)) {
        json::Object out;
        const json::Value *timeframe = field(*row, "timeframe");
        out["timeframe"] = timeframe ? *timeframe : json::Value(nullptr);
        if (reset) {
            const json::Value *price = field(*row, "default_price_threshold_pct");
            const json::Value *oi = field(*row, "default_oi_threshold_pct");
            out["price_threshold_pct"] = price ? *price : json::Value(nullptr);
            out["oi_threshold_pct"] = oi ? *oi : json::Value(nullptr);
        } else {
            const ThresholdTexts texts = fields.value(thresholdTimeframe(*row));
            const auto number = [](const QString &text) {
                const std::optional<double> n = thresholdNumber(text);
                return n ? json::Value(*n) : json::Value(nullptr);
            };
            out["price_threshold_pct"] = number(texts.price);
            out["oi_threshold_pct"] = number(texts.oi);
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

} // namespace analytics
