/*
 * Marks a button as filled for the style sheet and lets it stretch sideways at a fixed height.
 */
#include "ui/keys.h"

#include "ui/style.h"

namespace ui {
void markFilled(QWidget *button)
{
    setStyleProperty(button, "role", QStringLiteral("filled"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
} // namespace ui
