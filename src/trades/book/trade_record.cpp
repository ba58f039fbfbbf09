#include "trades/book/trade_record.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <cmath>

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
    const std::optional<QString> text = json::textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double n = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

QString formatTrimmedNumber(const json::Value *value)
{
    const std::optional<double> n = tradeNumber(value);
    if (!n)
        return {};
    QString text = QString::number(*n, 'f', 8);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

bool isOpenTrade(const json::Object &trade)
{
    const json::Value *v = trade.if_contains("status");
    return v && v->is_string() && v->as_string() == "open";
}

bool isLongTrade(const json::Object &trade)
{
    const json::Value *v = trade.if_contains("direction");
    return v && v->is_string() && v->as_string() == "LONG";
}

bool isIsolatedTrade(const json::Object &trade)
{
    const json::Value *v = trade.if_contains("margin_mode");
    return v && v->is_string() && v->as_string() == "ISOLATED";
}

double tradeConfidenceOr80(const json::Object &trade)
{
    return tradeNumber(trade, "confidence_score").value_or(80.0);
}

json::Array tradesOfReply(const json::Object &reply)
{
    const json::Value *v = reply.if_contains("trades");
    if (v && v->is_array())
        return v->as_array();
    return {};
}

} // namespace trades
