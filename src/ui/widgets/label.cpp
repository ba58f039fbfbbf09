/*
 * Builds a QLabel without a parent, styled by role and tone, for the caller to place.
 */
#include "ui/widgets/label.h"

#include <QLabel>

namespace ui {

QLabel *label(TextRole role, const QString &text, Tone tone)
{
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    setTextRole(l, role);
    setTone(l, tone);
    l->setText(text);
    return l;
}

} // namespace ui
