#pragma once
// Registers the MACD shadow books widget (kind "macd_shadow_books") with the registry.
#include "signals/shadow_books/shadow_books_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerShadowBooksKinds(widget_kit::WidgetKinds &kinds, ShadowBooksServices services);

} // namespace sig
