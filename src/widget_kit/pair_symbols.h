#pragma once
// The forms of a coin symbol across the dashboard: the display pair ("BTC/USDT") in which symbols
// are shown and stored, the Va Zerud link form, and the plain trimmed upper-case text.
#include <QString>

#include <optional>

namespace widget_kit {

inline constexpr char kAllSymbols[] = "ALL";

// The one key by which two symbol texts are told to name the same coin: upper case, every "/"
// removed, a trailing "USDT" dropped when more is left ("SOL/USDT", "SOLUSDT" and "sol" give "SOL";
// "USDT" stays "USDT"). Blanks are kept: trim a text from the user first.
QString symbolMatchKey(const QString &symbol);
// Whether the text names a coin: not empty once trimmed and not "ALL" (the every-coin filter is
// no coin), whatever its case.
bool isConcreteSymbol(const std::optional<QString> &text);

// Trimmed and upper-cased; nothing for an absent or empty text.
std::optional<QString> normalizeSymbolText(const std::optional<QString> &text);

// The display pair: "ALL" and any text holding "/" stay as they are; "BTCUSDT" becomes
// "BTC/USDT"; any other text gets "/USDT" ("BTC" -> "BTC/USDT", "USDT" -> "USDT/USDT").
std::optional<QString> formatPairSymbol(const std::optional<QString> &text);
// formatPairSymbol, except that "ALL" gives nothing.
std::optional<QString> normalizeQuickPickSymbol(const std::optional<QString> &text);
// The Va Zerud link form: "ALL" gives ""; "" and texts with "/" stay; otherwise a trailing "USDT"
// is cut and "/USDT" appended to what remains ("USDT" alone stays "USDT").
QString chartPairSymbol(const QString &text);

// Settles a pending switch to the linked coin once the load that followed it has answered: takes
// `pendingSymbol` (the first load after a switch settles it, whatever it brought). When the load
// was the linked switch (`requestedSymbol` in display pair form is the pending coin) but the reply
// names another coin, gives `previousSymbol` to go back to (nothing when it is empty). `applied`
// tells whether the reply was for the pending coin.
std::optional<QString> settleLinkedCoinSwitch(std::optional<QString> &pendingSymbol, const std::optional<QString> &previousSymbol,
                                              const std::optional<QString> &requestedSymbol,
                                              const std::optional<QString> &replySymbol, bool *applied = nullptr);

} // namespace widget_kit
