#pragma once
// The look that a company's sign-in page design gives the sign-in screens.
#include "settings/sign_in_page_design.h"
#include "ui/theme.h"

#include <optional>

namespace settings {

struct AuthDesignTheme {
    ui::ColorScheme colors;
    std::optional<QColor> textColor;  // body and display texts
    QColor pageBackground;
    std::optional<QColor> cardColor;
    double cardRadius = 12;
    double inputRadius = 12;          // outlined input borders
    double buttonRadius = 12;         // filled and outlined buttons
    QColor filledButtonBackground;
    QColor filledButtonForeground;
    std::optional<QColor> filledButtonBorder;  // 1 px, for the outline style
    std::optional<QColor> linkColor;
};

AuthDesignTheme authDesignThemeData(const settings::SignInPageDesign &design, const ui::Theme &base);

} // namespace settings
