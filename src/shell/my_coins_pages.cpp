/*
 * Registers factories for the My Coins and Recent Alerts kinds, and makes registry pages to be
 * shown on their own. A factory runs when the registry creates its kind, with the host's
 * parameters and parent. The coin links of My Coins lead back into the registry: myCoinsSetup
 * sends them to pushKindPage, which creates the page through makeKindPage and pushes it on a
 * navigator.
 */
#include "shell/my_coins_pages.h"

#include "dashboard/my_coins_screen.h"
#include "dashboard/recent_alerts_page.h"
#include "shell/app_context.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "widget_kit/widget_kinds.h"

#include <QPointer>

#include <memory>

namespace shell {

namespace my_coins_wiring {

// Pushes a registry page over `from`; the future completes when it is closed.
ui::Future<ui::RouteResult> pushKindPage(AppContext &context, QWidget *from, const char *kindId,
                                         std::optional<QString> symbol = std::nullopt)
{
    // The navigator around the opener comes first; the application's own serves when there is no
    // opener or it sits in no navigator.
    ui::Navigator *navigator = from ? ui::navigatorOf(from) : nullptr;
    if (!navigator)
        navigator = ui::appNavigatorKey().get();
    // The navigator is checked before the page is made, so no page is left without an owner.
    QWidget *page = navigator ? makeKindPage(context, kindId, std::move(symbol)) : nullptr;
    if (!page) {
        ui::Completer<ui::RouteResult> none;
        none.complete(std::nullopt);
        return none.future();
    }
    return navigator->push(page, QString::fromLatin1(kindId));
}

dashboard::MyCoinsScreenSetup myCoinsSetup(AppContext &context)
{
    AppContext *c = &context;
    // The callbacks keep a pointer to the context, which must outlive the screen that holds them.
    return dashboard::MyCoinsScreenSetup{
        context.session, context.backend,
        [c](QWidget *from) { return pushKindPage(*c, from, widget_kit::kind::kCompanyCoins); },
        [c](QWidget *from, const std::optional<QString> &symbol) {
            pushKindPage(*c, from, widget_kit::kind::kRequestCoin, symbol);
        },
        {}};
}

} // namespace my_coins_wiring

using namespace my_coins_wiring;

void registerMyCoinsKinds(AppContext &context)
{
    AppContext *c = &context;
    context.widgetKinds.registerFactory(
        QString::fromLatin1(widget_kit::kind::kMyCoins),
        [c](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params, QWidget *parent) {
            // The setup is built for each widget, so no two screens share their callbacks.
            auto *screen = new dashboard::MyCoinsScreen(myCoinsSetup(*c), parent);
            // My Coins gets the host's parameters after construction, whereas Recent Alerts below
            // takes them in its constructor.
            screen->setHostParams(params);
            return static_cast<widget_kit::HostedWidget *>(screen);
        });
    context.widgetKinds.registerFactory(
        QString::fromLatin1(widget_kit::kind::kRecentAlerts),
        [c](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params, QWidget *parent) {
            // The opener hands the initial window in minutes as the view state.
            const int minutes = params.viewState.canConvert<int>() ? params.viewState.toInt() : 30;
            // A view state of 60 opens a 60-minute window; an empty one cannot convert to int and
            // gives 30.
            auto *page = new dashboard::RecentAlertsPage(
                dashboard::RecentAlertsSetup{c->session, c->backend, &c->linkedCoins, &c->router, minutes}, params, parent);
            return static_cast<widget_kit::HostedWidget *>(page);
        });
}

// Made without a parent or host parameters, unlike the registered widget; the caller takes charge
// of it.
QWidget *makeMyCoinsPage(AppContext &context) { return new dashboard::MyCoinsScreen(myCoinsSetup(context)); }

QWidget *makeKindPage(AppContext &context, const char *kindId, std::optional<QString> symbol)
{
    widget_kit::HostedWidgetParams params;
    params.fullScreen = true;
    params.initialSymbol = std::move(symbol);
    // The parameters are handed over before the page exists, so the back handler reads its target
    // through this shared pointer. It is a QPointer, so a page already destroyed reads as null and
    // is not closed again.
    auto shown = std::make_shared<QPointer<QWidget>>();
    params.onBack = [shown] {
        if (*shown)
            ui::popDialog(*shown);
    };
    widget_kit::HostedWidget *page = context.widgetKinds.create(QString::fromLatin1(kindId), params);
    if (!page)
        return nullptr;
    *shown = page->widget();
    return page->widget();
}

} // namespace shell
