/*
 * Gives push buttons their role: a "role" property for the style sheet to match, and a size policy
 * for the layout.
 */
#include "ui/widgets/buttons.h"

#include "ui/style.h"

#include <QPushButton>

namespace ui {

void setButtonRole(QPushButton *b, ButtonRole role)
{
    switch (role) {
    case ButtonRole::Filled:
        setStyleProperty(b, "role", QStringLiteral("filled"));
        // Filled is the one role that stretches to the width on offer. The others use Maximum,
        // which makes the size hint their upper limit, so they stay as wide as their text needs.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
    case ButtonRole::Text:
        setStyleProperty(b, "role", QStringLiteral("text"));
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        break;
    case ButtonRole::Outlined:
        setStyleProperty(b, "role", QStringLiteral("outlined"));
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        break;
    case ButtonRole::Tonal:
        setStyleProperty(b, "role", QStringLiteral("tonal"));
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        break;
    case ButtonRole::PlainText:
        setStyleProperty(b, "role", QStringLiteral("plainText"));
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        break;
    }
}

// The button has no parent yet: the caller owns it until a layout or a parent takes it.
QPushButton *button(ButtonRole role, const QString &text)
{
    auto *b = new QPushButton(text);
    setButtonRole(b, role);
    return b;
}

} // namespace ui
