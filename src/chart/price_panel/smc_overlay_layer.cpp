/*
 * Turns placed setups into a flat picture of strokes and labels, measures the labels, and paints
 * the picture through the panel's coordinate map. Strokes and label points stay in chart
 * coordinates (candle index, price) while label boxes and offsets are in pixels, so a pan or zoom
 * needs no rebuild. Labels and boxes are parallel lists: entry i of one belongs to entry i of the
 * other, which is why measuring runs last. Painting leaves the picture alone except for its shared
 * image cache, which fills as looks are first drawn and empties when the pixel ratio changes.
 */
#include "chart/price_panel/smc_overlay_layer.h"

#include "plot/coordinate_map.h"
#include "plot/marker_layers.h"
#include "plot/series_paint.h"
#include "ui/theme.h"

#include <QFontMetricsF>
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

// Replaces the colour's alpha rather than scaling it, so a half-transparent input at 0.12 ends at
// 0.12, not 0.06.
QColor smcWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QFont smcLabelFont(double fontSize)
{
    return ui::theme().font(fontSize, QFont::Bold);
}

// The two prices may come in either order: 100 and 95 give low 95 and high 100, as do 95 and 100.
// The painter's vertical culling relies on that order.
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

// Dash lengths are stored as given, in units of a one-wide pen; the painter converts them for the
// actual width.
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

namespace {

// Both the picture's boxes and measureSmcLabel get their size here, so they agree. At font size 10
// the box is 8 wider and 2.4 taller than the text; as the text is centred, that is 4 on each side.
QSizeF smcLabelSize(const SmcLabel &label, const QFontMetricsF &metrics, double fontSize)
{
    return {metrics.horizontalAdvance(label.text) + 0.8 * fontSize, metrics.height() + 0.24 * fontSize};
}

// Gives every label its look (one per text and colour) and its measured box; each text is laid
// out once.
void smcMeasureLabels(SmcOverlayPicture &picture)
{
    const QFontMetricsF metrics(smcLabelFont(picture.fontSize));
    struct Look {
        QString text;
        QRgb color;
        QSizeF box;
    };
    // Entries are only appended, so an index handed out as a look stays valid.
    std::vector<Look> looks;
    picture.boxes.reserve(picture.labels.size());
    for (SmcLabel &label : picture.labels) {
        const QRgb color = label.color.rgba();
        auto it = std::find_if(looks.begin(), looks.end(),
                               [&](const Look &l) { return l.color == color && l.text == label.text; });
        if (it == looks.end()) {
            // The font is the same for every label, so a text already measured in another colour
            // has the same box and only needs a new look.
            const auto sameText = std::find_if(looks.begin(), looks.end(), [&](const Look &l) { return l.text == label.text; });
            const QSizeF box = sameText != looks.end() ? sameText->box : smcLabelSize(label, metrics, picture.fontSize);
            // The insertion may reallocate the vector, so the iterator must be taken from its
            // result before it is read below.
            it = looks.insert(looks.end(), Look{label.text, color, box});
        }
        label.look = int(it - looks.begin());
        const QPointF offset = smcLabelOffset(label, it->box, picture.fontSize);
        indicators::PriceLabelPlacement placed;
        placed.width = it->box.width();
        placed.height = it->box.height();
        placed.offsetX = offset.x();
        placed.offsetY = offset.y();
        placed.candleIndex = int(std::lround(label.x));
        placed.price = label.y;
        picture.boxes.push_back(placed);
    }
}

} // namespace

// The painted labels of one picture: each look drawn once (its box, tint, outline and text) into
// an image at the painter's pixel ratio, its box on whole device pixels.
class SmcLabelImages {
public:
    static constexpr int kMargin = 1;  // device pixels around the box for the outline's edge

    // Both labels and boxes must have an entry at labelIndex. The returned reference holds only
    // until the next call, since growing or clearing the vector moves or destroys the images.
    const QImage &image(const SmcOverlayPicture &picture, size_t labelIndex, double dpr)
    {
        // Images of one pixel ratio are kept at a time. The initial 0 matches no real ratio, so
        // the first call takes this branch too.
        if (dpr != m_dpr) {
            m_images.clear();
            m_dpr = dpr;
        }
        const SmcLabel &label = picture.labels[labelIndex];
        if (size_t(label.look) >= m_images.size())
            m_images.resize(size_t(label.look) + 1);
        QImage &image = m_images[size_t(label.look)];
        // A null image marks a look not painted yet. Any label of the look can supply the box,
        // because equal texts measure equally.
        if (image.isNull())
            image = paint(picture, label, picture.boxes[labelIndex], dpr);
        return image;
    }

private:
    static QImage paint(const SmcOverlayPicture &picture, const SmcLabel &label, const indicators::PriceLabelPlacement &box,
                        double dpr)
    {
        const double f = picture.fontSize;
        // Rounded up so that a fractional box is not cut off: 30.4 by 15.2 at ratio 1.5 is 45.6 by
        // 22.8 device pixels, giving 46 by 23 and, with the margins, an image of 48 by 25.
        const QSize device(int(std::ceil(box.width * dpr)) + 2 * kMargin, int(std::ceil(box.height * dpr)) + 2 * kMargin);
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Set before the painter opens, so that everything below is drawn in logical units; the
        // margin, counted in device pixels, is therefore divided by the ratio.
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(kMargin / dpr, kMargin / dpr, box.width, box.height);
        // The surface, then the label colour at 20 % over it: one opaque fill of the blend.
        const QColor &fill = picture.labelFill;
        const double t = kSmcLabelTintOpacity;
        // Each channel is 0.8 of the surface plus 0.2 of the label colour: a surface red of 1.0
        // under a label red of 0 gives 0.8. The alpha is the surface's alone.
        const QColor tint = QColor::fromRgbF(float(fill.redF() * (1 - t) + label.color.redF() * t),
                                             float(fill.greenF() * (1 - t) + label.color.greenF() * t),
                                             float(fill.blueF() * (1 - t) + label.color.blueF() * t), fill.alphaF());
        QPen outline(smcWithAlpha(label.color, kSmcLabelOutlineOpacity), kSmcLabelOutlineWidth);
        outline.setCosmetic(true);
        p.setPen(outline);
        p.setBrush(tint);
        p.drawRoundedRect(rect, 0.35 * f, 0.35 * f);
        p.setFont(smcLabelFont(f));
        p.setPen(label.color);
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label.text);
        return image;
    }

    double m_dpr = 0;
    std::vector<QImage> m_images;  // by look
};

SmcOverlayPicture buildSmcOverlay(const std::vector<SmcPlacedSetup> &setups, const SmcOverlayStyle &style,
                                  const SmcSetupTexts &texts, double fontSize, double lineWidth)
{
    SmcOverlayPicture picture;
    picture.fontSize = fontSize;
    picture.labelFill = style.labelFill;
    picture.labelImages = std::make_shared<SmcLabelImages>();
    picture.strokes.reserve(setups.size() * 7);
    picture.labels.reserve(setups.size() * 3);
    for (const SmcPlacedSetup &s : setups) {
        const QColor direction = s.isLong ? style.rising : style.falling;
        // Candle centres lie on whole indices, so half a candle is added at each end to cover the
        // outer candles fully: a block at 10 with an end at 20 spans 9.5 to 20.5.
        if (s.orderBlock)
            smcAddZone(picture, *s.orderBlock - 0.5, s.end + 0.5, s.limit, s.stop, direction);
        // This zone stops at the signal candle, unlike the order block, which runs on to the
        // setup's end.
        if (s.gap)
            smcAddZone(picture, *s.gap - 0.5, s.signal + 0.5, s.gapLow, s.gapHigh, style.gap);
        if (s.breakSwing)
            smcAddLine(picture, *s.breakSwing, s.signal, s.breakLevel, direction, lineWidth, {4, 3});
        // These lines run from candle centre to candle centre. Stop and target take the falling
        // and rising colours whichever way the setup points; only the zone and the break line
        // follow its direction.
        smcAddLine(picture, s.signal, s.end, s.limit, style.entry, lineWidth, {});
        smcAddLine(picture, s.signal, s.end, s.stop, style.falling, lineWidth, {3, 3});
        smcAddLine(picture, s.signal, s.end, s.target, style.rising, lineWidth, {3, 3});
    }
    for (const SmcPlacedSetup &s : setups) {
        const QColor direction = s.isLong ? style.rising : style.falling;
        // The break label goes above for a long setup and below for a short one; the sweep label
        // takes the opposite side.
        if (s.breakSwing)
            picture.labels.push_back({false, direction, s.isLong ? SmcLabelPlace::Above : SmcLabelPlace::Below, texts.bos,
                                      double(*s.breakSwing), s.breakLevel});
        if (s.sweep)
            picture.labels.push_back({false, direction, s.isLong ? SmcLabelPlace::Below : SmcLabelPlace::Above, texts.sweep,
                                      double(*s.sweep), s.sweepPrice});
        // Starts as the entry label at the limit price. A status matching none of the cases below
        // leaves it so, and EXPIRED changes text and colour but keeps that price.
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
            // Without a recorded exit price the label falls back to the limit line.
            end.y = s.exitPrice.value_or(s.limit);
            end.color = style.neutral;
        } else if (s.status == QLatin1String("EXPIRED")) {
            end.text = texts.expired;
            end.color = style.neutral;
        }
        picture.labels.push_back(std::move(end));
    }
    smcMeasureLabels(picture);
    return picture;
}

QSizeF measureSmcLabel(const SmcLabel &label, double fontSize)
{
    return smcLabelSize(label, QFontMetricsF(smcLabelFont(fontSize)), fontSize);
}

// With a 40 by 16 box at font size 10, Above gives y = -(8 + 3) = -11, a gap of 3 between the box
// and its point. An end label is moved left by 20, so its right edge meets the point.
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

const std::vector<indicators::PriceLabelPlacement> &smcLabelBoxes(const SmcOverlayPicture &picture)
{
    return picture.boxes;
}

// The layer shares ownership of the picture, so it can be painted after the caller has let go of
// it. A null picture draws nothing.
plot::LayerPtr smcOverlayLayer(std::shared_ptr<const SmcOverlayPicture> picture)
{
    auto painter = [picture](QPainter &p, const plot::CoordinateMap &map) {
        if (!picture || !map.isValid())
            return;
        const QRectF plotRect = map.plotRect();
        // One candle of slack on each side keeps strokes that end just past the plot's edge.
        const double left = map.chartX(plotRect.left()) - 1;
        const double right = map.chartX(plotRect.right()) + 1;
        p.setRenderHint(QPainter::Antialiasing);
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const double top = plotRect.top() - 1, bottom = plotRect.bottom() + 1;
        for (const SmcStroke &s : picture->strokes) {
            if (std::max(s.x1, s.x2) < left || std::min(s.x1, s.x2) > right)
                continue;
            const double x1 = map.x(s.x1), x2 = map.x(s.x2);
            if (s.zone) {
                // Screen y grows downward, so the higher price has the smaller y.
                const double high = map.y(s.high), low = map.y(s.low);
                if (low < top || high > bottom)
                    continue;  // wholly above or below the plot
                // In pieces the raster engine fills on this thread (a tall translucent fill would
                // wait for the global thread pool).
                const QRectF zone = QRectF(QPointF(x1, high), QPointF(x2, low)).normalized() & plotRect;
                // Rounded outward to whole device pixels; the -1 is there because QRect's second
                // corner is inclusive. From 10.3 to 20.6 at ratio 1 it covers pixels 10 to 20.
                const QRect device(QPoint(int(std::floor(zone.left() * dpr)), int(std::floor(zone.top() * dpr))),
                                   QPoint(int(std::ceil(zone.right() * dpr)) - 1, int(std::ceil(zone.bottom() * dpr)) - 1));
                plot::detail::fillDeviceRects(p, {device}, smcWithAlpha(s.color, kSmcZoneFillOpacity), dpr);
                QPen edge(smcWithAlpha(s.color, kSmcZoneEdgeOpacity), s.width);
                edge.setCapStyle(Qt::FlatCap);
                edge.setCosmetic(true);  // thin lines through the raster engine's fast path
                p.setPen(edge);
                p.drawLine(QPointF(x1, high), QPointF(x2, high));
                p.drawLine(QPointF(x1, low), QPointF(x2, low));
                continue;
            }
            const double y = map.y(s.y);
            if (y < top || y > bottom)
                continue;
            QPen pen(s.color, s.width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setCosmetic(true);
            // Qt counts dash lengths in pen widths, so they are divided by the width: 4 and 3 at
            // width 0.75 become 5.33 and 4. A zero width would divide by zero, and stays solid.
            if (!s.dashes.empty() && s.width > 0) {
                QVector<qreal> pattern;
                for (const qreal d : s.dashes)
                    pattern << d / s.width;
                pen.setDashPattern(pattern);
            }
            p.setPen(pen);
            p.drawLine(QPointF(x1, y), QPointF(x2, y));
        }
        // The labels from their kept images, each box on whole device pixels.
        SmcLabelImages local;
        // A picture assembled without a cache still paints, but its images last for this one
        // paint.
        SmcLabelImages &images = picture->labelImages ? *picture->labelImages : local;
        const double margin = SmcLabelImages::kMargin / dpr;
        // Bounded by both lists, so labels without a measured box are skipped instead of read past
        // the end.
        for (size_t i = 0; i < picture->labels.size() && i < picture->boxes.size(); ++i) {
            const SmcLabel &label = picture->labels[i];
            // A coarse test with ten candles of slack, since a box reaches sideways from its
            // point; the exact test is the intersection below.
            if (label.x < left - 10 || label.x > right + 10)
                continue;
            const indicators::PriceLabelPlacement &box = picture->boxes[i];
            // The offset is added after mapping because it is in pixels, which keeps the label's
            // distance from its point constant at any zoom.
            const QPointF centre = map.point(label.x, label.y) + QPointF(box.offsetX, box.offsetY);
            const QRectF rect(centre.x() - box.width / 2, centre.y() - box.height / 2, box.width, box.height);
            if (!rect.intersects(plotRect))
                continue;
            // Snaps the box, not the image, then steps back over the image's margin. At ratio 2 a
            // left of 10.3 becomes 10.5, and the image starts at 10.0.
            const QPointF at(std::round(rect.left() * dpr) / dpr - margin, std::round(rect.top() * dpr) / dpr - margin);
            p.drawImage(at, images.image(*picture, i, dpr));
        }
    };
    return std::make_shared<plot::CustomLayer>(QString::fromLatin1(kSmcOverlayLayer), std::move(painter));
}

} // namespace chart
