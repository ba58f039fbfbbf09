#pragma once
// One simulated trade as the backend gives it, read once into a record (StrategyTrade) that every
// trade screen shows, and the number text of a trade's prices.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace trades {

// A finite JSON number, or a text that reads as a finite decimal number (trimmed); nothing otherwise.
std::optional<double> tradeNumber(const json::Value *value);

// Exactly 8 decimals, then trailing "0"s and a trailing "." removed ("27123.5", "100",
// "0.00012346"); empty for nothing.
QString trimmedNumberText(std::optional<double> value);
// trimmedNumberText of tradeNumber: empty when the value is absent, null or not numeric.
inline QString formatTrimmedNumber(const json::Value *value) { return trimmedNumberText(tradeNumber(value)); }

// One trade of a list reply, of the create reply or of the open trades lookup.
struct StrategyTrade {
    std::optional<qint64> id;  // a whole number or a text of one; none otherwise (no update can be sent)
    QString idText;            // the id as the reply shows it (row keys)
    QString symbol;
    QString direction;         // as given: "LONG", "SHORT", …
    QString marginModeText;    // as given: "CROSS", "ISOLATED", …
    QString description;
    QString entryPriceText;    // the entry price as given (the editor checks the targets against it)
    QString leverageText;      // the leverage as given (the form's prefill reads a whole number of it)
    QString leverageLabel;     // the leverage as a listing shows it ("20x")
    bool open = false;         // the status is exactly "open"
    bool isLong = false;       // the direction is exactly "LONG"; every other one is shown as a short
    bool isolated = false;     // the margin mode is exactly "ISOLATED"; every other one reads as cross
    std::optional<double> stopLoss;
    std::optional<double> takeProfit;
    std::optional<double> takeProfit2;
    std::optional<double> takeProfit3;
    bool trailingStopLossGiven = false;  // present and not null (a non-numeric one shows an empty number)
    std::optional<double> trailingStopLoss;
    std::optional<double> pnl;
    std::optional<double> confidenceScore;
    std::optional<double> liquidationPrice;
};

StrategyTrade readStrategyTrade(const json::Object &trade);
// The objects of the reply's `trades` list, in order; other elements are skipped, a missing or null
// list reads as empty.
QList<StrategyTrade> readStrategyTradesReply(const json::Object &reply);

// The objects of a list reply's `trades` list as they arrived, each read into a record when it is
// asked for: a listing of thousands of trades reads only the rows it shows. Other elements take no
// place; a missing or null list reads as empty.
class StrategyTradeRows {
public:
    StrategyTradeRows() = default;
    // The list is moved out of `reply`, not copied.
    explicit StrategyTradeRows(json::Object reply);
    qsizetype size() const { return m_positions.empty() ? m_count : qsizetype(m_positions.size()); }
    bool isEmpty() const { return size() == 0; }
    StrategyTrade at(qsizetype index) const;
    StrategyTrade first() const { return at(0); }

private:
    std::shared_ptr<const json::Array> m_list;
    qsizetype m_count = 0;             // every element when each is an object
    std::vector<quint32> m_positions;  // otherwise the objects' places in the list
};

// The coins' `symbol`s as pairs (normalizeTradeSymbol): empty ones dropped, each once, in plain
// text order.
QStringList tradeSymbolsOfCoins(const json::Array &coins);

// The confidence score, or 80 when it is absent or not a number.
inline double tradeConfidenceOr80(const StrategyTrade &trade) { return trade.confidenceScore.value_or(80.0); }

} // namespace trades
