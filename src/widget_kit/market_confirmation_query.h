/*
 * Carries a small filter value into a QVariantMap and back. Writing stores sort and view as words
 * from the two name functions, and reading turns those words into enum values again, so both
 * directions must agree on the words and on the key constants. Reading starts from the home query
 * and overwrites the fields whose entries can be used.
 */
#pragma once
// The filter with which the market confirmation widget starts, and its map form (the workspace's
// view state, the full-screen page's): sort and view by the value's name. Plain data.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace widget_kit {

enum class MarketConfirmationSort { strongest, newest, symbol };
enum class MarketConfirmationView { summary, candidates };

// A default-made query has minimum 0 and sort strongest, unlike the home query with 3 and symbol,
// which is the one the map reader falls back to.
struct MarketConfirmationQuery {
    QString direction = QStringLiteral("ALL");
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
    int minimumSources = 0;
    MarketConfirmationSort sort = MarketConfirmationSort::strongest;
    // Nothing: the summary.
    std::optional<MarketConfirmationView> view;
    // Compares member by member, so a query without a view differs from one whose view is summary,
    // although both stand for the summary.
    friend bool operator==(const MarketConfirmationQuery &, const MarketConfirmationQuery &) = default;
};

inline MarketConfirmationQuery newMarketConfirmationQuery(QString direction, QString status, QString symbol, int minimumSources,
                                                          MarketConfirmationSort sort, std::optional<MarketConfirmationView> view)
{
    // Filled in the order the fields are declared. The first three are all QString, so reordering
    // them in the struct would still compile and swap their values.
    return {std::move(direction), std::move(status), std::move(symbol), minimumSources, sort, view};
}

// The query of the dashboard's own section and card: all coins, minimum 3, by symbol, no view.
inline MarketConfirmationQuery homeMarketConfirmationQuery()
{
    MarketConfirmationQuery q;
    q.minimumSources = 3;
    q.sort = MarketConfirmationSort::symbol;
    return q;
}

inline QString marketConfirmationSortName(MarketConfirmationSort sort)
{
    switch (sort) {
    case MarketConfirmationSort::strongest: return QStringLiteral("strongest");
    case MarketConfirmationSort::newest: return QStringLiteral("newest");
    // Leaves the switch for the return below, which also gives every path a result.
    case MarketConfirmationSort::symbol: break;
    }
    return QStringLiteral("symbol");
}

inline std::optional<MarketConfirmationSort> marketConfirmationSortNamed(const QString &name)
{
    // Searches through marketConfirmationSortName, so the words are spelled in one place. A new
    // sort must be added to this list too, or its name is written but not read back. The match is
    // exact: "Newest" gives nothing.
    for (MarketConfirmationSort s : {MarketConfirmationSort::strongest, MarketConfirmationSort::newest,
                                     MarketConfirmationSort::symbol}) {
        if (marketConfirmationSortName(s) == name)
            return s;
    }
    return std::nullopt;
}

inline QString marketConfirmationViewName(MarketConfirmationView view)
{
    return view == MarketConfirmationView::candidates ? QStringLiteral("candidates") : QStringLiteral("summary");
}

// An empty text gives nothing, which is how a map without the key reads back as a query without a
// view.
inline std::optional<MarketConfirmationView> marketConfirmationViewNamed(const QString &name)
{
    if (name == QLatin1String("summary"))
        return MarketConfirmationView::summary;
    if (name == QLatin1String("candidates"))
        return MarketConfirmationView::candidates;
    return std::nullopt;
}

// Shared by the writer and the reader. After a key is renamed, maps written under the old one fall
// back to the home value for that field.
inline constexpr char kConfirmationQueryDirection[] = "direction";
inline constexpr char kConfirmationQueryStatus[] = "status";
inline constexpr char kConfirmationQuerySymbol[] = "symbol";
inline constexpr char kConfirmationQueryMinimum[] = "minSources";
inline constexpr char kConfirmationQuerySort[] = "sort";
inline constexpr char kConfirmationQueryView[] = "view";

// direction, status, symbol, minSources, sort and view (when there is one) by their names.
inline QVariant marketConfirmationQueryToVariant(const MarketConfirmationQuery &query)
{
    QVariantMap map;
    map.insert(QLatin1String(kConfirmationQueryDirection), query.direction);
    map.insert(QLatin1String(kConfirmationQueryStatus), query.status);
    map.insert(QLatin1String(kConfirmationQuerySymbol), query.symbol);
    map.insert(QLatin1String(kConfirmationQueryMinimum), query.minimumSources);
    map.insert(QLatin1String(kConfirmationQuerySort), marketConfirmationSortName(query.sort));
    // Left out rather than written as summary, so that a query without a view comes back equal to
    // itself.
    if (query.view)
        map.insert(QLatin1String(kConfirmationQueryView), marketConfirmationViewName(*query.view));
    return map;
}

// The map back; what is missing or unreadable takes the home query's value (no map: the home query).
inline MarketConfirmationQuery marketConfirmationQueryFromVariant(const QVariant &value)
{
    MarketConfirmationQuery q = homeMarketConfirmationQuery();
    // A value that cannot be read as a map gives an empty one, so the lookups below all miss and
    // the home query stays.
    const QVariantMap map = value.toMap();
    const auto text = [&map](const char *key, QString &into) {
        const QVariant v = map.value(QLatin1String(key));
        // Takes real, non-empty strings and no converted values: a number 5 under "symbol" leaves
        // "ALL" in place.
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            into = v.toString();
    };
    text(kConfirmationQueryDirection, q.direction);
    text(kConfirmationQueryStatus, q.status);
    text(kConfirmationQuerySymbol, q.symbol);
    bool ok = false;
    // ok stays false for a missing or unreadable entry: the text "5" gives 5, while "abc" keeps
    // the home minimum of 3.
    const int minimum = map.value(QLatin1String(kConfirmationQueryMinimum)).toInt(&ok);
    if (ok)
        q.minimumSources = minimum;
    if (const auto sort = marketConfirmationSortNamed(map.value(QLatin1String(kConfirmationQuerySort)).toString()))
        q.sort = *sort;
    // Assigned without a check because the home query has no view to preserve.
    q.view = marketConfirmationViewNamed(map.value(QLatin1String(kConfirmationQueryView)).toString());
    return q;
}

} // namespace widget_kit
