#pragma once
// Settling a chart's pending linked-coin switch after the load that followed it, and the display
// pair form of symbols ("BTC/USDT") that the linked coin is compared in.
#include "chart/linked_coin_interface.h"

#include <QString>

#include <optional>

namespace chart {

// Trimmed and upper-cased; nothing for an empty text; "ALL" and texts with "/" as they are; a text
// ending in "USDT" (longer than 4) gets "/USDT" in place of that ending; anything else "/USDT"
// appended.
std::optional<QString> formatPairSymbol(const std::optional<QString> &text);
// formatPairSymbol, with "ALL" giving nothing.
std::optional<QString> normalizeQuickPickSymbol(const std::optional<QString> &text);

// Takes the pending symbol (the request is settled by the first load after it, whatever its
// outcome). When the load was the linked switch (`requestedSymbol` in display form equals the
// pending symbol) but the reply is for another coin, gives the symbol to go back to (the previous
// one, nothing when empty); nothing in every other case.
std::optional<QString> consumeLinkedSymbolRequest(LinkedSymbolRequest &request, const std::optional<QString> &requestedSymbol,
                                                  const std::optional<QString> &replySymbol);

} // namespace chart
