#include "chart/price_panel/smc_overlay_layer.h"

#include "plot/coordinate_map.h"
#include "plot/marker_layers.h"
#include "plot/series_paint.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kSmcZoneEdgeWidth = 0.6;
constexpr double kSmcZoneEdgeOpacity = 0.5;
constexpr double kSmcZoneFillOpacity = 0.12;
constexpr double kSmcLabelTintOpacity = 0.2;
constexpr double kSmcLabelOutlineOpacity = 0.9;
constexpr double kSmcLabelOutlineWidth = 0.8;

QColor smcWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QFont smcLabelFont(double fontSize)
{
    return ui::theme().font(fontSize, QFont::Bold);
}

void smcAddZone(SmcOverlayPicture &picture, double x1, double x2, double a, double b, const QColor &color)
{
    SmcStroke zone;
    zone.zone = true;
    zone.x1 = x1;
    zone.x2 = x2;
    zone.low = std::min(a, b);
    zone.high = std::max(a, b);
    zone.color = color;
    zone.width = kSmcZoneEdgeWidth;
    picture.strokes.push_back(std::move(zone));
}

void smcAddLine(SmcOverlayPicture &picture, double x1, double x2, double y, const QColor &color, double width,
                std::vector<qreal> dashes)
{
    SmcStroke line;
    line.x1 = x1;
    line.x2 = x2;
    line.y = y;
    line.color = color;
    line.width = width;
    line.dashes = std::move(dashes);
    picture.strokes.push_back(std::move(line));
}

} // namespace

SmcOverlayPicture buildSmcOverlay(const std::vector<SmcPlacedSetup> &setups, const SmcOverlayStyle &style,
                                  const SmcSetupTexts &texts, double fontSize, double lineWidth)
{
    SmcOverlayPicture picture;
    picture.fontSize = fontSize;
    picture.strokes.reserve(setups.size() * 7);
    picture.labels.reserve(setups.size() * 3);
    for (const SmcPlacedSetup &s : setups) {
        const QColor direction = s.isLong ? style.rising : style.falling;
        if (s.orderBlock)
            smcAddZone(picture, *s.orderBlock - 0.5, s.end + 0.5, s.limit, s.stop, direction);
        if (s.gap)
            smcAddZone(picture, *s.gap - 0.5, s.signal + 0.5, s.gapLow, s.gapHigh, style.gap);
        if (s.breakSwing)
            smcAddLine(picture, *s.breakSwing, s.signal, s.breakLevel, direction, lineWidth, {4, 3});
        smcAddLine(picture, s.signal, s.end, s.limit, style.entry, lineWidth, {});
        smcAddLine(picture, s.signal, s.end, s.stop, style.falling, lineWidth, {3, 3});
        smcAddLine(picture, s.signal, s.end, s.target, style.rising, lineWidth, {3, 3});
    }
    for (const SmcPlacedSetup &s : setups) {
        const QColor direction = s.isLong ? style.rising : style.falling;
        if (s.breakSwing)
            picture.labels.push_back({false, direction, s.isLong ? SmcLabelPlace::Above : SmcLabelPlace::Below, texts.bos,
                                      double(*s.breakSwing), s.breakLevel});
        if (s.sweep)
            picture.labels.push_back({false, direction, s.isLong ? SmcLabelPlace::Below : SmcLabelPlace::Above, texts.sweep,
                                      double(*s.sweep), s.sweepPrice});
        SmcLabel end{true, style.entry, SmcLabelPlace::Center, texts.entry, double(s.end), s.limit};
        if (s.status == QLatin1String("TP")) {
            end.text = texts.target;
            end.y = s.target;
            end.color = style.rising;
        } else if (s.status == QLatin1String("SL")) {
            end.text = texts.stop;
            end.y = s.stop;
            end.color = style.falling;
        } else if (s.status == QLatin1String("TIME_LIMIT")) {
            end.text = texts.timeLimit;
            end.y = s.exitPrice.value_or(s.limit);
            end.color = style.neutral;
        } else if (s.status == QLatin1String("EXPIRED")) {
            end.text = texts.expired;
            end.color = style.neutral;
        }
        picture.labels.push_back(std::move(end));
    }
    return picture;
}

namespace {

QSizeF smcLabelSize(const SmcLabel &label, const QFontMetricsF &metrics, double fontSize)
{
    return {metrics.horizontalAdvance(label.text) + 0.8 * fontSize, metrics.height() + 0.24 * fontSize};
}

} // namespace

QSizeF measureSmcLabel(const SmcLabel &label, double fontSize)
{
    return smcLabelSize(label, QFontMetricsF(smcLabelFont(fontSize)), fontSize);
}

QPointF smcLabelOffset(const SmcLabel &label, const QSizeF &box, double fontSize)
{
    const double x = label.end ? -box.width() / 2 : 0;
    switch (label.place) {
    case SmcLabelPlace::Above:
        return {x, -(box.height() / 2 + 0.3 * fontSize)};
    case SmcLabelPlace::Below:
        return {x, box.height() / 2 + 0.3 * fontSize};
    case SmcLabelPlace::Center:
        break;
    }
    return {x, 0};
}

std::vector<indicators::PriceLabelPlacement> smcLabelBoxes(const SmcOverlayPicture &picture)
{
    std::vector<indicators::PriceLabelPlacement> boxes;
    boxes.reserve(picture.labels.size());
    // One font and its metrics for every label; the few texts are laid out once each.
    const QFontMetricsF metrics(smcLabelFont(picture.fontSize));
    QHash<QString, QSizeF> measured;
    for (const SmcLabel &label : picture.labels) {
        auto it = measured.constFind(label.text);
        if (it == measured.constEnd())
            it = measured.insert(label.text, smcLabelSize(label, metrics, picture.fontSize));
        const QSizeF box = *it;
        const QPointF offset = smcLabelOffset(label, box, picture.fontSize);
        indicators::PriceLabelPlacement placed;
        placed.width = box.width();
        placed.height = box.height();
        placed.offsetX = offset.x();
        placed.offsetY = offset.y();
        placed.candleIndex = int(std::lround(label.x));
        placed.price = label.y;
        boxes.push_back(placed);
    }
    return boxes;
}

plot::LayerPtr smcOverlayLayer(std::shared_ptr<const SmcOverlayPicture> picture)
{
    auto painter = [picture](QPainter &p, const plot::CoordinateMap &map) {
        if (!picture || !map.isValid())
            return;
        const double left = map.chartX(map.plotRect().left()) - 1;
        const double right = map.chartX(map.plotRect().right()) + 1;
        p.setRenderHint(QPainter::Antialiasing);
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        for (const SmcStroke &s : picture->strokes) {
            if (std::max(s.x1, s.x2) < left || std::min(s.x1, s.x2) > right)
                continue;
            const double x1 = map.x(s.x1), x2 = map.x(s.x2);
            if (s.zone) {
                const double top = map.y(s.high), bottom = map.y(s.low);
                // In pieces the raster engine fills on this thread (a tall translucent fill would
                // wait for the global thread pool).
                const QRectF zone = QRectF(QPointF(x1, top), QPointF(x2, bottom)).normalized() & map.plotRect();
                const QRect device(QPoint(int(std::floor(zone.left() * dpr)), int(std::floor(zone.top() * dpr))),
                                   QPoint(int(std::ceil(zone.right() * dpr)) - 1, int(std::ceil(zone.bottom() * dpr)) - 1));
                plot::detail::fillDeviceRects(p, {device}, smcWithAlpha(s.color, kSmcZoneFillOpacity), dpr);
                QPen edge(smcWithAlpha(s.color, kSmcZoneEdgeOpacity), s.width);
                edge.setCapStyle(Qt::FlatCap);
                edge.setCosmetic(true);  // thin lines through the raster engine's fast path
                p.setPen(edge);
                p.drawLine(QPointF(x1, top), QPointF(x2, top));
                p.drawLine(QPointF(x1, bottom), QPointF(x2, bottom));
                continue;
            }
            QPen pen(s.color, s.width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setCosmetic(true);
            if (!s.dashes.empty() && s.width > 0) {
                QVector<qreal> pattern;
                for (const qreal d : s.dashes)
                    pattern << d / s.width;
                pen.setDashPattern(pattern);
            }
            p.setPen(pen);
            const double y = map.y(s.y);
            p.drawLine(QPointF(x1, y), QPointF(x2, y));
        }
        const double f = picture->fontSize;
        const QFont font = smcLabelFont(f);
        p.setFont(font);
        const QFontMetricsF metrics(font);
        const QColor fill = ui::theme().colors().surface;
        for (const SmcLabel &label : picture->labels) {
            if (label.x < left - 10 || label.x > right + 10)
                continue;
            const QSizeF size = smcLabelSize(label, metrics, f);
            const QPointF centre = map.point(label.x, label.y) + smcLabelOffset(label, size, f);
            const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
            // The surface, then the label colour at 20 % over it: one opaque fill of the blend.
            const double t = kSmcLabelTintOpacity;
            const QColor tint = QColor::fromRgbF(float(fill.redF() * (1 - t) + label.color.redF() * t),
                                                 float(fill.greenF() * (1 - t) + label.color.greenF() * t),
                                                 float(fill.blueF() * (1 - t) + label.color.blueF() * t), fill.alphaF());
            QPen outline(smcWithAlpha(label.color, kSmcLabelOutlineOpacity), kSmcLabelOutlineWidth);
            outline.setCosmetic(true);
            p.setPen(outline);
            p.setBrush(tint);
            p.drawRoundedRect(box, 0.35 * f, 0.35 * f);
            p.setPen(label.color);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label.text);
        }
    };
    return std::make_shared<plot::CustomLayer>(QString::fromLatin1(kSmcOverlayLayer), std::move(painter));
}

} // namespace chart
