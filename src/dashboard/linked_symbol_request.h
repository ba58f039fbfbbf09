#pragma once
// Settling a widget's switch to the linked coin once the load that followed it has answered.
#include "dashboard/linked_coin_store.h"

#include <QString>

#include <functional>
#include <optional>

namespace dashboard {

// Takes the pending coin out of `request`: a request is settled by the first load after it,
// whatever that load brought. When the load was the linked switch (`requestedSymbol` in display
// pair form is the pending coin) but the reply names another coin, gives the widget's coin from
// before the switch to go back to (nothing when it was empty). When the reply is for the pending
// coin, calls `onApplied` with it. Nothing in every other case.
std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol,
                                                  const std::function<void(const QString &)> &onApplied = {});

} // namespace dashboard
