#pragma once
// What a chart needs of the dashboard's linked coin: the coin a user picked in one dashboard view,
// which the other views follow while coin linking is on. The dashboard's store implements it; a
// chart without one never switches coins on its own.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace chart {

// The pending linked-coin switch of one chart: the linked coin it just switched to (display pair)
// and its symbol before the switch (trimmed).
struct LinkedSymbolRequest {
    std::optional<QString> pendingSymbol;
    std::optional<QString> previousSymbol;
};

class LinkedCoinSource {
public:
    virtual ~LinkedCoinSource() = default;

    virtual bool linkingEnabled() const = 0;
    // The linked coin in display pair form ("BTC/USDT"), or nothing.
    virtual std::optional<QString> linkedSymbol() const = 0;
    // True for a few seconds after a view was set to all coins: no view follows the linked coin then.
    virtual bool isLinkedCoinSuspended() const = 0;
    // Once the store has loaded: when linking is on, the store is not suspended and the linked coin
    // differs from `currentSymbol` in display pair form, records both in `request` and gives the
    // linked coin; otherwise nothing, and `request` is left as it is.
    virtual QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(LinkedSymbolRequest &request,
                                                                        std::optional<QString> currentSymbol) = 0;
    // A coin the user picked in the chart (its coin tabs).
    virtual void setLinkedCoin(const QString &symbol) = 0;
};

} // namespace chart
