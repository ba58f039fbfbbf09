#pragma once
// A shape painted once into a pixmap kept in QPixmapCache under `key`: rounded chips and pills are
// a few sizes and colours repeated many times per frame, and an antialiased path fill or outline
// costs far more than a blit. `paint(QPainter &)` draws the shape at `size` (logical pixels) on a
// transparent image of that size at pixel ratio `ratio`; the key must name everything it depends on.
// This is the one paint cache of the views: QPixmapCache is bounded (its cache limit, least recently
// used first out) and the theme controller clears it on every theme change. Views keep no static
// pixmaps or hashes of their own.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSize>
#include <QString>

#include <utility>

namespace ui {

template <typename Paint>
QPixmap keptPixmap(const QString &key, QSize size, qreal ratio, Paint &&paint)
{
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paint(p);
    }
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace ui
