#pragma once
// Registers the market confirmation view (kind "market_confirmation") and its page of one coin
// (kind "market_confirmation_page") with the registry.
#include "analytics/confirmation/confirmation_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerConfirmationKinds(widget_kit::WidgetKinds &kinds, ConfirmationServices services);

} // namespace analytics
