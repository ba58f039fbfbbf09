#pragma once
// Settling a chart's pending linked-coin switch after the load that followed it (the linked coin is
// compared in the display pair form of widget_kit/pair_symbols.h).
#include "chart/state/linked_coin_interface.h"

#include <QString>

#include <optional>

namespace chart {

// Takes the pending symbol (the request is settled by the first load after it, whatever its
// outcome). When the load was the linked switch (`requestedSymbol` in display form equals the
// pending symbol) but the reply is for another coin, gives the symbol to go back to (the previous
// one, nothing when empty); nothing in every other case.
std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol);

} // namespace chart
