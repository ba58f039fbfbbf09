#include "shell/kinds/feature_kinds.h"

#include "shell/app_context.h"
#include "trades/pnl/pnl_kinds.h"

namespace shell {

// The kinds of trades/ (the trade book and PnL widgets): each family's register…Kinds call goes
// here, with its services built from the context. A kind not registered here shows the registry's
// placeholder.
void registerTradesFeatureKinds(AppContext &context)
{
    trades::registerPnlKinds(context.widgetKinds, trades::PnlServices{&context.session, &context.backend});
}

} // namespace shell
