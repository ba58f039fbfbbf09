/*
 * Lays out the swing chips and the two price markers as plain rectangles first and paints them in
 * a second step. The layout converts index and price to plot pixels, fills a list with the
 * obstacles, then appends each label it places, so placing order decides who gets the preferred
 * spot. The layer keeps only its inputs and reruns the same layout to paint, to compare with a
 * previous layer and to find pan damage. The layout must therefore depend on nothing but inputs,
 * matrix and size, or the damage areas would no longer match what was painted.
 */
#include "chart/price_panel/swing_chip_layer.h"

#include "chart/price_panel/price_overlay_painters.h"
#include "core/number_format.h"
#include "plot/marker_layers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace chart {

namespace {

constexpr double kObstacleGrow = 6;
constexpr double kPlacedGrow = 3;
constexpr double kChipGap = 2;
constexpr double kChipSideGap = 4;
constexpr double kMarkerGap = 3;
constexpr double kMarkerSideGap = 4;
constexpr int kMarkerSteps = 5;

// Scales the index to the plot width, then applies the horizontal zoom and pan of the matrix. With
// minX 0, maxX 100 and width 500, index 20 gives 100; a scale of 2 and a translation of -50 turn
// that into 150.
double swingPlotX(const SwingChipInputs &in, const plot::Matrix4 &m, double width, double index)
{
    return (index - in.minX) / (in.maxX - in.minX) * width * m.scaleOf() + m.translateX();
}

// Pixel y grows downwards, so maxY lands on 0 and minY on `height`: for 100 to 200 over 400 px,
// price 175 gives 100. The matrix is not applied to prices.
double swingPlotY(const SwingChipInputs &in, double height, double price)
{
    return (in.maxY - price) / (in.maxY - in.minY) * height;
}

// Keeps the side next to the rectangle, because placeChipAvoiding returns only a rectangle and the
// arrow's direction has to be recovered from it.
struct MarkerCandidate {
    QRectF rect;
    bool right = true;
};

} // namespace

QRectF clampRectIntoBounds(const QRectF &r, const QRectF &bounds)
{
    // The left edge is tested after the right one and overrides it. In bounds 0 to 100, a span of
    // 90 to 120 moves by -20; a span of -10 to 140 would first move by -40, then gets +10 and ends
    // at 0 to 150.
    double dx = r.right() > bounds.right() ? bounds.right() - r.right() : 0;
    if (r.left() + dx < bounds.left())
        dx = bounds.left() - r.left();
    double dy = r.bottom() > bounds.bottom() ? bounds.bottom() - r.bottom() : 0;
    if (r.top() + dy < bounds.top())
        dy = bounds.top() - r.top();
    return r.translated(dx, dy);
}

QRectF placeChipAvoiding(const std::vector<QRectF> &candidates, const std::vector<QRectF> &placed, const QRectF &bounds)
{
    std::vector<QRectF> grown;
    grown.reserve(placed.size());
    for (const QRectF &p : placed)
        grown.push_back(p.adjusted(-kPlacedGrow, -kPlacedGrow, kPlacedGrow, kPlacedGrow));
    QRectF best;
    double bestOverlap = std::numeric_limits<double>::infinity();
    for (const QRectF &candidate : candidates) {
        const QRectF r = clampRectIntoBounds(candidate, bounds);
        double overlap = 0;
        for (const QRectF &g : grown) {
            // Strict comparisons: rectangles that merely touch do not collide, and inside the
            // branch both w and h are positive.
            if (r.right() > g.left() && r.left() < g.right() && r.bottom() > g.top() && r.top() < g.bottom()) {
                const double w = std::min(r.right(), g.right()) - std::max(r.left(), g.left());
                const double h = std::min(r.bottom(), g.bottom()) - std::max(r.top(), g.top());
                // Areas are summed per placed rectangle, so a spot covered by two of them counts
                // twice and is less attractive.
                overlap += w * h;
            }
        }
        // Comparing with exact zero works because the sum keeps its initial value when no
        // rectangle collides. Returning here makes the candidate order a preference order.
        if (overlap == 0)
            return r;
        if (overlap < bestOverlap) {
            bestOverlap = overlap;
            best = r;
        }
    }
    return best;
}

std::vector<PlacedSwingLabel> layoutSwingChips(const SwingChipInputs &in, const plot::Matrix4 &m, const QSizeF &size)
{
    std::vector<PlacedSwingLabel> out;
    const double w = size.width(), h = size.height();
    // Written as negated comparisons so that NaN limits or sizes are rejected too. This also keeps
    // the axis divisions in swingPlotX and swingPlotY away from zero.
    if (!(in.maxX > in.minX) || !(in.maxY > in.minY) || !(w > 0) || !(h > 0))
        return out;
    const QRectF bounds(0, 0, w, h);
    std::vector<QRectF> placed;
    placed.reserve(in.obstacles.size() + in.swingLabels.size() + 2);
    for (const indicators::PriceLabelPlacement &o : in.obstacles) {
        // An obstacle is centred on its candle and price, shifted by its pixel offsets. The margin
        // added here comes on top of the one in placeChipAvoiding, so labels try to keep 9 px from
        // obstacles but only 3 px from each other.
        const QPointF centre(swingPlotX(in, m, w, o.candleIndex) + o.offsetX, swingPlotY(in, h, o.price) + o.offsetY);
        placed.push_back(QRectF(centre.x() - o.width / 2 - kObstacleGrow, centre.y() - o.height / 2 - kObstacleGrow,
                                o.width + 2 * kObstacleGrow, o.height + 2 * kObstacleGrow));
    }

    // Chips: the text is laid out in the chip style without any further text scaling.
    const QFontMetricsF chipMetrics(in.style.chipFont);
    // QFont reports -1 for the size unit it was not set in, hence the second try in pixels and the
    // fixed fallback. The chip padding is proportional to this value.
    const double f = in.style.chipFont.pointSizeF() > 0  ? in.style.chipFont.pointSizeF()
                     : in.style.chipFont.pixelSize() > 0 ? double(in.style.chipFont.pixelSize())
                                                         : 11.0;
    for (const SwingChipLabel &label : in.swingLabels) {
        const std::optional<QRectF> anchor = swingLevelAnchor(QPointF(label.index, label.price), label.isHigh, m, size,
                                                              in.maxX, in.maxY, in.minX, in.minY);
        if (!anchor)
            continue;
        // The padding is the total for both sides, as the text is drawn centred: with f = 10 and a
        // 40 px text the chip is 48 px wide, 4 px on either side.
        const double T = chipMetrics.horizontalAdvance(label.text) + 0.8 * f;
        const double H = chipMetrics.height() + 0.24 * f;
        const double L = anchor->left(), R = anchor->right(), A = anchor->top(), B = anchor->bottom();
        // A high's chip prefers the space above its anchor, a low's the space below. For a high
        // with A = 100 and H = 16, nearTop is 82 and outer, one row further away, is 64; farTop
        // lies across the anchor.
        const double nearTop = label.isHigh ? A - H - kChipGap : B + kChipGap;
        const double farTop = label.isHigh ? B + kChipGap : A - H - kChipGap;
        const double outer = label.isHigh ? nearTop - H - kChipGap : nearTop + H + kChipGap;
        // In order of preference: the near, far and outer rows, each aligned with the anchor's
        // left edge and then its right edge, and last the places beside the anchor.
        const std::vector<QRectF> candidates{
            {L, nearTop, T, H},     {R - T, nearTop, T, H},  {L, farTop, T, H},
            {R - T, farTop, T, H},  {L, outer, T, H},     {R - T, outer, T, H},
            {R + kChipSideGap, nearTop, T, H}, {L - T - kChipSideGap, nearTop, T, H},
        };
        PlacedSwingLabel chip;
        chip.key = QString::fromLatin1(label.isHigh ? kSwingChipHigh : kSwingChipLow);
        chip.rect = placeChipAvoiding(candidates, placed, bounds);
        chip.text = label.text;
        chip.color = label.color;
        chip.chip = true;
        chip.accessibleText = label.text;
        placed.push_back(chip.rect);
        out.push_back(std::move(chip));
    }

    // The visible extremes, the high first so that the low steps around it.
    const QFontMetricsF markerMetrics(in.style.markerFont);
    auto placeMarker = [&](bool isHigh, int index, double price) {
        const double x = swingPlotX(in, m, w, index), y = swingPlotY(in, h, price);
        // A price outside the plot gets no marker at all, whereas a finite x outside it is still
        // accepted and the rectangle is clamped to the nearest edge.
        if (!std::isfinite(x) || !std::isfinite(y) || y < 0 || y > h)
            return;
        const QString priceText = numtext::formatPrice(price);
        const QString rightText = QStringLiteral("\u2190 ") + priceText;
        // Capping the size at the plot's lets the clamped rectangle fit inside it; paintSwingChips
        // shrinks the text when the width is too small.
        const double W = std::min(markerMetrics.horizontalAdvance(rightText), w);
        const double T = std::min(markerMetrics.height(), h);
        // Rows start beside the price and step away from it. With T = 12 and y = 50, a high tries
        // tops 35, 20, 5, -10 and -25, the last two clamped to 0; a low tries 53, 68, 83, 98 and
        // 113.
        const double v = isHigh ? y - T - kMarkerGap : y + kMarkerGap;
        const double step = isHigh ? -(T + kMarkerGap) : T + kMarkerGap;
        const double rightX = x + kMarkerSideGap, leftX = x - W - kMarkerSideGap;
        // With w = 400, W = 60 and x = 340 the right place would end at 404, so only left places
        // are offered.
        const bool rightFits = !(rightX + W > w);
        std::vector<MarkerCandidate> candidates;
        if (rightFits)
            for (int k = 0; k < kMarkerSteps; ++k)
                candidates.push_back({QRectF(rightX, v + k * step, W, T), true});
        // Added whether or not the right side fits, so the candidate list is never empty.
        for (int k = 0; k < kMarkerSteps; ++k)
            candidates.push_back({QRectF(leftX, v + k * step, W, T), false});
        if (rightFits) {
            // The last resort is the opposite side of the price, still on the right. Subtracting
            // `step` reverses the direction, so these rows also move away from the candle.
            const double other = isHigh ? y + kMarkerGap : y - T - kMarkerGap;
            for (int k = 0; k < kMarkerSteps - 1; ++k)
                candidates.push_back({QRectF(rightX, other - k * step, W, T), true});
        }
        std::vector<QRectF> rects;
        rects.reserve(candidates.size());
        for (const MarkerCandidate &c : candidates)
            rects.push_back(c.rect);
        const QRectF chosen = placeChipAvoiding(rects, placed, bounds);
        bool onRight = false;
        if (rightFits) {
            onRight = candidates.front().right;
            // Clamping can make several candidates coincide, so the first match decides the side,
            // in the same order in which placeChipAvoiding tried them.
            for (const MarkerCandidate &c : candidates)
                if (clampRectIntoBounds(c.rect, bounds) == chosen) {
                    onRight = c.right;
                    break;
                }
        }
        PlacedSwingLabel marker;
        marker.key = QString::fromLatin1(isHigh ? kVisibleHighMarker : kVisibleLowMarker);
        marker.rect = chosen;
        marker.text = onRight ? rightText : priceText + QStringLiteral(" \u2192");
        marker.color = in.style.text;
        marker.onRight = onRight;
        marker.accessibleText = (isHigh ? in.style.highAccessible : in.style.lowAccessible) + QStringLiteral(": ") + priceText;
        placed.push_back(chosen);
        out.push_back(std::move(marker));
    };
    placeMarker(true, in.highestIndex, in.highestPrice);
    placeMarker(false, in.lowestIndex, in.lowestPrice);
    return out;
}

// Expects the painter's origin at the plot's top left corner, and leaves the pen, brush, font and
// render hint changed; the caller has to save and restore them.
void paintSwingChips(QPainter &p, const std::vector<PlacedSwingLabel> &labels, const SwingChipStyle &style)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const PlacedSwingLabel &label : labels) {
        if (label.chip) {
            const double f = style.chipFont.pointSizeF() > 0 ? style.chipFont.pointSizeF() : 11.0;
            QColor fill = style.surface;
            fill.setAlphaF(0.92f);
            QColor border = label.color;
            border.setAlphaF(0.7f);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            const double radius = 0.35 * f;
            // The 1 px pen is centred on the outline, so the half-pixel inset keeps the border
            // within the chip's rectangle.
            p.drawRoundedRect(label.rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.setFont(style.chipFont);
            p.setPen(label.color);
            p.drawText(label.rect, Qt::AlignCenter | Qt::TextSingleLine, label.text);
            continue;
        }
        QColor fill = style.surface;
        fill.setAlphaF(0.9f);
        p.fillRect(label.rect, fill);
        // A copy for each marker, so that shrinking one does not affect the next.
        QFont font = style.markerFont;
        // Scaled down to fit its rectangle when needed.
        const double natural = QFontMetricsF(font).horizontalAdvance(label.text);
        if (natural > label.rect.width() && natural > 0) {
            const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
            // Shrinks in proportion: size 12 with a natural width of 80 in a 60 px rectangle
            // becomes 9. Pixel sizes are whole numbers and are rounded down, since rounding up
            // could overflow again.
            const double scaled = std::max(1.0, px * label.rect.width() / natural);
            if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, int(std::floor(scaled))));
            else
                font.setPointSizeF(scaled);
        }
        p.setFont(font);
        p.setPen(label.color);
        p.drawText(label.rect, Qt::AlignCenter | Qt::TextSingleLine, label.text);
    }
}

namespace {

// The labels are placed on every paint from the inputs and the map alone: equal inputs paint the same.
class SwingChipPlotLayer : public plot::Layer {
public:
    explicit SwingChipPlotLayer(SwingChipInputs inputs) : plot::Layer(QString::fromLatin1(kSwingChipLayer)), m_in(std::move(inputs)) {}

    void paint(QPainter &p, const plot::PaintContext &context) const override
    {
        const QRectF plotRect = context.map.plotRect();
        const std::vector<PlacedSwingLabel> labels = layoutSwingChips(m_in, context.map.matrix(), plotRect.size());
        p.save();
        // The layout works from (0, 0) with the plot's size only; this moves its result to the
        // plot's place in the widget.
        p.translate(plotRect.topLeft());
        paintSwingChips(p, labels, m_in.style);
        p.restore();
    }
    std::optional<int> changedFrom(const plot::Layer &previous) const override
    {
        const auto *p = dynamic_cast<const SwingChipPlotLayer *>(&previous);
        if (p && p->m_in == m_in)
            return plot::kUnchangedLayer;
        return std::nullopt;
    }
    // The labels' places: where the previous ones were and where these go, when they differ.
    bool changedAreas(const plot::Layer &previous, const plot::PaintContext &context, std::vector<QRectF> &changed) const override
    {
        // False leaves `changed` untouched, for another kind of layer or an invalid map. True with
        // nothing added means that the inputs are equal.
        const auto *p = dynamic_cast<const SwingChipPlotLayer *>(&previous);
        if (!p || !context.map.isValid())
            return false;
        if (p->m_in == m_in)
            return true;
        const QRectF plot = context.map.plotRect();
        // Both layouts use the current map, so only the inputs can make them differ. A style
        // change reports every label, because fonts and the surface colour are not part of
        // PlacedSwingLabel and would go unnoticed.
        addMovedLabels(layoutSwingChips(p->m_in, context.map.matrix(), plot.size()),
                       layoutSwingChips(m_in, context.map.matrix(), plot.size()), plot.topLeft(), 0, p->m_in.style != m_in.style,
                       changed);
        return true;
    }
    // The labels move with the candles they point at, but stay inside the plot and step around
    // each other: the ones whose place does not follow the pan are painted again.
    bool panDamage(const plot::PaintContext &before, const plot::PaintContext &now, std::vector<QRectF> &damage) const override
    {
        const QRectF plot = now.map.plotRect();
        // How far index 0 moved stands for the whole pan. If it went from 20 to 50, a label that
        // went from 100 to 130 is skipped, while one held at the plot's edge is reported.
        const double shift = now.map.x(0) - before.map.x(0);
        addMovedLabels(layoutSwingChips(m_in, before.map.matrix(), plot.size()), layoutSwingChips(m_in, now.map.matrix(), plot.size()),
                       plot.topLeft(), shift, false, damage);
        return true;
    }

private:
    // The places of the labels of `was` (moved by `shift`) and `is` that differ, in widget
    // pixels, with room for the chips' borders.
    static void addMovedLabels(const std::vector<PlacedSwingLabel> &was, const std::vector<PlacedSwingLabel> &is,
                               const QPointF &origin, double shift, bool all, std::vector<QRectF> &out)
    {
        auto place = [&](const QRectF &r, double dx) { out.push_back(r.translated(origin.x() + dx, origin.y()).adjusted(-3, -3, 3, 3)); };
        // The tolerance absorbs rounding from adding the shift. The accessible text is left out
        // because it is not painted.
        auto same = [&](const PlacedSwingLabel &a, const PlacedSwingLabel &b) {
            const QRectF moved = a.rect.translated(shift, 0);
            return a.key == b.key && a.text == b.text && a.color == b.color && a.chip == b.chip && a.onRight == b.onRight
                   && std::abs(moved.left() - b.rect.left()) < 1e-6 && std::abs(moved.top() - b.rect.top()) < 1e-6
                   && std::abs(moved.width() - b.rect.width()) < 1e-6 && std::abs(moved.height() - b.rect.height()) < 1e-6;
        };
        // Labels are compared by position in the list, which needs equal counts. When a chip
        // appears or disappears, all old and new places are reported, and `same` never indexes
        // past the shorter list.
        const bool paired = !all && was.size() == is.size();
        for (size_t k = 0; k < std::max(was.size(), is.size()); ++k) {
            if (paired && same(was[k], is[k]))
                continue;
            if (k < was.size())
                place(was[k].rect, shift);
            if (k < is.size())
                place(is[k].rect, 0);
        }
    }

    SwingChipInputs m_in;
};

} // namespace

plot::LayerPtr swingChipLayer(SwingChipInputs inputs)
{
    return std::make_shared<SwingChipPlotLayer>(std::move(inputs));
}

} // namespace chart
