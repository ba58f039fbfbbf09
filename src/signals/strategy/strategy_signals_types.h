#pragma once
// The strategy signals widget's values: its categories and sorts, its view settings (what the host
// keeps and hands back), the records of a reply and the rules that read one backend signal object.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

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
// timeframes (a list, or a text split at ","), else the single timeframe; in timeframe order.
QStringList signalTimeframes(const json::Object &signal);
// The stretched timeframes; nothing when the signal is not stretched.
std::optional<QStringList> stretchedTimeframes(const json::Object &signal);
QString macdEvidenceText(const json::Object &signal);
QString formatConfidenceValue(const json::Value *value);

// One signal of the reply, read once: what the lists, filters and sorts use and what its card
// shows. Absent and null members read alike.
struct StrategySignal {
    int strength = 0;
    QString baseSymbol;
    QString direction;  // normalized
    bool tradeReady = false;
    QString timestamp;  // scanner_timestamp, else htf_timestamp, else ""
    // symbol:timeframe:timestamp, "null" for absent parts (the card's key after its category).
    QString keyTail;
    QString symbol;                       // "" when absent
    std::optional<QString> timeframe;     // the single timeframe when present
    QStringList timeframes;               // signalTimeframes
    std::optional<QStringList> stretched; // stretchedTimeframes
    SignalValue price;
    std::optional<QString> confidence;    // formatConfidenceValue, when the score is present
    std::optional<QString> scannerTime;
    std::optional<QString> htfTime;
    std::optional<QString> sourceSkew;
    // The confirmation flags (the pipeline and the evidence; a MEGA signal passes most anyway).
    bool earlySignal = false;
    bool qualityPassed = false;  // quality_score at least 3
    bool macdConfirmation = false;
    bool htfConfirmation = false;
    bool rsiConfirmation = false;
    bool emaConfirmation = false;
    bool technicalConfirmation = false;
    // The evidence values.
    SignalValue htfDirection;
    SignalValue rsiTag;
    SignalValue emaTag;
    SignalValue technicalStatus;
    // RSI value and the candles since its cross, only when both are JSON numbers.
    std::optional<std::pair<double, double>> rsiCross;
    QString macdEvidence;  // macdEvidenceText
};

// Reads one signal object; the strength counts against `minConfirmations`.
StrategySignal readStrategySignal(const json::Object &signal, double minConfirmations = 2);

// The strategy signals reply: its minimum confirmations (2 when absent or unreadable), the three
// lists (mega, super, upcoming; a member that is no list reads empty, entries that are no object
// are skipped) and last_updated as text when present.
struct StrategySignalsReply {
    double minConfirmations = 2;
    std::array<std::vector<StrategySignal>, 3> lists;
    std::optional<QString> lastUpdated;
};
StrategySignalsReply readStrategySignalsReply(const json::Object &reply);

} // namespace sig
