#pragma once
// The two live boxes of the watch panel below the selected coin's figures: the order book (the
// asks above the last price, the bids below, each level with a bar of its share of the largest
// quantity shown) and the latest trades (the newest 60, fixed rows, device-local times). Both
// are painted and follow their feed when the panel repaints them; "…" until there is data.
#include <QString>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <deque>

namespace market {
class LargeTradesFeed;
class OrderBookLevels;
class OrderBookLiquidityFeed;
struct AggTrade;
}

namespace chart {

inline constexpr int kOrderBookMaxLevels = 20;
inline constexpr int kLatestTradesShown = 60;
inline constexpr int kTradeTimeColumnWidth = 64;

// "09:05:07": the device-local time of an instant, seconds cut off below.
QString formatTradeTime(qint64 epochMs);
// Levels per side for a box: 0 without levels, else floor((height − 4h) / h / 2) held to 1…20.
int orderBookLevelsPerSide(double availableHeight, double rowHeight, bool hasLevels);
// The row height of both boxes: 1.6 × the scaled 10 px font.
double depthRowHeight(const QWidget *context);

using PriceLevel = std::pair<double, double>;  // price, quantity

// The title and the two column names a depth box paints above its rows.
struct DepthPanelTitles {
    QString title, priceColumn, amountColumn;
};

class OrderBookPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "my-chart-order-book";

    explicit OrderBookPanel(QWidget *parent = nullptr);

    void setFeed(market::OrderBookLiquidityFeed *feed);
    // A book held elsewhere (a replay); the feed's book wins while a feed is set.
    void setBook(const market::OrderBookLevels *book);
    // The middle row: the selected coin's last price and its 24-hour change (none without a ticker).
    void setLastPrice(std::optional<double> price, std::optional<double> changePercent);
    void retranslate(const QString &title, const QString &priceColumn, const QString &amountColumn);

    // What the box shows at its current height (for tests and the accessible text).
    bool waiting() const;
    int levelsPerSide() const;
    // The asks top to bottom (highest first) and the bids top to bottom (best first).
    std::vector<PriceLevel> shownAsks() const;
    std::vector<PriceLevel> shownBids() const;
    QString middleText() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double bodyHeight() const;
    const market::OrderBookLevels *book() const;

    QPointer<market::OrderBookLiquidityFeed> m_feed;
    const market::OrderBookLevels *m_book = nullptr;
    std::optional<double> m_lastPrice;
    std::optional<double> m_change;
    DepthPanelTitles m_titles;
};

class LatestTradesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "my-chart-latest-trades";

    explicit LatestTradesPanel(QWidget *parent = nullptr);

    void setFeed(market::LargeTradesFeed *feed);
    // A trade queue held elsewhere (oldest first); the feed's queue wins while a feed is set.
    void setTradeQueue(const std::deque<market::AggTrade> *trades);
    void retranslate(const QString &title, const QString &priceColumn, const QString &amountColumn);

    // The newest 60 trades, newest first.
    std::vector<market::AggTrade> shownTrades() const;
    bool waiting() const;
    // The texts of one listed row: price, amount, time.
    static std::vector<QString> rowTexts(const market::AggTrade &trade);

protected:
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    const std::deque<market::AggTrade> *queue() const;

    QPointer<market::LargeTradesFeed> m_feed;
    const std::deque<market::AggTrade> *m_queue = nullptr;
    DepthPanelTitles m_titles;
    int m_scrollRows = 0;
};

} // namespace chart
