#pragma once
// Registers Source Agreement (kind "multi_source_confirmation") with the registry, hosted bare.
#include "analytics/agreement/agreement_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerSourceAgreementKinds(widget_kit::WidgetKinds &kinds, SourceAgreementServices services);

} // namespace analytics
