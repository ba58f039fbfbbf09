#pragma once
// The live last price of one Binance USD-M futures symbol, read from the exchange's public REST
// interface (no backend, no token) and refreshed 15 s after each success. A failure stops the poll
// until retry() or another symbol; a reply of an older generation (a newer poll, another symbol,
// clear(), or the poll gone) changes nothing.
#include "core/one_shot_timer.h"
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace market {

inline constexpr std::chrono::milliseconds kFuturesPriceTimeLimit{8000};
inline constexpr std::chrono::milliseconds kFuturesPriceRepeat{15000};

// Trimmed, upper case, every "/" removed ("BTC/USDT" -> "BTCUSDT").
QString futuresTickerSymbol(const QString &pair);

// GET futuresRestBaseUrl() + "/fapi/v2/ticker/price?symbol=" + the symbol, without headers, within
// 8 s: the reply's `price` as a finite number above 0. Nothing for any failure (an empty symbol or
// one holding white space is never sent; a transport failure, a time-out, a status above 399, a
// body that is not an object, a missing or unusable price).
QCoro::Task<std::optional<double>> fetchFuturesTickerPrice(QString pair);

class FuturesPricePoll : public QObject {
    Q_OBJECT
public:
    explicit FuturesPricePoll(timing::TimerFactory timers = {}, QObject *parent = nullptr);
    ~FuturesPricePoll() override;

    // Chooses a symbol (a pair text such as BTC/USDT): cancels the pending poll, drops replies in
    // flight, clears the price and polls at once. An empty symbol leaves the poll idle.
    void choose(const QString &pair);
    // Polls the chosen symbol again (the Retry of an unavailable price).
    void retry();
    // No symbol: idle, the price cleared, replies in flight dropped.
    void clear();

    QString symbol() const { return m_symbol; }
    std::optional<double> livePrice() const { return m_livePrice; }
    bool isLoading() const { return m_loading; }
    bool isUnavailable() const { return m_unavailable; }
    bool isRepeatPending() const;

Q_SIGNALS:
    // Any of the price, the loading or the unavailable state changed.
    void changed();

private:
    void clearLivePrice();
    void poll();
    QCoro::Task<void> pollStep(QString pair, ui::Generation::Ticket ticket);

    std::unique_ptr<timing::OneShotTimer> m_timer;
    ui::Generation m_generation;
    QString m_symbol;
    std::optional<double> m_livePrice;
    bool m_loading = false;
    bool m_unavailable = false;
};

} // namespace market
