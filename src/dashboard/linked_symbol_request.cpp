#include "dashboard/linked_symbol_request.h"

#include "dashboard/pair_symbols.h"

#include <utility>

namespace dashboard {

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol,
                                                  const std::function<void(const QString &)> &onApplied)
{
    const std::optional<QString> pending = std::exchange(request.linkedSymbol, std::nullopt);
    if (!pending)
        return std::nullopt;
    if (normalizeQuickPickSymbol(requestedSymbol) != pending)
        return std::nullopt;
    if (normalizeQuickPickSymbol(replySymbol) != pending) {
        if (request.screenSymbol && !request.screenSymbol->isEmpty())
            return request.screenSymbol;
        return std::nullopt;
    }
    if (onApplied)
        onApplied(*pending);
    return std::nullopt;
}

} // namespace dashboard
