#pragma once
// The wide chart's side panel: the watch list of the chart's coins with live prices and 24-hour
// changes (sortable by symbol, price or change; a row switches the chart to its coin), the
// selected coin's 24-hour figures, and its order book and latest trades. The panel
// keeps the shared ticker store subscribed to its coins, holds the selected coin's order-book and
// large-trades feeds (without fast updates) and repaints every 500 ms while it holds one.
#include "chart/model/chart_preferences.h"
#include "market_data/fallback_ticker_cache.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace market {
class LargeTradesFeed;
class OrderBookLiquidityFeed;
class SharedTickerStore;
}
namespace platform {
class PreferenceStore;
}

namespace chart {

class LargeTradesFeedRegistry;
class LiquidityFeedRegistry;

inline constexpr std::chrono::milliseconds kWatchPanelRepaint{500};

// "BTC" for "BTC/USDT", "BTCUSDT" or "btc/usdt:USDT".
QString watchListBaseSymbol(const QString &symbol);
// (last − open) / open × 100; none without a ticker or with an open price of 0.
std::optional<double> tickerPercentChange(const std::optional<market::MarketTicker> &ticker);
// "—" for none, else "+1.23%" / "-0.50%" ("+" for 0 too).
QString formatPercentChange(std::optional<double> percent);

using TickerLookup = std::function<std::optional<market::MarketTicker>(const QString &symbol)>;
// The symbols in display order: as given without a sort column; otherwise by base symbol, last
// price or change, symbols without a value after the others whatever the direction, ties in
// their listed order.
QStringList sortedWatchListSymbols(const QStringList &symbols, const WatchListSort &sort, const TickerLookup &ticker);

struct WatchListPanelParams {
    QStringList symbols;  // the payload's available symbols
    std::optional<QString> currentSymbol;
    QStringList coinTabs;
    std::function<void(const QString &)> onSelect;
    std::function<void()> onHide;
};

class WatchListRow;
class WatchListSortHeader;
class OrderBookPanel;
class LatestTradesPanel;

class WatchListPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr char kKey[] = "my-chart-watch-panel";
    static constexpr char kExpand[] = "my-chart-watch-list-expand";
    static constexpr char kHide[] = "my-chart-watch-panel-hide";
    static constexpr char kScroll[] = "my-chart-watch-panel-scroll";
    static constexpr char kList[] = "my-chart-watch-list";
    static constexpr char kEmpty[] = "my-chart-watch-list-empty";
    static constexpr char kSelectedCoin[] = "my-chart-selected-coin";
    static constexpr char kSelectedPrice[] = "my-chart-selected-price";
    static constexpr char kOrderBook[] = "my-chart-order-book";
    static constexpr char kLatestTrades[] = "my-chart-latest-trades";
    // "my-chart-watch:" + the symbol as listed.
    static QString rowKey(const QString &symbol);
    // "my-chart-watch-sort:" + the column's name.
    static QString sortKey(WatchListSortColumn column);

    WatchListPanel(market::SharedTickerStore &tickers, platform::PreferenceStore &preferences,
                   LiquidityFeedRegistry *liquidityFeeds, LargeTradesFeedRegistry *largeTradesFeeds,
                   WatchListPanelParams params, QWidget *parent = nullptr);
    ~WatchListPanel() override;

    // New inputs: the ticker subscription follows them; a new current symbol moves the feeds.
    void updateParams(WatchListPanelParams params);

    bool expanded() const { return m_expanded; }
    const WatchListSort &sort() const { return m_sort; }
    QStringList displayedSymbols() const;
    market::OrderBookLiquidityFeed *liquidityFeed() const { return m_liquidityFeed; }
    market::LargeTradesFeed *largeTradesFeed() const { return m_largeTradesFeed; }
    OrderBookPanel *orderBookPanel() const { return m_bookPanel; }
    LatestTradesPanel *latestTradesPanel() const { return m_tradesPanel; }
    bool repaintTimerActive() const { return m_refreshTimer.isActive(); }
    // How many rows, from the top of the display order, exist as widgets (the others are built as
    // the list scrolls to them).
    int builtRowCount() const;
    int repaintCount() const { return m_repaints; }

    // The tap on a column title: the next sort, saved at once.
    void onWatchListSortTap(WatchListSortColumn column);
    void toggleWatchListExpanded();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void subscribeWatchListTickers();
    int watchRowHeight() const;
    void placeBuiltRows();
    void buildRowsUpTo(int count);
    void buildVisibleRows();
    void acquireWatchFeeds(const std::optional<QString> &symbol);
    void releaseWatchFeeds();
    void applyWatchListPreferences();
    void rebuildRows();
    void refreshTickers();
    void refreshTickerHeader();
    void applyExpanded();
    void retranslate();
    void restyle();

    // The run's context may go before the panel when the application ends.
    QPointer<market::SharedTickerStore> m_tickers;
    platform::PreferenceStore &m_preferences;
    QPointer<LiquidityFeedRegistry> m_liquidityFeeds;
    QPointer<LargeTradesFeedRegistry> m_largeTradesFeeds;
    WatchListPanelParams m_params;
    bool m_expanded = false;
    WatchListSort m_sort;
    market::OrderBookLiquidityFeed *m_liquidityFeed = nullptr;
    market::LargeTradesFeed *m_largeTradesFeed = nullptr;
    QTimer m_refreshTimer;
    int m_repaints = 0;

    QLabel *m_title;
    QToolButton *m_expandButton;
    QToolButton *m_hideButton;
    QScrollArea *m_outerScroll;
    QVBoxLayout *m_contentLayout;
    QWidget *m_listBody;
    std::map<WatchListSortColumn, WatchListSortHeader *> m_sortHeaders;
    QLabel *m_empty;
    QScrollArea *m_rowsScroll;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QSpacerItem *m_rowsSpacer;
    int m_builtRows = 0;
    std::map<QString, WatchListRow *> m_rows;
    QStringList m_rowOrder;
    QWidget *m_tickerHeader;
    QLabel *m_selectedSymbol;
    QLabel *m_selectedPrice;
    QLabel *m_selectedChange;
    QLabel *m_statLabels[3];
    QLabel *m_statValues[3];
    QWidget *m_orderBook;
    QWidget *m_latestTrades;
    OrderBookPanel *m_bookPanel;
    LatestTradesPanel *m_tradesPanel;
};

} // namespace chart
