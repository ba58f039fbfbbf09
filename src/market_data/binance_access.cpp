/*
 * Builds the addresses, symbol forms and reply rules that requests and streams share. A configured
 * futures REST address passes a filter that can fall back to the built-in one, while the stream
 * root is used as configured apart from outer spaces and trailing slashes. Symbol conversion and
 * isValidSymbol() are separate steps: the converters let odd characters through, so a caller has
 * to check the upper-case result itself.
 */
#include "market_data/binance_access.h"

#include "core/endpoints.h"

#include <QStringDecoder>

namespace market {
namespace {

QString withoutTrailingSlashes(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString builtInFuturesRest() { return withoutTrailingSlashes(endpoints::builtIn(endpoints::Service::FuturesRest)); }

QString streamRoot() { return withoutTrailingSlashes(endpoints::base(endpoints::Service::FuturesStream)); }

} // namespace

QString sanitizeFuturesRestBaseUrl(const QString &configured)
{
    const QString text = withoutTrailingSlashes(configured);
    const QString spotHost = QUrl(endpoints::builtIn(endpoints::Service::SpotRest)).host();
    // contains() is true for an empty text, so the host is tested for emptiness first. A "/fapi/"
    // path does not match "/api/", because the slash must stand right before the a.
    if (text.isEmpty() || (!spotHost.isEmpty() && text.contains(spotHost, Qt::CaseInsensitive))
        || text.contains(QLatin1String("/api/")))
        return builtInFuturesRest();
    return text;
}

QString futuresRestBaseUrl() { return sanitizeFuturesRestBaseUrl(endpoints::base(endpoints::Service::FuturesRest)); }

QString marketStreamBaseUrl() { return streamRoot() + QLatin1String("/market/ws"); }

QString orderBookStreamBaseUrl() { return streamRoot() + QLatin1String("/public/ws"); }

QUrl singleStreamUrl(const QString &streamName) { return QUrl(marketStreamBaseUrl() + QLatin1Char('/') + streamName); }

QUrl combinedStreamUrl(const QStringList &streamNames)
{
    QString base = marketStreamBaseUrl();
    base.chop(3);  // "/ws"
    return QUrl(base + QLatin1String("/stream?streams=") + streamNames.join(QLatin1Char('/')));
}

QString toUsdtPairSymbol(const QString &symbol)
{
    QString s = symbol.trimmed().toUpper();
    s.remove(QLatin1Char('/'));
    if (!s.endsWith(QLatin1String("USDT")))
        s += QLatin1String("USDT");
    return s;
}

QString toStreamSymbol(const QString &symbol)
{
    QString s = symbol.trimmed().toLower();
    s.remove(QLatin1Char('/'));
    if (!s.endsWith(QLatin1String("usdt")))
        s += QLatin1String("usdt");
    return s;
}

QString normalizeStreamSymbol(const QString &symbol)
{
    QString s = symbol;
    s.remove(QLatin1Char('/'));
    s.remove(QLatin1String(":USDT"));
    return s.toUpper();
}

bool isValidSymbol(const QString &upperSymbol)
{
    if (upperSymbol.isEmpty())
        return false;
    for (QChar c : upperSymbol) {
        const char16_t u = c.unicode();
        // Compares code units with the ASCII ranges instead of asking QChar for letters and
        // digits, so accented or full-width characters fail.
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

RateLimitBackoffError::RateLimitBackoffError(std::chrono::seconds retryAfter)
    : std::runtime_error("Binance rate limit, retry after " + std::to_string(retryAfter.count()) + " s"),
      m_retryAfter(retryAfter)
{
}

std::chrono::seconds rateLimitRetryAfter(const net::HttpReply &reply)
{
    if (const auto header = reply.header("retry-after")) {
        bool ok = false;
        const qint64 seconds = header->trimmed().toLongLong(&ok);
        // A date, a negative number or other text falls through to the default for the status. A
        // value of 0 is accepted and gives no delay.
        if (ok && seconds >= 0)
            return std::chrono::seconds(seconds);
    }
    return std::chrono::seconds(reply.status == 418 ? 300 : 60);
}

QByteArray replyBodyUtf8(const net::HttpReply &reply)
{
    const QByteArray contentType = reply.header("content-type").value_or(QByteArray()).toLower();
    const qsizetype at = contentType.indexOf("charset=");
    if (at < 0)
        return reply.body;
    // For text/plain; charset="GBK"; v=1 the lower-cased text is cut after the 8 characters of
    // charset=, ended at the next semicolon and unquoted, which leaves gbk.
    QByteArray charset = contentType.mid(at + 8);
    const qsizetype end = charset.indexOf(';');
    if (end >= 0)
        charset.truncate(end);
    charset = charset.trimmed();
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
        charset = charset.mid(1, charset.size() - 2);
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return reply.body;
    QStringDecoder decoder(charset.constData());
    // An unknown charset leaves the bytes as they are, so the parser that follows decides whether
    // they are usable.
    if (!decoder.isValid())
        return reply.body;
    const QString text = decoder.decode(reply.body);
    return text.toUtf8();
}

QCoro::Task<std::optional<net::HttpReply>> trySend(net::HttpRequest request)
{
    try {
        // The co_await has to stay inside the try: a failure of the task surfaces where it is
        // awaited, so returning the task itself would let the exception escape.
        co_return co_await net::send(std::move(request));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace market
