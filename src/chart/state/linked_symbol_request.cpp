/*
 * Settles a linked-coin switch by passing the request's two symbols, with the requested and
 * replied ones, to widget_kit and returning its answer unchanged.
 */
#include "chart/state/linked_symbol_request.h"

#include "widget_kit/pair_symbols.h"

namespace chart {

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol)
{
    return widget_kit::settleLinkedCoinSwitch(request.pendingSymbol, request.previousSymbol, requestedSymbol, replySymbol);
}

} // namespace chart
