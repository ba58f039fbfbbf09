/*
 * Turns coin-status rows and candle replies into plain records and picks from them what the cards
 * show. Rows pass through readBriefRows into BriefRow values; indexRowsBySymbol then builds the
 * lookup on which the choice of the shown coin and of the other coins rests, while
 * rankCoinsForSide works on the rows directly. Candle replies take a separate path through
 * analyzeBriefCandles. No function here keeps state between calls.
 */
#include "analytics/structure/market_brief_rules.h"

#include "core/json_coercion.h"
#include "widget_kit/brief_sources.h"
#include "market_data/binance_access.h"

#include <algorithm>
#include <stdexcept>

namespace analytics {

QString briefRowSymbol(const json::Object &row)
{
    return json::compactText(json::find(row, QStringLiteral("symbol")));
}

BriefRow readBriefRow(const json::Object &row)
{
    BriefRow out;
    out.symbol = briefRowSymbol(row);
    const json::Value value(row);
    out.sides = widget_kit::briefSourceSides(value);
    // A source without a side holds an empty optional, which equals neither text and so counts for
    // nobody. Two LONG, one SHORT and three empty sides give longs 2 and shorts 1.
    for (const std::optional<QString> &side : out.sides) {
        if (side == QLatin1String("LONG"))
            ++out.counts.longs;
        else if (side == QLatin1String("SHORT"))
            ++out.counts.shorts;
    }
    return out;
}

std::vector<BriefRow> readBriefRows(const json::Value &rows)
{
    std::vector<BriefRow> out;
    if (!rows.is_array())
        return out;
    // An upper bound: entries that are not objects are skipped below.
    out.reserve(rows.get_array().size());
    for (const json::Value &row : rows.get_array())
        if (row.is_object())
            out.push_back(readBriefRow(row.get_object()));
    return out;
}

// A vector searched from the front, not a map, because the order of the rows has to survive:
// otherBriefCoins takes the first key that matches a pair. Rows A, B, A2 with A and A2 of one
// symbol give the entries A2, B.
BriefRowIndex indexRowsBySymbol(const std::vector<BriefRow> &rows)
{
    BriefRowIndex index;
    for (const BriefRow &row : rows) {
        const QString &symbol = row.symbol;
        if (symbol.isEmpty())
            continue;
        const auto at = std::find_if(index.begin(), index.end(), [&](const auto &entry) { return entry.first == symbol; });
        if (at != index.end())
            at->second = row;
        else
            index.emplace_back(symbol, row);
    }
    return index;
}

// The pointer leads into `index` itself, so it holds only as long as the index lives and is not
// changed.
const BriefRow *briefRowOf(const BriefRowIndex &index, const QString &symbol)
{
    for (const auto &[key, row] : index)
        if (key == symbol)
            return &row;
    return nullptr;
}

std::optional<QString> currentBriefCoin(const BriefRowIndex &index, const std::optional<QString> &preferred)
{
    // A preferred coin that has no row is passed over, not reported, and the next choice is tried.
    if (preferred && briefRowOf(index, *preferred))
        return preferred;
    const QString btc = QStringLiteral("BTC/USDT");
    if (briefRowOf(index, btc))
        return btc;
    // Must come before front() below, which needs at least one entry.
    if (index.empty())
        return std::nullopt;
    // The index is in row order, so the smallest key has to be searched for: SOL/USDT, ETH/USDT
    // gives ETH/USDT. This keeps the fallback the same when only the order of the rows changes.
    QString smallest = index.front().first;
    for (const auto &entry : index)
        if (entry.first < smallest)
            smallest = entry.first;
    return smallest;
}

int activeBriefAlerts(const QList<alerts::PriceAlert> &alerts, const QString &coin)
{
    // Both sides of the comparison go through the same conversion, so an alert and a coin written
    // differently still match when they convert to one pair.
    const QString pair = market::toUsdtPairSymbol(coin);
    return int(std::count_if(alerts.begin(), alerts.end(), [&](const alerts::PriceAlert &alert) {
        return alert.enabled && market::toUsdtPairSymbol(alert.symbol) == pair;
    }));
}

QStringList otherBriefCoins(const BriefRowIndex &index, const QString &coin, const QList<alerts::PriceAlert> &alerts,
                            const QStringList &recentCoins)
{
    // Alerts come first and so win the limited places. Disabled alerts count here too, unlike in
    // activeBriefAlerts.
    QStringList candidates;
    for (const alerts::PriceAlert &alert : alerts)
        candidates.append(alert.symbol);
    candidates.append(recentCoins);
    QStringList chosen;
    for (const QString &candidate : candidates) {
        // The limit is on chosen coins, not on candidates: one that is skipped uses up no place.
        if (chosen.size() >= kBriefOtherCoins)
            break;
        const QString pair = market::toUsdtPairSymbol(candidate);
        const auto at = std::find_if(index.begin(), index.end(),
                                     [&](const auto &entry) { return market::toUsdtPairSymbol(entry.first) == pair; });
        // The comparisons use the index's own key, not the candidate's spelling, so two spellings
        // of one pair are chosen once. `coin` therefore has to be given as it stands in the index.
        if (at == index.end() || at->first == coin || chosen.contains(at->first))
            continue;
        chosen.append(at->first);
    }
    return chosen;
}

QString briefCoinBase(const QString &symbol)
{
    // For "BTC/USDT" the slash is at 3 and "BTC" is returned.
    const qsizetype slash = symbol.indexOf(QLatin1Char('/'));
    return slash >= 0 ? symbol.left(slash) : symbol;
}

std::optional<BriefLevels> analyzeBriefCandles(const json::Object &reply, const QString &symbol)
{
    const json::Value *replySymbol = json::find(reply, QStringLiteral("symbol"));
    // The symbol must match exactly, without conversion to a pair, so that a reply for another
    // coin never supplies this coin's levels.
    if (!replySymbol || !replySymbol->is_string() || json::toQString(replySymbol->get_string()) != symbol)
        return std::nullopt;
    const json::Value *data = json::find(reply, QStringLiteral("data"));
    // Missing or null data is not an error: it leaves the lists empty and ends in the empty result
    // below. Only a value of another type throws, which the loading code in the view catches.
    if (data && !data->is_null() && !data->is_array())
        throw std::runtime_error("the candle data is not a list");
    std::vector<double> highs, lows, closes;
    if (data && data->is_array()) {
        const json::Array &candles = data->get_array();
        highs.reserve(candles.size());
        lows.reserve(candles.size());
        closes.reserve(candles.size());
        for (const json::Value &candle : candles) {
            if (!candle.is_object())
                continue;
            const json::Value *h = json::find(candle, QStringLiteral("high"));
            const json::Value *l = json::find(candle, QStringLiteral("low"));
            const json::Value *c = json::find(candle, QStringLiteral("close"));
            // A candle lacking one of the three numbers is dropped whole, so that the same
            // position in highs, lows and closes always means the same candle.
            if (!h || !l || !c || !h->is_number() || !l->is_number() || !c->is_number())
                continue;
            highs.push_back(h->to_number<double>());
            lows.push_back(l->to_number<double>());
            closes.push_back(c->to_number<double>());
        }
    }
    if (closes.empty())
        return std::nullopt;
    BriefLevels levels;
    // The close of the last usable candle, which need not be the last entry of the reply.
    levels.lastClose = closes.back();
    // Only zones of rank 1 are taken, and the first one found on each side is kept; later ones do
    // not replace it.
    for (const indicators::TestedZone &zone : indicators::TestedZoneFinder::find(highs, lows, closes)) {
        if (zone.rank != 1)
            continue;
        if (zone.isAbove && !levels.resistance)
            levels.resistance = zone;
        else if (!zone.isAbove && !levels.support)
            levels.support = zone;
    }
    const indicators::SwingLevels swings = indicators::SwingLevels::find(highs, lows);
    // A swing level already passed by the price is left out. With a last close of 100, a swing
    // high of 98 is dropped and a swing low of 95 is kept.
    if (swings.swingHigh && swings.swingHigh->price > levels.lastClose)
        levels.swingHigh = swings.swingHigh->price;
    if (swings.swingLow && swings.swingLow->price < levels.lastClose)
        levels.swingLow = swings.swingLow->price;
    return levels;
}

QString briefLevelsKey(const QString &symbol, const QString &timeframe)
{
    return symbol + QLatin1Char('|') + timeframe;
}

std::vector<RankedBriefCoin> rankCoinsForSide(const std::vector<BriefRow> &rows, const QString &side, int topLimit)
{
    // Any text other than "LONG" is ranked as the short side.
    const bool isLong = side == QLatin1String("LONG");
    std::vector<RankedBriefCoin> ranked;
    for (const BriefRow &row : rows) {
        const QString &symbol = row.symbol;
        if (symbol.isEmpty())
            continue;
        const BriefSideCounts counts = row.counts;
        const int agree = isLong ? counts.longs : counts.shorts;
        const int against = isLong ? counts.shorts : counts.longs;
        // Three longs against two shorts rank for LONG; two against two rank for neither side. As
        // the comparison is strict, no row can appear in both lists.
        if (agree >= 2 && agree > against)
            ranked.push_back({against, agree, row, symbol});
    }
    // Coins with agree/against of 4/1, 4/0 and 3/0 come out as 4/0, 4/1, 3/0. The symbol settles
    // full ties, so the order does not hang on the order of the rows.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedBriefCoin &a, const RankedBriefCoin &b) {
        if (a.agree != b.agree)
            return a.agree > b.agree;
        if (a.against != b.against)
            return a.against < b.against;
        return a.symbol < b.symbol;
    });
    // A negative limit keeps the whole list. The sign is tested before the cast, which would turn
    // a negative number into a huge one.
    if (topLimit >= 0 && ranked.size() > size_t(topLimit))
        ranked.resize(size_t(topLimit));
    return ranked;
}

} // namespace analytics
