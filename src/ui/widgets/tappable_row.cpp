/*
 * Turns a button into a container: its size comes from the layout placed in it, and it paints just
 * a translucent tint, over which the child widgets draw themselves. Return and Enter are added to
 * the button's own keys, and the pointer entering or leaving repaints the tint.
 */
#include "ui/widgets/tappable_row.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {
constexpr double kRowHoverOpacity = 0.08;
constexpr double kRowPressedOpacity = 0.14;
} // namespace

TappableRow::TappableRow(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize TappableRow::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(kControlHeight, kControlHeight); }

QSize TappableRow::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void TappableRow::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = theme().colors();
    double opacity = 0;
    // Pressed comes first, so a row that is also hovered or focused still gets the stronger tint.
    if (isDown())
        opacity = kRowPressedOpacity;
    else if (underMouse() || hasFocus())
        opacity = kRowHoverOpacity;
    if (opacity <= 0 || !isEnabled())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = c.primary;
    tint.setAlphaF(float(opacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadiusM, kRadiusM);
    p.fillPath(path, tint);
    // The outline tells focus from hover, as both have the same tint.
    if (hasFocus())
        p.strokePath(path, QPen(c.primary, kBorderWidth));
}

void TappableRow::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click on the press itself, while Space, left to the base class, clicks on
    // release.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TappableRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TappableRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace ui
