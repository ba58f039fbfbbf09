/*
 * Settles a pending switch through settleLinkedCoinSwitch and reports an applied coin to the
 * caller's callback.
 */
#include "dashboard/linked_symbol_request.h"

#include "widget_kit/pair_symbols.h"

namespace dashboard {

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol,
                                                  const std::function<void(const QString &)> &onApplied)
{
    // Copied first because settling takes the coin out of the request, while onApplied still needs
    // it afterwards.
    const std::optional<QString> pending = request.linkedSymbol;
    bool applied = false;
    std::optional<QString> back = widget_kit::settleLinkedCoinSwitch(request.linkedSymbol, request.screenSymbol, requestedSymbol, replySymbol, &applied);
    if (applied && onApplied)
        onApplied(*pending);
    return back;
}

} // namespace dashboard
