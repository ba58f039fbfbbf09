#include "shell/kinds/feature_kinds.h"

#include "shell/app_context.h"
#include "signals/tables/signal_tables_kinds.h"

namespace shell {

// The kinds of signals/ (the scanner, strategy and signal tables widgets): each family's
// register…Kinds call goes here, with its services built from the context. A kind not registered
// here shows the registry's placeholder.
void registerSignalsFeatureKinds(AppContext &context)
{
    sig::registerSignalTablesKinds(context.widgetKinds,
                                   sig::SignalTablesServices{&context.signalsApi, &context.session, &context.signalsHooks});
}

} // namespace shell
