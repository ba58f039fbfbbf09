#pragma once
// The order-book ladder beside the price scale: the feed's latest sample painted as depth bars
// over the visible price range, or, while the feed holds none, one status line of the order-book
// connection at the top right.
#include "chart/indicators/liquidity/liquidity_ladder_painter.h"
#include "chart/indicators/liquidity/liquidity_settings.h"

#include <QPointer>
#include <QWidget>

namespace market {
class OrderBookLiquidityFeed;
}

namespace chart {

// The width of the painted ladder, at the right of the widget's room.
inline constexpr double kLadderPaintWidth = 96;

class LiquidityLadder : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPaintKey[] = "liquidity-ladder-paint";
    static constexpr char kStatusKey[] = "liquidity-ladder-status";

    explicit LiquidityLadder(QWidget *parent = nullptr);

    void setFeed(market::OrderBookLiquidityFeed *feed);
    void setSettings(indicators::LiquiditySettingsPtr settings);
    // Prices at the bottom and the top edge.
    void setPriceRange(double min, double max);

    // True while the latest sample is painted; false while the status line shows.
    bool paintsLadder() const;
    // The status line's text; empty while the ladder is painted.
    QString statusText() const;
    // The painter of the next paint (for tests).
    indicators::LiquidityLadderPainter currentPainter() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFeedChanged();

    QPointer<market::OrderBookLiquidityFeed> m_feed;
    QMetaObject::Connection m_feedConnection;
    indicators::LiquiditySettingsPtr m_settings;
    double m_priceMin = 0;
    double m_priceMax = 0;
};

} // namespace chart
