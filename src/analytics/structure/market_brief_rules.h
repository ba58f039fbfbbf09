#pragma once
// The Market Brief's rules over the coin-status rows, the user's price alerts and a coin's
// candles: which coin "Your coin" shows, what the six widgets say about it, which other coins it
// offers, its nearest tested zones and swing levels, and the ranked coins of "Where to look next".
// Plain values and functions: the views in this folder draw what these return.
#include "alerts/price_alert.h"
#include "analytics/structure/market_brief_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace analytics {

inline constexpr int kBriefSourceCount = 6;
inline constexpr int kBriefOtherCoins = 5;
inline constexpr int kBriefShortList = 5;

// The coin rows by symbol in the order of the rows: rows without a symbol are skipped; a later row
// of the same symbol replaces the earlier one's value and keeps its place.
using BriefRowIndex = std::vector<std::pair<QString, BriefRow>>;
BriefRowIndex indexRowsBySymbol(const std::vector<BriefRow> &rows);
const BriefRow *briefRowOf(const BriefRowIndex &index QV_LIFETIMEBOUND, const QString &symbol);

// The coin "Your coin" shows: `preferred` (the linked coin with linking on, else the coin chosen
// on the card) when it is a key, else "BTC/USDT" when it is one, else the smallest key.
std::optional<QString> currentBriefCoin(const BriefRowIndex &index, const std::optional<QString> &preferred);


// Enabled alerts whose pair is the coin's.
int activeBriefAlerts(const QList<alerts::PriceAlert> &alerts, const QString &coin);

// Up to five other keys: the symbols of all alerts, then the recent coins, each matched by pair
// to the first key of that pair; never the coin itself, never twice.
QStringList otherBriefCoins(const BriefRowIndex &index, const QString &coin, const QList<alerts::PriceAlert> &alerts,
                            const QStringList &recentCoins);

// The text before the first "/" (the whole text without one).
QString briefCoinBase(const QString &symbol);

// The key of a coin's levels in the memo: "<symbol>|<timeframe>".
QString briefLevelsKey(const QString &symbol, const QString &timeframe);

struct RankedBriefCoin {
    int against = 0;
    int agree = 0;
    BriefRow row;
    QString symbol;
};
// The rows on which at least two widgets give `side` ("LONG" or "SHORT") and more give it than
// the other side: most agreeing first, then fewest against, then symbol; at most `topLimit`.
std::vector<RankedBriefCoin> rankCoinsForSide(const std::vector<BriefRow> &rows, const QString &side, int topLimit);

} // namespace analytics
