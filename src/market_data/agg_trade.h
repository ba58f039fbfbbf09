#pragma once
// One Binance USD-M aggregate trade.
#include <QList>
#include <QMetaType>

#include <optional>

namespace market {

struct AggTrade {
    std::optional<qint64> id;  // aggregate trade id
    qint64 timeMs = 0;         // trade time, epoch ms
    double price = 0;          // > 0
    double quantity = 0;       // in the coin, > 0
    bool takerBuy = true;      // false when the buyer was the maker (a taker sell)
};
using AggTradeList = QList<AggTrade>;

} // namespace market

Q_DECLARE_METATYPE(market::AggTrade)
