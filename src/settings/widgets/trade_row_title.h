#pragma once
// The title of a trade row in every table that lists trades: the title text, followed by a
// premium badge ("Premium Trade") when the trade has no signal candle time (a trade placed by
// hand). One painter serves the widget and the cells of item views, so a table draws the title
// without a widget per cell.
#include "core/json.h"

#include <QWidget>

class QPainter;

namespace settings {

inline constexpr int kTradeBadgeGap = 4;
inline constexpr int kTradeBadgeSize = 16;

// A trade without `signal_candle_time` (absent, null or empty).
bool isManualTrade(const json::Object &trade);

struct TradeRowTitleLook {
    QString title;
    bool manual = false;
    QColor textColor;
};

// The width the title and its badge take in `font`.
int tradeRowTitleWidth(const QFont &font, const TradeRowTitleLook &look);
// Paints the title (elided to `rect`) and the badge, vertically centred; gives the badge's
// rectangle (empty without one) for its tooltip.
QRect paintTradeRowTitle(QPainter &painter, const QRect &rect, const QFont &font, const TradeRowTitleLook &look);

class TradeRowTitle : public QWidget {
    Q_OBJECT
public:
    TradeRowTitle(const QString &title, const json::Object &trade, QWidget *parent = nullptr);

    bool isManual() const { return m_look.manual; }
    QString badgeToolTip() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    TradeRowTitleLook m_look;
    QRect m_badge;
};

} // namespace settings
