/*
 * Registers the factory that builds the Today's PnL card, or a placeholder when the host offers no
 * trades interface.
 */
#include "trades/pnl/pnl_kinds.h"

#include "trades/pnl/todays_pnl_card.h"
#include "widget_kit/widget_kinds.h"

namespace trades {

void registerPnlKinds(widget_kit::WidgetKinds &kinds, PnlServices services)
{
    // The factory keeps its own copy of `services`, but the session and client in it are plain
    // pointers and must stay valid while cards can be built.
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kTodayPnlCard),
                          [services](const widget_kit::WidgetKind &kind, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              if (!params.tradesTab)
                                  return new widget_kit::WidgetPlaceholder(kind, params, parent);
                              return new TodaysPnlCard(*params.tradesTab, PnlReportServices{services.session, services.client, services.openDayTrades}, parent);
                          });
}

} // namespace trades
