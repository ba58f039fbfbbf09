/*
 * Holds the starting direction, status, symbol, source minimum, sort order and view as one
 * comparable value, with a helper that builds it from all six.
 */
#pragma once
// The filter with which the market confirmation widget starts. Plain data.
#include <QString>

#include <optional>

namespace dashboard {

enum class MarketConfirmationSort { strongest, newest, symbol };
enum class MarketConfirmationView { summary, candidates };

struct MarketConfirmationQuery {
    QString direction = QStringLiteral("ALL");
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
    int minimumSources = 0;
    MarketConfirmationSort sort = MarketConfirmationSort::strongest;
    // Nothing: the summary.
    std::optional<MarketConfirmationView> view;
    friend bool operator==(const MarketConfirmationQuery &, const MarketConfirmationQuery &) = default;
};

inline MarketConfirmationQuery newMarketConfirmationQuery(QString direction, QString status, QString symbol, int minimumSources,
                                                          MarketConfirmationSort sort, std::optional<MarketConfirmationView> view)
{
    // The list fills the members in declaration order. Direction, status and symbol share one
    // type, so reordering them in the struct alone would still compile and swap their values.
    return {std::move(direction), std::move(status), std::move(symbol), minimumSources, sort, view};
}

} // namespace dashboard
