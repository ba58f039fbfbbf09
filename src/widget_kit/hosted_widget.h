#pragma once
// The contract between the dashboard and every widget it hosts: what the host hands a widget
// (HostedWidgetParams, handed again whenever any of it changes), what a widget offers back
// (HostedWidget) and the two small notifiers the host and its widgets share (the coin a
// workspace follows, the guide section a widget's guide opens on). A feature's widget includes
// this header and nothing of the dashboard.
#include "ui/future.h"
#include "ui/notifier.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit {

class LinkedCoinSource;
struct BriefCardLinks;
class TradesTab;

// The coin that the widgets of one workspace follow together (the scanner, confirmation and
// Market Pulse workspaces). `changed()` follows every change of the symbol.
class SharedSymbolSource : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    virtual const std::optional<QString> &symbol() const = 0;
    // The last symbol other than "ALL" (the scanner's detail symbol).
    virtual const std::optional<QString> &lastConcreteSymbol() const = 0;
    // The text trimmed and upper-cased; nothing for an empty text or the symbol held already.
    virtual void selectSharedSymbol(const std::optional<QString> &text) = 0;
    // The same, only while no symbol is held (a widget's own first choice).
    virtual void setSharedSymbolIfUnset(const std::optional<QString> &text) = 0;
    // Offers a widget's own coin as the detail symbol: the text trimmed and upper-cased becomes the
    // last concrete symbol (and the symbol, when none is held) only while no last concrete symbol
    // is held; never "ALL" or an empty text.
    virtual void rememberSharedSymbol(const std::optional<QString> &text) = 0;
    // A coin linked from elsewhere, in display pair form ("BTC/USDT", "ALL").
    virtual void applyLinkedSymbol(const QString &symbol) = 0;
    // The restore of the stored symbol, once started; a widget waits for it before its first
    // load so that it loads the stored coin rather than its default.
    virtual const std::optional<ui::Future<ui::Done>> &restore() const = 0;
};

// The guide section a widget's "How to read" guide opens on; the widget sets it, the host's
// guide button reads it.
class GuideSectionHolder : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;
    const QString &value() const { return m_value; }
    void setValue(const QString &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        notifyListeners();
    }

private:
    QString m_value;
};

// The focus that Market Pulse hands to the MACD insights: two texts (a coin and a timeframe).
struct MacdInsightsFocus {
    QString first;
    QString second;
    bool operator==(const MacdInsightsFocus &) const = default;
};

// What the dashboard hands a hosted widget, and hands again when any of it changes.
struct HostedWidgetParams {
    // A tick that differs from the one the widget had makes it reload.
    int refreshTick = 0;
    // True when a load starts, false when it ends.
    std::function<void(bool loading)> onLoadingChanged;
    // The widget asks to be opened full screen; the view state is the widget's own (filters,
    // the open tab) and comes back to the full-screen copy untouched.
    std::function<void(const QVariant &viewState)> onOpenFullScreen;
    QVariant viewState;
    // The widget's view state changed (the host keeps it for the full-screen copy, no rebuild).
    std::function<void(const QVariant &viewState)> onViewStateChanged;
    // False on the dashboard, true on a full-screen page.
    bool fullScreen = false;
    // The height the widget may use; 0 when it is not bounded.
    int availableHeight = 0;
    // The coin the widgets of one workspace follow together, where they do.
    QPointer<SharedSymbolSource> sharedSymbol;
    // The coin linked across all the dashboard's widgets (widget_kit/linked_coin.h); null: the
    // widget never follows or sets it. It outlives every widget of the dashboard.
    LinkedCoinSource *linkedCoin = nullptr;
    QPointer<GuideSectionHolder> guideSection;
    bool showLegend = true;
    std::function<void()> onToggleLegend;
    std::optional<QString> initialSymbol;
    // Pages: leaves the page.
    std::function<void()> onBack;
    // Whether the dashboard that hosts the widget is shown (another route may cover it, the
    // window may be minimised); absent: shown. Refreshers ask it before they run.
    std::function<bool()> dashboardVisible;
    // A coin opened from the widget (Source Agreement, Trend Tracker): its scanner insights.
    std::function<void(const QString &symbol)> onOpenInsights;
    // Market Pulse asks for the MACD insights of two texts.
    std::function<void(const QString &first, const QString &second)> onOpenMacdInsights;
    // The MACD insights: the focus Market Pulse asked for, until the widget has taken it.
    std::optional<MacdInsightsFocus> macdFocus;
    // The trade views of Trends Info: the dashboard's trades and PnL (null elsewhere).
    widget_kit::TradesTab *tradesTab = nullptr;
    // The Market Brief's cards: their actions and what they keep across rebuilds
    // (widget_kit/brief_sources.h; null elsewhere).
    std::shared_ptr<const BriefCardLinks> briefCard;
};

// A widget the dashboard hosts.
class HostedWidget {
public:
    virtual ~HostedWidget() = default;
    virtual QWidget *widget() = 0;
    // The host's values changed.
    virtual void setHostParams(const HostedWidgetParams &params) = 0;
};

} // namespace widget_kit
