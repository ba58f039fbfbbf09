#include "ui/keys.h"

#include <QVariant>

namespace ui {
void markFilled(QWidget *button)
{
    button->setProperty("filled", true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
} // namespace ui
