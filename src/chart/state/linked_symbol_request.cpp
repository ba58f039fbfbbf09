#include "chart/state/linked_symbol_request.h"

#include "dashboard/pair_symbols.h"

namespace chart {

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol)
{
    return dashboard::settleLinkedCoinSwitch(request.pendingSymbol, request.previousSymbol, requestedSymbol, replySymbol);
}

} // namespace chart
