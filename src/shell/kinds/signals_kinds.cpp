/*
 * Builds the services of the signals families from the context and registers their kinds. The
 * structs mostly hold addresses of the context's members, and the callbacks capture the context by
 * reference, so the context must outlive the widgets made from them. Larger structs are filled
 * field by field and then moved into their register call; the small ones are built in place.
 */
#include "shell/kinds/feature_kinds.h"

#include "dashboard/open_in_my_chart_button.h"
#include "dashboard/role_gates.h"
#include "shell/app_context.h"
#include "signals/history/signal_history_kinds.h"
#include "signals/insights/scanner_insights_kinds.h"
#include "signals/intelligence/scanner_intelligence_kinds.h"
#include "signals/scanner/scanner_signals_kinds.h"
#include "signals/shadow_books/shadow_books_kinds.h"
#include "signals/strategy/strategy_signals_kinds.h"
#include "signals/tables/signal_tables_kinds.h"

namespace shell {

// The kinds of signals/ (the scanner, strategy and signal tables widgets): each family's
// register…Kinds call goes here, with its services built from the context. A kind not registered
// here shows the registry's placeholder.
void registerSignalsFeatureKinds(AppContext &context)
{
    sig::registerSignalTablesKinds(context.widgetKinds,
                                   sig::SignalTablesServices{&context.signalsApi, &context.session, &context.signalsHooks});
    sig::StrategySignalsServices strategy;
    strategy.api = &context.signalsApi;
    strategy.session = &context.session;
    strategy.cardLayouts = &context.cardLayouts;
    // Each call makes a new button without a parent, so the widget that asks for it has to put it
    // in a layout or otherwise own it. The same holds for the other chart button factories below.
    strategy.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    strategy.openTable = [&context](QWidget *from, const QString &table, const QString &title, const QString &column,
                                    const QString &value) {
        // The hook is looked up at the time of the click, not at registration, so it may be set
        // later; while it is empty, opening a table does nothing.
        if (context.alertTickerHooks.openTable)
            context.alertTickerHooks.openTable(from, table, title, column, value);
    };
    // The linked coin takes a coin only: "ALL" is no coin.
    strategy.setLinkedCoin = [&context](const QString &symbol) {
        // With "BTCUSDT" the linked coin changes; with "ALL" the call is skipped and the coin
        // linked before stays. The comparison is exact and case-sensitive.
        if (symbol != QLatin1String("ALL"))
            context.linkedCoins.setLinkedCoin(symbol);
    };
    // The struct is moved away here, so a field assigned after this line would not reach the
    // widgets.
    sig::registerStrategySignalsKinds(context.widgetKinds, std::move(strategy));
    sig::ScannerIntelligenceServices intelligence;
    intelligence.api = &context.signalsApi;
    intelligence.session = &context.session;
    intelligence.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe,
                                              int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    // Passed as a function so that the role is worked out from the session at each call; a value
    // taken here would be fixed at registration, whoever signs in later.
    intelligence.canSeeShadowBookSections = [&context] { return dashboard::canSeeShadowBookSections(context.session); };
    intelligence.cardLayouts = &context.cardLayouts;
    intelligence.hooks = &context.signalsHooks;
    intelligence.activity = &context.activity;
    intelligence.refreshJitter = &context.refreshJitter;
    sig::registerScannerIntelligenceKinds(context.widgetKinds, std::move(intelligence));
    sig::registerScannerSignalsKinds(context.widgetKinds, sig::ScannerSignalsServices{&context.signalsApi, &context.session});
    sig::ShadowBooksServices shadow;
    shadow.api = &context.signalsApi;
    shadow.session = &context.session;
    shadow.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    sig::registerShadowBooksKinds(context.widgetKinds, std::move(shadow));
    sig::SignalHistoryServices history;
    history.api = &context.signalsApi;
    history.session = &context.session;
    history.activity = &context.activity;
    // Passed by address, so the widgets work on the context's own visibility object and not on a
    // copy of it.
    history.visibility = &context.sharedHistoryVisibility;
    history.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    sig::registerSignalHistoryKinds(context.widgetKinds, std::move(history));
    sig::registerScannerInsightsKinds(context.widgetKinds, sig::ScannerInsightsServices{&context.signalsApi, &context.session});
}

} // namespace shell
