#pragma once
// What the company pages' small painted pictures begin with: a painter set for smooth pictures
// with the rounded frame of the picture, and a filled disc behind a badge or an avatar.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>

namespace company {

// Sets `p` for antialiased, smoothly scaled pictures and gives the rounded path of `box`.
inline QPainterPath smoothRoundedFrame(QPainter &p, const QRectF &box, qreal radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    return shape;
}

// An antialiased disc of `fill` in `rect`, without an outline.
inline void paintDisc(QPainter &p, const QRect &rect, const QColor &fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect);
}

} // namespace company
