/*
 * Turns the backend's JSON into price alerts and formats the values that go back out or identify a
 * trigger. A list reply is read item by item through the single-alert parser, which throws when
 * the id or trigger count is unreadable and falls back to a default for other fields. Prices
 * arrive as text and become numbers through one shared helper that yields nothing for unusable
 * input. The functions keep no state, so they can be called in any order.
 */
#include "alerts/price_alert.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "market_data/binance_access.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace alerts {

QString priceAlertFrequencyWire(PriceAlertFrequency frequency)
{
    switch (frequency) {
    case PriceAlertFrequency::daily: return QStringLiteral("DAILY");
    case PriceAlertFrequency::everyTime: return QStringLiteral("EVERY_TIME");
    // Leaves the switch for the shared return, so a value outside the enum also gives ONE_TIME.
    case PriceAlertFrequency::once: break;
    }
    return QStringLiteral("ONE_TIME");
}

PriceAlertFrequency priceAlertFrequencyFromWire(const QString &wire)
{
    // Searching through the writer's own texts keeps both directions in step. The match is exact,
    // so "daily" in lower case falls through to once.
    for (PriceAlertFrequency f : {PriceAlertFrequency::once, PriceAlertFrequency::daily, PriceAlertFrequency::everyTime}) {
        if (priceAlertFrequencyWire(f) == wire)
            return f;
    }
    return PriceAlertFrequency::once;
}

namespace {

std::optional<double> priceAlertDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> priceAlertDecimalOf(const json::Value *value)
{
    const std::optional<QString> text = json::textOf(value);
    return text ? priceAlertDecimal(*text) : std::nullopt;
}

} // namespace

std::optional<double> PriceAlert::targetValue() const { return priceAlertDecimal(targetPrice); }

PriceAlert parsePriceAlert(const json::Object &object)
{
    PriceAlert alert;
    const json::Value *id = json::find(object, QStringLiteral("id"));
    // The id must be a JSON number: the text "7" is refused here, before any coercion.
    if (!id || !id->is_number())
        throw std::runtime_error("price alert without a readable id");
    const std::optional<qint64> idValue = json::coerceInt(id);
    if (!idValue)
        throw std::runtime_error("price alert without a readable id");
    alert.id = *idValue;
    alert.symbol = json::textOf(json::find(object, QStringLiteral("symbol"))).value_or(QString());
    const json::Value *direction = json::find(object, QStringLiteral("direction"));
    // Only the exact text UP sets this; a missing or different direction leaves it false without
    // an error.
    alert.isUp = direction && direction->is_string() && json::toQString(direction->get_string()) == QLatin1String("UP");
    alert.targetPrice = json::textOf(json::find(object, QStringLiteral("target_price"))).value_or(QString());
    alert.frequency = priceAlertFrequencyFromWire(
        json::textOf(json::find(object, QStringLiteral("frequency"))).value_or(QString()));
    const json::Value *enabled = json::find(object, QStringLiteral("enabled"));
    alert.enabled = enabled && enabled->is_bool() && enabled->get_bool();
    const json::Value *armed = json::find(object, QStringLiteral("armed"));
    alert.armed = armed && armed->is_bool() && armed->get_bool();
    const json::Value *count = json::find(object, QStringLiteral("trigger_count"));
    // A missing or null count keeps the default 0, while any other value that is no readable
    // integer rejects the whole alert.
    if (count && !count->is_null()) {
        const std::optional<qint64> c = count->is_number() ? json::coerceInt(count) : std::nullopt;
        if (!c)
            throw std::runtime_error("price alert with an unreadable trigger_count");
        alert.triggerCount = *c;
    }
    const json::Value *at = json::find(object, QStringLiteral("last_triggered_at"));
    if (at && at->is_string()) {
        const QDateTime when = QDateTime::fromString(json::toQString(at->get_string()), Qt::ISODateWithMs);
        if (when.isValid())
            alert.lastTriggeredAt = when;
    }
    alert.lastTriggeredPrice = priceAlertDecimalOf(json::find(object, QStringLiteral("last_triggered_price")));
    return alert;
}

PriceAlertList parsePriceAlertList(const json::Object &reply)
{
    PriceAlertList list;
    if (const json::Array *items = json::array(json::find(reply, QStringLiteral("alerts")))) {
        for (const json::Value &item : *items) {
            if (!item.is_object())
                continue;
            // Catching per item lets one bad alert cost only itself; its reason is recorded and
            // the loop goes on.
            try {
                list.alerts.append(parsePriceAlert(item.get_object()));
            } catch (const std::runtime_error &e) {
                list.unreadable.append(QString::fromUtf8(e.what()));
            }
        }
    }
    const json::Value *limit = json::find(reply, QStringLiteral("limit_per_symbol"));
    if (limit && limit->is_number()) {
        if (const std::optional<qint64> l = json::coerceInt(limit))
            list.limitPerSymbol = int(*l);
    }
    return list;
}

QString priceAlertPriceText(double price)
{
    const double magnitude = std::fabs(price);
    if (std::isfinite(price) && (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21))) {
        char buffer[400];
        // Fixed format without a precision gives the shortest digits that read back exactly: 0.1
        // gives "0.1", while 65000 gives "65000" and gets its ".0" below. The range check above
        // keeps the text far shorter than the buffer.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
        QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
        if (!text.contains(QLatin1Char('.')))
            text += QLatin1String(".0");
        return text;
    }
    // 5e-7 becomes "0.000000500000" and then "0.0000005". A tiny negative such as -1e-13 rounds to
    // zero but keeps its sign, hence the "-0" case.
    QString text = numtext::trimTrailingZeros(QString::number(price, 'f', 12), 0);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString priceAlertKey(qint64 alertId, qint64 triggerCount)
{
    // The count makes each new trigger of the same alert a different key: alert 7 gives
    // "price-alert:7:1", then "price-alert:7:2".
    return QStringLiteral("price-alert:%1:%2").arg(alertId).arg(triggerCount);
}

QString priceAlertStoredCoin(const QString &symbol)
{
    const QString pair = market::toUsdtPairSymbol(symbol);
    // Cuts the four characters of USDT, so "BTCUSDT" leaves "BTC". If nothing remains, the uncut
    // pair is returned instead of an empty coin.
    const QString base = pair.left(pair.size() - 4);
    return base.isEmpty() ? pair : base;
}

} // namespace alerts
