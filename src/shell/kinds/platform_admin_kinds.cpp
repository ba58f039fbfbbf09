#include "shell/kinds/feature_kinds.h"

namespace shell {

// The kinds of platform_admin/: its families are pages that the Systems hub opens (built by the root
// through AdminPageFactories), not dashboard widgets, so there is nothing to register; a family
// that offers a widget kind registers it here, with its services built from the context.
void registerPlatformAdminFeatureKinds(AppContext &) {}

} // namespace shell
