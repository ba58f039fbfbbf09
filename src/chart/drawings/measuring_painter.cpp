/*
 * Works out what a position plan or a two-anchor measurement says in numbers, words it, and paints
 * the shapes with their labels over the chart. The free functions turn prices, times and screen
 * points into text; the painter maps the anchors to the screen, paints areas and lines first and
 * puts the labels over them. With a pixel canvas, filled boxes and the lines of strokeLine wait in
 * its queue, while other shapes go through QPainter at once, so canvas() has to empty the queue
 * before QPainter paints over the same rows. The size of the measure box and its painting rest on
 * the same text, font and line height, and must change together.
 */
#include "chart/drawings/measuring_painter.h"

#include "chart/drawings/drawing_painter.h"
#include "chart/drawings/pixel_canvas.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drawings {

namespace {

QColor withAlpha(quint32 argb, double alpha)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(alpha));
    return c;
}

// Takes the place of a number that cannot be worked out, such as a percentage of a zero price or a
// volume sum with a gap in it.
QString missingMark() { return QStringLiteral("\u2014"); }

} // namespace

// Position plans are not in this list. paintRangeTool uses it as its gate, so a new range tool has
// to be added here as well as in the switches below.
bool isMeasuringTool(DrawingTool tool)
{
    switch (tool) {
    case DrawingTool::Measure:
    case DrawingTool::DatePriceRange:
    case DrawingTool::PriceRange:
    case DrawingTool::DateRange:
    case DrawingTool::AngleRuler: return true;
    default: return false;
    }
}

// The price change keeps its sign from start to end, while bars and time are distances without
// one. From 200 to 150 the change is -50 and -25 %, and the bar count is the same whichever anchor
// was set first.
RangeMeasurement RangeMeasurement::of(const DrawingPoint &start, const DrawingPoint &end, const ChartPointMapper &mapper,
                                      const std::vector<double> *volumes)
{
    RangeMeasurement m;
    m.priceChange = end.price - start.price;
    if (start.price != 0.0)
        m.percentChange = m.priceChange / start.price * 100.0;
    // std::round rounds half away from zero.
    const double a = std::round(mapper.timeToIndex(start.time));
    // Both anchors snap to whole candles before they are compared. Indices 3.4 and 7.6 become 3
    // and 8: 5 bars apart, while the volume sum below takes in both ends and so adds 6 candles.
    const double b = std::round(mapper.timeToIndex(end.time));
    // A NaN or infinite index must not reach the integer conversion, whose result would be
    // undefined; such a range counts 0 bars.
    m.barCount = std::isfinite(a) && std::isfinite(b) ? qint64(std::abs(b - a)) : 0;
    m.timeSpanMs = qint64(std::llround(std::abs(end.time - start.time)));
    if (volumes && std::isfinite(a) && std::isfinite(b)) {
        const double lo = std::min(a, b), hi = std::max(a, b);
        // Candles and volumes can differ in length, so an index has to exist in both lists. A
        // range that reaches outside them gets no sum at all rather than a partial one that looks
        // complete.
        const double n = double(std::min(mapper.candleTimes.size(), volumes->size()));
        if (lo >= 0.0 && hi < n) {
            double sum = 0.0;
            bool ok = true;
            for (auto i = std::size_t(lo); i <= std::size_t(hi); ++i) {
                const double v = (*volumes)[i];
                // One missing or negative volume voids the whole sum, so the label shows the dash
                // instead of a total that is too low.
                if (!std::isfinite(v) || v < 0.0) {
                    ok = false;
                    break;
                }
                sum += v;
            }
            // Finite volumes can still add up to infinity, which is dropped as well.
            if (ok && std::isfinite(sum))
                m.volumeSum = sum;
        }
    }
    return m;
}

// Only the plus is added here, and zero gets none.
QString signedAmountText(double value)
{
    const QString text = numtext::formatAmount(value);
    return value > 0.0 ? QLatin1Char('+') + text : text;
}

// The plus is chosen from the unrounded value, so a gain as small as 0.001 still carries it. An
// absent value and a NaN or infinite one both give the dash, without a percent sign.
QString signedPercentText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return missingMark();
    return (*value > 0.0 ? QStringLiteral("+") : QString()) + numtext::fixed(*value, 2) + QLatin1Char('%');
}

// Negative spans count as zero and fractions of a second are cut off. 93784000 ms are 93784 s: 1
// day leaves 7384 s, which are 2 hours, 3 minutes and 4 seconds. All four units are written, even
// when they are 0.
QString durationText(qint64 ms, const l10n::AppLocalizations &t)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds % 86400 / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 secs = seconds % 60;
    return QString::number(days) + t.drawingDurationDays() + QLatin1Char(' ') + QString::number(hours)
           + t.drawingDurationHours() + QLatin1Char(' ') + QString::number(minutes) + t.drawingDurationMinutes()
           + QLatin1Char(' ') + QString::number(secs) + t.drawingDurationSeconds();
}

// Screen y grows downwards, so the y difference is taken the other way round: from (0, 100) to
// (100, 0) gives atan2(100, 100), 45 degrees. The angle is one of pixels, not prices, so it
// changes with the chart's scale. Two equal points give 0.
double screenAngleDegrees(QPointF p0, QPointF p1)
{
    return std::atan2(p0.y() - p1.y(), p1.x() - p0.x()) * 180.0 / std::numbers::pi;
}

// The price part and the bars part are built once and joined as the tool needs them. Only the
// measure box has line breaks; measureBoxRect and paintMeasure split at them, so the number of
// lines here sets the height of that box. Other tools get an empty text.
QString rangeLabelText(DrawingTool tool, const RangeMeasurement &m, double angleDegrees, const l10n::AppLocalizations &t)
{
    const QString price = signedAmountText(m.priceChange) + QStringLiteral(" (") + signedPercentText(m.percentChange)
                          + QLatin1Char(')');
    const QString bars = QString::number(m.barCount) + QLatin1Char(' ') + t.drawingBarsWord() + QStringLiteral(" \u00B7 ")
                         + durationText(m.timeSpanMs, t);
    switch (tool) {
    case DrawingTool::DatePriceRange:
        return signedAmountText(m.priceChange) + QStringLiteral(" (") + signedPercentText(m.percentChange)
               + QStringLiteral(") \u00B7 ") + bars;
    case DrawingTool::PriceRange: return price;
    case DrawingTool::DateRange: return bars;
    case DrawingTool::AngleRuler: return numtext::fixed(angleDegrees, 1) + QStringLiteral("\u00B0 \u00B7 ") + price;
    case DrawingTool::Measure:
        return price + QLatin1Char('\n') + bars + QLatin1Char('\n') + t.drawingCandleVolume() + QStringLiteral(": ")
               + (m.volumeSum ? numtext::formatCompactNumber(*m.volumeSum) : missingMark());
    default: return {};
    }
}

// Without exactly three anchors the texts stay empty and the ratio 0.
PositionPlanTexts positionPlanTexts(const ChartDrawing &plan, const l10n::AppLocalizations &t)
{
    PositionPlanTexts out;
    if (plan.points.size() != 3)
        return out;
    const double e = plan.points[0].price, tp = plan.points[1].price, s = plan.points[2].price;
    const double reward = std::abs(tp - e), risk = std::abs(s - e);
    const bool isLong = plan.tool == DrawingTool::LongPosition;
    // Reward over risk, signed by the side of the trade. A long with entry 100, target 120 and
    // stop 90 gives 20 / 10 = 2; a short with 100, 80 and 110 gives 2 too. A target on the losing
    // side makes the ratio negative, and a stop at the entry gives 0 instead of a division by
    // zero. The percentages use plain distances and carry no sign.
    const double den = isLong ? e - s : s - e;
    out.ratio = den != 0.0 ? (isLong ? tp - e : e - tp) / den : 0.0;
    const auto pct = [&](double v) { return e != 0.0 ? numtext::fixed(v / e * 100.0, 2) : missingMark(); };
    out.target = t.drawingPlanTarget() + QStringLiteral(": ") + numtext::formatAmount(tp) + QStringLiteral(" (")
                 + pct(reward) + QStringLiteral("%)");
    out.entry = t.drawingPlanEntry() + QStringLiteral(": ") + numtext::formatAmount(e) + QStringLiteral("  \u00B7  R/R: ")
                + numtext::fixed(out.ratio, 2);
    out.stop = t.drawingPlanStop() + QStringLiteral(": ") + numtext::formatAmount(s) + QStringLiteral(" (") + pct(risk)
               + QStringLiteral("%)");
    return out;
}

// The same green and red go to the scheme here and in planFallingColor, and the scheme decides
// which one stands for rising. Keep the two pairs equal, or the plan's zones would no longer match
// as opposites.
QColor planRisingColor()
{
    return settings::currentMarketColorScheme().upColor(QColor::fromRgba(0xFF16C784), QColor::fromRgba(0xFFEA3943));
}

QColor planFallingColor()
{
    return settings::currentMarketColorScheme().downColor(QColor::fromRgba(0xFF16C784), QColor::fromRgba(0xFFEA3943));
}

// With k = 0.55 a channel of 200 becomes 200 - 110 = 90, and an alpha of 128 rises to 198. k has
// to stay within 0 and 1, or channels leave their range.
QColor towardsBlack(const QColor &c, double k)
{
    const auto mix = [k](int v, int to) { return int(std::lround(v + (to - v) * k)); };
    return QColor(mix(c.red(), 0), mix(c.green(), 0), mix(c.blue(), 0), mix(c.alpha(), 255));
}

// Canvas, mapper, texts and volumes are kept as references and the label cache and pixel canvas as
// plain pointers, so they all have to outlive the painter. Both pointers may be null.
MeasuringPainter::MeasuringPainter(QPainter &canvas, QSizeF panel, const ChartPointMapper &mapper,
                                   const l10n::AppLocalizations &texts, const std::vector<double> &candleVolumes,
                                   FontSizeFunction fontSize, LabelLayouts *labels, PixelCanvas *pixels)
    : m_canvas(canvas), m_panel(panel), m_mapper(mapper), m_texts(texts), m_volumes(candleVolumes),
      m_fontSize(std::move(fontSize)), m_labels(labels), m_pixels(pixels)
{
}

// QPainter writes into the image at once, whereas queued shapes would be blended in later and end
// up on top of it. Emptying the queue first keeps the order of the calls. Changes of state alone
// can go to m_canvas directly, since they touch no pixels.
QPainter &MeasuringPainter::canvas() const
{
    if (m_pixels)
        m_pixels->flush();
    return m_canvas;
}

// Empties only the rows under `bounds`, which is cheaper than a full flush. The bounds must take
// in everything painted next, pen width included; otherwise an earlier shape still waiting there
// would later cover it.
QPainter &MeasuringPainter::canvas(const QRectF &bounds) const
{
    if (m_pixels)
        m_pixels->flushRows(bounds);
    return m_canvas;
}

void MeasuringPainter::fillBox(const QRectF &box, const QColor &colour) const
{
    if (m_pixels)
        m_pixels->fillRect(box, colour);
    else
        canvas().fillRect(box, colour);
}

// Without a pixel canvas this leaves `pen` set on the painter; with one the painter's pen is
// untouched. Callers therefore save and restore around it and set their own pen before they draw
// with the painter again.
void MeasuringPainter::strokeLine(QPointF from, QPointF to, const QPen &pen) const
{
    if (m_pixels) {
        m_pixels->strokeLine(from, to, pen);
        return;
    }
    canvas().setPen(pen);
    canvas().drawLine(from, to);
}

// Centres the pill on the anchor's x, 3 pixels above or below its y, then pushes it back inside
// the panel: a pill 80 wide at x = 20 would start at -20 and is moved to 0.
void MeasuringPainter::paintPillLabel(const QString &text, const QColor &colour, QPointF anchor, bool above) const
{
    const QFont font = ui::theme().font(m_fontSize(10), QFont::Medium);
    const QFontMetricsF fm(font);
    // A panel 200 wide allows 192. The lower limit of 1 keeps the width positive in a panel
    // narrower than the margin.
    const double maxWidth = std::clamp(m_panel.width() - 8.0, 1.0, 260.0);
    // `label` refers into the cache that laid it out, so this fallback has to live until drawLabel
    // has run.
    LabelLayouts local;
    const LabelLayouts::Label &label = (m_labels ? *m_labels : local).label(font, text, maxWidth);
    const QSizeF textSize(label.width, fm.height());
    const QSizeF box(textSize.width() + 10.0, textSize.height() + 6.0);
    // std::clamp requires its lower limit not to exceed the upper one. The inner max ensures that
    // for a pill wider than the panel, which then starts at 0.
    const double x = std::clamp(anchor.x() - box.width() / 2.0, 0.0, std::max(m_panel.width() - box.width(), 0.0));
    const double y0 = above ? anchor.y() - box.height() - 3.0 : anchor.y() + 3.0;
    const double y = std::clamp(y0, 0.0, std::max(m_panel.height() - box.height(), 0.0));
    QColor fill = colour;
    fill.setAlphaF(0.96f);
    m_canvas.save();
    m_canvas.setRenderHint(QPainter::Antialiasing);
    m_canvas.setPen(Qt::NoPen);
    m_canvas.setBrush(fill);
    canvas(QRectF(QPointF(x, y), box)).drawRoundedRect(QRectF(QPointF(x, y), box), 2.0, 2.0);
    m_canvas.setPen(Qt::white);
    drawLabel(canvas(QRectF(QPointF(x, y), box)), font, QPointF(x + 5.0, y + 3.0), label);
    m_canvas.restore();
}

// Lines shorter than 12 pixels get no arrow, as two heads of 5 pixels would nearly meet; the
// negated test also turns away a NaN length. From (0, 0) to (20, 0) the heads end at (5, 3) and
// (5, -3), and at (15, 3) and (15, -3).
void MeasuringPainter::drawDoubleArrow(QPointF from, QPointF to, const QPen &pen) const
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (!(length >= 12.0))
        return;
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    m_canvas.save();
    strokeLine(from, to, pen);
    for (const auto &[tip, back] : {std::pair{from, u}, std::pair{to, -u}}) {
        strokeLine(tip, tip + back * 5.0 + n * 3.0, pen);
        strokeLine(tip, tip + back * 5.0 - n * 3.0, pen);
    }
    m_canvas.restore();
}

// The anchors are entry, target and stop. The plan's width runs from the entry's x to the target's
// x; the stop gives only its price level. Zones come first, then the level lines and sides, the
// labels, and last the handles, so that these stay visible.
void MeasuringPainter::paintPositionPlan(const ChartDrawing &d, bool isSelected) const
{
    if (d.points.size() != 3)
        return;
    const QPointF E = m_mapper.toScreen(d.points[0]);
    const QPointF T = m_mapper.toScreen(d.points[1]);
    const QPointF S = m_mapper.toScreen(d.points[2]);
    const double left = std::min(E.x(), T.x()), right = std::max(E.x(), T.x());
    const QColor rising = planRisingColor(), falling = planFallingColor();
    const auto alpha = [](QColor c, double a) { c.setAlphaF(float(a)); return c; };
    m_canvas.save();
    m_canvas.setRenderHint(QPainter::Antialiasing);
    fillBox(QRectF(QPointF(left, std::min(E.y(), T.y())), QPointF(right, std::max(E.y(), T.y()))), alpha(rising, 0.2));
    fillBox(QRectF(QPointF(left, std::min(E.y(), S.y())), QPointF(right, std::max(E.y(), S.y()))), alpha(falling, 0.22));
    const auto line = [&](double y, const QColor &c, double w) { strokeLine(QPointF(left, y), QPointF(right, y), QPen(c, w)); };
    line(T.y(), rising, 0.9);
    line(E.y(), QColor::fromRgba(d.color), 1.1);
    line(S.y(), falling, 0.9);
    const QPen side(withAlpha(d.color, 0.65), 0.75);
    strokeLine(QPointF(left, T.y()), QPointF(left, S.y()), side);
    strokeLine(QPointF(right, T.y()), QPointF(right, S.y()), side);
    m_canvas.restore();

    const PositionPlanTexts texts = positionPlanTexts(d, m_texts);
    const double cx = (left + right) / 2.0;
    paintPillLabel(texts.target, rising, QPointF(cx, T.y()), true);
    paintPillLabel(texts.entry, QColor::fromRgba(d.color), QPointF(cx, E.y()), true);
    paintPillLabel(texts.stop, falling, QPointF(cx, S.y()), false);

    if (isSelected) {
        m_canvas.save();
        m_canvas.setRenderHint(QPainter::Antialiasing);
        m_canvas.setPen(QPen(QColor(0x21, 0x21, 0x21), 2.0));
        m_canvas.setBrush(Qt::white);
        // The handles sit on the entry, on the target and stop levels at the entry's x, and on the
        // entry level at the target's x. Radius 6 plus half the pen of 2 reaches 7 pixels, so the
        // 16 pixel square covers a whole handle.
        for (const QPointF &h : {E, QPointF(E.x(), T.y()), QPointF(E.x(), S.y()), QPointF(T.x(), E.y())})
            canvas(QRectF(h - QPointF(8.0, 8.0), QSizeF(16.0, 16.0))).drawEllipse(h, 6.0, 6.0);
        m_canvas.restore();
    }
}

// The measure box is turned away because paintMeasure paints it, with its own text box.
void MeasuringPainter::paintRangeTool(const ChartDrawing &d) const
{
    if (d.points.size() < 2 || !isMeasuringTool(d.tool) || d.tool == DrawingTool::Measure)
        return;
    const QPointF P0 = m_mapper.toScreen(d.points[0]);
    const QPointF P1 = m_mapper.toScreen(d.points[1]);
    const QRectF R = QRectF(P0, P1).normalized();
    const QPen stroke(QColor::fromRgba(d.color), 0.9);
    const QColor fill = withAlpha(d.color, 0.14);
    // No volumes are passed, since the labels of these tools do not show a sum and adding it up
    // would be wasted work.
    const RangeMeasurement m = RangeMeasurement::of(d.points[0], d.points[1], m_mapper);
    const double angle = screenAngleDegrees(P0, P1);
    QPointF anchor = R.center();
    canvas().save();
    canvas().setRenderHint(QPainter::Antialiasing);
    switch (d.tool) {
    case DrawingTool::DatePriceRange:
    case DrawingTool::PriceRange:
        fillBox(R, fill);
        canvas().setPen(stroke);
        canvas().setBrush(Qt::NoBrush);
        // canvas() has just put the queued fill into the image, so the outline lands on top of it.
        canvas().drawRect(R);
        if (d.tool == DrawingTool::PriceRange)
            anchor = QPointF(R.center().x(), R.top());
        break;
    case DrawingTool::DateRange:
        // Only the time matters for this tool, so the band fills the panel's full height whatever
        // prices the anchors have.
        fillBox(QRectF(R.left(), 0.0, R.width(), m_panel.height()), fill);
        strokeLine(QPointF(R.left(), 0.0), QPointF(R.left(), m_panel.height()), stroke);
        strokeLine(QPointF(R.right(), 0.0), QPointF(R.right(), m_panel.height()), stroke);
        anchor = QPointF(R.center().x(), m_panel.height() - 28.0);
        break;
    case DrawingTool::AngleRuler: {
        canvas().setPen(stroke);
        canvas().drawLine(P0, P1);
        // The dashed level line from the first anchor is the zero direction the ruler's angle is
        // measured from.
        drawStyledLine(m_canvas, P0, QPointF(P1.x(), P0.y()), QPen(withAlpha(d.color, 0.65), 0.75), FibLineStyle::Dashed,
                       m_panel, m_pixels);
        // A third of the ruler, at most 28 pixels: a ruler of 60 gets an arc of radius 20, one of
        // 120 gets 28. With both anchors on one point there is no arc.
        const double radius = std::min(std::hypot(P1.x() - P0.x(), P1.y() - P0.y()) / 3.0, 28.0);
        if (radius > 0.0) {
            QPainterPath arc;
            const QRectF circle(P0.x() - radius, P0.y() - radius, radius * 2.0, radius * 2.0);
            // Qt's arc angles run counter-clockwise on the screen, as the ruler's angle does.
            arc.arcMoveTo(circle, 0.0);
            arc.arcTo(circle, 0.0, angle);
            canvas().setPen(stroke);
            canvas().setBrush(Qt::NoBrush);
            canvas().drawPath(arc);
        }
        break;
    }
    default: break;
    }
    canvas().restore();
    paintPillLabel(rangeLabelText(d.tool, m, angle, m_texts), QColor::fromRgba(d.color), anchor, true);
}

// Builds the text, font and line height just as paintMeasure does; a change to one without the
// other makes the text overflow or float in its box. The box is centred on the second anchor.
QRectF MeasuringPainter::measureBoxRect(const ChartDrawing &d) const
{
    if (d.points.size() < 2)
        return {};
    const QPointF P0 = m_mapper.toScreen(d.points[0]);
    const QPointF P1 = m_mapper.toScreen(d.points[1]);
    const QRectF R = QRectF(P0, P1).normalized();
    const RangeMeasurement m = RangeMeasurement::of(d.points[0], d.points[1], m_mapper, &m_volumes);
    const QString text = rangeLabelText(DrawingTool::Measure, m, 0.0, m_texts);
    const QFont font = ui::theme().font(m_fontSize(11));
    const QFontMetricsF fm(font);
    const double maxWidth = std::clamp(m_panel.width() - 16.0, 1.0, 260.0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    LabelLayouts local;
    LabelLayouts &labels = m_labels ? *m_labels : local;
    double w = 0.0;
    // Each line is measured at its natural width and capped afterwards, so the box is as wide as
    // its widest line and paintMeasure can still tell which lines have to be cut.
    for (const QString &line : lines)
        w = std::max(w, std::min(labels.label(font, line, kUnlimitedLabelWidth).width, maxWidth));
    const double h = fm.height() * 1.4 * double(lines.size());
    const QSizeF box(w + 12.0, h + 10.0);
    const double x = std::clamp(P1.x() - box.width() / 2.0, 0.0, std::max(m_panel.width() - box.width(), 0.0));
    // In a panel 400 high, a rectangle from 100 to 350 with a box of 73 would end at 431, so the
    // box moves up to 100 - 73 - 8 = 19. If neither place fits, the clamp keeps the box in the
    // panel, over the rectangle.
    double y = R.bottom() + 8.0;
    if (y + box.height() > m_panel.height())
        y = R.top() - box.height() - 8.0;
    y = std::clamp(y, 0.0, std::max(m_panel.height() - box.height(), 0.0));
    return QRectF(QPointF(x, y), box);
}

// The text box is painted last, because it may lie over the rectangle, the guides and the arrows.
void MeasuringPainter::paintMeasure(const ChartDrawing &d) const
{
    if (d.points.size() < 2)
        return;
    const QPointF P0 = m_mapper.toScreen(d.points[0]);
    const QPointF P1 = m_mapper.toScreen(d.points[1]);
    const QRectF R = QRectF(P0, P1).normalized();
    m_canvas.save();
    m_canvas.setRenderHint(QPainter::Antialiasing);
    fillBox(R, withAlpha(d.color, 0.18));
    m_canvas.setPen(QPen(QColor::fromRgba(d.color), 0.8));
    m_canvas.setBrush(Qt::NoBrush);
    canvas(R.adjusted(-3.0, -3.0, 3.0, 3.0)).drawRect(R);
    const QPen guide(withAlpha(d.color, 0.7), 0.8);
    for (const QPointF &p : {P0, P1}) {
        drawStyledLine(m_canvas, QPointF(0.0, p.y()), QPointF(m_panel.width(), p.y()), guide, FibLineStyle::Dashed, m_panel,
                       m_pixels);
        drawStyledLine(m_canvas, QPointF(p.x(), 0.0), QPointF(p.x(), m_panel.height()), guide, FibLineStyle::Dashed, m_panel,
                       m_pixels);
        // A pen of width 0 is cosmetic in Qt: one device pixel wide at any scale.
        m_canvas.setPen(QPen(Qt::white, 0.0));
        m_canvas.setBrush(QColor::fromRgba(d.color));
        canvas(QRectF(p - QPointF(6.0, 6.0), QSizeF(12.0, 12.0))).drawEllipse(p, 4.0, 4.0);
    }
    m_canvas.restore();
    drawDoubleArrow(QPointF(R.left(), R.center().y()), QPointF(R.right(), R.center().y()), guide);
    drawDoubleArrow(QPointF(R.center().x(), R.top()), QPointF(R.center().x(), R.bottom()), guide);

    const QRectF box = measureBoxRect(d);
    const RangeMeasurement m = RangeMeasurement::of(d.points[0], d.points[1], m_mapper, &m_volumes);
    const QFont font = ui::theme().font(m_fontSize(11));
    const QFontMetricsF fm(font);
    m_canvas.save();
    m_canvas.setRenderHint(QPainter::Antialiasing);
    m_canvas.setPen(Qt::NoPen);
    // Darkening the drawing's colour keeps the white text readable on a light one, and also makes
    // a translucent colour more opaque.
    m_canvas.setBrush(towardsBlack(QColor::fromRgba(d.color), 0.55));
    canvas(box).drawRoundedRect(box, 4.0, 4.0);
    m_canvas.setPen(Qt::white);
    const QStringList lines = rangeLabelText(DrawingTool::Measure, m, 0.0, m_texts).split(QLatin1Char('\n'));
    const double lineHeight = fm.height() * 1.4;
    LabelLayouts local;
    LabelLayouts &labels = m_labels ? *m_labels : local;
    for (int i = 0; i < lines.size(); ++i) {
        // Each line centred in its row; a line wider than the box is cut at its edge.
        const QRectF row(box.left() + 6.0, box.top() + 5.0 + lineHeight * i, box.width() - 12.0, lineHeight);
        const LabelLayouts::Label &label = labels.label(font, lines[i], kUnlimitedLabelWidth);
        const bool cut = label.width > row.width();
        if (cut) {
            m_canvas.save();
            // Intersecting keeps a clip already set on the painter; replacing it would let a cut
            // line paint outside that area.
            m_canvas.setClipRect(row, Qt::IntersectClip);
        }
        // Half the spare height goes above the text: a font 15 high has rows of 21 and starts 3
        // pixels down.
        drawLabel(canvas(box), font, QPointF(row.left(), row.top() + (lineHeight - fm.height()) / 2.0), label);
        if (cut)
            m_canvas.restore();
    }
    m_canvas.restore();
}

} // namespace drawings
