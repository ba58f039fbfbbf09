#pragma once
// What the trade views of the Trends Info widget (the open trades tab and Today's PnL) read and
// change on the dashboard: the dashboard owns the loads, the rows and the flags, the views only
// show them and ask for reloads.
#include "widget_kit/open_trade_types.h"
#include "widget_kit/pnl_report_types.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ui { class Notifier; }

namespace widget_kit {

class TradesTab {
public:
    virtual ~TradesTab() = default;

    // Emits changed() whenever a value below changes.
    virtual ui::Notifier &changes() = 0;

    // The open trades as loaded (list order), and whether a load runs.
    virtual const QList<OpenTradeRow> &openTrades() const = 0;
    virtual bool openTradesLoading() const = 0;
    // The column the rows were last sorted by, and its direction.
    virtual QString openTradesSortColumn() const = 0;
    virtual bool openTradesSortAscending() const = 0;
    // The heading's sort: a new column starts ascending, the same column again reverses.
    virtual void sortOpenTradesBy(const QString &column) = 0;
    // Loads the open trades again; the rows shown stay until the reply replaces them.
    virtual void reloadOpenTrades() = 0;

    // The last PnL report loaded for Today's PnL (30 days), none before the first success.
    virtual const std::optional<PnlReport> &dailyReport() const = 0;
    virtual bool dailyReportLoading() const = 0;
    // Amounts shown (true) or masked.
    virtual bool showTotalPnl() const = 0;
    // Sets the flag at once, then stores it under the user's key.
    virtual void setShowTotalPnl(bool shown) = 0;

    // Shows a page over the dashboard body: built embedded with its back and open-full-screen
    // actions, or as a page of its own.
    using EmbeddedBuilder = std::function<QWidget *(std::function<void()> onBack, std::function<void()> onOpenFullScreen)>;
    virtual void showDetailPage(const QString &kind, EmbeddedBuilder buildEmbedded, std::function<QWidget *()> buildFullScreen) = 0;
};

} // namespace widget_kit
