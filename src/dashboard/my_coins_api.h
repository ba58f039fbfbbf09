#pragma once
// The user's coin list on the backend ("My Coins"): the records of the listing reply and the
// calls that read, search, add, validate and delete coins. A typed symbol that the backend cannot
// validate is checked directly against the exchange's futures ticker.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace api { class ApiClient; }

namespace dashboard {

inline constexpr int kMyCoinsPageSize = 50;
inline constexpr int kDefaultCoinLimit = 5;
inline constexpr int kCatalogPickerLimit = 1000;
inline constexpr int kCatalogSuggestionLimit = 20;
inline constexpr std::chrono::milliseconds kExchangeCheckTimeLimit{8000};

// Reason codes of a failed validation.
inline constexpr char kInvalidBinanceCoin[] = "invalid_binance_coin";
inline constexpr char kUnableToVerifyBinanceFutures[] = "unable_to_verify_binance_futures";

// One coin of the list (also the reply of an add). Texts are read with json::memberText (a
// number in its shortest form, "" for absent or null).
struct UserCoin {
    std::optional<qint64> id;     // `id` when it is a JSON number (truncated)
    QString symbol;
    QString assetClass;           // `asset_class` as sent
    bool historyFilling = false;  // only JSON true
};

// A coin the backend took off the list, and why (texts read as above).
struct RemovedUserCoin {
    QString symbol;
    QString source;
    QString reason;
};

// One page of the list with the flags the backend sets for it.
struct UserCoinListing {
    QList<UserCoin> coins;             // `data`, in the backend's order
    int total = 0;                     // `total`, a JSON number truncated; 0 otherwise
    int coinLimit = kDefaultCoinLimit; // `coin_limit`, a JSON number truncated; 5 otherwise
    bool allowCustomCoin = false;      // each flag counts only as JSON true
    bool privateWatchlist = false;
    bool manageCompanyCoins = false;
    QList<RemovedUserCoin> removedCoins; // `removed_coins`, items that are not objects skipped
};

// Reads a listing reply; FormatError when an item of `data` is not an object.
UserCoinListing readUserCoinListing(const json::Object &reply);
UserCoin readUserCoin(const json::Object &coin);

// GET /user-coins (200 only): the user's whole coin list.
QCoro::Task<json::Array> fetchUserCoins(api::ApiClient &client);
// GET /user-coins/listing?page=&page_size=50[&search=] (exactly 200).
QCoro::Task<UserCoinListing> fetchUserCoinListing(api::ApiClient &client, int page, QString search);
// GET /user-coins/catalog-search?search=&limit= (below 400): the texts of `data`, empty ones dropped.
QCoro::Task<QStringList> searchCoinCatalog(api::ApiClient &client, QString query, int limit = kCatalogSuggestionLimit);
// POST /user-coins {symbol} (below 400): the reply object, or {data: reply} for anything else.
QCoro::Task<json::Object> addUserCoin(api::ApiClient &client, QString symbol);
// DELETE /user-coins?coin_ids=..&coin_ids=.. (below 400).
QCoro::Task<void> deleteUserCoins(api::ApiClient &client, QSet<qint64> ids);

// GET /user-coin-validate?symbol= (any status). A 404 means the backend has no validation
// service: the exchange decides. Otherwise the reply object with `_statusCode` added.
QCoro::Task<json::Object> validateUserCoin(api::ApiClient &client, QString symbol);

// The typed text as the exchange check reads it: trimmed, upper-cased, every "/" removed and a
// trailing "USDT" cut. Empty when nothing is left.
QString exchangeBaseSymbol(const QString &typed);
// True for 1 to 20 characters of A-Z and 0-9: the only base symbols that are sent.
bool isCheckableBaseSymbol(const QString &base);
// GET <futures>/fapi/v2/ticker/price?symbol=<base>USDT without a token, within 8 s. Never fails:
// valid {symbol, market_symbol, market_type, _statusCode 200}, else invalid with 400 (not
// listed or not a symbol), 503 (network; `detail` the error code) or 502 (anything else).
QCoro::Task<json::Object> checkCoinOnExchange(QString typed);

// The message of a failed validation, in English (the error table translates it).
QString validationFailureMessage(const json::Object &result);

} // namespace dashboard
