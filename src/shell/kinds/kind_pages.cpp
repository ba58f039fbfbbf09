/*
 * Makes registry widgets as full-screen pages and pushes them on a navigator. pushKindPage finds
 * the navigator, has makeKindPage create the page and returns the route's future; the links in
 * myCoinsServices go through it.
 */
#include "shell/kinds/kind_pages.h"

#include "dashboard/my_coins_screen.h"
#include "shell/app_context.h"
#include "ui/dialogs.h"
#include "widget_kit/widget_kinds.h"

#include <QPointer>

#include <memory>

namespace shell {

ui::Future<ui::RouteResult> pushKindPage(AppContext &context, QWidget *from, const char *kindId,
                                         std::optional<QString> symbol)
{
    ui::Navigator *navigator = from ? ui::navigatorOf(from) : nullptr;
    if (!navigator)
        navigator = ui::appNavigatorKey().get();
    // No page is made without a navigator, as nothing would then show or own it.
    QWidget *page = navigator ? makeKindPage(context, kindId, std::move(symbol)) : nullptr;
    if (!page) {
        // The future is already completed with no result when it is returned, so a caller awaiting
        // it does not hang.
        ui::Completer<ui::RouteResult> none;
        none.complete(std::nullopt);
        return none.future();
    }
    return navigator->push(page, QString::fromLatin1(kindId));
}

dashboard::MyCoinsScreenSetup myCoinsServices(AppContext &context)
{
    AppContext *c = &context;
    return dashboard::MyCoinsScreenSetup{
        context.session, context.backend,
        [c](QWidget *from) { return pushKindPage(*c, from, widget_kit::kind::kCompanyCoins); },
        [c](QWidget *from, const std::optional<QString> &symbol) {
            // The future is dropped here, while the member coins link above returns its own to the
            // caller.
            pushKindPage(*c, from, widget_kit::kind::kRequestCoin, symbol);
        },
        {}};
}

QWidget *makeMyCoinsPage(AppContext &context) { return new dashboard::MyCoinsScreen(myCoinsServices(context)); }

QWidget *makeKindPage(AppContext &context, const char *kindId, std::optional<QString> symbol)
{
    widget_kit::HostedWidgetParams params;
    params.fullScreen = true;
    params.initialSymbol = std::move(symbol);
    // The back handler is needed before the page exists, so both share this pointer, filled in
    // after creation. Until then, and once the page is destroyed, it is null and back does
    // nothing.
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
