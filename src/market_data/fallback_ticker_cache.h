#pragma once
// 24-hour tickers: the Binance list that seeds the ticker store, and the OKX and Bybit lists
// that stand in while Binance is out, checked against the last Binance price of each pair.
#include "core/json.h"
#include "market_data/binance_availability.h"
#include "market_data/market_clock.h"
#include "ui/future.h"
#include "ui/shared_load.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace market {

struct MarketTicker {
    double lastPrice = 0;
    double openPrice = 0;  // 24 h ago
    double highPrice = 0;
    double lowPrice = 0;
    double quoteVolume = 0;  // USDT
};

struct FallbackTicker {
    MarketTicker ticker;
    FallbackExchange exchange = FallbackExchange::okx;
};

using TickerMap = QHash<QString, MarketTicker>;
using FallbackTickerMap = QHash<QString, FallbackTicker>;

// A reply that is not what the exchange documents.
class MarketFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A reply with an unexpected status.
class MarketStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A ticker from a stream message (c, o, h, l, q) or a REST item (lastPrice, openPrice, …).
std::optional<MarketTicker> parseMiniTicker(const json::Object &item);

// One mini-ticker socket message read while it is parsed (the combined-stream envelope
// unwrapped): the ticker as parseMiniTicker reads the decoded object, and the symbol `s` as
// written (empty unless it is a text). Nothing when the message is not a JSON object or the
// ticker does not parse; never throws.
struct MiniTickerMessage {
    MarketTicker ticker;
    std::string symbol;
};
std::optional<MiniTickerMessage> parseMiniTickerMessage(const QByteArray &utf8);

// The Binance 24-hour list by upper-case symbol. Throws MarketStateError ("Binance 24hr <status>"),
// MarketFormatError ("Binance 24hr") or net::TransportError.
QCoro::Task<TickerMap> fetch24hTickers();
// The pure part of fetch24hTickers: nothing when the body is not a JSON array.
std::optional<TickerMap> parse24hTickers(const QByteArray &body);

class FallbackTickerCache {
public:
    static constexpr qint64 kFreshForMs = 4000;
    static constexpr std::chrono::milliseconds kRequestTimeout{8000};
    static constexpr double kPlausibleDeviation = 0.05;

    // Copies share one state: the cache of the application context and the clients made from it.
    explicit FallbackTickerCache(BinanceAvailability &availability);

    void setClock(Clock clock);
    BinanceAvailability *availability() const;

    void rememberReferencePrice(const QString &pair, double price);
    std::optional<double> referencePrice(const QString &pair) const;
    // True without a positive reference, else when the price lies within 5 % of it.
    bool isPlausibleFallbackPrice(const QString &pair, double price) const;

    // Tickers by pair symbol; a copy younger than 4 s, else one fetch shared by all callers.
    ui::Future<FallbackTickerMap> getFallbackTickers();

    // GET with a limit of 8 s; a decoded JSON object, or nothing on any failure.
    static QCoro::Task<std::optional<json::Value>> fetchFallbackJson(QUrl url);

private:
    struct State {
        QPointer<BinanceAvailability> availability;
        Clock clock;
        QHash<QString, double> referencePrices;
        std::optional<FallbackTickerMap> tickers;
        std::optional<qint64> fetchedAt;
        ui::SharedLoad<FallbackTickerMap> inFlight;
        bool isPlausible(const QString &pair, double price) const;
    };
    static QCoro::Task<FallbackTickerMap> fetchTickers(std::shared_ptr<State> state);

    std::shared_ptr<State> d;
};

} // namespace market
