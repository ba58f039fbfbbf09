/*
 * Runs the trade requests behind the listing, the new-trade form, the editor and the open trades
 * tab. The listing, coin and prefill loads each draw a ticket from their own generation, so a
 * newer load of one kind outdates the older one without touching the others. Their results go into
 * members or a callback, and listeners are notified once the members are set. Creating, updating
 * and looking up a trade take no ticket: they are coroutines whose result or exception goes to the
 * awaiting caller.
 */
#include "trades/book/trade_book_state.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "auth/session_state.h"
#include "market_data/futures_price_poll.h"
#include "trades/book/trade_record.h"
#include "ui/async.h"

namespace trades {

namespace {

// Gives the load methods, which are plain functions and not coroutines, a finished task to return
// when they stop early.
QCoro::Task<void> tradeBookNothingToLoad() { co_return; }

} // namespace

TradeBookState::TradeBookState(TradeBookServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services))
{
    // Tests the member because the parameter has already been moved from. Without a client m_api
    // stays empty, which the request methods check.
    if (m_services.client)
        m_api.emplace(*m_services.client);
}

// Every ticket goes stale with the generations, and the price poll ends with its owner; nothing
// is notified from here (the screen that owns the state is being destroyed).
TradeBookState::~TradeBookState() = default;

void TradeBookState::dispose()
{
    // Unmounting makes nextLoad() hand out the stale mount ticket from now on; advancing the
    // generations then outdates the tickets already given out.
    m_mount.unmount();
    for (ui::Generation *loads : {&m_listings, &m_coins, &m_prefills})
        loads->next();
    // Tests the pointer because pricePoll() would create a poll just to clear it.
    if (m_poll)
        m_poll->clear();
}

bool TradeBookState::hasSession() const
{
    return m_services.session && m_api && m_services.session->hasToken();
}

bool TradeBookState::companyScope() const { return m_services.session && tradesCompanyScope(*m_services.session); }

ui::Generation::Ticket TradeBookState::nextLoad(ui::Generation &loads)
{
    return m_mount.isMounted() ? loads.next() : m_mount.ticket();
}

market::FuturesPricePoll &TradeBookState::pricePoll()
{
    // Created on first use, so a screen that shows no price has no poll. As a child of this object
    // it is deleted with it.
    if (!m_poll)
        m_poll = new market::FuturesPricePoll(m_services.timers, this);
    return *m_poll;
}

// ---- The Trade Listing -----------------------------------------------------------------------

void TradeBookState::setListingLoading(bool loading)
{
    // The flag starts as true, so the first load's switch to true notifies nobody.
    if (m_listingLoading == loading)
        return;
    m_listingLoading = loading;
    notifyListeners();
}

QCoro::Task<void> TradeBookState::loadListing(QString symbol, QString status, Failed failed)
{
    // m_api exists only with a client, so the client pointer is not null when the token is read.
    if (!m_api || m_services.client->bearerToken().isEmpty()) {
        setListingLoading(false);
        return tradeBookNothingToLoad();
    }
    const ui::Generation::Ticket ticket = nextLoad(m_listings);
    if (!ticket)
        return tradeBookNothingToLoad();
    TradeListQuery query;
    query.companyScope = companyScope();
    query.symbol = std::move(symbol);
    query.status = std::move(status);
    return ui::runLoad(
        ui::BusyScope(ticket, [this](bool on) { setListingLoading(on); }), ticket, "Unable to load the trades: ",
        [this, query] { return m_api->fetchStrategyTrades(query); },
        [this](json::Object reply) {
            // Rows and flag change before the single notification, so listeners never see new rows
            // still marked as loading.
            m_listed = StrategyTradeRows(std::move(reply));
            m_listingLoading = false;
            notifyListeners();
        },
        [this, failed = std::move(failed)](const std::exception &error) {
            // The flag drops first, so `failed` already finds the load ended.
            setListingLoading(false);
            if (failed)
                failed(error);
        });
}

// ---- The new-trade form ----------------------------------------------------------------------

QCoro::Task<void> TradeBookState::loadTradeSymbols()
{
    // Taken before the session check, so even a call that fails at once outdates an older coin
    // load, whose late reply cannot undo the failure.
    const ui::Generation::Ticket ticket = nextLoad(m_coins);
    if (!ticket)
        return tradeBookNothingToLoad();
    if (!hasSession() || !m_services.fetchCoins) {
        m_symbolsLoading = false;
        m_symbolsFailed = true;
        notifyListeners();
        return tradeBookNothingToLoad();
    }
    m_symbolsFailed = false;
    auto busy = ui::BusyScope(ticket, m_symbolsLoading);
    notifyListeners();
    return ui::runLoad(
        std::move(busy), ticket, "Trade symbols could not be loaded: ", [this] { return m_services.fetchCoins(); },
        [this](json::Array coins) {
            m_symbols = tradeSymbolsOfCoins(coins);
            m_symbolsLoading = false;
            notifyListeners();
        },
        [this](const std::exception &) {
            // Unlike the listing, which keeps its rows, a failed coin load empties the symbols.
            m_symbols.clear();
            m_symbolsLoading = false;
            m_symbolsFailed = true;
            notifyListeners();
        });
}

// Advancing without starting a load is enough: the reply in flight finds its ticket outdated and
// `apply` is not called.
void TradeBookState::dropPrefill() { m_prefills.next(); }

QCoro::Task<void> TradeBookState::prefillFromLastTrade(QString symbol, std::function<void(const LeveragePrefill &)> apply)
{
    if (!hasSession())
        return tradeBookNothingToLoad();
    const ui::Generation::Ticket ticket = nextLoad(m_prefills);
    TradeListQuery query;
    query.companyScope = companyScope();
    // Copied, not moved, because the reply handler needs the symbol again.
    query.symbol = symbol;
    query.status = QStringLiteral("all");
    query.limit = 1;
    // A failure leaves the form's values as they are; no control waits on it.
    return ui::runLoad(
        ui::BusyScope(ticket, [](bool) {}), ticket, "Leverage prefill failed: ",
        [this, query] { return m_api->fetchStrategyTrades(query); },
        [symbol, apply = std::move(apply)](const json::Object &reply) {
            apply(leveragePrefillOf(readStrategyTradesReply(reply), symbol));
        });
}

QCoro::Task<StrategyTrade> TradeBookState::createTrade(NewTradeValues values)
{
    if (!m_api)
        throw api::FormatError(QStringLiteral("No client for the trade"));
    // The scope is read before the request suspends, and reading the reply afterwards touches no
    // member.
    const json::Object reply = co_await m_api->createSimulatedTrade(companyScope(), std::move(values));
    co_return readStrategyTrade(reply);
}

// ---- The trade editor ------------------------------------------------------------------------

QCoro::Task<void> TradeBookState::updateTrade(StrategyTrade trade, TradeUpdateDraft draft)
{
    if (!m_api)
        throw api::FormatError(QStringLiteral("No client for the trade"));
    // Nothing of the state is read after the await: the editor may be gone by then.
    co_await m_api->updateStrategyTrade(trade.id, companyScope(), std::move(draft));
}

// ---- The open trades tab ---------------------------------------------------------------------

QCoro::Task<std::optional<StrategyTrade>> TradeBookState::findOpenTrade(QString symbol, qint64 id)
{
    TradeListQuery query;
    query.companyScope = companyScope();
    query.symbol = symbol;
    query.status = QStringLiteral("open");
    if (!m_api)
        co_return std::nullopt;
    const json::Object reply = co_await m_api->fetchStrategyTrades(query);
    // With two open trades of one coin, each row edits its own.
    QList<StrategyTrade> candidates = readStrategyTradesReply(reply);
    for (StrategyTrade &candidate : candidates) {
        // If trades 7 and 9 of a coin are open, id 9 skips 7 and returns 9; once 9 is closed the
        // loop finds no match and the result is empty.
        if (candidate.id == id && candidate.symbol == symbol)
            co_return std::move(candidate);
    }
    co_return std::nullopt;
}

} // namespace trades
