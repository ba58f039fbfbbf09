#include "shell/kinds/feature_kinds.h"

namespace shell {

// The kinds of platform_admin/ (the platform administration pages): each family's register…Kinds call
// goes here, with its services built from the context. None is registered yet, so they show the
// registry's placeholder.
void registerPlatformAdminFeatureKinds(AppContext &) {}

} // namespace shell
