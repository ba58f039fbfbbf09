#include "shell/kinds/feature_kinds.h"

#include "dashboard/my_coins_api.h"
#include "shell/app_context.h"
#include "trades/book/trade_book_kinds.h"
#include "trades/pnl/pnl_kinds.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/widget_kinds.h"

#include <QPointer>
#include <QVariantMap>

namespace shell {

// The kinds of trades/ (the trade book and PnL widgets): each family's register…Kinds call goes
// here, with its services built from the context. A kind not registered here shows the registry's
// placeholder.
void registerTradesFeatureKinds(AppContext &context)
{
    AppContext *c = &context;
    trades::TradeBookServices book{&context.session, &context.backend, {}, {}};
    // The new-trade form's coins: the user's coin list, read with the dashboard's client.
    book.fetchCoins = [c] { return dashboard::fetchUserCoins(c->backend); };
    trades::registerTradeBookKinds(context.widgetKinds, std::move(book));

    trades::PnlServices pnl{&context.session, &context.backend, {}};
    // A day of the PnL calendar: its closed trades in the signal tables browser, a page of its own.
    pnl.openDayTrades = [c](QWidget *from, const QString &dateKey, const QString &title) {
        ui::Navigator *navigator = from ? ui::navigatorOf(from) : nullptr;
        if (!navigator)
            navigator = ui::appNavigatorKey().get();
        if (!navigator)
            return;
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        params.viewState = QVariantMap{{QStringLiteral("table"), QStringLiteral("strategy_trades")},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("status"), QStringLiteral("closed")},
                                       {QStringLiteral("date"), dateKey},
                                       {QStringLiteral("embedded"), false}};
        auto shown = std::make_shared<QPointer<QWidget>>();
        params.onBack = [shown] {
            if (*shown)
                ui::popDialog(*shown);
        };
        widget_kit::HostedWidget *page = c->widgetKinds.create(QString::fromLatin1(widget_kit::kind::kSignalTables), params);
        if (!page)
            return;
        *shown = page->widget();
        navigator->push(page->widget(), QString::fromLatin1(widget_kit::kind::kSignalTables));
    };
    trades::registerPnlKinds(context.widgetKinds, std::move(pnl));
}

} // namespace shell
