#pragma once
// The forms of a coin symbol across the dashboard: the display pair ("BTC/USDT") in which symbols
// are shown and stored, the Va Zerud link form, and the plain trimmed upper-case text.
#include <QString>

#include <optional>

namespace dashboard {

inline constexpr char kAllSymbols[] = "ALL";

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

} // namespace dashboard
