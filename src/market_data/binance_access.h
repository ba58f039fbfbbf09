#pragma once
// Base addresses, symbol forms and rate-limit rules shared by every Binance request and stream.
#include "core/http.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace market {

// The futures REST base address in force, without trailing "/".
QString futuresRestBaseUrl();
// The rule behind futuresRestBaseUrl(): trimmed, trailing "/" removed; a spot address
// (the spot host, or a "/api/" path) gives the built-in futures address.
QString sanitizeFuturesRestBaseUrl(const QString &configured);

// The market stream base ("…/market/ws") and the order-book stream base ("…/public/ws").
QString marketStreamBaseUrl();
QString orderBookStreamBaseUrl();
// "<base>/<name>" for one stream.
QUrl singleStreamUrl(const QString &streamName);
// The base with its final "/ws" replaced by "/stream", then "?streams=" and the names joined by "/".
QUrl combinedStreamUrl(const QStringList &streamNames);

// "btc/usdt" -> "BTCUSDT": REST symbols, reference prices, fall-back ticker keys.
QString toUsdtPairSymbol(const QString &symbol);
// "BTC" -> "btcusdt": stream names.
QString toStreamSymbol(const QString &symbol);
// "ETH/USDT:USDT" -> "ETHUSDT": keys of the shared ticker store.
QString normalizeStreamSymbol(const QString &symbol);
// True for a non-empty text of A-Z and 0-9 only; symbols that fail it are never sent.
bool isValidSymbol(const QString &upperSymbol);

// A Binance request answered with 418 or 429.
class RateLimitBackoffError : public std::runtime_error {
public:
    explicit RateLimitBackoffError(std::chrono::seconds retryAfter);
    std::chrono::seconds retryAfter() const { return m_retryAfter; }

private:
    std::chrono::seconds m_retryAfter;
};

inline bool isRateLimitStatus(int status) { return status == 418 || status == 429; }
// The retry-after header in whole seconds, else 300 s for 418 and 60 s for 429.
std::chrono::seconds rateLimitRetryAfter(const net::HttpReply &reply);

// The body as UTF-8, converted from the charset its content type names.
QByteArray replyBodyUtf8(const net::HttpReply &reply);

// The reply whatever its status, or nothing when none arrived (a transport failure or the
// request's time limit): for callers that treat both alike.
QCoro::Task<std::optional<net::HttpReply>> trySend(net::HttpRequest request);

} // namespace market
