/*
 * Answers a FakeBackend's coin routes from one in-memory list, so a successful add or delete shows
 * in the next listing. The constructor registers handlers that capture this object; each request
 * then runs one of them, which reads or changes `coins` and builds its reply from the public
 * members as they stand at that moment, so a test may change them between requests. The object
 * must stay alive at the same address for as long as the backend can call those routes.
 */
#include "support/fake_coin_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport {

FakeCoinList::FakeCoinList(FakeBackend &backend)
{
    backend.onHandler("GET", QStringLiteral("/user-coins/listing"), [this](const RecordedRequest &r) { return listing(r); });
    backend.onHandler("GET", QStringLiteral("/user-coins/catalog-search"),
                      [this](const RecordedRequest &r) { return catalogSearch(r); });
    backend.onHandler("POST", QStringLiteral("/user-coins"), [this](const RecordedRequest &r) { return add(r); });
    backend.onHandler("DELETE", QStringLiteral("/user-coins"), [this](const RecordedRequest &r) { return remove(r); });
}

// Past the ten listed symbols the name comes from the position: i = 10 gives C11 with id 11. Ids
// stay clear of those add() hands out, which start at 1001, while count is at most 1000.
void FakeCoinList::fill(int count)
{
    static const QStringList names{"BTC", "ETH", "SOL", "BNB", "XRP", "ADA", "DOGE", "AVAX", "DOT", "LINK"};
    for (int i = 0; i < count; ++i) {
        const QString symbol = i < names.size() ? names.at(i) : QStringLiteral("C%1").arg(i + 1);
        coins.append(FakeCoin{i + 1, symbol, QStringLiteral("CRYPTO"), 0});
    }
}

FakeResponse FakeCoinList::listing(const RecordedRequest &request)
{
    ++m_listingLoads;
    // A missing or non-numeric value parses as 0 and is raised to 1, so a request without
    // page_size gets one coin per page.
    const int page = std::max(1, request.query.queryItemValue(QStringLiteral("page")).toInt());
    const int size = std::max(1, request.query.queryItemValue(QStringLiteral("page_size")).toInt());
    const QString search = request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).toUpper();
    // Pointers into `coins` rather than copies, because the loop below counts down fillingLoads in
    // the stored coin.
    QList<FakeCoin *> matching;
    for (FakeCoin &coin : coins)
        if (search.isEmpty() || coin.symbol.contains(search))
            matching.append(&coin);
    QJsonArray data;
    // With 5 matches, page 2 and size 2, i takes 2 and 3; page 4 would start at 6 and leave data
    // empty, while total still says 5.
    for (int i = (page - 1) * size; i < std::min<int>(matching.size(), page * size); ++i) {
        FakeCoin &coin = *matching.at(i);
        QJsonObject item{{"id", coin.id}, {"symbol", coin.symbol}};
        if (!coin.assetClass.isEmpty())
            item.insert("asset_class", coin.assetClass);
        // Only coins on the returned page use up a load; those filtered out or on another page
        // keep their count.
        if (coin.fillingLoads > 0) {
            item.insert("history_filling", true);
            --coin.fillingLoads;
        }
        data.append(item);
    }
    QJsonObject reply{{"data", data},
                      {"total", int(matching.size())},
                      {"allow_custom_coin", allowCustomCoin},
                      {"private_watchlist", privateWatchlist},
                      {"manage_company_coins", manageCompanyCoins}};
    if (sendCoinLimit)
        reply.insert("coin_limit", coinLimit);
    QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    // The text replaces the closing brace without being parsed, so it reaches the client
    // unchanged. The leading comma fits because the reply already has members.
    if (!removedCoinsJson.isEmpty()) {
        body.chop(1);
        body += ",\"removed_coins\":" + removedCoinsJson + "}";
    }
    return FakeResponse::json(200, body);
}

FakeResponse FakeCoinList::add(const RecordedRequest &request)
{
    const QString symbol = QJsonDocument::fromJson(request.body).object().value("symbol").toString();
    // Recorded before the checks, so addedSymbols() includes refused symbols too.
    m_added << symbol;
    const auto error = [](int status, const char *code, QJsonObject params = {}) {
        QJsonObject error{{"code", QString::fromLatin1(code)}, {"params", params}};
        return FakeResponse::json(status, QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact));
    };
    // The first failing check decides the code: on a full list, a symbol already present gives
    // coin_already_exists, not coin_limit_reached.
    if (refusedSymbols.contains(symbol))
        return error(400, "coin_not_available_in_company_catalog", {{"symbol", symbol}});
    for (const FakeCoin &coin : coins)
        if (coin.symbol == symbol)
            return error(400, "coin_already_exists", {{"symbol", symbol}});
    // Applies even when sendCoinLimit is false and the listing leaves the limit out.
    if (coins.size() >= coinLimit)
        return error(400, "coin_limit_reached", {{"count", coinLimit}});
    // With 2, the next two listings that include the coin report history_filling and the third
    // does not.
    coins.append(FakeCoin{++m_nextId, symbol, QStringLiteral("CRYPTO"), addsFillHistory ? 2 : 0});
    QJsonObject reply{{"id", m_nextId}, {"symbol", symbol}};
    if (addsFillHistory)
        reply.insert("history_filling", true);
    return FakeResponse::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

FakeResponse FakeCoinList::remove(const RecordedRequest &request)
{
    QList<qint64> ids;
    for (const QString &value : request.query.allQueryItemValues(QStringLiteral("coin_ids")))
        ids.append(value.toLongLong());
    // Ids that match no coin are recorded as well, and the answer is 200 either way.
    m_deletions.append(ids);
    coins.erase(std::remove_if(coins.begin(), coins.end(), [&](const FakeCoin &c) { return ids.contains(c.id); }), coins.end());
    return FakeResponse::json(200, "{\"ok\":true}");
}

FakeResponse FakeCoinList::catalogSearch(const RecordedRequest &request)
{
    const QString search = request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).toUpper();
    // A missing limit parses as 0, which the condition below takes as unlimited.
    const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt();
    QJsonArray data;
    for (const QString &symbol : catalog)
        if ((search.isEmpty() || symbol.contains(search)) && (limit <= 0 || data.size() < limit))
            data.append(symbol);
    return FakeResponse::json(200, QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

} // namespace testsupport
