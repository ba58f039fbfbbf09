#pragma once
// Layouts that a plot keeps between frames: prepared label texts and dot sprites.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>

#include <utility>

class QPainter;

namespace plot {

class PaintCache {
public:
    // The laid-out text in `font` (plain text, one line).
    const QStaticText &text(const QString &text, const QFont &font);
    QSizeF textSize(const QString &text, const QFont &font) { return this->text(text, font).size(); }

    // A filled antialiased circle of `radius` logical pixels in `color` at `dpr`, centred in its image.
    const QImage &dot(QRgb color, double radius, double dpr);

    void clear();

private:
    QHash<std::pair<QString, QFont>, QStaticText> m_texts;
    QHash<QString, QImage> m_dots;
};

}  // namespace plot

namespace plot {

// Size and drawing of a one-line text through the cache.
QSizeF textSize(PaintCache &cache, const QString &text, const QFont &font);
void drawText(QPainter &painter, PaintCache &cache, const QPointF &topLeft, const QString &text, const QFont &font,
              const QColor &color);

}  // namespace plot
