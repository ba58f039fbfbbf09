#include "signals/strategy/strategy_signals_types.h"

#include "core/json_coercion.h"

#include <algorithm>
#include <cmath>

namespace sig {

QString categoryName(StrategySignalCategory category)
{
    switch (category) {
    case StrategySignalCategory::mega: return QStringLiteral("mega");
    case StrategySignalCategory::superSignal: return QStringLiteral("superSignal");
    case StrategySignalCategory::upcoming: break;
    }
    return QStringLiteral("upcoming");
}

std::optional<StrategySignalCategory> categoryFromName(const QString &name)
{
    for (StrategySignalCategory category : kStrategyCategories)
        if (categoryName(category) == name)
            return category;
    return std::nullopt;
}

QString sortName(StrategySignalSort sort)
{
    switch (sort) {
    case StrategySignalSort::newest: return QStringLiteral("newest");
    case StrategySignalSort::symbol: return QStringLiteral("symbol");
    case StrategySignalSort::strongest: break;
    }
    return QStringLiteral("strongest");
}

std::optional<StrategySignalSort> sortFromName(const QString &name)
{
    for (StrategySignalSort sort : {StrategySignalSort::strongest, StrategySignalSort::newest, StrategySignalSort::symbol})
        if (sortName(sort) == name)
            return sort;
    return std::nullopt;
}

QVariantMap StrategySignalsViewState::toVariant() const
{
    return {{QStringLiteral("tradeReadyOnly"), tradeReadyOnly},
            {QStringLiteral("minStrength"), minStrength},
            {QStringLiteral("direction"), direction},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("category"), categoryName(category)},
            {QStringLiteral("sort"), sortName(sort)}};
}

StrategySignalsViewState StrategySignalsViewState::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    StrategySignalsViewState state;
    if (map.contains(QStringLiteral("tradeReadyOnly")))
        state.tradeReadyOnly = map.value(QStringLiteral("tradeReadyOnly")).toBool();
    bool ok = false;
    const int strength = map.value(QStringLiteral("minStrength")).toInt(&ok);
    if (ok)
        state.minStrength = strength;
    const QString direction = map.value(QStringLiteral("direction")).toString();
    if (!direction.isEmpty())
        state.direction = direction;
    const QString symbol = map.value(QStringLiteral("symbol")).toString();
    if (!symbol.isEmpty())
        state.symbol = symbol;
    if (auto category = categoryFromName(map.value(QStringLiteral("category")).toString()))
        state.category = *category;
    if (auto sort = sortFromName(map.value(QStringLiteral("sort")).toString()))
        state.sort = *sort;
    return state;
}

bool isTruthyFlag(const json::Value *value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_bool())
        return value->as_bool();
    if (value->is_int64())
        return value->as_int64() != 0;
    if (value->is_uint64())
        return value->as_uint64() != 0;
    if (value->is_double())
        return value->as_double() != 0.0;
    const QString text = json::compactText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

std::optional<double> readOptionalNumber(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_int64())
        return double(value->as_int64());
    if (value->is_uint64())
        return double(value->as_uint64());
    if (value->is_double())
        return value->as_double();
    bool ok = false;
    const double number = json::compactText(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString valueText(const json::Value *value)
{
    return json::compactText(value);
}

namespace strategy_types_parts {
const json::Value *present(const json::Object &signal, const char *key)
{
    const json::Value *value = signal.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}
} // namespace strategy_types_parts

QString normalizedSignalDirection(const json::Object &signal)
{
    const json::Value *value = strategy_types_parts::present(signal, "direction");
    if (!value)
        value = strategy_types_parts::present(signal, "trend");
    if (!value)
        value = strategy_types_parts::present(signal, "htf_direction");
    const QString text = valueText(value).toUpper();
    if (text == QLatin1String("LONG") || text == QLatin1String("BULLISH"))
        return QStringLiteral("BULLISH");
    if (text == QLatin1String("SHORT") || text == QLatin1String("BEARISH"))
        return QStringLiteral("BEARISH");
    return QStringLiteral("NEUTRAL");
}

QString baseSymbolOf(const json::Object &signal)
{
    const QString symbol = valueText(strategy_types_parts::present(signal, "symbol"));
    const qsizetype slash = symbol.indexOf(QLatin1Char('/'));
    return slash >= 0 ? symbol.left(slash) : symbol;
}

QString strategySymbolLabel(const QString &symbol)
{
    const QString text = symbol.trimmed();
    if (!text.isEmpty() && !text.contains(QLatin1Char('/')))
        return text + QStringLiteral("/USDT");
    return text;
}

QString signalTimestampText(const json::Object &signal)
{
    if (const json::Value *value = strategy_types_parts::present(signal, "scanner_timestamp"))
        return valueText(value);
    return valueText(strategy_types_parts::present(signal, "htf_timestamp"));
}

qint64 roundHalfAway(double value)
{
    return qint64(std::round(value));  // std::round rounds halves away from zero
}

int signalStrength(const json::Object &signal, double minConfirmations)
{
    double score = 0;
    if (const auto confidence = readOptionalNumber(signal.if_contains("confidence_score"))) {
        score = double(roundHalfAway(*confidence));
    } else {
        const double count = double(roundHalfAway(readOptionalNumber(signal.if_contains("count")).value_or(0)));
        const double minimum = double(roundHalfAway(minConfirmations));
        score = minimum > 0 ? double(roundHalfAway(count / minimum * 70.0)) : 0.0;
        if (isTruthyFlag(signal.if_contains("trade_ready")))
            score += 20;
        if (isTruthyFlag(signal.if_contains("early_signal")))
            score += 10;
    }
    return int(std::clamp(score, 0.0, 100.0));
}

} // namespace sig
