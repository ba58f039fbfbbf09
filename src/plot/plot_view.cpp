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

void PlotView::setModelWithSameAxes(PlotModelPtr model)
{
    if (model == m_model)
        return;
    const std::optional<QRectF> changed = model && m_model && m_baseValid ? changedRect(*model) : std::nullopt;
    if (!changed) {
        setModel(std::move(model));
        return;
    }
    m_model = std::move(model);
    // The layers keep their names and places: a claimed press keeps its layer's place.
    for (auto &[key, press] : m_presses)
        if (press.claimedBy && std::find(m_model->layers.begin(), m_model->layers.end(), press.claimedBy) == m_model->layers.end())
            press.claimedBy.reset();
    markBaseDirty(*changed);
}

void PlotView::pointsChangedInPlace(int first, int last)
{
    const bool baseKept = m_model && m_baseValid && m_baseSize == QSizeF(size()) && m_baseDpr == devicePixelRatioF();
    const std::optional<QRectF> changed = baseKept ? columnsRect(*m_model, first, last) : std::nullopt;
    if (!changed) {
        invalidate();
        return;
    }
    markBaseDirty(*changed);
}

void PlotView::markBaseDirty(const QRectF &changed)
{
    if (changed.isEmpty())
        return;
    const double dpr = m_baseDpr;
    const QRect device = QRectF(changed.topLeft() * dpr, changed.size() * dpr).toAlignedRect() & m_base.rect();
    m_baseDirty |= device;
    update(QRectF(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr).toAlignedRect());
}

std::optional<QRectF> PlotView::changedRect(const PlotModel &model) const
{
    const PlotModel &old = *m_model;
    if (model.bounds != old.bounds || model.background != old.background || model.layers.size() != old.layers.size()
        || m_baseSize != QSizeF(size()) || m_baseDpr != devicePixelRatioF())
        return std::nullopt;
    int first = kUnchangedLayer;
    int last = -1;  // the last index of a changed layer
    for (size_t i = 0; i < model.layers.size(); ++i) {
        const LayerPtr &now = model.layers[i], &before = old.layers[i];
        if (!now || !before) {
            if (now || before)
                return std::nullopt;
            continue;
        }
        const std::optional<int> from = now->changedFrom(*before);
        if (!from)
            return std::nullopt;
        if (*from != kUnchangedLayer) {
            first = std::min(first, *from);
            last = std::max({last, now->count() - 1, before->count() - 1});
        }
    }
    if (first == kUnchangedLayer)
        return QRectF();
    return columnsRect(model, first, last);
}

std::optional<QRectF> PlotView::columnsRect(const PlotModel &model, int first, int last) const
{
    if (last < first)
        return QRectF();
    const CoordinateMap map = coordinateMapFor(model, matrix(), size());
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

void PlotView::repaintDirtyBase()
{
    const QRect device = std::exchange(m_baseDirty, QRect()) & m_base.rect();
    if (device.isEmpty() || !m_model)
        return;
    // Painted on an image of the changed rectangle and a margin, so that nothing a layer paints
    // lands outside it and no shape is cut at the image's edge where it is kept, then copied
    // over the cached base.
    constexpr int kMargin = 16;
    const QRect painted = device.adjusted(-kMargin, 0, kMargin, 0);
    const double dpr = m_baseDpr;
    QImage part(painted.size(), m_base.format());
    part.setDevicePixelRatio(dpr);
    part.fill(m_model->background);
    {
        QPainter p(&part);
        const QPointF offset = QPointF(painted.topLeft()) / dpr;
        p.translate(-offset);
        paintBase(p, *m_model, coordinateMapFor(*m_model, matrix(), m_baseSize), m_baseSize, dpr, *m_cache,
                  QRectF(offset, QSizeF(painted.size()) / dpr));
    }
    const qsizetype bytes = qsizetype(device.width()) * 4;
    for (int y = 0; y < device.height(); ++y)
        std::memcpy(m_base.scanLine(device.top() + y) + qsizetype(device.left()) * 4,
                    part.constScanLine(y) + qsizetype(kMargin) * 4, size_t(bytes));
    ++m_partialBaseRenders;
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
        auto repaint = [this] {
            invalidateBase();
            update();
        };
        connect(transform, &ui::Notifier::changed, this, repaint);
        connect(transform, &QObject::destroyed, this, repaint);  // back to the identity
    }
    invalidateBase();
    update();
}

void PlotView::setOverlay(Overlay overlay)
{
    // The old and the new overlay's places are painted again over the cached base, or the whole
    // plot when a layer cannot say where it draws.
    const std::optional<QRegion> before = overlayRegion(m_overlay);
    m_overlay = std::move(overlay);
    const std::optional<QRegion> after = before ? overlayRegion(m_overlay) : std::nullopt;
    if (before && after)
        update(*before | *after);
    else
        update();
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
    m_baseDirty = QRect();
}

const QImage &PlotView::baseImage(const QSizeF &size, double dpr)
{
    if (m_baseValid && size == m_baseSize && dpr == m_baseDpr) {
        if (!m_baseDirty.isEmpty())
            repaintDirtyBase();
        return m_base;
    }
    const QSize device(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    // An opaque plot keeps its picture without alpha: a window's backing store takes it as a
    // plain copy of rows.
    const QImage::Format format = m_model && m_model->background.alpha() == 255 ? QImage::Format_RGB32
                                                                               : QImage::Format_ARGB32_Premultiplied;
    if (m_base.size() != device || m_base.format() != format)
        m_base = QImage(device, format);
    m_base.setDevicePixelRatio(dpr);
    m_base.fill(m_model ? m_model->background : QColor(Qt::transparent));
    if (m_model && !m_base.isNull()) {
        QPainter p(&m_base);
        paintBase(p, *m_model, coordinateMapFor(*m_model, matrix(), size), size, dpr, *m_cache);
    }
    m_baseValid = true;
    m_baseDirty = QRect();
    m_baseSize = size;
    m_baseDpr = dpr;
    ++m_baseRenders;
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
    const QImage &base = baseImage(size, dpr);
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

void PlotView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    const QImage &base = baseImage(size(), dpr);
    const bool opaque = m_model && m_model->background.alpha() == 255;
    // One rectangle of the region at a time: under a clip of one rectangle the raster engine
    // copies the base's rows and strokes the overlay through its fast paths, under a clip of
    // several it blends every span through the clip.
    for (const QRect &r : event->region()) {
        p.setClipRect(r);
        p.setCompositionMode(opaque ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        p.drawImage(QPointF(0, 0), base);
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
