/*
 * Registers one factory that builds the open trades card when the host supplies a trades tab and
 * the services hold both a session and a client, and a placeholder otherwise.
 */
#include "trades/book/trade_book_kinds.h"

#include "trades/book/open_trades_card.h"
#include "widget_kit/widget_kinds.h"

namespace trades {

void registerTradeBookKinds(widget_kit::WidgetKinds &kinds, TradeBookServices services)
{
    const widget_kit::WidgetKinds *registry = &kinds;
    // The services are copied into the factory but the registry is held by address, so `kinds`
    // must outlive its use by the cards.
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kOpenTradesCard),
                          [services, registry](const widget_kit::WidgetKind &kind, const widget_kit::HostedWidgetParams &params,
                                               QWidget *parent) -> widget_kit::HostedWidget * {
                              if (!params.tradesTab || !services.session || !services.client)
                                  return new widget_kit::WidgetPlaceholder(kind, params, parent);
                              return new OpenTradesCard(*params.tradesTab, services, registry, parent);
                          });
}

} // namespace trades
