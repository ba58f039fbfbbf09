#pragma once
// The open trades tab of Trends Info: the title with its guide button, Trade Listing and Place
// Trade for managers, Refresh (a ring while the dashboard loads), the simulated-trades notice and
// the table of the open trades the dashboard loaded. A symbol opens the trade's record over the
// dashboard body; a manager's trade number opens the close editor on the first open trade of that
// symbol. The tab holds no rows of its own: the dashboard owns them (TradesTab).
#include "trades/book/trade_book_services.h"
#include "ui/dialogs.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/open_trade_types.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace ui { class BusyRing; class Card; }
namespace widget_kit { class TradesTab; class WidgetKinds; }

namespace trades {

class OpenTradesTable;
class TradeBookState;

inline constexpr int kTradeDialogWideWindow = 700;  // from this window width a dialog, else the whole window
inline constexpr int kTradeDialogMaxWidth = 620;
inline constexpr double kTradeDialogHeightShare = 0.9;
inline constexpr int kTradeDialogInsetX = 40;
inline constexpr int kTradeDialogInsetY = 24;
inline constexpr int kOpenTradesMessageMs = 4000;
inline constexpr int kOpenTradesRingSize = 18;

bool isWideTradeWindow(int windowWidth);
// The wide dialog's rectangle in a window of `window`: centred, at most 620 px wide and 90 % high.
QRect tradeScreenDialogRect(QSize window);
// Shows a trade screen over the window of `context`; wide or not is decided once, when it opens.
// Completes when the screen closes (Escape, its back button, a tap beside the dialog).
ui::Future<ui::RouteResult> showTradeScreenDialog(QWidget *context, QWidget *screen, const QString &objectName = {});

class OpenTradesCard : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kSection[] = "open_trades_section";
    static constexpr char kGuideId[] = "open-trades";
    static constexpr char kTitle[] = "open-trades-title";
    static constexpr char kTradeListing[] = "open_trades_trade_listing";
    static constexpr char kPlaceTrade[] = "open_trades_place_trade";
    static constexpr char kRefresh[] = "open_trades_refresh";
    static constexpr char kRefreshing[] = "open_trades_refreshing";
    static constexpr char kNotice[] = "open_trades_notice";
    static constexpr char kLoading[] = "open_trades_loading";
    static constexpr char kEmpty[] = "open_trades_empty";
    static constexpr char kTableCard[] = "open_trades_table_card";
    static constexpr char kListingRoute[] = "open_trades_listing_route";
    static constexpr char kNewTradeRoute[] = "open_trades_new_trade_route";

    // `kinds` gives the record details of a trade (none: symbols open nothing).
    OpenTradesCard(widget_kit::TradesTab &tab, TradeBookServices services, const widget_kit::WidgetKinds *kinds,
                   QWidget *parent = nullptr);
    ~OpenTradesCard() override;

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}

    OpenTradesTable *table() const { return m_table; }
    // The height of the table's box now.
    int boxHeight() const;

    // The actions of the tab.
    // The row's own trade (looked up among its symbol's open trades, by id) in the editor.
    QCoro::Task<void> openTradeOfRow(widget_kit::OpenTradeRow row);
    void showRecordDetailsForTrade(const widget_kit::OpenTradeRow &row);
    QCoro::Task<void> openTradeListing();
    QCoro::Task<void> openNewTradeForm();

protected:
    void retranslate() override;
    void restyle() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The header's title whole on one line: the buttons drop their words (kept as tooltips)
    // when the title would not fit beside them, and only a title too long even then is elided.
    void fitHeader();
    bool canManage() const;
    void refresh(bool force = false);
    void placeBox();
    const widget_kit::OpenTradeRow *rowAt(int row) const;

    widget_kit::TradesTab &m_tab;
    TradeBookServices m_services;
    TradeBookState *m_state = nullptr;
    const widget_kit::WidgetKinds *m_kinds;
    QPointer<QWidget> m_watchedWindow;
    QLabel *m_title = nullptr;
    QString m_titleText;
    QWidget *m_guide = nullptr;
    QPushButton *m_listing = nullptr;
    QPushButton *m_place = nullptr;
    QPushButton *m_refresh = nullptr;
    ui::BusyRing *m_refreshing = nullptr;
    QLabel *m_noticeIcon = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_loading = nullptr;
    ui::Card *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    ui::Card *m_tableCard = nullptr;
    OpenTradesTable *m_table = nullptr;
    // What the table shows now, to skip the dashboard's other changes.
    QList<widget_kit::OpenTradeRow> m_shownRows;
    QString m_shownSort;
    bool m_shownAscending = false;
    bool m_shownEditable = false;
    bool m_shownOnce = false;
};

} // namespace trades
