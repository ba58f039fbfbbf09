/*
 * Brings coin symbols into one display form and uses it to decide whether a linked switch has to
 * be undone after a load.
 */
#include "chart/linked_symbol_request.h"

#include <utility>

namespace chart {

std::optional<QString> formatPairSymbol(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed().toUpper();
    if (t.isEmpty())
        return std::nullopt;
    if (t == QLatin1String("ALL") || t.contains(QLatin1Char('/')))
        return t;
    // "BTCUSDT" has 7 characters, so the left 3 give "BTC/USDT". A bare "USDT" fails the length
    // test and becomes "USDT/USDT" below.
    if (t.endsWith(QLatin1String("USDT")) && t.size() > 4)
        return t.left(t.size() - 4) + QStringLiteral("/USDT");
    return t + QStringLiteral("/USDT");
}

std::optional<QString> normalizeQuickPickSymbol(const std::optional<QString> &text)
{
    std::optional<QString> pair = formatPairSymbol(text);
    if (pair && *pair == QLatin1String("ALL"))
        return std::nullopt;
    return pair;
}

std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol)
{
    // Emptied before any check, so each return below leaves the request settled.
    const std::optional<QString> pending = std::exchange(request.pendingSymbol, std::nullopt);
    if (!pending)
        return std::nullopt;
    // The pending symbol is compared as stored, so it must already be in display form.
    if (normalizeQuickPickSymbol(requestedSymbol) != pending)
        return std::nullopt;
    if (normalizeQuickPickSymbol(replySymbol) != pending) {
        if (request.previousSymbol && !request.previousSymbol->isEmpty())
            return request.previousSymbol;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace chart
