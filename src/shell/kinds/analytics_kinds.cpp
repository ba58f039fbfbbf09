#include "shell/kinds/feature_kinds.h"

namespace shell {

// The kinds of analytics/ (the forecasts, confirmation, structure, trend and pulse widgets): each
// family's register…Kinds call goes here, with its services built from the context. None is registered
// yet, so they show the registry's placeholder.
void registerAnalyticsFeatureKinds(AppContext &) {}

} // namespace shell
