#include "plot/plot_view.h"

#include "plot/paint_cache.h"
#include "plot/plot_renderer.h"
#include "plot/view_transform.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace plot {

namespace {

constexpr quint64 kLongPressMs = 500;
constexpr double kTouchSlop = 18;

PointerEvent::Device deviceOf(const QPointingDevice *device)
{
    if (!device)
        return PointerEvent::Device::Mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PointerEvent::Device::Touch;
    case QInputDevice::DeviceType::TouchPad: return PointerEvent::Device::Trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return device->pointerType() == QPointingDevice::PointerType::Eraser ? PointerEvent::Device::InvertedStylus
                                                                             : PointerEvent::Device::Stylus;
    default: break;
    }
    return PointerEvent::Device::Mouse;
}

double slopFor(PointerEvent::Device device)
{
    return device == PointerEvent::Device::Touch ? kTouchSlop : QGuiApplication::styleHints()->startDragDistance();
}

}  // namespace

PlotView::PlotView(QWidget *parent) : QWidget(parent), m_cache(std::make_unique<PaintCache>())
{
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(&ui::theme(), &ui::Notifier::changed, this, [this] {
        invalidateBase();
        update();
    });
}

PlotView::~PlotView() = default;

void PlotView::setModel(PlotModelPtr model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    // A plot with an opaque background paints every pixel of itself: what lies under it is not
    // painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, m_model && m_model->background.alpha() == 255);
    // A claimed interaction keeps its layer only while that layer is still shown.
    for (auto &[key, press] : m_presses)
        if (press.claimedBy && (!m_model || std::find(m_model->layers.begin(), m_model->layers.end(), press.claimedBy)
                                                == m_model->layers.end()))
            press.claimedBy.reset();
    invalidateBase();
    update();
}

void PlotView::setModelWithSameAxes(PlotModelPtr model, const std::vector<Side> &relabelled)
{
    if (model == m_model)
        return;
    const std::optional<std::vector<QRectF>> changed =
        model && m_model && baseKept() ? changedAreas(*model, relabelled) : std::nullopt;
    if (!changed) {
        setModel(std::move(model));
        return;
    }
    m_model = std::move(model);
    // The layers keep their names and places: a claimed press keeps its layer's place.
    for (auto &[key, press] : m_presses)
        if (press.claimedBy && std::find(m_model->layers.begin(), m_model->layers.end(), press.claimedBy) == m_model->layers.end())
            press.claimedBy.reset();
    for (const QRectF &r : *changed)
        markBaseDirty(r);
}

void PlotView::pointsChangedInPlace(int first, int last)
{
    const std::optional<QRectF> changed = m_model && baseKept() ? columnsRect(*m_model, first, last, m_baseMatrix) : std::nullopt;
    if (!changed) {
        invalidate();
        return;
    }
    markBaseDirty(*changed);
}

bool PlotView::baseKept() const
{
    return m_baseValid && m_baseSize == QSizeF(size()) && m_baseDpr == devicePixelRatioF();
}

void PlotView::markBaseDirty(const QRectF &changed)
{
    if (changed.isEmpty())
        return;
    const double dpr = m_baseDpr;
    addBaseDirty(QRectF(changed.topLeft() * dpr, changed.size() * dpr).toAlignedRect());
    // The widget shows the base under the present transform: a pan not yet painted moves it.
    const double shift = (matrix().translateX() - m_baseMatrix.translateX());
    const QRectF shown = std::isfinite(shift) ? changed.translated(shift, 0) : QRectF(rect());
    update(shown.toAlignedRect().adjusted(-1, 0, 1, 0) & rect());
}

void PlotView::addBaseDirty(const QRect &device)
{
    QRect r = device & m_base.rect();
    if (r.isEmpty())
        return;
    // Rectangles that overlap or nearly touch are painted as one when the rectangle around both
    // is not much larger than the two (an axis row and a column across it stay two).
    constexpr int kJoin = 8;
    constexpr qint64 kSpareArea = 4096;
    const auto area = [](const QRect &a) { return qint64(a.width()) * a.height(); };
    for (auto it = m_baseDirty.begin(); it != m_baseDirty.end();) {
        const QRect both = r | *it;
        if (it->adjusted(-kJoin, -kJoin, kJoin, kJoin).intersects(r) && area(both) <= area(r) + area(*it) + kSpareArea) {
            r = both;
            m_baseDirty.erase(it);
            it = m_baseDirty.begin();  // the grown rectangle may now reach others
            continue;
        }
        ++it;
    }
    m_baseDirty.push_back(r);
}

std::optional<std::vector<QRectF>> PlotView::changedAreas(const PlotModel &model, const std::vector<Side> &relabelled) const
{
    const PlotModel &old = *m_model;
    if (model.bounds != old.bounds || model.background != old.background || model.layers.size() != old.layers.size())
        return std::nullopt;
    std::vector<QRectF> areas;
    if (!relabelled.empty()) {
        // The sides' room, around the same plot.
        const QRectF plot = plotRectFor(m_baseSize, model.axes);
        if (plot != plotRectFor(m_baseSize, old.axes))
            return std::nullopt;
        const double w = m_baseSize.width(), h = m_baseSize.height();
        for (Side side : relabelled) {
            switch (side) {
            case Side::Left: areas.emplace_back(0, 0, plot.left(), h); break;
            case Side::Right: areas.emplace_back(plot.right(), 0, w - plot.right(), h); break;
            case Side::Top: areas.emplace_back(0, 0, w, plot.top()); break;
            case Side::Bottom: areas.emplace_back(0, plot.bottom(), w, h - plot.bottom()); break;
            }
        }
    }
    PaintContext ctx;
    ctx.map = coordinateMapFor(model, m_baseMatrix, m_baseSize);
    ctx.dpr = m_baseDpr;
    ctx.cache = m_cache.get();
    int first = kUnchangedLayer;
    int last = -1;  // the last index of a changed layer
    for (size_t i = 0; i < model.layers.size(); ++i) {
        const LayerPtr &now = model.layers[i], &before = old.layers[i];
        if (!now || !before) {
            if (now || before)
                return std::nullopt;
            continue;
        }
        if (now->changedAreas(*before, ctx, areas))
            continue;
        const std::optional<int> from = now->changedFrom(*before);
        if (!from)
            return std::nullopt;
        if (*from != kUnchangedLayer) {
            first = std::min(first, *from);
            last = std::max({last, now->count() - 1, before->count() - 1});
        }
    }
    if (first != kUnchangedLayer) {
        const std::optional<QRectF> columns = columnsRect(model, first, last, m_baseMatrix);
        if (!columns)
            return std::nullopt;
        areas.push_back(*columns);
    }
    return areas;
}

std::optional<QRectF> PlotView::columnsRect(const PlotModel &model, int first, int last, const Matrix4 &matrix) const
{
    if (last < first)
        return QRectF();
    const CoordinateMap map = coordinateMapFor(model, matrix, size());
    if (!map.isValid())
        return std::nullopt;
    // A changed layer paints its points from `first` on: from the index before it (a line's
    // segment into it, its join and dots) to one slot past the last point, and at least a bar's
    // reach on either side.
    constexpr double kReach = 12;
    const double left = std::floor(std::min(map.x(first - 1), map.x(first) - kReach) - kReach);
    const double right = std::ceil(std::max(map.x(last + 1), map.x(last) + kReach) + kReach);
    if (!std::isfinite(left) || !std::isfinite(right))
        return std::nullopt;
    const QRectF changed = QRectF(left, 0, std::max(0.0, right - left), height()) & QRectF(rect());
    return changed.isEmpty() ? QRectF() : changed;
}

bool PlotView::scrollBase(const Matrix4 &to)
{
    if (!m_model)
        return false;
    // Only the horizontal translation moved, by whole device pixels.
    Matrix4 a = m_baseMatrix, b = to;
    a[12] = b[12] = 0;
    if (a != b)
        return false;
    const double dpr = m_baseDpr;
    const double moved = (to.translateX() - m_baseMatrix.translateX()) * dpr;
    const double whole = std::round(moved);
    if (!std::isfinite(moved) || std::abs(moved - whole) > 1e-6 || whole == 0) {
        return false;
    }
    PaintContext before, now;
    before.map = coordinateMapFor(*m_model, m_baseMatrix, m_baseSize);
    now.map = coordinateMapFor(*m_model, to, m_baseSize);
    before.dpr = now.dpr = dpr;
    before.cache = now.cache = m_cache.get();
    if (!before.map.isValid() || !now.map.isValid())
        return false;
    const QRectF plot = now.map.plotRect();
    const int bandLeft = std::max(0, int(std::floor(plot.left() * dpr)));
    const int bandRight = std::min(m_base.width(), int(std::ceil(plot.right() * dpr)));
    const int shift = int(whole);
    // Both edges of the plot are painted again, as far in as a segment between two indices that
    // the plot's edge cuts reaches (the cut moves with the pan, and the raster engine strokes a
    // cut segment a shade differently along its length), and a margin.
    const int edge = int(std::ceil((4 + std::min(std::abs(now.map.pxPerX()), 1e6)) * dpr));
    // Most of the plot would be painted again anyway.
    if (std::abs(shift) * 2 + 2 * edge >= bandRight - bandLeft)
        return false;
    std::vector<QRectF> damage;
    for (const LayerPtr &layer : m_model->layers) {
        if (!layer)
            continue;
        const size_t from = damage.size();
        if (!layer->panDamage(before, now, damage))
            return false;
        // What a layer clipped to the plot paints stays inside it.
        for (size_t k = from; k < damage.size(); ++k) {
            damage[k].adjust(-1, -1, 1, 1);
            if (layer->clipsToPlot())
                damage[k] &= plot;
        }
    }

    // The plot's columns (and the axis rows below and above them) move: the base keeps them
    // turned round by one more step instead of moving its pixels.
    const int width = bandRight - bandLeft;
    if (m_ring != 0 && (m_ringLeft != bandLeft || m_ringWidth != width))
        unturnBase();
    m_ringLeft = bandLeft;
    m_ringWidth = width;
    m_ring = ((m_ring - shift) % width + width) % width;
    // What was to be painted again moved too.
    std::vector<QRect> dirty = std::exchange(m_baseDirty, {});
    for (const QRect &r : dirty) {
        addBaseDirty(r);
        addBaseDirty(r.translated(shift, 0));
    }
    const int h = m_base.height();
    // The columns brought in, and both edges of the plot.
    addBaseDirty(shift < 0 ? QRect(bandRight + shift - edge, 0, edge - shift, h) : QRect(bandLeft, 0, shift + edge, h));
    addBaseDirty(QRect(bandLeft, 0, edge, h));
    addBaseDirty(QRect(bandRight - edge, 0, edge, h));
    // The labels along a horizontal axis move with the pan but are dropped or cut at the plot's
    // ends: their rows are painted again. The labels of a vertical axis stay beside the plot.
    const QSizeF size = m_baseSize;
    const AxisSet &axes = m_model->axes;
    for (Side side : {Side::Top, Side::Bottom}) {
        const AxisSide &axis = axes.side(side);
        if (!axis.shown || (!axis.labels && axis.title.text.isEmpty()))
            continue;
        // Whole device rows outside the plot: the layers inside it are left out of their paint.
        const int top = side == Side::Top ? 0 : int(std::ceil(plot.bottom() * dpr));
        const int bottom = side == Side::Top ? int(std::floor(plot.top() * dpr)) : h;
        if (bottom > top)
            addBaseDirty(QRect(0, top, m_base.width(), bottom - top));
    }
    for (Side side : {Side::Left, Side::Right}) {
        const AxisSide &axis = axes.side(side);
        if (!axis.shown || !axis.labels || axis.labelGap >= 2)
            continue;
        // Labels that reach into the plot.
        damage.push_back(side == Side::Right ? QRectF(plot.right() - 2 + std::min(0.0, axis.labelGap), 0, size.width(), size.height())
                                             : QRectF(0, 0, plot.left() + 2 - std::min(0.0, axis.labelGap), size.height()));
    }
    for (const QRectF &r : damage)
        if (!r.isEmpty())
            addBaseDirty(QRectF(r.topLeft() * dpr, r.size() * dpr).toAlignedRect());
    m_baseMatrix = to;
    ++m_scrolledBaseRenders;
    return true;
}

void PlotView::repaintDirtyBase()
{
    const std::vector<QRect> dirty = std::exchange(m_baseDirty, {});
    if (dirty.empty() || !m_model)
        return;
    const double dpr = m_baseDpr;
    const CoordinateMap map = coordinateMapFor(*m_model, m_baseMatrix, m_baseSize);
    // The changed rectangles are painted on a scratch picture as large as the base, with the
    // same origin: the raster engine strokes a shape near the plot's edges exactly as in a whole
    // paint only then (on a smaller picture some pixels there come out a shade apart). Each is
    // painted with a margin around it, so that no shape is cut at a clip's edge where it is kept,
    // then copied over the cached base.
    if (m_scratch.size() != m_base.size() || m_scratch.format() != m_base.format())
        m_scratch = QImage(m_base.size(), m_base.format());
    m_scratch.setDevicePixelRatio(dpr);
    QImage one(1, 1, m_base.format());
    one.fill(m_model->background);
    const QRgb fill = reinterpret_cast<const QRgb *>(one.constScanLine(0))[0];
    constexpr int kMargin = 16;
    for (const QRect &d : dirty) {
        const QRect device = d & m_base.rect();
        if (device.isEmpty())
            continue;
        const QRect painted = device.adjusted(-kMargin, -kMargin, kMargin, kMargin) & m_base.rect();
        for (int y = painted.top(); y <= painted.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(m_scratch.scanLine(y)) + painted.left(), painted.width(), fill);
        {
            // Only the changed rectangle is kept (paintBase clips a margin around it).
            QPainter p(&m_scratch);
            paintBase(p, *m_model, map, m_baseSize, dpr, *m_cache, QRectF(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr));
        }
        for (int y = 0; y < device.height(); ++y)
            storeRow(device.top() + y, device.left(), m_scratch.constScanLine(device.top() + y) + qsizetype(device.left()) * 4,
                     device.width());
    }
    ++m_partialBaseRenders;
}

int PlotView::storedColumn(int x) const
{
    if (m_ring == 0 || x < m_ringLeft || x >= m_ringLeft + m_ringWidth)
        return x;
    return m_ringLeft + (x - m_ringLeft + m_ring) % m_ringWidth;
}

void PlotView::storeRow(int y, int x, const uchar *from, int width)
{
    uchar *row = m_base.scanLine(y);
    while (width > 0) {
        // A run of columns stored side by side: up to the end of the turned columns, or of the
        // columns before or after them.
        int run = width;
        if (m_ring != 0) {
            const int end = m_ringLeft + m_ringWidth;
            if (x < m_ringLeft)
                run = std::min(run, m_ringLeft - x);
            else if (x < end)
                run = std::min({run, end - x, end - storedColumn(x)});
        }
        std::memcpy(row + qsizetype(storedColumn(x)) * 4, from, size_t(run) * 4);
        from += qsizetype(run) * 4;
        x += run;
        width -= run;
    }
}

void PlotView::unturnBase()
{
    if (m_ring == 0)
        return;
    std::vector<uchar> line(size_t(m_ringWidth) * 4);
    for (int y = 0; y < m_base.height(); ++y) {
        uchar *row = m_base.scanLine(y) + qsizetype(m_ringLeft) * 4;
        // The stored row is the picture's row turned by m_ring: its column 0 is stored at m_ring.
        std::memcpy(line.data(), row + qsizetype(m_ring) * 4, size_t(m_ringWidth - m_ring) * 4);
        std::memcpy(line.data() + qsizetype(m_ringWidth - m_ring) * 4, row, size_t(m_ring) * 4);
        std::memcpy(row, line.data(), line.size());
    }
    m_ring = 0;
}

void PlotView::drawBase(QPainter &p, const QImage &base, const QRect &rect) const
{
    if (m_ring == 0) {
        p.drawImage(QPointF(0, 0), base);
        return;
    }
    // The picture's columns in runs stored side by side: before the turned ones, the turned ones
    // in two runs, and after them.
    const double dpr = m_baseDpr;
    const int left = m_ringLeft, width = m_ringWidth, right = m_ringLeft + m_ringWidth;
    const int split = left + width - m_ring;  // the picture's column stored at the turned columns' start
    const int deviceLeft = int(std::floor(rect.left() * dpr)), deviceRight = int(std::ceil((rect.right() + 1) * dpr));
    const auto run = [&](int from, int to) {  // picture columns [from, to)
        from = std::max(from, deviceLeft);
        to = std::min({to, deviceRight, base.width()});
        if (to <= from)
            return;
        const QRectF source(storedColumn(from), 0, to - from, base.height());
        p.drawImage(QRectF(from / dpr, 0, (to - from) / dpr, base.height() / dpr), base, source);
    };
    run(0, left);
    run(left, split);
    run(split, right);
    run(right, base.width());
}

void PlotView::invalidate()
{
    invalidateBase();
    update();
}

void PlotView::setTransform(ViewTransform *transform)
{
    if (transform == m_transform)
        return;
    if (m_transform)
        disconnect(m_transform, nullptr, this, nullptr);
    m_transform = transform;
    if (transform) {
        // The base follows the transform when it is painted next: a pan moves it.
        connect(transform, &ui::Notifier::changed, this, [this] { update(); });
        connect(transform, &QObject::destroyed, this, [this] {  // back to the identity
            invalidateBase();
            update();
        });
    }
    invalidateBase();
    update();
}

namespace {

bool sameTag(const Tag &a, const Tag &b)
{
    return a.side == b.side && a.position == b.position && a.positionInPixels == b.positionInPixels
           && a.text == b.text && a.background == b.background && a.textColor == b.textColor && a.font == b.font
           && a.length == b.length && a.thickness == b.thickness && a.radius == b.radius;
}

// The layers and tags of `now` that do not paint exactly as those in the same places of `other`
// (all of them when the two hold different numbers of layers or tags).
Overlay changedPartOf(const Overlay &now, const Overlay &other)
{
    Overlay changed;
    const bool pairedLayers = now.layers.size() == other.layers.size();
    for (size_t k = 0; k < now.layers.size(); ++k) {
        const LayerPtr &layer = now.layers[k];
        if (layer && pairedLayers && other.layers[k] && layer->changedFrom(*other.layers[k]) == kUnchangedLayer)
            continue;
        changed.layers.push_back(layer);
    }
    const bool pairedTags = now.tags.size() == other.tags.size();
    for (size_t k = 0; k < now.tags.size(); ++k)
        if (!pairedTags || !sameTag(now.tags[k], other.tags[k]))
            changed.tags.push_back(now.tags[k]);
    return changed;
}

}  // namespace

void PlotView::setOverlay(Overlay overlay)
{
    // The old and the new places of what changed are painted again over the cached base (a
    // line or tag that paints as before is left out: what is painted again draws it anew), or
    // the whole plot when a layer cannot say where it draws.
    const Overlay previous = std::exchange(m_overlay, std::move(overlay));
    const std::optional<QRegion> before = overlayRegion(changedPartOf(previous, m_overlay));
    const std::optional<QRegion> after = before ? overlayRegion(changedPartOf(m_overlay, previous)) : std::nullopt;
    if (before && after) {
        if (!before->isEmpty() || !after->isEmpty())
            update(*before | *after);
    } else {
        update();
    }
}

std::optional<QRegion> PlotView::overlayRegion(const Overlay &overlay) const
{
    if (!m_model)
        return std::nullopt;
    PaintContext ctx;
    ctx.map = coordinateMapFor(*m_model, matrix(), size());
    ctx.dpr = devicePixelRatioF();
    ctx.cache = m_cache.get();
    if (!ctx.map.isValid())
        return std::nullopt;
    QRegion region;
    for (const LayerPtr &layer : overlay.layers) {
        if (!layer)
            continue;
        const std::optional<QRectF> r = layer->paintedBounds(ctx);
        if (!r)
            return std::nullopt;
        if (!r->isEmpty())
            region += r->toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    for (const Tag &tag : overlay.tags) {
        const QRectF r = tagRect(tag, ctx.map, m_model->axes, size(), *m_cache);
        if (!r.isEmpty())
            region += r.toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    return region & rect();
}

QStringList PlotView::layerNames() const
{
    return m_model ? m_model->layerNames() : QStringList();
}

QRectF PlotView::plotRect() const
{
    return m_model ? plotRectFor(size(), m_model->axes) : QRectF();
}

CoordinateMap PlotView::coordinateMap() const
{
    return m_model ? coordinateMapFor(*m_model, matrix(), size()) : CoordinateMap();
}

HitResult PlotView::hitTest(const QPointF &pixel, double threshold) const
{
    if (!m_model) {
        HitResult none;
        none.x = none.y = std::nan("");
        return none;
    }
    return hitTestModel(*m_model, coordinateMap(), pixel, threshold);
}

Matrix4 PlotView::matrix() const
{
    return m_transform ? m_transform->matrix() : Matrix4::identity();
}

void PlotView::invalidateBase()
{
    m_baseValid = false;
    m_baseDirty.clear();
}

const QImage &PlotView::baseImage(const QSizeF &size, double dpr)
{
    if (m_baseValid && size == m_baseSize && dpr == m_baseDpr) {
        const Matrix4 now = matrix();
        if (now == m_baseMatrix || scrollBase(now)) {
            if (!m_baseDirty.empty())
                repaintDirtyBase();
            return m_base;
        }
    }
    const QSize device(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    // An opaque plot keeps its picture without alpha: a window's backing store takes it as a
    // plain copy of rows.
    const QImage::Format format = m_model && m_model->background.alpha() == 255 ? QImage::Format_RGB32
                                                                               : QImage::Format_ARGB32_Premultiplied;
    if (m_base.size() != device || m_base.format() != format)
        m_base = QImage(device, format);
    m_ring = 0;
    m_base.setDevicePixelRatio(dpr);
    m_base.fill(m_model ? m_model->background : QColor(Qt::transparent));
    if (m_model && !m_base.isNull()) {
        QPainter p(&m_base);
        paintBase(p, *m_model, coordinateMapFor(*m_model, matrix(), size), size, dpr, *m_cache);
    }
    m_baseValid = true;
    m_baseDirty.clear();
    m_baseMatrix = matrix();
    m_baseSize = size;
    m_baseDpr = dpr;
    ++m_baseRenders;
    return m_base;
}

const QImage &PlotView::straightBaseImage(const QSizeF &size, double dpr)
{
    baseImage(size, dpr);
    unturnBase();
    return m_base;
}

void PlotView::paintOverlayOn(QPainter &painter, const QSizeF &size, double dpr, const QRectF &within)
{
    if (m_model && !m_overlay.isEmpty())
        paintOverlay(painter, *m_model, coordinateMapFor(*m_model, matrix(), size), m_overlay, size, dpr, *m_cache,
                     within);
}

void PlotView::renderTo(QImage &image)
{
    if (image.isNull()) {
        const double dpr = devicePixelRatioF();
        image = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
    }
    const double dpr = image.devicePixelRatio();
    renderAt(image, QPointF(), QSizeF(image.width() / dpr, image.height() / dpr));
}

void PlotView::renderInto(QImage &image, const QPoint &topLeft)
{
    renderAt(image, topLeft, size());
}

void PlotView::renderAt(QImage &image, const QPointF &topLeft, const QSizeF &size)
{
    const double dpr = image.devicePixelRatio();
    const QImage &base = straightBaseImage(size, dpr);
    const QPoint at = (topLeft * dpr).toPoint();
    const QRect target = QRect(at, base.size()).intersected(image.rect());
    if (target.isEmpty())
        return;
    if (image.format() == base.format()) {
        // A plain copy of the rows: the painter would blend through its span functions.
        const qsizetype bytes = qsizetype(target.width()) * 4;
        for (int y = target.top(); y <= target.bottom(); ++y)
            std::memcpy(image.scanLine(y) + qsizetype(target.left()) * 4,
                        base.constScanLine(y - at.y()) + qsizetype(target.left() - at.x()) * 4, size_t(bytes));
    } else {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(topLeft, base);
    }
    if (m_model && !m_overlay.isEmpty()) {
        QPainter p(&image);
        p.translate(topLeft);
        paintOverlayOn(p, size, dpr, QRectF(QPointF(), size));
    }
}

namespace {

// The rectangles of `region` with each run of them stacked on the same columns joined into one.
QVarLengthArray<QRect, 16> mergedColumns(const QRegion &region)
{
    QVarLengthArray<QRect, 16> out;
    for (const QRect &r : region) {
        auto above = std::find_if(out.begin(), out.end(), [&r](const QRect &o) {
            return o.left() == r.left() && o.right() == r.right() && o.bottom() + 1 == r.top();
        });
        if (above != out.end())
            above->setBottom(r.bottom());
        else
            out.push_back(r);
    }
    return out;
}

}  // namespace

void PlotView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    const QImage &base = baseImage(size(), dpr);
    const bool opaque = m_model && m_model->background.alpha() == 255;
    // One rectangle of the region at a time: under a clip of one rectangle the raster engine
    // copies the base's rows and strokes the overlay through its fast paths, under a clip of
    // several it blends every span through the clip. A region cuts a column into bands wherever
    // another rectangle starts or ends beside it (a crosshair line beside the pointer's line and
    // tag): the pieces of one column are painted as one.
    for (const QRect &r : mergedColumns(event->region())) {
        p.setClipRect(r);
        p.setCompositionMode(opaque ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        drawBase(p, base, r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintOverlayOn(p, size(), dpr, r);
    }
}

void PlotView::dispatch(const PointerEvent &event, Press *press)
{
    if (!m_model)
        return;
    const CoordinateMap map = coordinateMap();
    if (press && press->claimedBy) {
        press->claimedBy->pointer(event, map);
        return;
    }
    // Layers that take pointer input are asked first, the topmost first.
    for (auto it = m_model->layers.rbegin(); it != m_model->layers.rend(); ++it) {
        const LayerPtr &layer = *it;
        if (!layer || !layer->handlesPointer())
            continue;
        if (layer->pointer(event, map)) {
            if (press && event.kind == PointerEvent::Kind::Down)
                press->claimedBy = layer;
            return;
        }
    }
    Q_EMIT pointer(event, hitTestModel(*m_model, map, event.position, kHitThreshold));
}

void PlotView::begin(PointerEvent event, quint64 time)
{
    event.kind = PointerEvent::Kind::Down;
    event.time = time;
    Press &press = m_presses[pressKey(event.device, event.id)];
    press = Press{event.position, time, false, nullptr};
    dispatch(event, &press);
}

void PlotView::moveOrHover(PointerEvent event)
{
    auto it = m_presses.find(pressKey(event.device, event.id));
    if (it == m_presses.end()) {
        event.kind = PointerEvent::Kind::Hover;
        m_lastHover = event.position;
        dispatch(event, nullptr);
        return;
    }
    Press &press = it->second;
    const QPointF d = event.position - press.start;
    if (!press.dragged && std::hypot(d.x(), d.y()) > slopFor(event.device))
        press.dragged = true;
    event.kind = PointerEvent::Kind::Move;
    dispatch(event, &press);
}

void PlotView::finish(PointerEvent event, quint64 time)
{
    auto it = m_presses.find(pressKey(event.device, event.id));
    if (it == m_presses.end())
        return;
    Press press = std::move(it->second);
    m_presses.erase(it);
    event.time = time;
    if (event.kind != PointerEvent::Kind::Cancel) {
        if (press.dragged)
            event.kind = PointerEvent::Kind::DragEnd;
        else if (time >= press.time + kLongPressMs)
            event.kind = PointerEvent::Kind::LongPressEnd;
        else
            event.kind = PointerEvent::Kind::Up;
    }
    dispatch(event, &press);
}

void PlotView::cancelAll(PointerEvent::Device device)
{
    std::vector<int> ids;
    for (const auto &[key, press] : m_presses)
        if (key / 1000003 == int(device))
            ids.push_back(key % 1000003);
    for (int id : ids) {
        PointerEvent e;
        e.kind = PointerEvent::Kind::Cancel;
        e.device = device;
        e.id = id;
        e.position = m_presses[pressKey(device, id)].start;
        finish(e, 0);
    }
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    PointerEvent e;
    e.device = deviceOf(event->pointingDevice());
    e.buttons = event->buttons();
    e.position = event->position();
    // A second button while one is held continues the same press.
    if (m_presses.count(pressKey(e.device, 0))) {
        moveOrHover(e);
        return;
    }
    begin(e, event->timestamp());
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    PointerEvent e;
    e.device = deviceOf(event->pointingDevice());
    e.buttons = event->buttons();
    e.position = event->position();
    e.time = event->timestamp();
    moveOrHover(e);
}

void PlotView::mouseReleaseEvent(QMouseEvent *event)
{
    PointerEvent e;
    e.device = deviceOf(event->pointingDevice());
    e.buttons = event->buttons();
    e.position = event->position();
    if (event->buttons() != Qt::NoButton) {
        moveOrHover(e);  // another button is still held
        return;
    }
    finish(e, event->timestamp());
}

void PlotView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_presses.count(pressKey(PointerEvent::Device::Mouse, 0)))
        return;
    PointerEvent e;
    e.kind = PointerEvent::Kind::Exit;
    e.position = m_lastHover;
    dispatch(e, nullptr);
}

void PlotView::tabletEvent(QTabletEvent *event)
{
    PointerEvent e;
    e.device = event->pointerType() == QPointingDevice::PointerType::Eraser ? PointerEvent::Device::InvertedStylus
                                                                            : PointerEvent::Device::Stylus;
    e.buttons = event->buttons();
    e.position = event->position();
    e.id = int(event->pointingDevice() ? event->pointingDevice()->uniqueId().numericId() % 1000000 : 0);
    switch (event->type()) {
    case QEvent::TabletPress: begin(e, event->timestamp()); break;
    case QEvent::TabletMove: moveOrHover(e); break;
    case QEvent::TabletRelease: finish(e, event->timestamp()); break;
    default: break;
    }
    event->accept();
}

bool PlotView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        for (const QEventPoint &point : touch->points()) {
            PointerEvent e;
            e.device = PointerEvent::Device::Touch;
            e.id = point.id();
            e.position = point.position();
            e.time = touch->timestamp();
            switch (point.state()) {
            case QEventPoint::Pressed: begin(e, touch->timestamp()); break;
            case QEventPoint::Updated: moveOrHover(e); break;
            case QEventPoint::Released: finish(e, touch->timestamp()); break;
            default: break;
            }
        }
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        cancelAll(PointerEvent::Device::Touch);
        event->accept();
        return true;
    default: break;
    }
    return QWidget::event(event);
}

}  // namespace plot
