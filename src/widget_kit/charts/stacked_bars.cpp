/*
 * Turns the values of stacked segments into running sums per row and makes one bar layer from each
 * sum, drawn tallest stack first so that nearer layers cover all but the top segment's share.
 * Painting folds the bars of a layer into one row interval per device column, then cuts those
 * intervals into rectangles above and below the base. The total and hit helpers read segments by
 * the same rule for missing values, so they agree with what is drawn. The tooltip measures its
 * text when shown and paints later with the same font and padding.
 */
#include "widget_kit/charts/stacked_bars.h"

#include "plot/plot_model.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <limits>

namespace widget_kit {

namespace {
constexpr double kBarTipPadX = 8, kBarTipPadY = 6, kBarTipMaxWidth = 150, kBarTipFont = 10, kBarTipGap = 4;

double segmentValue(const BarSegment &s, int i)
{
    // A row past the end counts as 0, so segments may differ in length.
    if (i < 0 || i >= int(s.values.size()))
        return 0;
    const double v = s.values[size_t(i)];
    // Infinities count as 0 too, which keeps the running sums finite at that row.
    return std::isfinite(v) ? v : 0;
}
} // namespace

// Keeps a stack of open bars, heights rising from bottom to top. A lower column closes the taller
// ones, and the bar that replaces them inherits their start. Heights 2, 5, 3 in columns 0 to 2
// give column 1 at 3..5, columns 1-2 at 2..3 and columns 0-2 at 0..2. Columns must come in
// ascending order; the rectangles never overlap.
void appendBaseBars(const std::vector<plot::detail::ColumnInterval> &columns, int baseRow, bool up, std::vector<QRect> &out)
{
    struct Open {
        int start = 0, height = 0;
    };
    std::vector<Open> stack;
    auto addBar = [&](int from, int to, int low, int high) {
        out.push_back(up ? QRect(from, baseRow - high, to - from, high - low) : QRect(from, baseRow + low, to - from, high - low));
    };
    auto step = [&](int column, int height) {
        int start = column;
        while (!stack.empty() && stack.back().height > height) {
            const Open top = stack.back();
            stack.pop_back();
            addBar(top.start, column, std::max(height, stack.empty() ? 0 : stack.back().height), top.height);
            start = top.start;
        }
        if (height > (stack.empty() ? 0 : stack.back().height))
            stack.push_back({start, height});
    };
    int previous = 0;
    bool any = false;
    for (const plot::detail::ColumnInterval &c : columns) {
        // A gap in the columns closes every open bar, so none spans it.
        if (any && c.column != previous + 1)
            step(previous + 1, 0);
        // An interval wholly on the other side of the base gets height 0 here.
        step(c.column, up ? std::max(0, baseRow - c.top) : std::max(0, c.bottom - baseRow));
        previous = c.column;
        any = true;
    }
    // Height 0 flushes the bars still open after the last column.
    if (any)
        step(previous + 1, 0);
}

void ColumnUnionBars::paint(QPainter &painter, const plot::PaintContext &ctx) const
{
    using namespace plot::detail;
    const plot::CoordinateMap &map = ctx.map;
    const plot::IndexRange range = map.paintedIndexRange(int(values.size()));
    // The union is filled in one colour, so bars with their own colours go to the base class.
    if (!colors.empty() || !map.isValid() || range.isEmpty() || !std::isfinite(base)) {
        plot::BarLayer::paint(painter, ctx);
        return;
    }
    const double dpr = ctx.dpr, ax = map.x(0), bx = map.pxPerX();
    const QRectF plotRect = map.plotRect();
    const int rowMin = int(std::floor(plotRect.top() * dpr)), rowMax = int(std::ceil(plotRect.bottom() * dpr));
    const int colMin = int(std::floor(plotRect.left() * dpr)), colMax = int(std::ceil(plotRect.right() * dpr)) - 1;
    if (colMax < colMin)
        return;
    const int width = std::max(1, int(std::lround(barWidth * dpr)));
    const bool merged = bx * dpr < 1.0;  // bars stand on the centres of their device columns
    auto pixelY = [&](double v) { return clampPixel(map.y(v), plotRect.top(), plotRect.bottom()); };
    const double yBase = pixelY(base);
    // The opposite extremes leave a column no bar touches with bottom below top, which the later
    // test drops.
    std::vector<int> tops(size_t(colMax - colMin + 1), std::numeric_limits<int>::max());
    std::vector<int> bottoms(tops.size(), std::numeric_limits<int>::min());
    for (int i = range.first; i <= range.last; ++i) {
        const double v = values[size_t(i)];
        if (plot::isAbsent(v))
            continue;
        const double centre = merged ? columnOf(ax + bx * i, dpr) + 0.5 : (ax + bx * i) * dpr;
        const int left = int(std::round(centre - width / 2.0));
        const double y = pixelY(v);
        const int y0 = int(std::round(std::min(y, yBase) * dpr));
        // A bar is at least one row high before clamping. At the plot's bottom edge the clamp
        // takes that row away: with rowMax 100 and y0 100, y1 goes from 101 back to 100 and the
        // column is dropped.
        const int y1 = std::clamp(std::max(y0 + 1, int(std::round(std::max(y, yBase) * dpr))), rowMin, rowMax);
        const int top = std::clamp(y0, rowMin, rowMax);
        for (int c = std::max(left, colMin); c < left + width && c <= colMax; ++c) {
            int &t = tops[size_t(c - colMin)], &b = bottoms[size_t(c - colMin)];
            t = std::min(t, top);
            b = std::max(b, y1);
        }
    }
    std::vector<ColumnInterval> columns;
    for (size_t k = 0; k < tops.size(); ++k)
        if (bottoms[k] > tops[k])
            columns.push_back({colMin + int(k), tops[k], bottoms[k]});
    // Rounded just as the bar ends are, so the bars meet this row exactly.
    const int baseRow = int(std::round(yBase * dpr));
    std::vector<QRect> rects;
    appendBaseBars(columns, baseRow, true, rects);
    appendBaseBars(columns, baseRow, false, rects);
    fillDeviceRects(painter, rects, color, dpr);
}

std::vector<std::shared_ptr<const plot::Layer>> buildStackedBars(const std::vector<BarSegment> &segments, double barWidth)
{
    size_t n = 0;
    for (const BarSegment &s : segments)
        n = std::max(n, s.values.size());
    std::vector<std::shared_ptr<const plot::Layer>> layers;
    std::vector<plot::Series> sums;
    plot::Series running(n, 0.0);
    for (const BarSegment &s : segments) {
        for (size_t i = 0; i < n; ++i)
            running[i] += segmentValue(s, int(i));
        sums.push_back(running);
    }
    // Values 3 and 2 in a row give sums 3 and 5: the bar of 5 is painted first and the bar of 3
    // over it, leaving 2 in view.
    for (size_t k = segments.size(); k-- > 0;)
        layers.push_back(std::make_shared<ColumnUnionBars>(segments[k].layerName, std::move(sums[k]), segments[k].color, barWidth));
    return layers;
}

double stackedBarTotal(const std::vector<BarSegment> &segments, int i)
{
    double t = 0;
    for (const BarSegment &s : segments)
        t += segmentValue(s, i);
    return t;
}

double stackedBarsLargestTotal(const std::vector<BarSegment> &segments)
{
    size_t n = 0;
    for (const BarSegment &s : segments)
        n = std::max(n, s.values.size());
    // Starting at 1 covers no segments, empty ones and small totals: 0.4 and 0.7 still give 1.
    double t = 1;
    for (size_t i = 0; i < n; ++i)
        t = std::max(t, stackedBarTotal(segments, int(i)));
    return t;
}

bool stackedBarHit(const plot::CoordinateMap &map, int i, double total, double barWidth, double margin, const QPointF &pixel)
{
    if (i < 0 || !map.isValid())
        return false;
    const double half = barWidth / 2 + margin;
    const double x = map.x(i);
    // Min and max keep the order right for a negative total, and a total of 0 still has an area
    // twice the margin high.
    const double top = std::min(map.y(total), map.y(0)) - margin, bottom = std::max(map.y(total), map.y(0)) + margin;
    return pixel.x() >= x - half && pixel.x() <= x + half && pixel.y() >= top && pixel.y() <= bottom;
}

BarTooltip::BarTooltip(const QString &key, QWidget *parent) : QWidget(parent)
{
    setObjectName(key);
    // Mouse events go on to the widget beneath, so the box does not interrupt hovering over the
    // chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QFont BarTooltip::textFont() const { return ui::theme().font(ui::scaledFontSize(m_compact, kBarTipFont), 600); }

void BarTooltip::showAt(const QString &text, const QPointF &barTop, bool compact)
{
    m_text = text;
    // Must be set before textFont() is called, which reads it.
    m_compact = compact;
    const QFontMetricsF fm(textFont());
    const QRectF lines =
        fm.boundingRect(QRectF(0, 0, kBarTipMaxWidth - 2 * kBarTipPadX, 1e4), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const QSize size(int(std::ceil(std::min(kBarTipMaxWidth, lines.width() + 2 * kBarTipPadX))),
                     int(std::ceil(lines.height() + 2 * kBarTipPadY)));
    const QWidget *area = parentWidget();
    // The floor of 0 keeps the clamp range valid when the box is larger than its parent. In a
    // parent 300 wide, a box 56 wide for a bar at x 290 moves from 262 to 244.
    const int maxX = std::max(0, area->width() - size.width()), maxY = std::max(0, area->height() - size.height());
    const int x = std::clamp(int(std::round(barTop.x() - size.width() / 2.0)), 0, maxX);
    const int y = std::clamp(int(std::round(barTop.y() - kBarTipGap - size.height())), 0, maxY);
    setGeometry(QRect(QPoint(x, y), size));
    show();
    raise();
    // New text can leave the geometry unchanged, so a repaint is asked for explicitly.
    update();
}

void BarTooltip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ui::ColorScheme &c = ui::theme().colors();
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.surfaceContainerHigh);
    // Half a pixel inward puts the 1 px outline on pixel centres, inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(textFont());
    p.setPen(c.onSurface);
    // Same padding and wrapping as in the measurement, so the lines break alike.
    p.drawText(QRectF(rect()).adjusted(kBarTipPadX, kBarTipPadY, -kBarTipPadX, -kBarTipPadY),
               Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

} // namespace widget_kit
