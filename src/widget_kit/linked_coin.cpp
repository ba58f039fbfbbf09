/*
 * Settles a widget's pending coin switch through settleLinkedCoinSwitch and hands the coin to the
 * callback when the reply was for it.
 */
#include "widget_kit/linked_coin.h"

#include "widget_kit/pair_symbols.h"

namespace widget_kit {

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol,
                                                  const std::function<void(const QString &)> &onApplied)
{
    // Copied first because settling empties request.pendingSymbol, while onApplied still needs the
    // coin afterwards.
    const std::optional<QString> pending = request.pendingSymbol;
    bool applied = false;
    std::optional<QString> back =
        settleLinkedCoinSwitch(request.pendingSymbol, request.previousSymbol, requestedSymbol, replySymbol, &applied);
    if (applied && onApplied)
        onApplied(*pending);
    return back;
}

} // namespace widget_kit
