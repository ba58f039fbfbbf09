#pragma once
// The price chart page: the dashboard's "Va Zerud" card and the full-screen chart workspace. It
// owns the chart's state and lays out, for the space it has, the chart header's place, the price
// panel and one slot per enabled sub-panel: a column that fills the body (the price panel takes
// its share of the height, up to three sub-panels the rest) or, in a short space, one scrolling
// column with the header. From 1000 px the page sits in the watch layout frame (market notice,
// coin tabs, the watch list's place or its show button).
#include "chart/model/chart_page_layout.h"
#include "chart/panels/panel_list.h"
#include "chart/panels/panel_slots.h"
#include "chart/state/chart_alerts_hooks.h"
#include "chart/state/price_chart_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace plot {
class PricePanelViewport;
class ZoomPanArea;
}

namespace ui {
class BusyRing;
class StickyHeaderScope;
class Card;
}

namespace chart {

class ChartCardHeader;
class CoinTabStrip;
class ChartHeader;
class PricePanel;
class LiquidityLadder;
class MarketSourceNotice;
class WatchListPanel;

struct PriceChartScreenParams {
    // True: the page fills the space it is given; false: the dashboard's card.
    bool workspace = false;
    // The card's host height (card mode).
    std::optional<double> hostHeight;
    std::function<void(bool)> onLoadingChanged;
    // The card header's actions; each may be none.
    std::function<void()> onOpenFullScreen;
    std::function<void()> onRemove;
    // The header's price-alert bell.
    ChartAlertAccess alerts;
};

class PriceChartScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kWorkspace[] = "price-fullscreen-workspace";
    static constexpr char kCard[] = "price-chart-card";
    static constexpr char kLoading[] = "price-chart-loading";
    static constexpr char kNoData[] = "price-chart-no-data";
    static constexpr char kHeaderPlace[] = "price-chart-header";
    static constexpr char kPanelsScroll[] = "price-action-panels-scroll";
    static constexpr char kPageScroll[] = "price-chart-page-scroll";
    static constexpr char kPanelsBackground[] = "price-chart-panels-background";
    static constexpr char kReorderablePanels[] = "price-reorderable-panels";
    static constexpr char kBottomRoom[] = "price-panels-bottom-room";
    static constexpr char kPanelsNoData[] = "price-panels-no-data";
    static constexpr char kEditBar[] = "price-edit-panels-bar";
    static constexpr char kEditDone[] = "price-edit-panels-done";
    static constexpr char kBackToTop[] = "price-back-to-top";
    static constexpr char kFullScreenPanel[] = "price-fullscreen-panel";
    static constexpr char kWatchLayout[] = "my-chart-watch-layout";
    static constexpr char kWatchNotice[] = "my-chart-market-notice";
    static constexpr char kCoinTabs[] = "my-chart-coin-tabs";
    static constexpr char kWatchPanel[] = "my-chart-watch-panel";
    static constexpr char kWatchShow[] = "my-chart-watch-panel-show";
    // A sub-panel's slot: "price-" + id + "-panel-slot".
    static QString panelSlotKey(const QString &panelId);

    static constexpr int kWatchLayoutMinWidth = 1000;
    static constexpr int kWatchPanelWidth = 280;

    PriceChartScreen(PriceChartServices services, PriceChartScreenParams params, QWidget *parent = nullptr);
    ~PriceChartScreen() override;

    PriceChartState &state() const { return *m_state; }
    PricePanel *pricePanel() const { return m_pricePanel; }
    bool isWorkspace() const { return m_params.workspace; }
    void setHostHeight(std::optional<double> height);

    // The panel ids shown: the panel order's enabled ids that need no sign-in.
    QStringList enabledPanelIds() const;
    const std::vector<PanelSlot> &panelSlots() const { return m_slots; }
    // The panels near enough to the scroll viewport to be built (all before the first layout).
    const QSet<QString> &visiblePanels() const { return m_visiblePanels; }
    // The reorderable list: the slot of the shown panel at `index`, and the move of one.
    QWidget *panelListItem(int index) const;
    void onReorderPanels(int oldIndex, int newIndex);
    plot::PricePanelViewport *panelsViewport() const { return m_viewport; }
    plot::ZoomPanArea *zoomPanArea() const { return m_zoomPanArea; }
    QScrollArea *panelsScroll() const { return m_scroll; }
    // Panel editing: the frames offer move and remove; ends with "Done" or without sub-panels.
    void setPanelEditMode(bool on);
    bool panelEditMode() const { return m_panelEditMode; }
    // One sub-panel over the whole viewport, the price panel kept alive offstage.
    void setFullScreenPanel(const std::optional<QString> &panelId);
    const std::optional<QString> &fullScreenPanel() const { return m_fullScreenPanel; }
    // Enters or leaves full screen from a panel's button: entering keeps the offsets of the scroll
    // views around the button, leaving restores them (clamped) after the frame.
    void togglePanelFullScreen(const QString &panelId, QWidget *button);
    // The watch list's place beside the chart (saved with the chart's preferences).
    void setWatchPanelShown(bool shown);
    ChartHeader *header() const { return m_header; }
    // Saves the chart area as a picture where the user chooses (the More menu's "Share").
    void shareChart();
    // The chart area a shared picture shows.
    QWidget *captureArea() const;
    // The live parts: the fall-back notice (none without the exchange's availability), the watch
    // list while it is shown beside a wide chart, and the depth ladder while a feed is held.
    MarketSourceNotice *marketNotice() const { return m_marketNotice; }
    WatchListPanel *watchList() const { return m_watchList; }
    LiquidityLadder *liquidityLadder() const { return m_ladder; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // The crosshair, the view or the live candle moved: the price panel and the built sub-panels
    // follow without a slot, a layout or a widget made again. False when the page is not built yet.
    bool updateInPlace(unsigned changes);
    PanelSlotContext panelSlotContext();
    void relayout();
    void layoutChart(const QRect &area);
    void layoutBody(const QRect &area);
    void syncPanelSlots(const QStringList &panels);
    // Builds the panels of the slots near the viewport and lets the others go (only the slots
    // whose nearness changed when `onlyChanged`).
    void refreshPanelSlots(bool onlyChanged);
    bool slotNearViewport(const QWidget *slot) const;
    void updateBackToTop();
    void scrollToTop();
    void retranslate();
    void restyle();
    QScrollArea *activeScroll() const;
    QWidget *buildPanelsArea(std::shared_ptr<QPointer<QWidget>> plotBox);
    std::optional<PanelScrollMetrics> panelScrollMetrics() const;
    void onPanelScroll();
    bool wide() const;
    void syncWatchList(bool shown);
    void layoutLadder();

    PriceChartScreenParams m_params;
    std::unique_ptr<PriceChartState> m_state;
    bool m_panelEditMode = false;
    std::optional<QString> m_fullScreenPanel;
    std::vector<PanelSlot> m_slots;
    QSet<QString> m_visiblePanels;
    bool m_compactColumn = false;
    bool m_hostScopeChecked = false;
    ui::StickyHeaderScope *m_mask = nullptr;  // in a workspace: the scope around the content

    ChartCardHeader *m_cardHeader = nullptr;
    ui::Card *m_card = nullptr;
    QWidget *m_content;        // what the page shows: loading, no data or the body
    QWidget *m_watchLayout;    // the frame from 1000 px
    QWidget *m_notice;
    CoinTabStrip *m_coinTabs;
    QWidget *m_watchPanel;
    QToolButton *m_watchShow;
    MarketSourceNotice *m_marketNotice = nullptr;
    WatchListPanel *m_watchList = nullptr;
    LiquidityLadder *m_ladder = nullptr;
    QPointer<market::SharedTickerStore> m_tickerStore;  // may go before the page when the run ends
    platform::PreferenceStore *m_preferences = nullptr;
    LiquidityFeedRegistry *m_liquidityFeeds = nullptr;
    LargeTradesFeedRegistry *m_largeTradesFeeds = nullptr;
    ui::BusyRing *m_loading;
    QLabel *m_noData;
    QWidget *m_body;
    QWidget *m_headerPlace;
    ChartHeader *m_header;
    std::function<QString()> m_appDisplayName;
    QScrollArea *m_scroll;
    QWidget *m_panelsBackground = nullptr;
    plot::ZoomPanArea *m_zoomPanArea = nullptr;
    plot::PricePanelViewport *m_viewport = nullptr;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    PricePanel *m_pricePanel;
    QLabel *m_panelsNoData;
    QWidget *m_editBar;
    QLabel *m_editIcon;
    QLabel *m_editText;
    QPushButton *m_editDone;
    QWidget *m_reorderable;
    QVBoxLayout *m_reorderableLayout;
    QWidget *m_bottomRoom;
    QWidget *m_fullScreenHolder;
    QVBoxLayout *m_fullScreenLayout;
    std::map<QString, QWidget *> m_slotWidgets;
    std::vector<SavedScrollOffset> m_savedScrollOffsets;
    QPushButton *m_backToTop;
    QPropertyAnimation *m_backToTopFade;
    QPropertyAnimation *m_scrollAnimation;
    bool m_backToTopShown = false;
    bool m_slotRefreshQueued = false;
};

} // namespace chart
