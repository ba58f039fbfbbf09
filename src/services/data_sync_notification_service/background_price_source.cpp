/*
 * Fetches ticker prices for a set of pairs and formats a price as text. A small set is split into
 * one request per pair, a larger one takes a single request for everything, and both go through
 * the same fetch and filter. Each fetch keeps its failures to itself and reports rate limiting
 * separately, so the caller can tell a missing price from an exchange that wants a pause.
 */
#include "services/data_sync_notification_service/background_price_source.h"

#include "core/http.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "services/data_sync_notification_service/announcements_job.h"

#include <QList>
#include <QUrlQuery>

#include <charconv>
#include <cmath>
#include <vector>

namespace services {

namespace {

struct PriceSourceReply {
    bool rateLimited = false;
    QHash<QString, double> prices;
};

// The address and the pairs are taken by value because the coroutine still uses them after it has
// suspended.
QCoro::Task<PriceSourceReply> priceSourceFetch(QUrl url, QSet<QString> pairs)
{
    PriceSourceReply result;
    try {
        net::HttpRequest request;
        request.url = url;
        request.timeout = kDataSyncRequestTimeout;
        const net::HttpReply reply = co_await net::send(request);
        if (reply.status == 429 || reply.status == 418) {
            result.rateLimited = true;
            co_return result;
        }
        if (reply.status != 200)
            co_return result;
        const std::optional<json::Value> body = json::tryDecode(reply.body);
        if (!body)
            co_return result;
        std::vector<const json::Value *> rows;
        // A request for one symbol is answered with a single object, one without a symbol with an
        // array; both become a list of rows.
        if (body->is_object())
            rows.push_back(&*body);
        else if (body->is_array())
            for (const json::Value &row : body->get_array())
                rows.push_back(&row);
        for (const json::Value *row : rows) {
            if (!row->is_object())
                continue;
            const QString symbol = json::textOf(json::find(*row, QStringLiteral("symbol"))).value_or(QString());
            bool ok = false;
            const double price = json::textOf(json::find(*row, QStringLiteral("price"))).value_or(QString()).trimmed().toDouble(&ok);
            // The filter matters for the request without a symbol, whose reply covers the whole
            // market. A row with an unreadable price is dropped without affecting the others.
            if (ok && std::isfinite(price) && pairs.contains(symbol))
                result.prices.insert(symbol, price);
        }
    } catch (const std::exception &) {
        // A failed request contributes nothing.
    }
    co_return result;
}

} // namespace

QCoro::Task<std::optional<QHash<QString, double>>> fetchBackgroundTickerPrices(QString binanceUrl, QSet<QString> pairs)
{
    QHash<QString, double> prices;
    // Nothing needed gives an empty map, not an empty optional, which would be taken for rate
    // limiting.
    if (pairs.isEmpty())
        co_return prices;
    const QUrl base(binanceUrl + QStringLiteral("/fapi/v1/ticker/price"));
    std::vector<QCoro::Task<PriceSourceReply>> requests;
    // Five pairs make five requests, six make one.
    if (pairs.size() <= kMaxSinglePriceRequests) {
        for (const QString &pair : pairs) {
            QUrl url = base;
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("symbol"), QString::fromLatin1(QUrl::toPercentEncoding(pair)));
            url.setQuery(query);
            // A QCoro task starts when it is called, so these requests are under way together and
            // the loop below only collects their results.
            requests.push_back(priceSourceFetch(url, pairs));
        }
    } else {
        requests.push_back(priceSourceFetch(base, pairs));
    }
    bool rateLimited = false;
    for (auto &request : requests) {
        const PriceSourceReply reply = co_await std::move(request);
        rateLimited = rateLimited || reply.rateLimited;
        for (auto it = reply.prices.cbegin(); it != reply.prices.cend(); ++it)
            prices.insert(it.key(), it.value());
    }
    // One limited request discards the prices of the others too, so the caller pauses instead of
    // working with a partial set.
    if (rateLimited)
        co_return std::nullopt;
    co_return prices;
}

QString backgroundPriceText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // Also covers negative zero. Without this case zero would fall below 1e-6 and come out in
    // exponent form.
    if (value == 0)
        return QStringLiteral("0.0");
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        // Called without a precision, to_chars writes the shortest digits that read back as the
        // same value.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        const QString text = QString::fromLatin1(buffer, int(end - buffer));
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        const QString mantissa = text.left(e);
        // to_chars pads the exponent to two digits; going through an integer turns 1.5e-07 into
        // 1.5e-7, and the plus sign is put back for 1e+21.
        const int exponent = text.mid(e + 1).toInt();
        return mantissa + QLatin1Char('e') + (exponent > 0 ? QStringLiteral("+") : QString()) + QString::number(exponent);
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Whole numbers come without a point, so 97000 becomes 97000.0.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace services
