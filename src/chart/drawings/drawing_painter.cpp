/*
 * Paints the chart's drawings, the shape still being placed and their labels onto the panel. One
 * frame first lists the drawings to show, then either paints them straight onto the canvas or goes
 * through images kept from frame to frame: one for the drawings below the one being changed, one
 * for those above it, and a live one redrawn each frame in between. Both ways end in the same
 * per-drawing code. Inside an image two writers share the pixels, QPainter and a PixelCanvas, so
 * pending PixelCanvas work has to be flushed before QPainter draws over the same rows. Laid-out
 * texts are cached separately and outlive a change of view.
 */
#include "chart/drawings/drawing_painter.h"

#include "chart/drawings/pixel_canvas.h"

#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace drawings {

namespace {

// These tools are exempt from the sideways skip in paintDrawing: their lines can reach the panel
// although their anchors all lie off one side.
bool isPanelWide(DrawingTool tool)
{
    return tool == DrawingTool::Horizontal || tool == DrawingTool::Fibonacci || tool == DrawingTool::Channel;
}

// Scales the alpha the colour already has instead of replacing it: a half-transparent colour times
// 0.1 ends near 0.05. The clamp keeps the result in the range setAlphaF accepts.
QColor alphaTimes(quint32 argb, double k)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(std::clamp(c.alphaF() * k, 0.0, 1.0)));
    return c;
}

QPen strokePen(quint32 argb)
{
    QPen pen(QColor::fromRgba(argb), 1.25);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// One shared instance, so a drawing without settings of its own can be painted through a reference
// that stays valid.
const FibSettings &defaultFib()
{
    static const FibSettings fib;
    return fib;
}

// Laid-out labels kept at most (the cache starts again above it).
constexpr int kMaxLabelLayouts = 4096;

// A point on the panel's border, allowing for the rounding of a clipped line's ends.
bool onPanelBorder(QPointF p, QSizeF size)
{
    constexpr double e = 1e-6;
    return p.x() <= e || p.y() <= e || p.x() >= size.width() - e || p.y() >= size.height() - e;
}

} // namespace

// Width and font belong to the key because the same text wraps or elides differently under another
// of either.
size_t qHash(const LabelLayouts::Key &key, size_t seed)
{
    return qHashMulti(seed, key.font, key.maxWidth, key.text);
}

// Covers the three flags that fibLevelLabel reads plus its two numbers, so a change of line colour
// or width still finds the cached text.
size_t qHash(const LabelLayouts::FibKey &key, size_t seed)
{
    return qHashMulti(seed, key.percent, key.decimal, key.price, key.ratio, key.value);
}

void LabelLayouts::clear()
{
    m_labels.clear();
    m_notes.clear();
    m_fibTexts.clear();
}

// Returns a reference into the hash. It holds until the next insertion into, or clearing of, this
// same table; calls to label() or note() use other tables and leave it alone.
const QString &LabelLayouts::fibText(const FibSettings &fib, double ratio, double price)
{
    const FibKey key{fib.percent, fib.decimal, fib.price, ratio, price};
    auto it = m_fibTexts.find(key);
    if (it != m_fibTexts.end())
        return *it;
    // Checked before inserting, so the table never passes 4096 entries: the next new key empties
    // it and becomes its first entry.
    if (m_fibTexts.size() >= kMaxLabelLayouts)
        m_fibTexts.clear();
    return *m_fibTexts.insert(key, fibLevelLabel(fib, ratio, price));
}

// Lays out a wrapped text once per font, text and width. The reference returned is good until the
// next call that inserts a note.
const LabelLayouts::Note &LabelLayouts::note(const QFont &font, const QString &text, double maxWidth)
{
    Key key{font, maxWidth, text};
    auto it = m_notes.find(key);
    if (it != m_notes.end())
        return *it;
    if (m_notes.size() >= kMaxLabelLayouts)
        m_notes.clear();
    const QFontMetricsF fm(font);
    Note note;
    QRectF bounds = fm.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap, text);
    // Caps the measured box at six lines, while the layout below still holds the whole text;
    // paintTextLabel clips to this size to hide the rest.
    bounds.setHeight(std::min(bounds.height(), fm.lineSpacing() * 6.0));
    note.size = bounds.size();
    note.text = QStaticText(text);
    note.text.setTextFormat(Qt::PlainText);
    note.text.setTextWidth(maxWidth);
    // Lays the text out now, with the font it will be drawn in, so the cached entry carries the
    // finished layout.
    note.text.prepare(QTransform(), font);
    return *m_notes.insert(std::move(key), std::move(note));
}

// The single-line counterpart of note(): text too long for maxWidth is cut with an ellipsis
// instead of wrapped, and the stored width never exceeds maxWidth, so callers can align by it.
const LabelLayouts::Label &LabelLayouts::label(const QFont &font, const QString &text, double maxWidth)
{
    Key key{font, maxWidth, text};
    auto it = m_labels.find(key);
    if (it != m_labels.end())
        return *it;
    if (m_labels.size() >= kMaxLabelLayouts)
        m_labels.clear();
    const QFontMetricsF fm(font);
    Label label;
    label.shown = fm.elidedText(text, Qt::ElideRight, maxWidth);
    label.width = std::min(fm.horizontalAdvance(label.shown), maxWidth);
    label.text = QStaticText(label.shown);
    label.text.setTextFormat(Qt::PlainText);
    label.text.prepare(QTransform(), font);
    return *m_labels.insert(std::move(key), std::move(label));
}

// The position is the top left corner, not the baseline. The font has to be the one the label was
// laid out with, and the caller sets the pen beforehand.
void drawLabel(QPainter &canvas, const QFont &font, QPointF topLeft, const LabelLayouts::Label &label)
{
    canvas.setFont(font);
    canvas.drawStaticText(topLeft, label.text);
}

// Keeps the last frame's list, because paintThroughImages holds a reference to it across this
// call. The images must become null here: blit skips a null image, but would copy a stale one.
void DrawingPaintCache::dropImages()
{
    m_hasImages = false;
    m_hasLive = false;
    m_below.clear();
    m_above.clear();
    m_belowImage = QImage();
    m_aboveImage = QImage();
}

void DrawingPaintCache::clear()
{
    dropImages();
    m_liveImage = QImage();
    m_view.reset();
    m_last.clear();
    m_labels.clear();
}

// Cuts a line into its dashes or dots as plain geometry. A solid line comes back whole and
// unclipped; the others are clipped first, so the number of pieces depends on the panel's size and
// not on how far the line runs outside it.
std::vector<ScreenSegment> styledLinePieces(QPointF from, QPointF to, FibLineStyle style, QSizeF panel)
{
    if (style == FibLineStyle::Solid)
        return {{from, to}};
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (!std::isfinite(length) || length == 0.0)
        return {};
    // Clip t in [0, 1] to the panel; only an exactly zero direction counts as parallel.
    double t0 = 0.0, t1 = 1.0;
    const double starts[2] = {from.x(), from.y()};
    const double dirs[2] = {d.x(), d.y()};
    const double extents[2] = {panel.width(), panel.height()};
    for (int axis = 0; axis < 2; ++axis) {
        // A line parallel to this axis never crosses its borders: it is either outside for its
        // whole length or not limited by this axis, and dividing by zero is avoided.
        if (dirs[axis] == 0.0) {
            if (starts[axis] < 0.0 || starts[axis] > extents[axis])
                return {};
            continue;
        }
        // The values of t where the line meets the two borders, swapped for a line running
        // backwards. From x = -50 to 150 in a panel 100 wide they are 0.25 and 0.75.
        double a = (0.0 - starts[axis]) / dirs[axis];
        double b = (extents[axis] - starts[axis]) / dirs[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // A line that misses the panel, or merely touches a corner, leaves no length to draw.
    if (!(t0 < t1))
        return {};
    const QPointF start = from + d * t0;
    const QPointF unit = d / length;
    const double clipped = (t1 - t0) * length;
    const double on = style == FibLineStyle::Dashed ? 7.0 : 1.0;
    const double period = style == FibLineStyle::Dashed ? 12.0 : 5.0;
    std::vector<ScreenSegment> out;
    // The pattern starts at the clipped start, and the last piece is cut at the end. A dashed line
    // with 30 px left gives 0 to 7, 12 to 19 and 24 to 30.
    for (double s = 0.0; s < clipped; s += period)
        out.push_back({start + unit * s, start + unit * std::min(s + on, clipped)});
    return out;
}

// The dashes are separate segments, so the pen stays a solid one. Without a pixel canvas they go
// out in a single drawLines call, and the painter's pen is put back afterwards.
void drawStyledLine(QPainter &canvas, QPointF from, QPointF to, const QPen &pen, FibLineStyle style, QSizeF panel,
                    PixelCanvas *pixels)
{
    const std::vector<ScreenSegment> pieces = styledLinePieces(from, to, style, panel);
    if (pieces.empty())
        return;
    if (pixels) {
        for (const ScreenSegment &piece : pieces)
            pixels->strokeLine(piece.first, piece.second, pen);
        return;
    }
    QList<QLineF> lines;
    lines.reserve(qsizetype(pieces.size()));
    for (const ScreenSegment &piece : pieces)
        lines.append(QLineF(piece.first, piece.second));
    canvas.save();
    canvas.setPen(pen);
    canvas.drawLines(lines);
    canvas.restore();
}

QString shortestRatioText(double ratio) { return numtext::shortest(ratio); }

// With all three parts on, a ratio of 0.618 reads like 61.8% 0.618(price); the price alone has no
// brackets. With all parts off the text is empty, and paintFibonacci then draws no label.
QString fibLevelLabel(const FibSettings &fib, double ratio, double price)
{
    QStringList parts;
    if (fib.percent)
        parts << numtext::fixed(ratio * 100.0, 1) + QLatin1Char('%');
    if (fib.decimal)
        parts << shortestRatioText(ratio);
    QString text = parts.join(QLatin1Char(' '));
    if (fib.price) {
        const QString p = numtext::formatPrice(price);
        text = text.isEmpty() ? p : text + QLatin1Char('(') + p + QLatin1Char(')');
    }
    return text;
}

DrawingPainter::DrawingPainter(DrawingPainterInputs inputs) : m_in(std::move(inputs)) {}

const l10n::AppLocalizations &DrawingPainter::texts() const
{
    return m_in.texts ? *m_in.texts : l10n::CurrentCatalogue::instance().catalogue();
}

double DrawingPainter::fontSize(double base) const { return m_in.fontSize ? m_in.fontSize(base) : base; }

// Without a shared cache the layouts live in the painter itself and are lost with it.
LabelLayouts &DrawingPainter::labels() const { return m_in.cache ? m_in.cache->m_labels : m_labels; }

void DrawingPainter::paint(QPainter &canvas, QSizeF size) const
{
    canvas.save();
    canvas.setClipRect(QRectF(QPointF(0, 0), size).toAlignedRect());
    canvas.setRenderHint(QPainter::Antialiasing);
    std::vector<Shown> shown;
    shown.reserve(m_in.drawings.size() + 1);
    for (const ChartDrawing &d : m_in.drawings)
        shown.push_back({d, m_in.selectedId == d.id});
    // A measurement with both ends placed is painted as an ordinary drawing, last and so on top.
    // Since it alone changes while it is being dragged, the other drawings can stay in their
    // images.
    const bool rangePreview = isMeasuringTool(m_in.activeTool) && m_in.placedPoints.size() == 2;
    if (rangePreview) {
        ChartDrawing preview;
        preview.id = QStringLiteral("range-preview");
        preview.tool = m_in.activeTool;
        preview.color = m_in.defaultColor;
        preview.points = m_in.placedPoints;
        shown.push_back({preview, false});
    }
    if (!paintThroughImages(canvas, size, shown))
        for (const Shown &s : shown)
            paintDrawing(canvas, size, s.drawing, s.selected);
    // Skipped for a range preview, which already shows these points. What is pending goes straight
    // onto the canvas, above the images, and is never cached.
    if (!rangePreview)
        paintPending(canvas, size);
    canvas.restore();
}

// False when the frame is to be painted directly: a canvas the images cannot stand for (not the
// raster engine, or turned or sheared). Without a cache the frame goes through images of its own.
bool DrawingPainter::paintThroughImages(QPainter &canvas, QSizeF size, const std::vector<Shown> &shown) const
{
    const QTransform device = canvas.deviceTransform();
    if (shown.empty() || device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0.0
        || !canvas.paintEngine() || canvas.paintEngine()->type() != QPaintEngine::Raster || !canvas.device()) {
        // The cached view goes as well, so that the next frame through images counts as a new view
        // and rebuilds them all.
        if (m_in.cache) {
            m_in.cache->dropImages();
            m_in.cache->m_view.reset();
        }
        return false;
    }
    // With no cache this one lasts for the call: its view is always new, so all drawings go into
    // the one lower image.
    DrawingPaintCache frameOnly;
    DrawingPaintCache *cache = m_in.cache ? m_in.cache : &frameOnly;
    // Gathers what affects the pixels besides the drawings themselves. Anything new that changes
    // how a drawing looks has to be added here, or old images will be shown after it changes.
    DrawingPaintCache::View view;
    view.device = device;
    view.size = size;
    view.dpr = canvas.device()->devicePixelRatioF();
    view.mapper = m_in.mapper;
    view.texts = &texts();
    view.volumes = m_in.candleVolumes;
    // The font scale is a function and cannot be compared, so its results at a few base sizes
    // stand for it.
    view.fontSizes = {fontSize(10), fontSize(10.5), fontSize(11)};
    view.fontKey = ui::theme().font(fontSize(11)).key();
    view.rising = planRisingColor().rgba();
    view.falling = planFallingColor().rgba();
    const bool newView = !cache->m_view || !(*cache->m_view == view);
    if (newView) {
        cache->dropImages();
        cache->m_view = std::move(view);
    }
    const auto same = [&](std::size_t from, std::size_t to, const std::vector<Shown> &cached) {
        return std::equal(shown.begin() + std::ptrdiff_t(from), shown.begin() + std::ptrdiff_t(to), cached.begin(), cached.end());
    };
    const std::size_t below = cache->m_below.size(), above = cache->m_above.size();
    // The live drawing is left out of the comparison, since it is repainted anyway. With five
    // drawings and two in each image, indices 0, 1, 3 and 4 must match and index 2 may differ.
    const bool fits = cache->m_hasImages
        && (cache->m_hasLive ? shown.size() == below + 1 + above && same(0, below, cache->m_below)
                                   && same(below + 1, shown.size(), cache->m_above)
                             : shown.size() == below && same(0, below, cache->m_below));
    if (!fits) {
        // The one drawing that changed since the last frame is painted live; after the view
        // moved, or when several changed, all go into one image.
        const std::vector<Shown> &last = cache->m_last;
        std::optional<std::size_t> live;
        // With A, B, C last time and a changed B now, B becomes live, A goes below and C above;
        // while B is dragged on, later frames repaint B alone. If nothing differs there is no live
        // drawing.
        if (!newView && shown.size() == last.size()) {
            std::size_t changed = 0;
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (!(shown[i] == last[i])) {
                    ++changed;
                    live = i;
                }
            if (changed > 1)
                live.reset();
        } else if (!newView && shown.size() == last.size() + 1 && std::equal(last.begin(), last.end(), shown.begin())) {
            // One drawing added at the end, such as a range preview that has just appeared, is the
            // live one.
            live = shown.size() - 1;
        }
        cache->dropImages();
        const QRectF clip = QRectF(QPointF(0, 0), size).toAlignedRect();
        cache->m_deviceRect = device.mapRect(clip).toAlignedRect();
        // Without a live drawing the split lies past the end, which puts the whole list into the
        // lower image.
        const std::size_t split = live ? *live : shown.size();
        cache->m_below.assign(shown.begin(), shown.begin() + std::ptrdiff_t(split));
        if (live)
            cache->m_above.assign(shown.begin() + std::ptrdiff_t(split) + 1, shown.end());
        cache->m_hasLive = live.has_value();
        paintImage(cache->m_belowImage, *cache, size, shown, 0, split);
        if (live)
            paintImage(cache->m_aboveImage, *cache, size, shown, split + 1, shown.size());
        cache->m_hasImages = true;
    }
    cache->m_last = shown;
    ++cache->m_cachedFrames;
    // Lower image, live drawing, upper image: this order keeps the stacking of the list.
    blit(canvas, *cache, cache->m_belowImage);
    if (cache->m_hasLive) {
        const std::size_t at = cache->m_below.size();
        paintImage(cache->m_liveImage, *cache, size, shown, at, at + 1);
        blit(canvas, *cache, cache->m_liveImage);
        blit(canvas, *cache, cache->m_aboveImage);
    }
    return true;
}

// The drawings [from, to) at the device's pixels of the panel, as a direct paint would put them.
void DrawingPainter::paintImage(QImage &image, DrawingPaintCache &cache, QSizeF size, const std::vector<Shown> &shown,
                                std::size_t from, std::size_t to) const
{
    // An empty range leaves the image as it is, which is null after dropImages, and blit then
    // skips it. This happens when the live drawing is the first or the last.
    if (from >= to)
        return;
    const QRect rect = cache.m_deviceRect;
    // The live image is usually reused from frame to frame; a new one is allocated when the
    // panel's pixel size changes.
    if (image.size() != rect.size() || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Painted at the device's pixels; the ratio is set again for the copy onto the canvas.
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    // Applies the device transform first and then shifts the panel's corner to the image's origin:
    // with a left edge at device pixel 120, that column becomes column 0.
    const QTransform toImage = cache.m_view->device * QTransform::fromTranslate(-rect.left(), -rect.top());
    const QRect clip = QRectF(QPointF(0, 0), size).toAlignedRect();
    PixelCanvas pixels(image, toImage, clip);
    QPainter p(&image);
    p.setTransform(toImage);
    p.setClipRect(clip);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing helpers write through the pixel canvas. The pointer refers to a
    // local object, so it has to be reset before this function returns.
    m_pixels = &pixels;
    for (std::size_t i = from; i < to; ++i)
        paintDrawing(p, size, shown[i].drawing, shown[i].selected);
    // Writes out what is still pending while the image is still being painted; without it the last
    // lines or fills could be missing.
    pixels.flush();
    m_pixels = nullptr;
    p.end();
    image.setDevicePixelRatio(cache.m_view->dpr);
    // Counts repaints of the two kept images; the live one is redrawn each frame and is left out.
    if (&image != &cache.m_liveImage)
        ++cache.m_imagePaints;
}

void DrawingPainter::blit(QPainter &canvas, const DrawingPaintCache &cache, const QImage &image) const
{
    if (image.isNull())
        return;
    const QRect rect = cache.m_deviceRect;
    const qreal dpr = cache.m_view->dpr;
    canvas.save();
    canvas.resetTransform();
    // The rectangle is in device pixels, while the painter's units are those divided by the ratio:
    // a left edge of 300 at a ratio of 1.5 is drawn at 200.
    canvas.drawImage(QPointF(rect.left() / dpr, rect.top() / dpr), image);
    canvas.restore();
}

// Call this before QPainter draws anything over rows the pixel canvas may have touched; otherwise
// an earlier fill or line could land on top of a later label. It does nothing in a direct paint.
void DrawingPainter::flushPixels(const QRectF &bounds) const
{
    if (m_pixels)
        m_pixels->flushRows(bounds);
}

// A direct paint leaves the painter's pen and brush changed and the pixel path does not, so code
// that draws afterwards has to set both itself.
void DrawingPainter::strokeSegment(QPainter &canvas, QPointF from, QPointF to, const QPen &pen) const
{
    if (m_pixels) {
        m_pixels->strokeLine(from, to, pen);
        return;
    }
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(from, to);
}

void DrawingPainter::fillBox(QPainter &canvas, const QRectF &box, const QColor &colour) const
{
    if (m_pixels)
        m_pixels->fillRect(box, colour);
    else
        canvas.fillRect(box, colour);
}

void DrawingPainter::paintDrawing(QPainter &canvas, QSizeF size, const ChartDrawing &d, bool selected) const
{
    std::vector<QPointF> s;
    s.reserve(d.points.size());
    for (const DrawingPoint &p : d.points)
        s.push_back(m_in.mapper.toScreen(p));
    // Skips a drawing whose anchors all lie beyond the same side. Anchors at -40 and -5 are
    // skipped; at -40 and past the right edge they are kept, because the line between them crosses
    // the panel.
    if (!isPanelWide(d.tool) && !s.empty()) {
        const bool allLeft = std::all_of(s.begin(), s.end(), [](QPointF p) { return p.x() < 0.0; });
        const bool allRight = std::all_of(s.begin(), s.end(), [&](QPointF p) { return p.x() > size.width(); });
        if (allLeft || allRight)
            return;
    }
    const QPen stroke = strokePen(d.color);
    const MeasuringPainter measuring(canvas, size, m_in.mapper, texts(), m_in.candleVolumes,
                                     [this](double base) { return fontSize(base); }, &labels(), m_pixels);
    if (d.tool == DrawingTool::Fibonacci)
        paintFibonacci(canvas, size, d);
    else if (d.tool == DrawingTool::Measure)
        measuring.paintMeasure(d);
    else if (isMeasuringTool(d.tool))
        measuring.paintRangeTool(d);
    if (d.tool == DrawingTool::Text && !s.empty())
        paintTextLabel(canvas, size, s[0], d.text, d.color);
    if (d.tool == DrawingTool::Triangle && s.size() == 3) {
        flushPixels(QPolygonF({s[0], s[1], s[2]}).boundingRect());
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(alphaTimes(d.color, 0.1));
        canvas.drawPolygon(QPolygonF({s[0], s[1], s[2]}));
    }
    // The other tools paint their own lines in their own functions, so they get no segments and
    // the stroking below passes them by.
    const bool lineTool = d.tool != DrawingTool::Fibonacci && !isMeasuringTool(d.tool) && !isPositionTool(d.tool);
    const std::vector<ScreenSegment> segments = lineTool ? segmentsOf(d, m_in.mapper) : std::vector<ScreenSegment>{};
    if (d.tool == DrawingTool::Channel && segments.size() == 3) {
        // The band's edges are stroked with antialiasing right after; an aliased fill costs far
        // less over a band that spans the panel.
        const QPolygonF band({segments[0].first, segments[0].second, segments[1].second, segments[1].first});
        if (m_pixels) {
            m_pixels->fillConvexPolygon(band, alphaTimes(d.color, 0.1));
        } else {
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(alphaTimes(d.color, 0.1));
            canvas.setRenderHint(QPainter::Antialiasing, false);
            fillPolygonInStrips(canvas, band, size);
            canvas.setRenderHint(QPainter::Antialiasing, true);
        }
    }
    if (isPositionTool(d.tool))
        measuring.paintPositionPlan(d, selected);
    if (!segments.empty()) {
        // A line that runs from edge to edge has its caps outside the clip, so flat caps look the
        // same there; round caps on a long antialiased line cost the raster engine about 0.5 ms.
        QPen edgeToEdge = stroke;
        edgeToEdge.setCapStyle(Qt::FlatCap);
        for (const ScreenSegment &seg : segments)
            strokeSegment(canvas, seg.first, seg.second,
                          onPanelBorder(seg.first, size) && onPanelBorder(seg.second, size) ? edgeToEdge : stroke);
    }
    // The label sits 16 px above the line; near the top paintTextLabel pushes it back in, so a
    // line at y = 10 has its label at 0.
    if (d.tool == DrawingTool::Horizontal && !s.empty())
        paintTextLabel(canvas, size, QPointF(4.0, s[0].y() - 16.0), numtext::formatAmount(d.points[0].price), d.color);
    // Position plans are told about the selection in their own painting. A pen stroke gets one
    // handle at its first point, other drawings at most three.
    if (selected && !isPositionTool(d.tool)) {
        const std::size_t count = d.tool == DrawingTool::Pen ? std::min<std::size_t>(1, s.size()) : std::min<std::size_t>(3, s.size());
        QRectF handles;
        // Boxes of 16 px cover the outer ring of radius 6 with its pen, so the flush reaches the
        // rows the handles will touch.
        for (std::size_t i = 0; i < count; ++i)
            handles |= QRectF(s[i] - QPointF(8.0, 8.0), QSizeF(16.0, 16.0));
        flushPixels(handles);
        for (std::size_t i = 0; i < count; ++i) {
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(QColor::fromRgba(d.color));
            canvas.drawEllipse(s[i], 5.0, 5.0);
            canvas.setPen(QPen(Qt::white, 0.0));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawEllipse(s[i], 6.0, 6.0);
        }
    }
}

void DrawingPainter::paintFibonacci(QPainter &canvas, QSizeF size, const ChartDrawing &d) const
{
    if (d.points.size() < 2)
        return;
    const FibSettings &fib = d.fib ? *d.fib : defaultFib();
    const std::vector<ScreenSegment> segments = segmentsOf(d, m_in.mapper);
    if (segments.empty())
        return;
    // Segments and enabled levels are matched by index below, so this list has to keep the order
    // in which segmentsOf goes through the levels.
    std::vector<const FibLevel *> levels;
    for (const FibLevel &level : fib.levels)
        if (level.enabled)
            levels.push_back(&level);
    if (fib.background) {
        std::vector<double> ys;
        for (const ScreenSegment &seg : segments)
            ys.push_back(seg.first.y());
        // Levels can come in any order of price. Sorting makes each band run between neighbours,
        // so translucent bands do not overlap: lines at 300, 100 and 200 give 100 to 200 and 200
        // to 300.
        std::sort(ys.begin(), ys.end());
        QColor band = QColor::fromRgba(fib.backgroundColor);
        band.setAlphaF(float(std::clamp(band.alphaF() * fib.backgroundOpacity, 0.0, 1.0)));
        for (std::size_t i = 1; i < ys.size(); ++i)
            fillBox(canvas, QRectF(QPointF(segments[0].first.x(), ys[i - 1]), QPointF(segments[0].second.x(), ys[i])), band);
    }
    const QFont font = ui::theme().font(fontSize(10.5));
    const QFontMetricsF fm(font);
    const double maxWidth = std::clamp(size.width() - 8.0, 1.0, 240.0);
    for (std::size_t i = 0; i < segments.size() && i < levels.size(); ++i) {
        const ScreenSegment &seg = segments[i];
        const quint32 base = fib.oneColor ? d.color : levels[i]->color;
        QPen pen(alphaTimes(base, fib.opacity), std::clamp(fib.width, 1.0, 4.0));
        pen.setCapStyle(Qt::FlatCap);
        drawStyledLine(canvas, seg.first, seg.second, pen, fib.style, size, m_pixels);
        const double y = seg.first.y();
        // The line has been drawn already; a level outside the panel just gets no label. Written
        // as a negation, the test also rejects a y that is not a number.
        if (!(y >= 0.0 && y <= size.height()))
            continue;
        const QString &text = labels().fibText(fib, levels[i]->ratio, fibLevelPrice(d, levels[i]->ratio));
        if (text.isEmpty())
            continue;
        const LabelLayouts::Label &label = labels().label(font, text, maxWidth);
        const double w = label.width, h = fm.height();
        const double ax = fib.right ? seg.second.x() - 4.0 : seg.first.x() + 4.0;
        double x = fib.right ? ax - w : ax;
        // The inner max keeps the upper bound from falling below zero, which std::clamp requires;
        // a label wider than the panel starts at 0.
        x = std::clamp(x, 0.0, std::max(size.width() - w, 0.0));
        // The label goes 2 px above its line, or below it when there is no room: with a height of
        // 14, a line at y = 10 gives -6 and so moves to 12.
        double ly = y - h - 2.0;
        if (ly < 0.0)
            ly = y + 2.0;
        ly = std::clamp(ly, 0.0, std::max(size.height() - h, 0.0));
        flushPixels(QRectF(x, ly, w, h));
        // Drops the alpha, so the text is opaque even where the line's opacity is low.
        canvas.setPen(QColor::fromRgb(QColor::fromRgba(base).rgb()));
        drawLabel(canvas, font, QPointF(x, ly), label);
    }
    if (fib.trend) {
        // The trend line is thinner than the levels, within its own limits: a width of 1 gives
        // 0.7, and 4 gives 2.5.
        QPen pen(alphaTimes(d.color, fib.opacity), std::clamp(fib.width * 0.65, 0.7, 2.5));
        drawStyledLine(canvas, m_in.mapper.toScreen(d.points[0]), m_in.mapper.toScreen(d.points[1]), pen,
                       FibLineStyle::Dashed, size, m_pixels);
    }
}

void DrawingPainter::paintPending(QPainter &canvas, QSizeF size) const
{
    if (m_in.placedPoints.empty())
        return;
    std::vector<DrawingPoint> points = m_in.placedPoints;
    const DrawingTool tool = m_in.activeTool;
    // The hovered point stands in for the next anchor while one is still missing, so the shape
    // follows the pointer. Position plans and pen strokes do not use it.
    if (m_in.hoverPoint && int(points.size()) < anchorCount(tool) && !isPositionTool(tool) && tool != DrawingTool::Pen)
        points.push_back(*m_in.hoverPoint);
    QPolygonF screen;
    for (const DrawingPoint &p : points)
        screen << m_in.mapper.toScreen(p);
    if (screen.size() >= 2) {
        canvas.setPen(strokePen(m_in.defaultColor));
        canvas.setBrush(Qt::NoBrush);
        // With two points a channel shows its first line extended across the panel; if extendLine
        // finds no such line, just the dots appear.
        if (tool == DrawingTool::Channel && screen.size() == 2) {
            if (const auto line = extendLine(screen[0], screen[1], size.width(), size.height()))
                canvas.drawLine(line->first, line->second);
        } else {
            canvas.drawPolyline(screen);
        }
    }
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(m_in.defaultColor));
    // At most three dots, so a pen stroke of hundreds of points is not covered with them.
    for (int i = 0; i < screen.size() && i < 3; ++i)
        canvas.drawEllipse(screen[i], 4.0, 4.0);
}

void DrawingPainter::paintTextLabel(QPainter &canvas, QSizeF size, QPointF at, const QString &text, quint32 colour) const
{
    const QFont font = ui::theme().font(fontSize(11));
    const double maxWidth = std::clamp(size.width(), 30.0, 220.0);
    const LabelLayouts::Note &note = labels().note(font, text, maxWidth);
    const QSizeF bounds = note.size;
    // Moves the whole box into the panel, whatever the anchor. A box larger than the panel starts
    // at 0.
    const double x = std::clamp(at.x(), 0.0, std::max(size.width() - bounds.width(), 0.0));
    const double y = std::clamp(at.y(), 0.0, std::max(size.height() - bounds.height(), 0.0));
    const QRectF box(QPointF(x, y), bounds);
    flushPixels(box);
    canvas.save();
    canvas.fillRect(box, QColor(0x12, 0x12, 0x12, int(0.85 * 255)));
    // Cuts off the lines beyond the six that the box allows for; intersecting keeps the clip that
    // was already set.
    canvas.setClipRect(box, Qt::IntersectClip);
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgba(colour));
    canvas.drawStaticText(QPointF(x, y), note.text);
    canvas.restore();
}

// Fills an aliased polygon in bands of at most 64 pixel rows. Each band covers whole rows (a row
// belongs to the band holding its pixel centres), so the pixels are those of one fill; the raster
// engine hands a fill of many rows to its thread pool, which on a busy machine costs more than
// the blending itself.
void fillPolygonInStrips(QPainter &canvas, const QPolygonF &polygon, QSizeF panel)
{
    constexpr int kRows = 64;
    // Rows outside the panel are dropped first, so a band reaching far beyond it costs no extra
    // strips.
    const QRectF box = polygon.boundingRect() & QRectF(QPointF(0, 0), panel);
    if (box.isEmpty())
        return;
    const int top = int(std::floor(box.top()));
    const int bottom = int(std::ceil(box.bottom()));
    if (bottom - top <= kRows) {
        canvas.drawPolygon(polygon);
        return;
    }
    for (int y = top; y < bottom; y += kRows) {
        canvas.save();
        // Strips meet at whole rows without overlapping, so a translucent fill is not blended
        // twice. Rows 10 to 150 become 10 to 74, 74 to 138 and 138 to 150.
        canvas.setClipRect(QRect(0, y, int(std::ceil(panel.width())), std::min(kRows, bottom - y)), Qt::IntersectClip);
        canvas.drawPolygon(polygon);
        canvas.restore();
    }
}

} // namespace drawings
