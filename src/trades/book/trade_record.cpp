/*
 * Turns the backend's loosely typed trade objects into StrategyTrade records, coercing the fields
 * separately so that an absent number or id stays empty beside the others. A list reply can be
 * taken two ways: readStrategyTradesReply builds all the records up front, while StrategyTradeRows
 * keeps the JSON array and runs readStrategyTrade again on each at() call. Both skip elements that
 * are not objects.
 */
#include "trades/book/trade_record.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/signal_keys.h"

#include <cmath>
#include <limits>

namespace trades {

std::optional<double> tradeNumber(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number()) {
        // 1e400 in a reply reads as an infinity: no number.
        const double n = value->to_number<double>();
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    // A number sent as text is accepted too, so " 1.5 " reads as 1.5, while "abc", "" and "inf"
    // end as nothing.
    const std::optional<QString> text = json::textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double n = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

QString trimmedNumberText(std::optional<double> value)
{
    if (!value)
        return {};
    QString text = numtext::trimTrailingZeros(QString::number(*value, 'f', 8), 0);
    // A tiny negative value rounds to zero at 8 decimals but keeps its sign: -0.000000001 becomes
    // "-0.00000000", is trimmed to "-0" and has to be shown as "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

namespace {

bool tradeTextIs(const json::Object &trade, const char *key, const char *expected)
{
    const json::Value *v = trade.if_contains(key);
    return v && v->is_string() && v->as_string() == expected;
}

// The id an update is sent for: an integer, or a text of one (trimmed); a real or any other text is none.
std::optional<qint64> tradeIdOf(const json::Value *value)
{
    if (value && value->is_int64())
        return value->as_int64();
    // An unsigned value above the qint64 maximum would turn negative in the cast and address
    // another id, so it falls through to no id.
    if (value && value->is_uint64() && value->as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value->as_uint64());
    if (value && value->is_string()) {
        bool ok = false;
        const qint64 n = json::toQString(value->as_string()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace

StrategyTrade readStrategyTrade(const json::Object &trade)
{
    StrategyTrade t;
    t.id = tradeIdOf(trade.if_contains("id"));
    t.idText = json::memberText(trade, "id");
    t.symbol = json::memberText(trade, "symbol");
    t.direction = json::memberText(trade, "direction");
    t.marginModeText = json::memberText(trade, "margin_mode");
    t.description = json::memberText(trade, "description");
    t.entryPriceText = json::memberText(trade, "entry_price");
    t.leverageText = json::memberText(trade, "leverage");
    const json::Value *leverage = trade.if_contains("leverage");
    t.leverageLabel = sig::formatColumnValue(QStringLiteral("leverage"), leverage ? sig::SignalValue(leverage) : sig::SignalValue());
    // These three flags compare the raw JSON string exactly, including case: "long" leaves isLong
    // false even though the direction text is kept as given.
    t.open = tradeTextIs(trade, "status", "open");
    t.isLong = tradeTextIs(trade, "direction", "LONG");
    t.isolated = tradeTextIs(trade, "margin_mode", "ISOLATED");
    t.stopLoss = tradeNumber(trade.if_contains("sl"));
    t.takeProfit = tradeNumber(trade.if_contains("tp"));
    t.takeProfit2 = tradeNumber(trade.if_contains("tp2"));
    t.takeProfit3 = tradeNumber(trade.if_contains("tp3"));
    const json::Value *tsl = trade.if_contains("trailing_sl");
    t.trailingStopLossGiven = tsl && !tsl->is_null();
    t.trailingStopLoss = tradeNumber(tsl);
    t.pnl = tradeNumber(trade.if_contains("pnl"));
    t.confidenceScore = tradeNumber(trade.if_contains("confidence_score"));
    t.liquidationPrice = tradeNumber(trade.if_contains("liquidation_price"));
    return t;
}

QList<StrategyTrade> readStrategyTradesReply(const json::Object &reply)
{
    QList<StrategyTrade> trades;
    const json::Value *list = reply.if_contains("trades");
    if (!list || !list->is_array())
        return trades;
    trades.reserve(qsizetype(list->as_array().size()));
    for (const json::Value &item : list->as_array()) {
        if (const json::Object *trade = item.if_object())
            trades.append(readStrategyTrade(*trade));
    }
    return trades;
}

// Counts the objects first and builds an index only when the list is mixed, so a list made up of
// objects alone costs no extra memory per row.
StrategyTradeRows::StrategyTradeRows(json::Object reply)
{
    json::Value *list = reply.if_contains("trades");
    if (!list || !list->is_array())
        return;
    // The array is shared and const from here on, so copies of this listing refer to the same
    // trades instead of duplicating them.
    auto rows = std::make_shared<json::Array>(std::move(list->as_array()));
    const qsizetype count = qsizetype(rows->size());
    qsizetype objects = 0;
    for (const json::Value &item : *rows)
        objects += item.is_object() ? 1 : 0;
    // An empty m_positions means that every element is an object. A list such as [1, null] must
    // therefore stop here, or size() would report 2 rows that at() cannot read.
    if (objects == 0)
        return;
    // For [A, 7, B] the positions become {0, 2}, so size() is 2 and at(1) reads element 2, which
    // is B.
    if (objects != count) {
        m_positions.reserve(size_t(objects));
        for (size_t i = 0; i < rows->size(); ++i)
            if ((*rows)[i].is_object())
                m_positions.push_back(quint32(i));
    }
    m_count = count;
    m_list = std::move(rows);
}

// Builds a new record on each call, so a caller that needs several fields should keep the result.
// The index must lie in 0..size()-1; an empty listing has no array behind it.
StrategyTrade StrategyTradeRows::at(qsizetype index) const
{
    const size_t place = m_positions.empty() ? size_t(index) : size_t(m_positions[size_t(index)]);
    return readStrategyTrade((*m_list)[place].as_object());
}

} // namespace trades
