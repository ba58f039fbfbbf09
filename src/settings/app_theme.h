#pragma once
// The application's light and dark themes, generated from the seed colour.
#include "ui/theme.h"

namespace settings {

inline const QColor kSeedColor{0x00, 0xBC, 0xD4};

ui::Theme buildAppTheme(ui::Brightness brightness);
// Hands both themes to the UI layer.
void applyAppThemes();

} // namespace settings
