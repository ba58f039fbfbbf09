#pragma once
// The closed trades of a PnL report as a lazily painted list: a model over the report's trades and
// a delegate that paints one card per trade (symbol, side, leverage and margin; entry → exit and
// points; exit time and reason; the PnL and ROI at the end).
#include "trades/pnl/pnl_types.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace trades {

inline constexpr int kClosedTradeGap = 8;
inline constexpr int kClosedTradeWordGap = 6;

struct ClosedTradeWords {
    QString longWord, shortWord, isolated, cross, points, roi;
};

struct ClosedTradeText {
    QString symbol;        // every "/USDT" removed
    bool isShort = false;  // "SHORT"; any other direction reads as a long
    QString side;          // Long or Short
    QString leverage;      // "10x Isolated"
    QString prices;        // entry → exit, then the points
    QString exit;          // exit time, then the reason
    double pnl = 0;
    QString pnlText;
    std::optional<double> roi;
    QString roiText;       // "ROI +5.00%" when the trade has one
};

ClosedTradeText closedTradeTextOf(const ClosedTrade &trade, const ClosedTradeWords &words);

class ClosedTradesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // The report's trades, in reply order (a shared copy of the list).
    void setTrades(const QList<ClosedTrade> &trades);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const ClosedTrade &tradeAt(int row) const { return m_trades.at(row); }

private:
    QList<ClosedTrade> m_trades;
};

class ClosedTradeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `words` gives the texts in the language in force.
    ClosedTradeDelegate(const ClosedTradesModel &model, std::function<ClosedTradeWords()> words, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static int rowHeight();

private:
    const ClosedTradesModel &m_model;
    std::function<ClosedTradeWords()> m_words;
};

} // namespace trades
