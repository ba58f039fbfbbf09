#pragma once
// One simulated trade as a row of the trade listing: direction avatar, "symbol · direction ·
// leverage margin", the stop loss, take profit and trailing stop, and the status with the PnL.
#include "trades/book/trade_record.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace trades {

// "SL 95  TP 105", then "  TSL 98" when the trailing stop is given (not null).
QString tradeRowSubtitle(const StrategyTrade &trade);
// "BTC/USDT · LONG · 20x Isolated" (the margin word given by the caller's language).
QString tradeRowTitleText(const StrategyTrade &trade, const QString &isolated, const QString &cross);

class TradeListRow : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKeyPrefix[] = "trade-list-row-";  // followed by the trade's id
    static constexpr char kTitle[] = "trade-list-row-title";
    static constexpr char kSubtitle[] = "trade-list-row-subtitle";
    static constexpr char kStatus[] = "trade-list-row-status";
    static constexpr char kPnl[] = "trade-list-row-pnl";

    TradeListRow(const StrategyTrade &trade, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();
    void restyle();

    StrategyTrade m_trade;
    std::function<void()> m_onTap;
    QLabel *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_pnl = nullptr;
};

} // namespace trades
