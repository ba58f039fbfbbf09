#include "signals/intelligence/scanner_row_shaping.h"

#include "signals/intelligence/scanner_intelligence_types.h"

#include <QSet>

#include <algorithm>

namespace sig {

namespace row_shaping_parts {

bool passesSymbol(const json::Object &row, const QString &filter)
{
    return filter == QLatin1String("ALL") || memberText(row, "symbol") == filter;
}

// The count an event filter asks for; nothing for "ALL" and unknown events.
const char *eventCountKey(const QString &event)
{
    if (event == QLatin1String("EARLY"))
        return "early_count";
    if (event == QLatin1String("WATCH"))
        return "watch_count";
    if (event == QLatin1String("BREAKOUT"))
        return "breakout_count";
    if (event == QLatin1String("CONFIRMED"))
        return "confirmed_count";
    if (event == QLatin1String("FAILED"))
        return "failed_count";
    return nullptr;
}

const char *sortKey(const QString &sort)
{
    if (sort == QLatin1String("confidence"))
        return "confidence";
    if (sort == QLatin1String("stability"))
        return "stability";
    if (sort == QLatin1String("breakout"))
        return "breakout_count";
    return "confirmed_count";
}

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
    struct Ranked {
        const json::Object *row;
        double value;
        QString symbol;
    };
    const char *eventKey = eventCountKey(filters.eventFilter);
    const char *orderKey = sortKey(filters.leaderSort);
    const bool anyDirection = filters.directionFilter == QLatin1String("ALL");
    std::vector<Ranked> ranked;
    for (const json::Object *row : rowList(reply.if_contains("leaderboard"))) {
        QString symbol = memberText(*row, "symbol");
        if (filters.rotationSymbolFilter != QLatin1String("ALL") && symbol != filters.rotationSymbolFilter)
            continue;
        if (!anyDirection && memberText(*row, "direction").toUpper() != filters.directionFilter)
            continue;
        if (readDoubleOrZero(*row, "confidence") < filters.minimumConfidence)
            continue;
        if (eventKey && readIntOrZero(*row, eventKey) <= 0)
            continue;
        ranked.push_back({row, readDoubleOrZero(*row, orderKey), std::move(symbol)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.value != b.value)
            return a.value > b.value;
        return a.symbol < b.symbol;
    });
    if (limited && filters.leaderLimit >= 0 && ranked.size() > size_t(filters.leaderLimit))
        ranked.resize(size_t(filters.leaderLimit));
    ScannerRows rows;
    rows.reserve(ranked.size());
    for (const Ranked &r : ranked)
        rows.push_back(r.row);
    return rows;
}

ScannerRows rotationRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    QSet<QString> symbols;
    for (const json::Object *row : leaderboardRows(reply, filters, true))
        if (const std::optional<QString> symbol = json::textOf(row->if_contains("symbol")))
            symbols.insert(*symbol);
    ScannerRows rows = rowList(reply.if_contains("rotation"));
    std::erase_if(rows, [&](const json::Object *row) {
        const std::optional<QString> symbol = json::textOf(row->if_contains("symbol"));
        return !symbol || !symbols.contains(*symbol);
    });
    return rows;
}

json::Object funnelData(const json::Object &reply, const ScannerRowFilters &filters)
{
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

ScannerRows confluenceRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    return bySymbol(reply.if_contains("confluence"), filters.rotationSymbolFilter);
}

ScannerRows outcomeRows(const json::Object &reply, const ScannerRowFilters &filters)
{
    return bySymbol(reply.if_contains("outcome_analytics"), filters.rotationSymbolFilter);
}

} // namespace sig
