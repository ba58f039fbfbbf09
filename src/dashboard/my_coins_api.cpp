/*
 * Turns coin-list actions into backend requests and reads the replies into records or JSON
 * objects, keeping no state between calls. In the readers a missing flag, number or list falls
 * back to a default instead of failing. The requests are coroutines that take their texts by
 * value, because the caller's strings may be gone after a suspension; the client is taken by
 * reference and must outlive the task. Validation asks the backend first and turns to the
 * exchange's ticker on a 404. Both routes produce an object carrying `_statusCode`, which
 * validationFailureMessage() relies on to choose its text.
 */
#include "dashboard/my_coins_api.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/response_decoding.h"
#include "core/http.h"
#include "core/json_coercion.h"
#include "market_data/binance_access.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <QUrl>

namespace dashboard {

namespace my_coins_reading {

// A JSON number truncated towards zero; nothing for any other value.
std::optional<int> truncatedNumber(const json::Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return int(value->get_int64());
    if (value->is_uint64())
        return int(value->get_uint64());
    // NaN and infinity have no integer value, so they are filtered out before the cast. 12.9 gives
    // 12 and -3.7 gives -3, while the text "12" gives nothing.
    if (value->is_double() && std::isfinite(value->get_double()))
        return int(std::trunc(value->get_double()));
    return std::nullopt;
}

// The number 1 and the text "true" count as false, just like a missing key, so a flag cannot be
// switched on by a loosely typed reply.
bool isTrue(const json::Object &object, const char *key)
{
    const json::Value *value = json::find(object, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool();
}

// The coin's `id` when it is a JSON number (truncated).
std::optional<qint64> userCoinId(const json::Object &coin)
{
    // Kept apart from truncatedNumber() because ids are 64 bits wide and would not fit its int
    // result.
    const json::Value *id = json::find(coin, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    if (id->is_int64())
        return id->get_int64();
    if (id->is_uint64())
        return qint64(id->get_uint64());
    if (id->is_double() && std::isfinite(id->get_double()))
        return qint64(std::trunc(id->get_double()));
    return std::nullopt;
}

json::Object withStatus(json::Object object, int status)
{
    // The object is a by-value copy, so the caller's one stays as it was. A `_statusCode` already
    // sent by the backend is overwritten with the real HTTP status.
    object["_statusCode"] = status;
    return object;
}

// Builds the failure shape of the exchange check: the same `valid` and `_statusCode` keys as a
// success, with the reason in `detail`, so callers can treat both results alike.
json::Object invalidResult(const QString &detail, int status)
{
    json::Object out;
    out["valid"] = false;
    out["detail"] = json::str(detail);
    out["_statusCode"] = status;
    return out;
}

} // namespace my_coins_reading

using namespace my_coins_reading;

UserCoinListing readUserCoinListing(const json::Object &reply)
{
    UserCoinListing out;
    // `data` is read strictly and `removed_coins` leniently: a non-object item here raises an
    // error and fails the whole listing, while below it is skipped. A missing `data` simply leaves
    // the list empty.
    if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data"))))
        for (const json::Value &item : *data)
            out.coins.append(readUserCoin(api::toStringDynamicMap(item)));
    out.total = truncatedNumber(json::find(reply, QStringLiteral("total"))).value_or(0);
    // The fallback matters for the limit shown to the user: a reply without a numeric `coin_limit`
    // is treated as 5, not as 0, which would mean no coins allowed.
    out.coinLimit = truncatedNumber(json::find(reply, QStringLiteral("coin_limit"))).value_or(kDefaultCoinLimit);
    out.allowCustomCoin = isTrue(reply, "allow_custom_coin");
    out.privateWatchlist = isTrue(reply, "private_watchlist");
    out.manageCompanyCoins = isTrue(reply, "manage_company_coins");
    if (const json::Array *removed = json::array(json::find(reply, QStringLiteral("removed_coins"))))
        for (const json::Value &item : *removed)
            if (const json::Object *object = item.if_object())
                out.removedCoins.append({json::memberText(*object, "symbol"), json::memberText(*object, "source"),
                                         json::memberText(*object, "reason")});
    return out;
}

UserCoin readUserCoin(const json::Object &coin)
{
    UserCoin out;
    // The id stays empty when it is absent or not a number, so callers must check it before using
    // it, for example in deleteUserCoins().
    out.id = userCoinId(coin);
    out.symbol = json::memberText(coin, "symbol");
    out.assetClass = json::memberText(coin, "asset_class");
    out.historyFilling = isTrue(coin, "history_filling");
    return out;
}

QCoro::Task<json::Array> fetchUserCoins(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/user-coins");
    call.rule = api::SuccessRule::Only200;
    // The items are returned as raw JSON; readUserCoin() can read a single one once it is known to
    // be an object.
    co_return co_await client.fetchList(std::move(call));
}

QCoro::Task<UserCoinListing> fetchUserCoinListing(api::ApiClient &client, int page, QString search)
{
    api::Call call;
    call.path = QStringLiteral("/user-coins/listing");
    // Pages have a fixed size of kMyCoinsPageSize, so `total` has to be divided by that same
    // constant to get the number of pages.
    call.query = {{QStringLiteral("page"), QString::number(page)},
                  {QStringLiteral("page_size"), QString::number(kMyCoinsPageSize)},
                  {QStringLiteral("search"), search.trimmed()}};
    call.rule = api::SuccessRule::Only200;
    const json::Object reply = co_await client.fetchObject(std::move(call));
    co_return readUserCoinListing(reply);
}

QCoro::Task<QStringList> searchCoinCatalog(api::ApiClient &client, QString query, int limit)
{
    api::Call call;
    call.path = QStringLiteral("/user-coins/catalog-search");
    call.rule = api::SuccessRule::Below400;
    // The search is sent also when empty (the whole catalog), so the query is built by hand.
    call.path += QStringLiteral("?search=") + QString::fromLatin1(QUrl::toPercentEncoding(query.trimmed()))
                 + QStringLiteral("&limit=") + QString::number(limit);
    const net::HttpReply reply = co_await client.send(std::move(call));
    QStringList out;
    // Suggestions are optional, so a body that is unreadable or not an object means no matches. A
    // reply of `[]`, for instance, gives an empty list.
    const std::optional<json::Value> decoded = api::tryDecodeResponseJson(reply);
    if (!decoded || !decoded->is_object())
        co_return out;
    if (const json::Array *data = json::array(json::find(decoded->as_object(), QStringLiteral("data"))))
        for (const json::Value &item : *data) {
            const QString text = json::textOf(&item).value_or(QString());
            if (!text.isEmpty())
                out << text;
        }
    co_return out;
}

QCoro::Task<json::Object> addUserCoin(api::ApiClient &client, QString symbol)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/user-coins");
    json::Object body;
    body["symbol"] = json::str(symbol);
    call.body = json::Value(std::move(body));
    call.rule = api::SuccessRule::Below400;
    const net::HttpReply reply = co_await client.send(std::move(call));
    // The coin may have been added even if the body cannot be read, so decoding must not raise an
    // error here. An object is returned as it is, `[1]` becomes {"data": [1]} and an unreadable
    // body becomes {"data": null}.
    const std::optional<json::Value> decoded = api::tryDecodeResponseJson(reply);
    if (decoded && decoded->is_object())
        co_return decoded->as_object();
    json::Object wrapped;
    wrapped["data"] = decoded.value_or(json::Value(nullptr));
    co_return wrapped;
}

QCoro::Task<void> deleteUserCoins(api::ApiClient &client, QSet<qint64> ids)
{
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/user-coins");
    // A QSet has no defined order, so the ids are sorted to make the query repeatable: {7, 3} is
    // sent as coin_ids=3&coin_ids=7.
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    for (qint64 id : sorted)
        call.query.append({QStringLiteral("coin_ids"), QString::number(id)});
    call.rule = api::SuccessRule::Below400;
    co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> validateUserCoin(api::ApiClient &client, QString symbol)
{
    api::Call call;
    call.path = QStringLiteral("/user-coin-validate?symbol=") + QString::fromLatin1(QUrl::toPercentEncoding(symbol));
    // Sent without a SuccessRule, unlike the calls above, because the status is part of the answer
    // and a 404 has to reach the check below.
    const net::HttpReply reply = co_await api::sendWithNetworkErrors(api::buildRequest(call, client.bearerToken()));
    // A missing validation route usually answers 404 with a page that is not JSON: the status
    // decides before the body is read.
    if (reply.status == 404) {
        // The exchange result already carries its own `_statusCode`, so withStatus() is not
        // applied; the backend's 404 does not show up in it.
        json::Object checked = co_await checkCoinOnExchange(symbol);
        co_return checked;
    }
    const json::Value decoded = api::decodeResponseJson(reply);
    if (decoded.is_object())
        co_return withStatus(decoded.as_object(), reply.status);
    // A reply that is valid JSON but not an object keeps only its status, for example
    // {"_statusCode": 200}, so callers can still count on that key.
    co_return withStatus(json::Object{}, reply.status);
}

QString exchangeBaseSymbol(const QString &typed)
{
    // "btc/usdt" becomes "BTC/USDT", then "BTCUSDT", then "BTC". The slash has to go first, or
    // "BTC/USDT" would leave "BTC/" after the cut.
    QString base = typed.trimmed().toUpper();
    base.remove(QLatin1Char('/'));
    if (base.endsWith(QLatin1String("USDT")))
        base.chop(4);
    return base;
}

bool isCheckableBaseSymbol(const QString &base)
{
    // Static, so the pattern is compiled once. The anchors make it cover the whole text; "USDT"
    // alone is cut to an empty base and fails the minimum of one character.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{1,20}$"));
    return pattern.match(base).hasMatch();
}

QCoro::Task<json::Object> checkCoinOnExchange(QString typed)
{
    const QString base = exchangeBaseSymbol(typed);
    // Text that cannot be a symbol is answered here without any network traffic, with the same
    // code and status as a coin that is not listed.
    if (!isCheckableBaseSymbol(base))
        co_return invalidResult(QString::fromLatin1(kInvalidBinanceCoin), 400);
    const QString pair = base + QStringLiteral("USDT");
    net::HttpRequest request;
    request.url = QUrl(market::futuresRestBaseUrl() + QStringLiteral("/fapi/v2/ticker/price?symbol=")
                       + QString::fromLatin1(QUrl::toPercentEncoding(pair)));
    request.timeout = kExchangeCheckTimeLimit;
    try {
        const net::HttpReply reply = co_await net::send(std::move(request));
        const json::Value body = json::decode(reply.body);
        // A 200 alone is not enough: the ticker must name exactly the pair that was asked for. For
        // "BTC" the reply's `symbol` has to be "BTCUSDT".
        if (reply.status == 200 && body.is_object()
            && json::string(json::find(body.as_object(), QStringLiteral("symbol"))) == pair) {
            json::Object out;
            out["valid"] = true;
            out["symbol"] = json::str(base);
            out["market_symbol"] = json::str(pair);
            out["market_type"] = json::str(QStringLiteral("USD-M Futures"));
            out["_statusCode"] = 200;
            co_return out;
        }
        co_return invalidResult(QString::fromLatin1(kInvalidBinanceCoin), 400);
    } catch (const net::TransportError &e) {
        // Timeouts and other transport failures share status 503 and differ only in `detail`.
        // These typed handlers must stay before the catch-all, which turns the rest into 502.
        const bool timedOut = e.kind() == net::TransportFailure::Timeout;
        co_return invalidResult(QString::fromLatin1(timedOut ? api::kRequestTimeout : api::kNetworkUnavailable), 503);
    } catch (const api::ApiError &e) {
        co_return invalidResult(e.code(), 503);
    } catch (...) {
        co_return invalidResult(QString::fromLatin1(kUnableToVerifyBinanceFutures), 502);
    }
}

QString validationFailureMessage(const json::Object &result)
{
    const QString notListed = QStringLiteral("This coin is either new or not listed in the Binance Exchange");
    const json::Value *status = json::find(result, QStringLiteral("_statusCode"));
    // Status 400 is decided before `detail` is looked at, so the raw code "invalid_binance_coin"
    // does not reach the user.
    if (status && json::coerceInt(status) == 400)
        return notListed;
    const json::Value *detail = json::find(result, QStringLiteral("detail"));
    if (detail && detail->is_string()) {
        const QString text = json::toQString(detail->get_string());
        // This reason code is the one replaced by a sentence. Other texts pass through unchanged,
        // such as the network codes sent with a 503.
        if (text == QLatin1String(kUnableToVerifyBinanceFutures))
            return QStringLiteral("Unable to verify coin with Binance Futures");
        return text;
    }
    return notListed;
}

} // namespace dashboard
