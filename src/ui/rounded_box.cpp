/*
 * Draws rounded boxes with an optional fill and border; paintPill() is the same drawing with the
 * radius taken from the height.
 */
#include "ui/rounded_box.h"

#include <QPainter>

namespace ui {

namespace {

bool shows(const QColor &color) { return color.isValid() && color.alpha() > 0; }

} // namespace

void paintRoundedBox(QPainter &p, const QRectF &rect, const RoundedBox &box)
{
    const bool bordered = shows(box.border) && box.borderWidth > 0;
    if (!bordered && !shows(box.fill))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(shows(box.fill) ? QBrush(box.fill) : QBrush(Qt::NoBrush));
    if (bordered) {
        p.setPen(QPen(box.border, box.borderWidth));
        // The pen is centred on its path: a border of width 1 on a left edge at 0 runs along 0.5
        // and covers 0 to 1.
        const qreal half = box.borderWidth / 2.0;
        p.drawRoundedRect(rect.adjusted(half, half, -half, -half), box.radius, box.radius);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(rect, box.radius, box.radius);
    }
    p.restore();
}

void paintPill(QPainter &p, const QRectF &rect, const QColor &fill, const QColor &border)
{
    paintRoundedBox(p, rect, {fill, border, rect.height() / 2.0});
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the colour's own alpha; the two are not multiplied.
    color.setAlphaF(alpha);
    return color;
}

} // namespace ui
