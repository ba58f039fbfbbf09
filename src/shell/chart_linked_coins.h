#pragma once
// The dashboard's linked coin as the chart sees it: Va Zerud publishes the coins chosen in its
// tabs and follows the coin picked in other dashboard widgets through this adapter.
#include "chart/state/linked_coin_interface.h"
#include "dashboard/linked_coin_store.h"

namespace shell {

class ChartLinkedCoins : public chart::LinkedCoinSource {
public:
    explicit ChartLinkedCoins(dashboard::LinkedCoinStore &store) : m_store(store) {}

    bool linkingEnabled() const override { return m_store.linkingEnabled(); }
    std::optional<QString> linkedSymbol() const override { return m_store.linkedSymbol(); }
    bool isLinkedCoinSuspended() const override { return m_store.isLinkedCoinSuspended(); }
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(chart::LinkedSymbolRequest &request,
                                                                std::optional<QString> currentSymbol) override
    {
        dashboard::LinkedSymbolRequest inner;
        auto task = m_store.pendingLinkedCoinSwitch(inner, currentSymbol.value_or(QString()));
        std::optional<QString> next = co_await std::move(task);
        if (next) {
            request.pendingSymbol = inner.linkedSymbol;
            request.previousSymbol = inner.screenSymbol;
        }
        co_return next;
    }
    void setLinkedCoin(const QString &symbol) override { m_store.setLinkedCoin(symbol); }

private:
    dashboard::LinkedCoinStore &m_store;
};

} // namespace shell
