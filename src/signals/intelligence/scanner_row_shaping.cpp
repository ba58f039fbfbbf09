/*
 * Filters, ranks and cuts the rows of a reply, once for raw JSON objects and once for parsed
 * records. Both leaderboard overloads run through one ranking step that returns positions, so each
 * maps them back to its own rows and the two agree on order. The rotation rows depend on that
 * ranking too: they are kept by the coins left in the limited leaderboard. A filter set to "ALL"
 * is switched off. Row lists are pointers into the caller's data, which must outlive them, while
 * funnels are returned by value.
 */
#include "signals/intelligence/scanner_row_shaping.h"
#include "signals/intelligence/scanner_export.h"

#include "signals/intelligence/scanner_intelligence_types.h"

#include <QSet>

#include <algorithm>

namespace sig {

namespace row_shaping_parts {

// "ALL" passes before the member is read, so a row without a usable symbol stays in the unfiltered
// list. Otherwise the match is exact, including case.
bool passesSymbol(const json::Object &row, const QString &filter)
{
    return filter == QLatin1String("ALL") || memberText(row, "symbol") == filter;
}

// The count an event filter asks for, by its member; nothing for "ALL" and unknown events.
struct EventCount {
    const char *key = nullptr;
    // Null means that no count is asked for. It has to be tested before `row.*field`, because
    // going through a null member pointer is undefined.
    qint64 ScannerLeaderRow::*field = nullptr;
};
EventCount eventCount(const QString &event)
{
    if (event == QLatin1String("EARLY"))
        return {"early_count", &ScannerLeaderRow::earlyCount};
    if (event == QLatin1String("WATCH"))
        return {"watch_count", &ScannerLeaderRow::watchCount};
    if (event == QLatin1String("BREAKOUT"))
        return {"breakout_count", &ScannerLeaderRow::breakoutCount};
    if (event == QLatin1String("CONFIRMED"))
        return {"confirmed_count", &ScannerLeaderRow::confirmedCount};
    if (event == QLatin1String("FAILED"))
        return {"failed_count", &ScannerLeaderRow::failedCount};
    return {};
}

// Any sort name not listed, the default "opportunity" among them, ranks by confirmedRank. The JSON
// leaderboardRows fills its fields by the same cases, so a new sort needs a branch in both places
// or it ranks on a field that was never read.
double sortValue(const ScannerLeaderRow &row, const QString &sort)
{
    if (sort == QLatin1String("confidence"))
        return row.confidence;
    if (sort == QLatin1String("stability"))
        return row.stability;
    if (sort == QLatin1String("breakout"))
        return row.breakoutRank;
    return row.confirmedRank;
}

// The positions in `leaders` of the rows that pass the filters, in the order shown.
std::vector<size_t> rankedLeaders(const std::vector<ScannerLeaderRow> &leaders, const ScannerRowFilters &filters, bool limited)
{
    // The position travels with its sort value, so the records themselves never move and the
    // callers can map the result back.
    struct Ranked {
        size_t index;
        double value;
    };
    const bool anyDirection = filters.directionFilter == QLatin1String("ALL");
    const EventCount event = eventCount(filters.eventFilter);
    std::vector<Ranked> ranked;
    for (size_t i = 0; i < leaders.size(); ++i) {
        const ScannerLeaderRow &row = leaders[i];
        if (filters.rotationSymbolFilter != QLatin1String("ALL") && row.symbol != filters.rotationSymbolFilter)
            continue;
        if (!anyDirection && row.direction != filters.directionFilter)
            continue;
        if (row.confidence < filters.minimumConfidence)
            continue;
        // An event filter keeps a row with a count of at least 1.
        if (event.field && row.*event.field <= 0)
            continue;
        ranked.push_back({i, sortValue(row, filters.leaderSort)});
    }
    // Higher values come first, equal values go by symbol, and rows equal in both keep the reply's
    // order. Values 5, 7, 5 with symbols B, A, A give the positions 1, 2, 0.
    std::stable_sort(ranked.begin(), ranked.end(), [&leaders](const Ranked &a, const Ranked &b) {
        if (a.value != b.value)
            return a.value > b.value;
        return leaders[a.index].symbol < leaders[b.index].symbol;
    });
    // The cut follows the filters and the sort, so it drops the lowest ranked: of 20 passing rows
    // a limit of 12 keeps the first 12. A limit of 0 leaves none and a negative one means no cut.
    if (limited && filters.leaderLimit >= 0 && ranked.size() > size_t(filters.leaderLimit))
        ranked.resize(size_t(filters.leaderLimit));
    std::vector<size_t> order;
    order.reserve(ranked.size());
    for (const Ranked &r : ranked)
        order.push_back(r.index);
    return order;
}

// Only the coin filter narrows these lists; direction, event and confidence filters have no effect
// here. The order of the reply is kept.
ScannerRows bySymbol(const json::Value *list, const QString &filter)
{
    ScannerRows rows = rowList(list);
    if (filter == QLatin1String("ALL"))
        return rows;
    std::erase_if(rows, [&](const json::Object *row) { return !passesSymbol(*row, filter); });
    return rows;
}

} // namespace row_shaping_parts

using namespace row_shaping_parts;

ScannerRows leaderboardRows(const json::Object &reply, const ScannerRowFilters &filters, bool limited)
{
    // Only what the filters and the sort read.
    const EventCount event = eventCount(filters.eventFilter);
    const ScannerRows all = rowList(reply.if_contains("leaderboard"));
    // Runs parallel to `all`: leaders[i] is read from all[i], which is what lets a ranked position
    // pick the JSON row below.
    std::vector<ScannerLeaderRow> leaders(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const json::Object &row = *all[i];
        ScannerLeaderRow &read = leaders[i];
        read.symbol = memberText(row, "symbol");
        // Upper-cased before the comparison, so "bullish" in the reply matches the filter
        // "BULLISH". The overload for parsed records compares the direction as stored.
        if (filters.directionFilter != QLatin1String("ALL"))
            read.direction = memberText(row, "direction").toUpper();
        read.confidence = readDoubleOrZero(row, "confidence");
        if (event.field)
            read.*event.field = readIntOrZero(row, event.key);
        // Each branch fills the one field that sortValue returns for this sort. Confidence needs
        // no branch, since the confidence filter has already made it necessary to read.
        if (filters.leaderSort == QLatin1String("stability"))
            read.stability = readDoubleOrZero(row, "stability");
        else if (filters.leaderSort == QLatin1String("breakout"))
            read.breakoutRank = readDoubleOrZero(row, "breakout_count");
        else if (filters.leaderSort != QLatin1String("confidence"))
            read.confirmedRank = readDoubleOrZero(row, "confirmed_count");
    }
    ScannerRows rows;
    for (const size_t index : rankedLeaders(leaders, filters, limited))
        rows.push_back(all[index]);
    return rows;
}

// The pointers refer to elements of `leaders`, so they dangle once that vector is destroyed or
// reallocated.
std::vector<const ScannerLeaderRow *> leaderboardRows(const std::vector<ScannerLeaderRow> &leaders,
                                                      const ScannerRowFilters &filters, bool limited)
{
    std::vector<const ScannerLeaderRow *> rows;
    for (const size_t index : rankedLeaders(leaders, filters, limited))
        rows.push_back(&leaders[index]);
    return rows;
}

// The coin, direction, event and confidence filters all act here through the leaderboard. A limit
// of 12 therefore allows at most 12 coins, but any number of readings for each, in the order of
// the reply.
ScannerRows rotationRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    QSet<QString> symbols;
    for (const json::Object *row : leaderboardRows(reply, filters, true))
        if (const std::optional<QString> symbol = json::textOf(row->if_contains("symbol")))
            symbols.insert(*symbol);
    ScannerRows rows = rowList(reply.if_contains("rotation"));
    std::erase_if(rows, [&](const json::Object *row) {
        const std::optional<QString> symbol = json::textOf(row->if_contains("symbol"));
        // A reading whose symbol is not text cannot be tied to a leaderboard coin and is dropped.
        return !symbol || !symbols.contains(*symbol);
    });
    return rows;
}

json::Object funnelData(const json::Object &reply, const ScannerRowFilters &filters)
{
    // "ALL" reads the market-wide member, a coin its entry in the per-coin object. A missing or
    // non-object value at either place gives an empty object.
    if (filters.rotationSymbolFilter == QLatin1String("ALL")) {
        const json::Value *funnel = reply.if_contains("funnel");
        return funnel && funnel->is_object() ? funnel->get_object() : json::Object();
    }
    const json::Value *bySymbol = reply.if_contains("funnel_by_symbol");
    if (!bySymbol || !bySymbol->is_object())
        return {};
    QByteArray storage;
    const json::Value *funnel = bySymbol->get_object().if_contains(json::sv(filters.rotationSymbolFilter, storage));
    return funnel && funnel->is_object() ? funnel->get_object() : json::Object();
}

ScannerFunnel funnelData(const ScannerFunnelSection &section, const ScannerRowFilters &filters)
{
    if (filters.rotationSymbolFilter == QLatin1String("ALL"))
        return section.market;
    // The first entry of a coin, as the reply's object lookup finds it.
    for (const auto &[symbol, funnel] : section.bySymbol)
        if (symbol == filters.rotationSymbolFilter)
            return funnel;
    return {};
}

ScannerRows confluenceRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    return bySymbol(reply.if_contains("confluence"), filters.rotationSymbolFilter);
}

std::vector<const ScannerConfluenceRow *> confluenceRows(const ScannerConfluenceSection &section, const ScannerRowFilters &filters)
{
    const QString &coin = filters.rotationSymbolFilter;
    std::vector<const ScannerConfluenceRow *> rows;
    // A row without a symbol compares as empty text, so it shows under "ALL" and disappears once a
    // coin is chosen.
    for (const ScannerConfluenceRow &row : section.rows)
        if (coin == QLatin1String("ALL") || row.symbol.value_or(QString()) == coin)
            rows.push_back(&row);
    return rows;
}

ScannerRows outcomeRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    return bySymbol(reply.if_contains("outcome_analytics"), filters.rotationSymbolFilter);
}

} // namespace sig
