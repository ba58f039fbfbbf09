/*
 * Makes a frame line of fixed height kBorderWidth and leaves its look to the style sheet's `role`
 * property.
 */
#include "ui/widgets/divider.h"

#include "ui/style.h"

#include <QFrame>

namespace ui {

QFrame *horizontalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(kBorderWidth);
    setStyleProperty(line, "role", QStringLiteral("divider"));
    return line;
}

} // namespace ui
