/*
 * Sets up a padded column on a surface that the style sheet paints through the "card" role.
 */
#include "ui/widgets/card.h"

#include <QVBoxLayout>

namespace ui {

Card::Card(QWidget *parent) : QWidget(parent), m_body(new QVBoxLayout(this))
{
    // A QWidget subclass paints no style-sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleProperty(this, "role", QStringLiteral("card"));
    m_body->setContentsMargins(kSpacingL, kSpacingL, kSpacingL, kSpacingL);
    m_body->setSpacing(kSpacingS);
}

void Card::setTone(Tone tone) { ui::setTone(this, tone); }

} // namespace ui
