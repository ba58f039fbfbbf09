/*
 * Brings coin symbol texts into the forms used for matching, display and links, and settles a
 * pending switch by comparing such forms. The formatters build on each other, from
 * normalizeSymbolText through formatPairSymbol to normalizeQuickPickSymbol, so a change to
 * trimming or casing also reaches settleLinkedCoinSwitch.
 */
#include "widget_kit/pair_symbols.h"

#include <utility>

namespace widget_kit {

namespace {
const QString kUsdtQuote = QStringLiteral("USDT");
const QString kUsdtPairSuffix = QStringLiteral("/USDT");
} // namespace

QString symbolMatchKey(const QString &symbol)
{
    QString key = symbol.toUpper();
    // Slashes go before the suffix test, so "SOL/USDT" and "SOLUSDT" are cut by the same step.
    key.remove(QLatin1Char('/'));
    if (key.endsWith(kUsdtQuote) && key.size() > kUsdtQuote.size())
        key.chop(kUsdtQuote.size());
    return key;
}

bool isConcreteSymbol(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const QString s = text->trimmed();
    return !s.isEmpty() && s.compare(QLatin1String(kAllSymbols), Qt::CaseInsensitive) != 0;
}

std::optional<QString> normalizeSymbolText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString s = text->trimmed().toUpper();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

std::optional<QString> formatPairSymbol(const std::optional<QString> &text)
{
    std::optional<QString> s = normalizeSymbolText(text);
    if (!s)
        return std::nullopt;
    // The slash test must come before the suffix test: "BTC/USDT" also ends in "USDT" and would
    // become "BTC//USDT".
    if (*s == QLatin1String(kAllSymbols) || s->contains(QLatin1Char('/')))
        return s;
    if (s->endsWith(kUsdtQuote) && s->size() > kUsdtQuote.size())
        return s->left(s->size() - kUsdtQuote.size()) + kUsdtPairSuffix;
    return *s + kUsdtPairSuffix;
}

std::optional<QString> normalizeQuickPickSymbol(const std::optional<QString> &text)
{
    std::optional<QString> pair = formatPairSymbol(text);
    if (pair && *pair == QLatin1String(kAllSymbols))
        return std::nullopt;
    return pair;
}

QString chartPairSymbol(const QString &text)
{
    const QString s = text.trimmed().toUpper();
    if (s == QLatin1String(kAllSymbols))
        return QString();
    if (s.isEmpty() || s.contains(QLatin1Char('/')))
        return s;
    const QString base = s.endsWith(kUsdtQuote) ? s.left(s.size() - kUsdtQuote.size()) : s;
    return base.isEmpty() ? s : base + kUsdtPairSuffix;
}

std::optional<QString> settleLinkedCoinSwitch(std::optional<QString> &pendingSymbol, const std::optional<QString> &previousSymbol,
                                              const std::optional<QString> &requestedSymbol,
                                              const std::optional<QString> &replySymbol, bool *applied)
{
    if (applied)
        *applied = false;
    // Emptied before any check, so each outcome leaves the switch settled and a second call gives
    // nothing.
    const std::optional<QString> pending = std::exchange(pendingSymbol, std::nullopt);
    // The pending coin is compared as it stands, so it must already be a display pair: a request
    // for "btcusdt" matches "BTC/USDT", but not a pending "BTC".
    if (!pending || normalizeQuickPickSymbol(requestedSymbol) != pending)
        return std::nullopt;
    // A reply without a symbol counts as another coin and also leads back to the previous one.
    if (normalizeQuickPickSymbol(replySymbol) != pending) {
        if (previousSymbol && !previousSymbol->isEmpty())
            return previousSymbol;
        return std::nullopt;
    }
    if (applied)
        *applied = true;
    return std::nullopt;
}

} // namespace widget_kit
