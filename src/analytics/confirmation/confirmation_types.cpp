/*
 * Reads loosely typed JSON rows into numbers, texts and match keys, and builds the row lists and
 * symbol choices on top of these. Row lists start from confirmationRows, which hands out pointers
 * into the reply, so the reply must outlive them unchanged. Symbol filters are compared by match
 * key, while directions and statuses must equal the filter exactly; the filter text "ALL" switches
 * a test off. No function keeps state between calls.
 */
#include "analytics/confirmation/confirmation_types.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace analytics {

double parseDoubleOrZero(const json::Value *value) { return json::parseDoubleLoose(value); }

int toIntOrZero(const json::Value *value)
{
    // Clamped before the cast because the value is read as 64 bits: 3000000000 becomes 2147483647
    // instead of wrapping.
    const qint64 v = json::parseIntLoose(value);
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString confirmationSortText(const json::Value *value)
{
    // An absent value becomes a real text, which takes its place in the orders like any other.
    if (!value || value->is_null())
        return QStringLiteral("null");
    return json::compactText(value);
}

const json::Value *confirmationMember(const json::Object &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &it->value();
}

QString symbolMatchKey(const json::Value *value) { return widget_kit::symbolMatchKey(json::compactText(value)); }

QString formatConfirmationPair(const QString &symbol)
{
    QString text = symbol.trimmed().toUpper();
    if (text.isEmpty() || text.contains(QLatin1Char('/')))
        return text;
    // Only a longer text loses its "USDT": "btcusdt" becomes "BTC/USDT", while "USDT" alone has
    // length 4, stays whole and becomes "USDT/USDT".
    if (text.endsWith(QLatin1String("USDT")) && text.size() > 4)
        text.chop(4);
    return text + QStringLiteral("/USDT");
}

QString formatConfirmationPair(const json::Value *value) { return formatConfirmationPair(json::compactText(value)); }

QString formatConfirmationNumber(const json::Value *value)
{
    const double v = parseDoubleOrZero(value);
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("-");
    // The unrounded magnitude picks the decimals: 1.5 reads "1.50" and 0.25 reads "0.250000".
    return numtext::fixed(v, std::abs(v) >= 1 ? 2 : 6);
}

std::vector<const json::Object *> confirmationRows(const json::Object *reply)
{
    std::vector<const json::Object *> rows;
    if (!reply)
        return rows;
    const json::Array *data = json::array(json::find(*reply, QStringLiteral("data")));
    if (!data)
        return rows;
    rows.reserve(data->size());
    // Elements that are not objects are skipped, so the result can be shorter than the list.
    for (const json::Value &element : *data) {
        if (element.is_object())
            rows.push_back(&element.get_object());
    }
    return rows;
}

namespace {


// Exactly equal to the filter; an absent member never equals one.
bool confirmationCodeMatches(const json::Object &row, const char *key, const QString &filter)
{
    if (filter == QLatin1String("ALL"))
        return true;
    // A number or flag never matches, even when its text would equal the filter.
    const json::Value *v = confirmationMember(row, key);
    return v && v->is_string() && json::compactText(v) == filter;
}

} // namespace

bool matchesConfirmationFilters(const json::Object &row, const ConfirmationFilters &filters)
{
    if (!confirmationCodeMatches(row, "direction", filters.direction) || !confirmationCodeMatches(row, "status", filters.status))
        return false;
    return filters.symbol == QLatin1String("ALL")
           || symbolMatchKey(confirmationMember(row, "symbol")) == widget_kit::symbolMatchKey(filters.symbol);
}

// Every comparison is strict, so of two rows with equal keys neither goes first, as the sort
// algorithms demand. The newest order compares timestamps as text, which follows time only while
// all of them use one sortable format.
bool compareConfirmationRows(const json::Object &a, const json::Object &b, widget_kit::MarketConfirmationSort sort)
{
    switch (sort) {
    case widget_kit::MarketConfirmationSort::strongest:
        return parseDoubleOrZero(confirmationMember(a, "confluence_score")) > parseDoubleOrZero(confirmationMember(b, "confluence_score"));
    case widget_kit::MarketConfirmationSort::newest:
        return confirmationSortText(confirmationMember(a, "source_latest_at")) > confirmationSortText(confirmationMember(b, "source_latest_at"));
    case widget_kit::MarketConfirmationSort::symbol:
        break;
    }
    return confirmationSortText(confirmationMember(a, "symbol")) < confirmationSortText(confirmationMember(b, "symbol"));
}

// Applies the tests of matchesConfirmationFilters and the orders of compareConfirmationRows, but
// works out the filter's symbol key and each row's sort key once; a change to a rule belongs in
// both places.
std::vector<const json::Object *> filteredSortedRows(const json::Object *reply, const ConfirmationFilters &filters,
                                                     widget_kit::MarketConfirmationSort sort)
{
    std::vector<const json::Object *> rows = confirmationRows(reply);
    const bool anySymbol = filters.symbol == QLatin1String("ALL");
    const QString symbolKey = anySymbol ? QString() : widget_kit::symbolMatchKey(filters.symbol);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const json::Object *row) {
                                  return !confirmationCodeMatches(*row, "direction", filters.direction)
                                         || !confirmationCodeMatches(*row, "status", filters.status)
                                         || (!anySymbol && symbolMatchKey(confirmationMember(*row, "symbol")) != symbolKey);
                              }),
               rows.end());
    // Each row's key read once, not once per comparison.
    if (sort == widget_kit::MarketConfirmationSort::strongest) {
        std::vector<std::pair<double, const json::Object *>> keyed;
        keyed.reserve(rows.size());
        for (const json::Object *row : rows)
            keyed.emplace_back(parseDoubleOrZero(confirmationMember(*row, "confluence_score")), row);
        // Stable, so ties keep the reply's order: scores 80, 91, 80 for rows A, B, C give B, A, C.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = keyed[i].second;
        return rows;
    }
    const bool newest = sort == widget_kit::MarketConfirmationSort::newest;
    const char *key = newest ? "source_latest_at" : "symbol";
    std::vector<std::pair<QString, const json::Object *>> keyed;
    keyed.reserve(rows.size());
    for (const json::Object *row : rows)
        keyed.emplace_back(confirmationSortText(confirmationMember(*row, key)), row);
    if (newest)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].second;
    return rows;
}

QString confirmationRowIdentity(const json::Object &row)
{
    // Two rows with the same symbol and timeframe share one identity, so it cannot serve alone as
    // a unique key. ETHUSDT without a timeframe gives "market-confirmation:ETHUSDT:null".
    return QStringLiteral("market-confirmation:") + confirmationSortText(confirmationMember(row, "symbol")) + QLatin1Char(':')
           + confirmationSortText(confirmationMember(row, "timeframe"));
}

std::vector<const json::Object *> symbolFilteredRows(const json::Object *reply, const QString &symbolFilter)
{
    std::vector<const json::Object *> rows = confirmationRows(reply);
    if (symbolFilter == QLatin1String("ALL"))
        return rows;
    const QString key = widget_kit::symbolMatchKey(symbolFilter);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const json::Object *row) { return symbolMatchKey(confirmationMember(*row, "symbol")) != key; }),
               rows.end());
    return rows;
}

QStringList confirmationSymbolOptions(const json::Object *reply)
{
    std::vector<std::pair<QString, QString>> options;  // display pair, symbol
    QSet<QString> seen;
    for (const json::Object *row : confirmationRows(reply)) {
        const QString symbol = json::memberCompactText(*row, "symbol");
        // Duplicates are found by exact text, so "BTCUSDT" and "BTC/USDT" both stay, although they
        // share a display pair.
        if (symbol.isEmpty() || seen.contains(symbol))
            continue;
        seen.insert(symbol);
        options.emplace_back(formatConfirmationPair(symbol), symbol);
    }
    // The display pair only decides the order; the list returned holds the symbols as the reply
    // spells them.
    std::stable_sort(options.begin(), options.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    out.reserve(int(options.size()));
    for (const auto &option : options)
        out.append(option.second);
    return out;
}

QStringList confirmationBarSymbolOptions(const QStringList &options, const QString &symbolFilter)
{
    QStringList out = options;
    // "ALL" from confirmationShownSymbol means here that no option matched: with the one option
    // BTCUSDT and a filter on SOLUSDT, SOLUSDT goes to the end and stays selectable.
    if (symbolFilter != QLatin1String("ALL") && confirmationShownSymbol(options, symbolFilter) == QLatin1String("ALL"))
        out.append(symbolFilter);
    return out;
}

QString confirmationShownSymbol(const QStringList &options, const QString &symbolFilter)
{
    if (symbolFilter == QLatin1String("ALL"))
        return symbolFilter;
    const QString key = widget_kit::symbolMatchKey(symbolFilter);
    for (const QString &option : options) {
        // Gives back the option's spelling and not the filter's, so the result is an entry of the
        // list.
        if (widget_kit::symbolMatchKey(option) == key)
            return option;
    }
    return QStringLiteral("ALL");
}

} // namespace analytics
