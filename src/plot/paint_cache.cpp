/*
 * Keeps laid-out texts and rendered dot images between frames, so that a repeated label or marker
 * is looked up instead of built again. Each table is emptied whole once it reaches its limit, and
 * the new entry starts it afresh. The references handed out point into the tables, so a caller
 * must be done with one before it asks for another text or dot.
 */
#include "plot/paint_cache.h"

#include <QPainter>

#include <cmath>

namespace plot {

namespace {
constexpr int kCacheTextLimit = 512;
constexpr int kCacheDotLimit = 64;
}  // namespace

const QStaticText &PaintCache::text(const QString &text, const QFont &font)
{
    const std::pair<QString, QFont> key(text, font);
    auto it = m_texts.find(key);
    if (it != m_texts.end())
        return *it;
    if (m_texts.size() >= kCacheTextLimit)
        m_texts.clear();
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), font);
    return *m_texts.insert(key, st);
}

const QImage &PaintCache::dot(QRgb color, double radius, double dpr)
{
    const QString key = QStringLiteral("%1/%2/%3").arg(color).arg(radius).arg(dpr);
    auto it = m_dots.find(key);
    if (it != m_dots.end())
        return *it;
    if (m_dots.size() >= kCacheDotLimit)
        m_dots.clear();
    // The extra 2 leaves a logical pixel around the circle for its soft edge: radius 3 at dpr 2
    // gives (6 + 2) * 2 = 16 device pixels a side, and c comes to 16 / 2 / 2 = 4.
    const int side = int(std::ceil((2 * radius + 2) * dpr));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(color));
        const double c = side / dpr / 2;
        p.drawEllipse(QPointF(c, c), radius, radius);
    }
    return *m_dots.insert(key, img);
}

void PaintCache::clear()
{
    m_texts.clear();
    m_dots.clear();
}

}  // namespace plot

namespace plot {

QSizeF textSize(PaintCache &cache, const QString &text, const QFont &font)
{
    return text.isEmpty() ? QSizeF() : cache.text(text, font).size();
}

void drawText(QPainter &painter, PaintCache &cache, const QPointF &topLeft, const QString &text, const QFont &font,
              const QColor &color)
{
    if (text.isEmpty() || color.alpha() == 0)
        return;
    painter.setPen(color);
    painter.setFont(font);
    painter.drawStaticText(topLeft, cache.text(text, font));
}

}  // namespace plot
