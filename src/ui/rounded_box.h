#pragma once
// The rounded tile, chip or pill that painted views draw behind their content: a fill and an
// optional border of `borderWidth` drawn inside the rectangle (inset by half its width, so a
// 1 px border lands on whole pixels), antialiased. The painter's pen, brush and hints are
// restored afterwards.
#include "ui/style.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace ui {

struct RoundedBox {
    QColor fill;            // invalid or transparent: no fill
    QColor border;          // invalid or transparent: no border
    qreal radius = kRadiusM;
    qreal borderWidth = kBorderWidth;
};

void paintRoundedBox(QPainter &p, const QRectF &rect, const RoundedBox &box);
// A pill: the radius is half the rectangle's height.
void paintPill(QPainter &p, const QRectF &rect, const QColor &fill, const QColor &border = QColor());
// `color` at opacity `alpha` (0..1), for a tint of a status or market colour.
QColor withAlpha(QColor color, qreal alpha);

} // namespace ui
