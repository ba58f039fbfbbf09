#pragma once
// What the trade editor sends: the cleaned price texts and the side checks of the stop loss and
// the take profit against the entry price (trades_api.h builds the update body from them).
#include "trades/book/trade_record.h"

#include <QString>

#include <optional>

namespace trades {

// Trimmed, every "," removed ("1,234.5 " -> "1234.5").
QString cleanPriceText(const QString &text);

// The confidence score rounded half away from zero and clamped to 0..100; 80 when absent or not
// a number.
int initialConfidenceScore(const StrategyTrade &trade);

struct TradeEditorValues {
    QString stopLoss;
    QString takeProfit;
    QString takeProfit2;
    QString takeProfit3;
    QString description;
    int confidenceScore = 80;
    // Closing only.
    QString exitPrice;
    QString exitReason;
};

// The editor's texts as the trade holds them (take profits 2 and 3 empty when absent or null).
TradeEditorValues editorValuesOf(const StrategyTrade &trade);

enum class TargetProblem {
    LongStopLossNotBelow,
    LongTakeProfitNotAbove,
    ShortStopLossNotAbove,
    ShortTakeProfitNotBelow,
};

// The first side problem of the stop loss and take profit against `entry_price`; nothing when one of
// the three does not read as a number or the direction is neither LONG nor SHORT.
std::optional<TargetProblem> validateTradeTargets(const StrategyTrade &trade, const TradeEditorValues &values);

// What the editor sends for a trade (TradesApi turns it into tradeUpdateBody): the values, whether
// the trade is closed with them, and the user's time zone for the exit.
struct TradeUpdateDraft {
    TradeEditorValues values;
    bool closing = false;
    QString timezone;
};

} // namespace trades
