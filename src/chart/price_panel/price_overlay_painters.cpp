/*
 * Paints price annotations with QPainter in pixels whose origin is the plot's top left corner: a
 * dashed rule, divergence segments with labels, shaded zones and marker bands. Each layer function
 * moves its data into a closure, and overlayLayer derives a new OverlayMapping from the plot's
 * bounds and matrix at every paint, so one layer follows pans and zooms without being rebuilt. The
 * painters return on an unusable range or size before they save the painter, so each save has its
 * restore. Marker bands take their rectangle from swingLevelAnchor, which needs no painter.
 */
#include "chart/price_panel/price_overlay_painters.h"

#include "plot/marker_layers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kOverlayDashOn = 2, kOverlayDashPeriod = 5;
constexpr double kDivergenceDashOn = 5, kDivergenceDashPeriod = 9;
constexpr double kDivergenceOffset = 6;
constexpr double kDivergenceLineWidth = 1.2;
// Caps the work of one divergence line: at 20000 px and a period of 9 that is at most 2223 dashes.
constexpr double kDivergenceMaxLength = 20000;
constexpr double kDivergenceDotRadius = 2.5;
constexpr double kDivergenceLabelGap = 10;
constexpr double kDivergenceLabelPad = 2;
constexpr double kDivergenceLabelRadius = 3;
constexpr double kDivergenceLabelOpacity = 0.85;
constexpr double kDivergenceFormingOpacity = 0.5;
constexpr double kZoneLineOpacity = 0.55;
constexpr double kZoneLabelX = 4;
constexpr double kMarkerFillOpacity = 0.28;
constexpr double kMarkerLineOpacity = 0.7;
constexpr double kAnchorBand = 12;

QColor overlayWithOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// Dashes of `on` every `period` pixels along a segment from a to b.
void paintOverlayDashes(QPainter &p, const QPointF &a, const QPointF &b, double on, double period)
{
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // The negated comparison also rejects NaN, and an infinite length would keep the loop below
    // from ending. The caller must pass a positive period for the same reason.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const QPointF dir((b.x() - a.x()) / length, (b.y() - a.y()) / length);
    // The last dash is cut at b: with a length of 12, 5 on and a period of 9, the dashes run from
    // 0 to 5 and from 9 to 12.
    for (double t = 0; t < length; t += period) {
        const double end = std::min(t + on, length);
        p.drawLine(a + dir * t, a + dir * end);
    }
}

// Paints with a mapping taken from the plot: the painter moved to the plot's top left.
template <class F>
plot::LayerPtr overlayLayer(const char *name, F paint)
{
    return std::make_shared<plot::CustomLayer>(QString::fromLatin1(name), [paint](QPainter &p, const plot::CoordinateMap &map) {
        const QRectF plotRect = map.plotRect();
        const plot::Bounds &b = map.bounds();
        // Aggregate initialisation, so the values must keep the field order of OverlayMapping:
        // matrix, xMin, xMax, pMin, pMax.
        OverlayMapping mapping{map.matrix(), b.minX, b.maxX, b.minY, b.maxY};
        p.save();
        p.translate(plotRect.topLeft());
        paint(p, plotRect.size(), mapping);
        p.restore();
    });
}

} // namespace

bool OverlayMapping::isValid(const QSizeF &size) const
{
    // Guards the two divisions in map. A NaN limit fails its comparison and so counts as invalid
    // too.
    return xMax > xMin && pMax > pMin && size.width() > 0 && size.height() > 0;
}

QPointF OverlayMapping::map(double index, double price, const QSizeF &size) const
{
    // Only x follows the matrix; y depends on the price range alone. With a width of 500, a range
    // of 0 to 100, a scale of 2 and a translation of -300, index 50 lands at 0.5 * 500 * 2 - 300 =
    // 200.
    const double x = (index - xMin) / (xMax - xMin) * size.width() * matrix.scaleOf() + matrix.translateX();
    const double y = (pMax - price) / (pMax - pMin) * size.height();
    return {x, y};
}

void paintPriceLine(QPainter &painter, const QSizeF &size, const QColor &color)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter.setPen(QPen(color, 1.0));
    const double y = size.height() / 2;
    for (double x = 0; x < size.width(); x += kOverlayDashPeriod)
        painter.drawLine(QPointF(x, y), QPointF(std::min(x + kOverlayDashOn, size.width()), y));
    painter.restore();
}

void paintRsiDivergences(QPainter &painter, const QSizeF &size, const std::vector<indicators::RsiDivergence> &divergences,
                         const OverlayMapping &mapping, const RsiDivergenceStyle &style, const RsiDivergenceTexts &texts)
{
    if (!mapping.isValid(size))
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(style.font);
    painter.setFont(style.font);
    for (const indicators::RsiDivergence &d : divergences) {
        const bool up = d.kind == indicators::RsiDivergenceKind::up;
        const QColor c = overlayWithOpacity(up ? style.up : style.down, d.forming ? kDivergenceFormingOpacity : 1.0);
        const QPointF a = mapping.map(d.previousPivotIndex, d.previousPrice, size);
        const QPointF b = mapping.map(d.pivotIndex, d.pivotPrice, size);
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
            continue;
        // Skips a divergence only when both pivots lie beyond the same side. One that spans the
        // plot with an end on either side still crosses it and is left to the clip.
        if ((a.x() < 0 && b.x() < 0) || (a.x() > size.width() && b.x() > size.width()))
            continue;
        // Painter y grows downwards, so the positive offset puts an up divergence 6 px below its
        // prices and the negative one puts a down divergence above them.
        const double o = up ? kDivergenceOffset : -kDivergenceOffset;
        const QPointF a2(a.x(), a.y() + o), b2(b.x(), b.y() + o);
        const double length = std::hypot(b2.x() - a2.x(), b2.y() - a2.y());
        // Coinciding or very distant pivots lose only the dashes; their dots and label are still
        // painted.
        if (length > 0 && std::isfinite(length) && length <= kDivergenceMaxLength) {
            painter.setPen(QPen(c, kDivergenceLineWidth));
            paintOverlayDashes(painter, a2, b2, kDivergenceDashOn, kDivergenceDashPeriod);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(a2, kDivergenceDotRadius, kDivergenceDotRadius);
        painter.drawEllipse(b2, kDivergenceDotRadius, kDivergenceDotRadius);
        const QString text = up ? (d.forming ? texts.upForming : texts.up) : (d.forming ? texts.downForming : texts.down);
        const QSizeF ts(metrics.horizontalAdvance(text), metrics.height());
        // Centres the label on the later pivot and keeps it within the width. The max with 0 keeps
        // the upper limit from falling below the lower one, which std::clamp does not allow, when
        // the text is wider than the plot.
        const double left = std::clamp(b.x() - ts.width() / 2, 0.0, std::max(size.width() - ts.width(), 0.0));
        const double top = up ? b.y() + kDivergenceLabelGap : b.y() - kDivergenceLabelGap - ts.height();
        const QRectF textRect(left, top, ts.width(), ts.height());
        // The label opacity multiplies the colour's own alpha, so a background that is already
        // translucent does not become denser.
        painter.setBrush(overlayWithOpacity(style.labelBackground, kDivergenceLabelOpacity * style.labelBackground.alphaF()));
        painter.drawRoundedRect(textRect.adjusted(-kDivergenceLabelPad, -kDivergenceLabelPad, kDivergenceLabelPad,
                                                  kDivergenceLabelPad),
                                kDivergenceLabelRadius, kDivergenceLabelRadius);
        painter.setPen(c);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter.setBrush(Qt::NoBrush);
    }
    painter.restore();
}

void paintSrZones(QPainter &painter, const QSizeF &size, const std::vector<indicators::TestedZone> &zones, double pMin,
                  double pMax, const SrZonesStyle &style)
{
    if (!(pMax > pMin) || !(size.width() > 0) || !(size.height() > 0))
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter.setFont(style.font);
    const QFontMetricsF metrics(style.font);
    const auto yOf = [&](double p) { return (pMax - p) / (pMax - pMin) * size.height(); };
    for (const indicators::TestedZone &z : zones) {
        const double yLow = yOf(z.low), yHigh = yOf(z.high);
        // Drops a zone only when it lies wholly outside: its low above the top edge or its high
        // below the bottom one. A partly visible zone is kept and clipped.
        if (yLow < 0 || yHigh > size.height())
            continue;
        const QColor c = z.isAbove ? style.falling : style.rising;
        // More touches shade the zone more strongly, up to three: 1 touch gives 0.10, 2 give 0.14,
        // and 3 or more give 0.18.
        const double fill = std::clamp(z.touches, 1, 3) * 0.04 + 0.06;
        painter.fillRect(QRectF(0, yHigh, size.width(), yLow - yHigh), overlayWithOpacity(c, fill));
        painter.setPen(QPen(overlayWithOpacity(c, kZoneLineOpacity), 1.0));
        painter.drawLine(QPointF(0, yHigh), QPointF(size.width(), yHigh));
        painter.drawLine(QPointF(0, yLow), QPointF(size.width(), yLow));
        const QString label = (z.isAbove ? QStringLiteral("R") : QStringLiteral("S")) + QString::number(z.rank);
        const double h = metrics.height();
        // The label sits midway between the edges but stays inside the plot when the zone is cut
        // off. Text taller than the plot starts at 0, since the clamp's upper limit would be
        // negative.
        const double top = h > size.height() ? 0.0 : std::clamp((yHigh + yLow) / 2 - h / 2, 0.0, size.height() - h);
        painter.setPen(c);
        painter.drawText(QRectF(kZoneLabelX, top, metrics.horizontalAdvance(label) + 1, h),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
    painter.restore();
}

std::optional<QRectF> swingLevelAnchor(const QPointF &point, bool isHigh, const plot::Matrix4 &matrix,
                                       const QSizeF &size, double xMax, double pMax, double xMin, double pMin)
{
    const OverlayMapping mapping{matrix, xMin, xMax, pMin, pMax};
    if (!mapping.isValid(size))
        return std::nullopt;
    const QPointF at = mapping.map(point.x(), point.y(), size);
    // A point left of the plot is not rejected here, because its band reaches at least 44 px to
    // the right and may still show.
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || at.y() < 0 || at.y() > size.height() || at.x() > size.width())
        return std::nullopt;
    // Pixels per candle after the zoom. A width of 800 over a range of 100 at scale 1 gives 8,
    // hence 12 px to the left and 68 px to the right.
    const double slot = matrix.scaleOf() * size.width() / (xMax - xMin);
    double left = at.x() - std::max(1.5 * slot, 4.0);
    double right = at.x() + std::max(8.5 * slot, 44.0);
    if (right > size.width()) {
        // Moves the band by its overhang instead of cutting it, so it keeps its width: in that
        // example a candle at x = 780 gives 768 to 848, which becomes 720 to 800.
        left -= right - size.width();
        right = size.width();
    }
    if (right < 0 || left > size.width())
        return std::nullopt;
    const double top = isHigh ? at.y() : at.y() - kAnchorBand;
    return QRectF(left, top, right - left, kAnchorBand);
}

void paintPriceLevelMarkers(QPainter &painter, const QSizeF &size, const std::vector<PriceLevelMarker> &markers,
                            const OverlayMapping &mapping)
{
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    for (const PriceLevelMarker &m : markers) {
        // No range check is needed before the loop, as swingLevelAnchor returns nothing for an
        // invalid mapping. Its arguments go maximum first, unlike the fields of OverlayMapping.
        const std::optional<QRectF> r =
            swingLevelAnchor(m.point, m.isHigh, mapping.matrix, size, mapping.xMax, mapping.pMax, mapping.xMin, mapping.pMin);
        if (!r)
            continue;
        painter.fillRect(*r, overlayWithOpacity(m.color, kMarkerFillOpacity));
        painter.setPen(QPen(overlayWithOpacity(m.color, kMarkerLineOpacity), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*r);
    }
    painter.restore();
}

plot::LayerPtr srZonesLayer(std::vector<indicators::TestedZone> zones, SrZonesStyle style)
{
    return overlayLayer(kPriceSrZonesLayer, [zones = std::move(zones), style](QPainter &p, const QSizeF &size,
                                                                               const OverlayMapping &m) {
        paintSrZones(p, size, zones, m.pMin, m.pMax, style);
    });
}

plot::LayerPtr rsiDivergenceLayer(std::vector<indicators::RsiDivergence> divergences, RsiDivergenceStyle style,
                                  RsiDivergenceTexts texts)
{
    return overlayLayer(kPriceRsiDivergencesLayer, [divergences = std::move(divergences), style,
                                                    texts](QPainter &p, const QSizeF &size, const OverlayMapping &m) {
        paintRsiDivergences(p, size, divergences, m, style, texts);
    });
}

plot::LayerPtr swingMarkersLayer(std::vector<PriceLevelMarker> markers)
{
    return overlayLayer(kPriceSwingMarkersLayer, [markers = std::move(markers)](QPainter &p, const QSizeF &size,
                                                                                 const OverlayMapping &m) {
        paintPriceLevelMarkers(p, size, markers, m);
    });
}

} // namespace chart
