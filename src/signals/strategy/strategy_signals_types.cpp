/*
 * Turns the backend's reply into plain records and converts the view settings to and from a
 * variant map. readStrategySignalsReply reads the minimum confirmations first, because the
 * strength of each signal may be measured against them, and then walks the three lists. For each
 * object readStrategySignal applies the small reading rules here, so filters, sorts and cards work
 * on prepared values and need no JSON. Missing members lead to defaults or empty optionals. Apart
 * from a constant table of timeframes, nothing is kept between calls.
 */
#include "signals/strategy/strategy_signals_types.h"

#include "core/json_coercion.h"

#include <algorithm>
#include <cmath>

namespace sig {

// The host keeps these names through toVariant, so changing one makes settings kept earlier fall
// back to the default category.
QString categoryName(StrategySignalCategory category)
{
    switch (category) {
    case StrategySignalCategory::mega: return QStringLiteral("mega");
    case StrategySignalCategory::superSignal: return QStringLiteral("superSignal");
    // Leaves the switch for the return below, so the function returns a name on every path.
    case StrategySignalCategory::upcoming: break;
    }
    return QStringLiteral("upcoming");
}

std::optional<StrategySignalCategory> categoryFromName(const QString &name)
{
    // Searching through categoryName keeps both directions in step. The match is exact, including
    // case.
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
    // A new sort must be added to this list as well, or its stored name will not be recognized.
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
    // A value that is no map converts to an empty one, which leaves every setting at its default.
    const QVariantMap map = value.toMap();
    StrategySignalsViewState state;
    if (map.contains(QStringLiteral("tradeReadyOnly")))
        state.tradeReadyOnly = map.value(QStringLiteral("tradeReadyOnly")).toBool();
    // toInt returns 0 on failure, so only the flag tells a stored 0 from a missing or unreadable
    // value.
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
    // An empty or unknown name finds no category, and the default stays.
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
    // Numbers have been dealt with above, so this compares text only: the text "TRUE" counts,
    // while "1.0" does not, although the number 1.0 does.
    const QString text = json::compactText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

std::optional<double> readOptionalNumber(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Signed, unsigned and floating numbers are separate kinds of JSON value, so each is asked for
    // in turn.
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
// Folds absent and null into nullptr, so callers need one check. The pointer refers into the
// signal object and is valid only as long as that member is.
const json::Value *present(const json::Object &signal, const char *key)
{
    const json::Value *value = signal.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}
} // namespace strategy_types_parts

// The first member present decides, even when its text is not recognized: direction "flat" with
// trend "LONG" gives "NEUTRAL", not "BULLISH".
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

// "BTC/USDT" gives "BTC", and a symbol without a slash is returned whole. Case is kept, which is
// why the symbol filter upper-cases before comparing.
QString baseSymbolOf(const json::Object &signal)
{
    const QString symbol = valueText(strategy_types_parts::present(signal, "symbol"));
    const qsizetype slash = symbol.indexOf(QLatin1Char('/'));
    return slash >= 0 ? symbol.left(slash) : symbol;
}

// "BTC" becomes "BTC/USDT", "ETH/BTC" stays as it is, and a blank text gives an empty one.
QString strategySymbolLabel(const QString &symbol)
{
    const QString text = symbol.trimmed();
    if (!text.isEmpty() && !text.contains(QLatin1Char('/')))
        return text + QStringLiteral("/USDT");
    return text;
}

// Presence decides, not content: an empty scanner_timestamp still hides htf_timestamp.
QString signalTimestampText(const json::Object &signal)
{
    if (const json::Value *value = strategy_types_parts::present(signal, "scanner_timestamp"))
        return valueText(value);
    return valueText(strategy_types_parts::present(signal, "htf_timestamp"));
}

qint64 roundHalfAway(double value)
{
    // 2.5 gives 3 and -2.5 gives -3. The rounded value must fit in qint64, since C++ leaves the
    // conversion undefined otherwise.
    return qint64(std::round(value));  // std::round rounds halves away from zero
}

int signalStrength(const json::Object &signal, double minConfirmations)
{
    double score = 0;
    // A readable confidence score decides alone, and the count and both flags are then ignored. A
    // score that can't be read as a number falls through to the count formula.
    if (const auto confidence = readOptionalNumber(signal.if_contains("confidence_score"))) {
        score = double(roundHalfAway(*confidence));
    } else {
        const double count = double(roundHalfAway(readOptionalNumber(signal.if_contains("count")).value_or(0)));
        const double minimum = double(roundHalfAway(minConfirmations));
        // With count 2 and minimum 3 this is 2 / 3 x 70 = 46.67, rounded to 47; trade-ready and
        // early raise it to 77. The check prevents a division by zero, also for a minimum such as
        // 0.4 that rounds to 0, and then only the bonuses count.
        score = minimum > 0 ? double(roundHalfAway(count / minimum * 70.0)) : 0.0;
        if (isTruthyFlag(signal.if_contains("trade_ready")))
            score += 20;
        if (isTruthyFlag(signal.if_contains("early_signal")))
            score += 10;
    }
    // The formula can exceed the range: count 3 against minimum 2 gives 105 before any bonus and
    // ends as 100.
    return int(std::clamp(score, 0.0, 100.0));
}

QStringList signalTimeframes(const json::Object &signal)
{
    using namespace strategy_types_parts;
    QStringList entries;
    const json::Value *timeframes = present(signal, "timeframes");
    // A timeframes member that is present decides alone: an empty list gives no timeframes, even
    // if the signal has a single timeframe.
    if (timeframes && timeframes->is_array()) {
        for (const json::Value &entry : timeframes->as_array())
            if (!entry.is_null())
                entries << valueText(&entry);
    } else if (timeframes) {
        entries = valueText(timeframes).split(QLatin1Char(','));
    } else if (const json::Value *timeframe = present(signal, "timeframe")) {
        entries << valueText(timeframe);
    }
    // As orderTimeframes, but the entries are kept as sent (not trimmed): " 15m" is no 15m.
    static const QStringList known{QStringLiteral("5m"), QStringLiteral("15m"), QStringLiteral("30m"), QStringLiteral("1h"),
                                   QStringLiteral("2h"), QStringLiteral("4h"), QStringLiteral("6h"), QStringLiteral("8h"),
                                   QStringLiteral("12h"), QStringLiteral("1d")};
    QStringList out;
    // Drops the empty pieces a split such as "1h,,4h" leaves, and keeps the first of equal
    // entries.
    for (const QString &entry : entries)
        if (!entry.isEmpty() && !out.contains(entry))
            out << entry;
    // Known timeframes sort by their place in the table, and unknown ones share the rank after the
    // last and sort by text. So 3d, 1h, 1w, 15m have ranks 10, 3, 10, 1 and come out as 15m, 1h,
    // 1w, 3d.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const qsizetype ra = known.contains(a) ? known.indexOf(a) : known.size();
        const qsizetype rb = known.contains(b) ? known.indexOf(b) : known.size();
        if (ra != rb)
            return ra < rb;
        // Two entries of the same known rank compare as equal, which keeps this a valid ordering
        // for the sort.
        return ra == known.size() && a < b;
    });
    return out;
}

// The result has three states: a filled list names the timeframes, an empty list means stretched
// without saying where, and no list means not stretched.
std::optional<QStringList> stretchedTimeframes(const json::Object &signal)
{
    using namespace strategy_types_parts;
    QStringList entries;
    if (const json::Array *list = json::array(present(signal, "stretched_timeframes")))
        for (const json::Value &entry : *list)
            entries << valueText(&entry);
    // A filled list is enough by itself; the stretched flag is consulted only without one.
    if (!entries.isEmpty())
        return entries;
    if (isTruthyFlag(signal.if_contains("stretched")))
        return QStringList();
    return std::nullopt;
}

QString macdEvidenceText(const json::Object &signal)
{
    using namespace strategy_types_parts;
    const json::Value *matching = present(signal, "macd_matching_profiles");
    const json::Value *required = present(signal, "macd_confirmation_required");
    // One of the two is enough, and the other gets a placeholder: 3 matching without a requirement
    // reads "3/-", a requirement of 4 alone reads "0/4".
    if (matching || required)
        return (matching ? valueText(matching) : QStringLiteral("0")) + QLatin1Char('/')
               + (required ? valueText(required) : QStringLiteral("-"));
    // Without those counts, the number of members stands in, so an object with two timeframes
    // reads "2 TF". The preset name is the last resort before "-".
    if (const json::Object *byTimeframe = json::object(present(signal, "macd_by_timeframe")))
        return QString::number(byTimeframe->size()) + QStringLiteral(" TF");
    const json::Value *preset = present(signal, "macd_preset_name");
    return preset ? valueText(preset) : QStringLiteral("-");
}

// Rounds as signalStrength does, so a score of 87.5 shows as "88"; one that is absent or
// unreadable shows as "-".
QString formatConfidenceValue(const json::Value *value)
{
    const auto number = readOptionalNumber(value);
    return number ? QString::number(roundHalfAway(*number)) : QStringLiteral("-");
}

StrategySignal readStrategySignal(const json::Object &signal, double minConfirmations)
{
    using namespace strategy_types_parts;
    StrategySignal out;
    out.strength = signalStrength(signal, minConfirmations);
    out.baseSymbol = baseSymbolOf(signal);
    out.direction = normalizedSignalDirection(signal);
    out.tradeReady = isTruthyFlag(signal.if_contains("trade_ready"));
    out.timestamp = signalTimestampText(signal);
    const json::Value *scannerTime = present(signal, "scanner_timestamp");
    const json::Value *htfTime = present(signal, "htf_timestamp");
    // The fillers keep three parts in place: a signal with only the symbol BTC/USDT gives
    // "BTC/USDT:null:null". The state keeps its expanded keys when a new reply is applied, so a
    // card stays open only while these parts are unchanged.
    out.keyTail = json::memberTextOr(signal, "symbol", QStringLiteral("null")) + QLatin1Char(':')
                  + json::memberTextOr(signal, "timeframe", QStringLiteral("null")) + QLatin1Char(':')
                  + (scannerTime || htfTime ? out.timestamp : QStringLiteral("null"));
    out.symbol = valueText(present(signal, "symbol"));
    if (const json::Value *timeframe = present(signal, "timeframe"))
        out.timeframe = valueText(timeframe);
    out.timeframes = signalTimeframes(signal);
    out.stretched = stretchedTimeframes(signal);
    out.price = SignalValue(present(signal, "price"));
    // A score that is present but unreadable is shown as "-", while the strength then comes from
    // the count formula.
    if (const json::Value *confidence = present(signal, "confidence_score"))
        out.confidence = formatConfidenceValue(confidence);
    if (scannerTime)
        out.scannerTime = valueText(scannerTime);
    if (htfTime)
        out.htfTime = valueText(htfTime);
    if (const json::Value *skew = present(signal, "source_skew_seconds"))
        out.sourceSkew = valueText(skew);
    out.earlySignal = isTruthyFlag(signal.if_contains("early_signal"));
    // A missing or unreadable score counts as 0 and fails; exactly 3 passes.
    out.qualityPassed = readOptionalNumber(signal.if_contains("quality_score")).value_or(0) >= 3;
    out.macdConfirmation = isTruthyFlag(signal.if_contains("macd_confirmation"));
    out.htfConfirmation = isTruthyFlag(signal.if_contains("htf_confirmation"));
    out.rsiConfirmation = isTruthyFlag(signal.if_contains("rsi_confirmation"));
    out.emaConfirmation = isTruthyFlag(signal.if_contains("ema_confirmation"));
    out.technicalConfirmation = isTruthyFlag(signal.if_contains("technical_confirmation"));
    out.htfDirection = SignalValue(present(signal, "htf_direction"));
    out.rsiTag = SignalValue(present(signal, "rsi_tag"));
    out.emaTag = SignalValue(present(signal, "ema_tag"));
    out.technicalStatus = SignalValue(present(signal, "technical_status"));
    const json::Value *rsi = present(signal, "rsi_value");
    const json::Value *cross = present(signal, "rsi_cross_candles_ago");
    // Stricter than readOptionalNumber: a number sent as text leaves the pair unset, and so does a
    // missing half.
    if (rsi && rsi->is_number() && cross && cross->is_number())
        out.rsiCross = std::pair(json::number(rsi).value_or(0), json::number(cross).value_or(0));
    out.macdEvidence = macdEvidenceText(signal);
    return out;
}

StrategySignalsReply readStrategySignalsReply(const json::Object &reply)
{
    StrategySignalsReply out;
    // Must be read before the lists, since the value is passed to every signal below.
    out.minConfirmations = readOptionalNumber(reply.if_contains("min_confirmations")).value_or(2.0);
    // Indexed by the category's value, so the order must follow the enumerators. The backend's key
    // is "super", unlike the "superSignal" of categoryName.
    const char *keys[] = {"mega", "super", "upcoming"};
    for (StrategySignalCategory category : kStrategyCategories) {
        std::vector<StrategySignal> &list = out.lists[size_t(category)];
        const json::Array *array = json::array(reply.if_contains(keys[size_t(category)]));
        if (!array)
            continue;
        list.reserve(array->size());
        // Entries are appended in the order sent, which the stable sort in figures() preserves
        // among equal signals.
        for (const json::Value &element : *array)
            if (element.is_object())
                list.push_back(readStrategySignal(element.as_object(), out.minConfirmations));
    }
    // Asks only whether the key exists, so a null last_updated gives an empty text rather than
    // nothing.
    if (const json::Value *updated = reply.if_contains("last_updated"))
        out.lastUpdated = valueText(updated);
    return out;
}

} // namespace sig
