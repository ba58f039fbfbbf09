/*
 * Carries a trade through the editor: editorValuesOf fills the fields from the record,
 * validateTradeTargets checks the edited prices against the entry, and tradeUpdateBody turns them
 * into the request's JSON. Validation and body both pass prices through cleanPriceText, so the
 * number checked is the number sent. The body builder does not validate by itself, so the check
 * has to be run before it.
 */
#include "trades/book/trade_update.h"

#include "core/json_coercion.h"
#include "trades/book/trade_record.h"
#include "trades/book/trades_api.h"

#include <algorithm>
#include <cmath>

namespace trades {

namespace {

std::optional<double> tradeUpdateDecimal(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

} // namespace

QString cleanPriceText(const QString &text)
{
    return text.trimmed().remove(QLatin1Char(','));
}

int initialConfidenceScore(const StrategyTrade &trade)
{
    const std::optional<double> score = trade.confidenceScore;
    if (!score)
        return 80;
    // The clamp comes before the conversion to int, so that a huge score such as 1e20 becomes 100
    // instead of overflowing.
    return int(std::clamp(std::round(*score), 0.0, 100.0));  // std::round: halves away from zero
}

// The exit price and exit reason stay empty, since an open trade has neither to prefill.
TradeEditorValues editorValuesOf(const StrategyTrade &trade)
{
    TradeEditorValues v;
    v.stopLoss = trimmedNumberText(trade.stopLoss);
    v.takeProfit = trimmedNumberText(trade.takeProfit);
    v.takeProfit2 = trimmedNumberText(trade.takeProfit2);
    v.takeProfit3 = trimmedNumberText(trade.takeProfit3);
    v.description = trade.description;
    v.confidenceScore = initialConfidenceScore(trade);
    return v;
}

// Reports one problem at a time, with the stop loss before the take profit. A target equal to the
// entry is a problem too: a LONG with entry 100 and stop loss 100 gives LongStopLossNotBelow.
std::optional<TargetProblem> validateTradeTargets(const StrategyTrade &trade, const TradeEditorValues &values)
{
    const std::optional<double> entry = tradeUpdateDecimal(trade.entryPriceText);
    const std::optional<double> sl = tradeUpdateDecimal(cleanPriceText(values.stopLoss));
    const std::optional<double> tp = tradeUpdateDecimal(cleanPriceText(values.takeProfit));
    if (!entry || !sl || !tp)
        return std::nullopt;
    const QString &direction = trade.direction;
    if (direction == QLatin1String("LONG")) {
        if (*sl >= *entry)
            return TargetProblem::LongStopLossNotBelow;
        if (*tp <= *entry)
            return TargetProblem::LongTakeProfitNotAbove;
    } else if (direction == QLatin1String("SHORT")) {
        if (*sl <= *entry)
            return TargetProblem::ShortStopLossNotAbove;
        if (*tp >= *entry)
            return TargetProblem::ShortTakeProfitNotBelow;
    }
    return std::nullopt;
}

json::Object tradeUpdateBody(const TradeEditorValues &values, bool closing, const QString &timezone)
{
    json::Object body;
    // Prices travel as text, so the digits the user typed are not altered by a trip through a
    // double.
    body["sl"] = json::str(cleanPriceText(values.stopLoss));
    body["tp"] = json::str(cleanPriceText(values.takeProfit));
    // A blank optional field is left out of the body rather than sent as empty text, unlike sl and
    // tp, which are set in every body.
    if (!values.takeProfit2.trimmed().isEmpty())
        body["tp2"] = json::str(cleanPriceText(values.takeProfit2));
    if (!values.takeProfit3.trimmed().isEmpty())
        body["tp3"] = json::str(cleanPriceText(values.takeProfit3));
    if (!values.description.trimmed().isEmpty())
        body["description"] = json::str(values.description.trimmed());
    body["confidence_score"] = values.confidenceScore;
    if (closing) {
        body["status"] = "closed";
        body["exit_price"] = json::str(cleanPriceText(values.exitPrice));
        // The exit always carries a time zone; an empty one is sent as "UTC".
        body["timezone"] = json::str(timezone.isEmpty() ? QStringLiteral("UTC") : timezone);
        if (!values.exitReason.trimmed().isEmpty())
            body["exit_reason"] = json::str(values.exitReason.trimmed());
    }
    return body;
}

} // namespace trades
