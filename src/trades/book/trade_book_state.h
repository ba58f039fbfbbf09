#pragma once
// The trade book's backend work, written once for the screens that show it: the Trade Listing's
// load, the new-trade form's coins, leverage prefill, price poll and placing, the trade editor's
// save and the open trades tab's lookup of a row's trade. Each screen owns one state and shows what
// it holds; a load's reply is applied only while it is the newest of its kind and the state is
// mounted. dispose() (also the state's end) drops every reply in flight and stops the price poll.
#include "trades/book/new_trade_form.h"
#include "trades/book/trade_record.h"
#include "trades/book/trade_book_services.h"
#include "trades/book/trades_api.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace market { class FuturesPricePoll; }

namespace trades {

class TradeBookState : public ui::Notifier {
    Q_OBJECT
public:
    // What a screen does with a load's failure besides its printed line.
    using Failed = std::function<void(const std::exception &)>;

    explicit TradeBookState(TradeBookServices services, QObject *parent = nullptr);
    ~TradeBookState() override;

    const TradeBookServices &services() const { return m_services; }
    bool isMounted() const { return m_mount.isMounted(); }
    // Ends the state's work: every reply in flight is dropped, the price poll stops. Idempotent.
    void dispose();
    // A session with a token and a client: requests can be sent.
    bool hasSession() const;
    // The company scope of the session's trade requests (tradesCompanyScope).
    bool companyScope() const;

    // ---- The Trade Listing -------------------------------------------------------------------
    const StrategyTradeRows &listedTrades() const { return m_listed; }
    bool listingLoading() const { return m_listingLoading; }
    // Loads the trades of `status` ("all", "open", "closed") and `symbol` (trimmed; blank: every
    // symbol). The newest load decides the rows; a failure keeps them and goes to `failed`.
    QCoro::Task<void> loadListing(QString symbol, QString status, Failed failed = {});

    // ---- The new-trade form ------------------------------------------------------------------
    const QStringList &tradeSymbols() const { return m_symbols; }
    bool symbolsLoading() const { return m_symbolsLoading; }
    bool symbolsFailed() const { return m_symbolsFailed; }
    // The user's coins as trade symbols; without a session or a coin list the load fails at once.
    QCoro::Task<void> loadTradeSymbols();
    // The leverage and margin mode of the symbol's newest trade, to `apply` when the reply has them
    // and no newer prefill (or dropPrefill()) came meanwhile. A failure changes nothing.
    QCoro::Task<void> prefillFromLastTrade(QString symbol, std::function<void(const LeveragePrefill &)> apply);
    void dropPrefill();
    // The live futures price of the chosen symbol, owned by the state.
    market::FuturesPricePoll &pricePoll();
    // Sends the new trade; the trade the reply gives back. Throws the API error.
    QCoro::Task<StrategyTrade> createTrade(NewTradeValues values);

    // ---- The trade editor --------------------------------------------------------------------
    // Sends the update (or the close) of `trade`. Throws the API error.
    QCoro::Task<void> updateTrade(StrategyTrade trade, TradeUpdateDraft draft);

    // ---- The open trades tab -----------------------------------------------------------------
    // The open trade `id` of `symbol`, looked up among the symbol's open trades; nothing when it
    // is no longer open. Throws the API error.
    QCoro::Task<std::optional<StrategyTrade>> findOpenTrade(QString symbol, qint64 id);

private:
    // A new ticket of `loads` while mounted; the stale mount ticket once disposed.
    ui::Generation::Ticket nextLoad(ui::Generation &loads);
    void setListingLoading(bool loading);

    TradeBookServices m_services;
    std::optional<TradesApi> m_api;  // none without a client
    ui::Mount m_mount;
    ui::Generation m_listings;
    ui::Generation m_coins;
    ui::Generation m_prefills;
    market::FuturesPricePoll *m_poll = nullptr;

    StrategyTradeRows m_listed;
    bool m_listingLoading = true;
    QStringList m_symbols;
    bool m_symbolsLoading = true;
    bool m_symbolsFailed = false;
};

} // namespace trades
