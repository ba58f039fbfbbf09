#pragma once
// The strategy signals widget's values: its categories and sorts, its view settings (what the host
// keeps and hands back), and the rules that read one backend signal object.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace sig {

enum class StrategySignalCategory { mega, superSignal, upcoming };
enum class StrategySignalSort { strongest, newest, symbol };

inline constexpr StrategySignalCategory kStrategyCategories[] = {
    StrategySignalCategory::mega, StrategySignalCategory::superSignal, StrategySignalCategory::upcoming};

// "mega", "superSignal", "upcoming": the guide section and the start of a card's expansion key.
QString categoryName(StrategySignalCategory category);
std::optional<StrategySignalCategory> categoryFromName(const QString &name);
QString sortName(StrategySignalSort sort);
std::optional<StrategySignalSort> sortFromName(const QString &name);

// The settings the host keeps. As a variant map: "tradeReadyOnly", "minStrength", "direction",
// "symbol", "category" (its name), "sort" (its name).
struct StrategySignalsViewState {
    bool tradeReadyOnly = false;
    int minStrength = 0;
    QString direction = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
    StrategySignalCategory category = StrategySignalCategory::upcoming;
    StrategySignalSort sort = StrategySignalSort::strongest;

    bool operator==(const StrategySignalsViewState &) const = default;

    QVariantMap toVariant() const;
    // Missing or unreadable values take their defaults.
    static StrategySignalsViewState fromVariant(const QVariant &value);
};

// Reading rules of a signal object.
// A boolean as is; a number: not 0; anything else as text, lower-cased (not trimmed): "true" or
// "1"; absent: false.
bool isTruthyFlag(const json::Value *value);
// A number; any other present value's text parsed as a decimal number; else nothing.
std::optional<double> readOptionalNumber(const json::Value *value);
// Any value as text ("" when absent or null).
QString valueText(const json::Value *value);
// The first present of direction, trend and htf_direction: "BULLISH" (also "LONG"), "BEARISH"
// (also "SHORT") or "NEUTRAL".
QString normalizedSignalDirection(const json::Object &signal);
// The symbol cut before its first "/".
QString baseSymbolOf(const json::Object &signal);
// Trimmed; "/USDT" appended to a non-empty text without "/".
QString strategySymbolLabel(const QString &symbol);
// scanner_timestamp, else htf_timestamp, else "".
QString signalTimestampText(const json::Object &signal);
// Rounds halves away from zero.
qint64 roundHalfAway(double value);
// 0..100: the confidence score rounded, else count / min confirmations x 70 plus 20 when
// trade-ready and 10 when early.
int signalStrength(const json::Object &signal, double minConfirmations);

} // namespace sig
