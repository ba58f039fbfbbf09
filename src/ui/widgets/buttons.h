#pragma once
// Push buttons in the application's roles. Their look comes from the style sheet ("role").
#include <QString>

class QPushButton;

namespace ui {

enum class ButtonRole {
    Filled, // the main action: full width, the theme's filled height, primary colours
    Text,   // a secondary action: primary-coloured text without a frame
    Outlined,  // a secondary action in a 1 px primary frame (4 px above and below with spaced=true)
    PlainText, // an action that reads as body text, with a rectangular highlight
    Tonal,     // a prominent secondary action: the secondary container colours, no frame
};

QPushButton *button(ButtonRole role, const QString &text = QString());
inline QPushButton *filledButton(const QString &text = QString()) { return button(ButtonRole::Filled, text); }
inline QPushButton *textButton(const QString &text = QString()) { return button(ButtonRole::Text, text); }
// Gives an existing button a role (and re-polishes it when already shown).
void setButtonRole(QPushButton *b, ButtonRole role);

} // namespace ui
