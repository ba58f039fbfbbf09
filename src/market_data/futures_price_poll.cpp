/*
 * Keeps one futures price fresh through a loop that re-arms itself: choosing a symbol or retrying
 * starts a poll, the poll takes a new ticket and launches a detached coroutine, and a success arms
 * the one-shot timer for the next poll. A failure arms nothing. Polls can overlap, so state is
 * written after the network wait only while the ticket is still the newest.
 */
#include "market_data/futures_price_poll.h"

#include "core/http.h"
#include "core/json.h"
#include "market_data/binance_access.h"
#include "ui/async.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

#include <cmath>

namespace market {

QString futuresTickerSymbol(const QString &pair)
{
    // White space inside the text survives, so "BTC USDT" is still refused by the fetch.
    return pair.trimmed().toUpper().remove(QLatin1Char('/'));
}

QCoro::Task<std::optional<double>> fetchFuturesTickerPrice(QString pair)
{
    const QString symbol = futuresTickerSymbol(pair);
    if (symbol.isEmpty() || std::any_of(symbol.begin(), symbol.end(), [](QChar c) { return c.isSpace(); }))
        co_return std::nullopt;
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QStringLiteral("/fapi/v2/ticker/price?symbol=")
                       + QString::fromLatin1(QUrl::toPercentEncoding(symbol)));
    request.timeout = kFuturesPriceTimeLimit;
    const std::optional<net::HttpReply> reply = co_await trySend(std::move(request));
    if (!reply || reply->status > 399)
        co_return std::nullopt;
    const std::optional<json::Value> body = json::tryDecode(replyBodyUtf8(*reply));
    if (!body || !body->is_object())
        co_return std::nullopt;
    const json::Value *price = body->as_object().if_contains("price");
    // Text and number replies meet in one string so that both pass the same checks; 17 significant
    // digits bring a double back unchanged.
    QString text;
    if (price && price->is_string())
        text = json::toQString(price->as_string());
    else if (price && price->is_number())
        text = QString::number(price->to_number<double>(), 'g', 17);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        co_return std::nullopt;
    co_return value;
}

FuturesPricePoll::FuturesPricePoll(timing::TimerFactory timers, QObject *parent)
    : QObject(parent)
    , m_timer(timers ? timers() : timing::makeQtOneShotTimer())
{
}

FuturesPricePoll::~FuturesPricePoll()
{
    m_timer->cancel();
}

bool FuturesPricePoll::isRepeatPending() const
{
    return m_timer->isActive();
}

void FuturesPricePoll::clearLivePrice()
{
    m_livePrice.reset();
    m_loading = false;
    m_unavailable = false;
}

void FuturesPricePoll::choose(const QString &pair)
{
    m_timer->cancel();
    // With an empty symbol no poll follows, so this step alone makes a reply in flight stale.
    m_generation.next();
    m_symbol = pair;
    clearLivePrice();
    Q_EMIT changed();
    if (!m_symbol.isEmpty())
        poll();
}

void FuturesPricePoll::retry()
{
    if (!m_symbol.isEmpty())
        poll();
}

void FuturesPricePoll::clear()
{
    choose(QString());
}

void FuturesPricePoll::poll()
{
    const ui::Generation::Ticket ticket = m_generation.next();
    // The previous price stays readable while the new request runs.
    m_loading = true;
    m_unavailable = false;
    Q_EMIT changed();
    ui::startDetached(this, pollStep(m_symbol, ticket), "Futures price poll failed: ");
}

QCoro::Task<void> FuturesPricePoll::pollStep(QString pair, ui::Generation::Ticket ticket)
{
    // The object may be gone after this wait, so the ticket, held by the coroutine itself, is
    // tested before any member is read.
    const std::optional<double> price = co_await fetchFuturesTickerPrice(pair);
    // The ticket goes stale with a newer poll, another symbol, clear() and the poll's end.
    if (!ticket.isCurrent() || pair != m_symbol)
        co_return;
    m_loading = false;
    if (price) {
        m_livePrice = price;
        m_unavailable = false;
        // A retry can succeed while an earlier repeat is still pending; cancelling first leaves a
        // single timer, counted from this reply.
        m_timer->cancel();
        QPointer<FuturesPricePoll> self(this);
        m_timer->start(kFuturesPriceRepeat, [self, pair] {
            if (self && self->m_symbol == pair)
                self->poll();
        });
    } else {
        m_livePrice.reset();
        m_unavailable = true;
    }
    Q_EMIT changed();
}

} // namespace market
