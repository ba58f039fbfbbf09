#pragma once
// The coin linked across the dashboard's widgets, as a hosted widget reaches it: the coin a user
// picked in one widget, which the others follow while coin linking is on. This is the one route
// for widgets (the chart included); the shared quick picks see the same store through their thin
// view ui::CoinLinkSource (ui/widgets/coin_link.h). The dashboard's LinkedCoinStore implements
// both; a widget without a source never switches coins on its own.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace widget_kit {

// A widget's pending switch to the linked coin: the linked coin it was handed (display pair) and
// its own coin before the switch (trimmed).
struct LinkedSymbolRequest {
    std::optional<QString> pendingSymbol;
    std::optional<QString> previousSymbol;
};

class LinkedCoinSource {
public:
    virtual ~LinkedCoinSource() = default;

    virtual bool linkingEnabled() const = 0;
    // The linked coin in display pair form ("BTC/USDT"), or nothing; never "ALL".
    virtual const std::optional<QString> &linkedSymbol() const = 0;
    // True for a few seconds after a view was set to all coins: no widget follows the linked coin then.
    virtual bool isLinkedCoinSuspended() const = 0;
    // Once the store has loaded: when linking is on, the store is not suspended and the linked coin
    // differs from `currentSymbol` in display pair form, records both in `request` and gives the
    // linked coin; otherwise nothing, and `request` is left as it is. `request` must outlive the call.
    virtual QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(LinkedSymbolRequest &request,
                                                                        std::optional<QString> currentSymbol) = 0;
    // A coin the user picked in the widget; "ALL" and blanks never become the linked coin.
    virtual void setLinkedCoin(const QString &symbol) = 0;
};

// Settles a widget's pending switch once the load that followed it has answered: the request is
// settled by the first load after it, whatever that load brought. When the load was the linked
// switch (`requestedSymbol` in display pair form is the pending coin) but the reply names another
// coin, gives the widget's coin from before the switch to go back to (nothing when it was empty).
// When the reply is for the pending coin, calls `onApplied` with it. Nothing in every other case.
std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol,
                                                  const std::function<void(const QString &)> &onApplied = {});

} // namespace widget_kit
