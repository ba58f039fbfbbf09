/*
 * Turns the messages of a symbol's forced-order stream into Liquidation values and signals them.
 * Each message goes from onStreamMessage through parseLiquidationEvent to liquidationFrom, which
 * checks the fields; one that yields no value is dropped silently.
 */
#include "market_data/liquidation_stream.h"

#include "market_data/stream_decode.h"
#include "market_data/stream_fields.h"
#include "market_data/stream_socket.h"

namespace market {
namespace {


std::optional<Liquidation> liquidationFrom(const boost::json::value &message)
{
    const boost::json::object *event = fields::eventObject(message);
    if (!event || !fields::isText(fields::member(*event, "e"), "forceOrder"))
        return std::nullopt;
    const boost::json::object *order = fields::memberObject(*event, "o");
    if (!order)
        return std::nullopt;
    // A missing or unreadable number becomes 0, which the choices below take as not given. With
    // "ap" at 0 and "p" at 100 the price is 100; the quantity falls back from "z" to "q" likewise.
    const double averagePrice = fields::decimal(fields::member(*order, "ap")).value_or(0);
    const double orderPrice = fields::decimal(fields::member(*order, "p")).value_or(0);
    const double filled = fields::decimal(fields::member(*order, "z")).value_or(0);
    const double ordered = fields::decimal(fields::member(*order, "q")).value_or(0);
    const double price = averagePrice > 0 ? averagePrice : orderPrice;
    const double quantity = filled > 0 ? filled : ordered;
    fields::FieldValue time = fields::member(*order, "T");
    // The event's own time stands in only when the order has none; an order time that is present
    // but unreadable rejects the message.
    if (time.absentOrNull())
        time = fields::member(*event, "E");
    const std::optional<qint64> timeMs = fields::integerPart(time);
    // Written as a negated comparison so that NaN is refused too.
    if (!(price > 0) || !(quantity > 0) || !timeMs)
        return std::nullopt;
    return Liquidation{*timeMs, price, quantity, fields::isText(fields::member(*order, "S"), "SELL")};
}

} // namespace

std::optional<Liquidation> parseLiquidationEvent(const QByteArray &utf8)
{
    return readDecodedMessage<Liquidation>(std::string_view(utf8.constData(), size_t(utf8.size())), &liquidationFrom);
}

std::optional<Liquidation> parseLiquidationEvent(const QString &text) { return parseLiquidationEvent(text.toUtf8()); }

LiquidationStream::LiquidationStream(Options options, QObject *parent)
    : SymbolStream(QStringLiteral("forceOrder"), kSymbolStreamMaxBytes, options.backoff, parent)
{
}

LiquidationStream::LiquidationStream(QObject *parent) : LiquidationStream(Options{}, parent) {}

void LiquidationStream::onStreamMessage(const QByteArray &utf8)
{
    if (const std::optional<Liquidation> event = parseLiquidationEvent(utf8))
        Q_EMIT liquidationReceived(*event);
}

} // namespace market
