/*
 * Turns raw input over a chart column into zooms of a shared transform and into pointer signals.
 * An application-wide event filter sorts each event: wheel and native gesture events go to their
 * handlers, which may consume them, while mouse, stylus and touch events are only observed and
 * still reach their widgets. The observed ones pass through pointerPressed, pointerMoved and
 * pointerReleased, which share a map of the last x of each pressed pointer. A pointer has an entry
 * there only between its press and its release or cancel, so moves without a press are not
 * reported.
 */
#include "plot/price_panel_viewport.h"

#include "plot/chart_zoom.h"
#include "plot/view_transform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace plot {

namespace {

// Packs device and id into one number. For ids from 0 to 1000002 both can be read back by division
// and remainder, as the touch cancel does: touch is device 1, so id 5 gives 1000008.
long long viewportPointerKey(const plot::PointerEvent &e) { return (long long)(e.device) * 1000003LL + e.id; }

} // namespace

PricePanelViewport::PricePanelViewport(plot::ChartZoomTarget target, QWidget *child, QWidget *parent)
    : QWidget(parent), m_target(std::move(target))
{
    // Without this attribute Qt would offer the viewport only mouse events made from touches, and
    // the filter skips those.
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // Filtering at the application shows events before their receiver gets them, so a child that
    // accepts a press cannot hide it from the viewport.
    qApp->installEventFilter(this);
}

PricePanelViewport::~PricePanelViewport() { qApp->removeEventFilter(this); }

bool PricePanelViewport::event(QEvent *event)
{
    // Touches over children that take none end here (the filter has seen them).
    return plot::takeChildTouch(event) || QWidget::event(event);
}

bool PricePanelViewport::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Runs for every event in the application, so other types leave at once. The cast to
    // QPointerEvent further down relies on this list, since all of these types derive from it.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: break;
    default: return false;
    }
    // The filter also sees events sent to windows and other objects that are not widgets, and to
    // widgets elsewhere in the application.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    // A pointer event that goes on to a parent widget is seen once (the wheel and the trackpad are
    // taken at their first receiver and go no further).
    if (type != QEvent::Wheel && type != QEvent::NativeGesture && m_seen.isRepeat(*pointerEvent))
        return false;

    using Device = plot::PointerEvent::Device;
    using Kind = plot::PointerEvent::Kind;
    switch (type) {
    case QEvent::Wheel: return handleWheel(static_cast<QWheelEvent *>(event));
    case QEvent::NativeGesture: return handleNativeGesture(static_cast<QNativeGestureEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Mouse events made from touches are reported as the touches.
        if (mouse->deviceType() != QInputDevice::DeviceType::Mouse)
            return false;
        plot::PointerEvent e;
        e.device = Device::Mouse;
        e.buttons = mouse->buttons();
        e.position = mouse->globalPosition();
        if (type == QEvent::MouseButtonPress) {
            // A second button pressed while the first is held belongs to the same pointer, so it
            // counts as a move and does not restart the drag.
            if (m_lastX.count(viewportPointerKey(e)))
                pointerMoved(e);
            else
                pointerPressed(e);
        } else if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
            // Only the release of the last held button ends the pointer; an earlier one falls
            // through to the move below.
            e.kind = Kind::Up;
            pointerReleased(e);
        } else {
            pointerMoved(e);
        }
        return false;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto *tablet = static_cast<QTabletEvent *>(event);
        plot::PointerEvent e;
        e.device = tablet->pointerType() == QPointingDevice::PointerType::Eraser ? Device::InvertedStylus : Device::Stylus;
        e.buttons = tablet->buttons();
        e.id = int(tablet->pointingDevice() ? tablet->pointingDevice()->uniqueId().numericId() % 1000000 : 0);
        e.position = tablet->globalPosition();
        if (type == QEvent::TabletPress)
            pointerPressed(e);
        else if (type == QEvent::TabletMove)
            pointerMoved(e);
        else {
            e.kind = Kind::Up;
            pointerReleased(e);
        }
        return false;
    }
    default: break;
    }
    // Touches.
    auto *touch = static_cast<QTouchEvent *>(event);
    if (type == QEvent::TouchCancel) {
        // The ids are collected first because pointerReleased erases from the map being walked.
        // These cancels carry no position, so receivers see the default (0, 0).
        std::vector<int> ids;
        for (const auto &[key, x] : m_lastX)
            if (key / 1000003LL == (long long)(Device::Touch))
                ids.push_back(int(key % 1000003LL));
        for (int id : ids) {
            plot::PointerEvent e;
            e.kind = Kind::Cancel;
            e.device = Device::Touch;
            e.id = id;
            pointerReleased(e);
        }
        return false;
    }
    for (const QEventPoint &p : touch->points()) {
        plot::PointerEvent e;
        e.device = Device::Touch;
        e.id = p.id();
        e.position = p.globalPosition();
        switch (p.state()) {
        case QEventPoint::Pressed: pointerPressed(e); break;
        case QEventPoint::Updated: pointerMoved(e); break;
        case QEventPoint::Released:
            e.kind = Kind::Up;
            pointerReleased(e);
            break;
        default: break;
        }
    }
    return false;
}

void PricePanelViewport::pointerPressed(plot::PointerEvent e)
{
    e.kind = plot::PointerEvent::Kind::Down;
    m_lastX[viewportPointerKey(e)] = e.position.x();
    Q_EMIT pointerDown(e);
}

// Reports the horizontal step since the last report: a press at x 100 followed by moves to 104 and
// 101 gives dx 4, then -3. The stored x is updated before the signal goes out.
void PricePanelViewport::pointerMoved(plot::PointerEvent e)
{
    const auto it = m_lastX.find(viewportPointerKey(e));
    if (it == m_lastX.end())
        return;
    e.kind = plot::PointerEvent::Kind::Move;
    const double dx = e.position.x() - it->second;
    it->second = e.position.x();
    Q_EMIT pointerMove(e, dx);
}

// The caller sets the kind, Up or Cancel. Erasing the entry doubles as the check that the pointer
// was down, so a second release emits nothing.
void PricePanelViewport::pointerReleased(plot::PointerEvent e)
{
    if (!m_lastX.erase(viewportPointerKey(e)))
        return;
    Q_EMIT pointerUp(e);
}

bool PricePanelViewport::handleWheel(QWheelEvent *event)
{
    if (event->deviceType() != QInputDevice::DeviceType::Mouse || !m_target.transform)
        return false;
    // A purely horizontal wheel turn gives 0 here and is left to other receivers.
    const double dy = plot::wheelDeltaFromAngle(event->angleDelta().y());
    if (dy == 0)
        return false;
    const bool modifier = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const std::vector<QAbstractScrollArea *> views = plot::enclosingScrollViews(this);
    QScrollBar *bar = views.empty() ? nullptr : views.front()->verticalScrollBar();
    // The distance the outer view can scroll, or nothing when no scroll view encloses the chart. A
    // bar running from 0 to 40 gives 40, short enough for the wheel to zoom.
    const std::optional<double> extent = bar ? std::optional<double>(bar->maximum() - bar->minimum()) : std::nullopt;
    if (plot::wheelZoomsChart(modifier, extent)) {
        const plot::Matrix4 m0 = m_target.transform->matrix();
        QWidget *box = m_target.pricePanel ? m_target.pricePanel() : nullptr;
        // Measured from the plot's left edge: a pointer 60 px into the panel with an inset of 10
        // gives 50.
        const double pointerX = box ? box->mapFromGlobal(event->globalPosition()).x() - m_target.leftInset : 0.0;
        const double f = m_target.visibleFraction ? m_target.visibleFraction() : 1.0;
        m_target.transform->setMatrix(plot::wheelZoomMatrix(m0, dy, m_target.plotWidth(), f, m_target.maxScaleValue(), pointerX));
    } else {
        // The bar clamps the value to its range, and the event is consumed even when the bar is
        // already at its end.
        bar->setValue(bar->value() + int(std::lround(dy)));
    }
    event->accept();
    return true;
}

bool PricePanelViewport::handleNativeGesture(QNativeGestureEvent *event)
{
    if (!m_target.transform)
        return false;
    const double f = m_target.visibleFraction ? m_target.visibleFraction() : 1.0;
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture: {
        m_trackpadStart = m_target.transform->matrix();
        m_trackpadTotal = 1.0;
        m_trackpadAnchor.reset();
        // Without a width or a visible live edge the anchor stays empty, and the zoom steps of
        // this gesture are then accepted without changing the transform.
        if (const std::optional<double> w = m_target.plotWidth(); w && plot::liveEdgeVisible(*m_trackpadStart, *w, f))
            m_trackpadAnchor = plot::liveEdgeX(*m_trackpadStart, *w, f);
        break;
    }
    case Qt::ZoomNativeGesture: {
        // Each event brings a relative increment, so two steps of 0.1 give 1.1 * 1.1 = 1.21.
        m_trackpadTotal *= 1.0 + event->value();
        if (!m_trackpadStart || !m_trackpadAnchor || m_trackpadTotal == 1.0)
            break;
        const std::optional<double> w = m_target.plotWidth();
        if (!w)
            break;
        const plot::Matrix4 start = *m_trackpadStart;
        const double anchor = *m_trackpadAnchor, total = m_trackpadTotal, width = *w;
        const double maxScale = m_target.maxScaleValue();
        QPointer<plot::ViewTransform> transform(m_target.transform);
        // The total is applied to the starting matrix, so a later call replaces an earlier one
        // instead of compounding it. Values are captured because the gesture may end before the
        // call runs. Only the vertical translation is read at that time, which keeps vertical
        // movement made meanwhile. The call is dropped if the viewport is gone, and does nothing
        // if the transform is.
        QMetaObject::invokeMethod(
            this,
            [transform, start, anchor, total, width, f, maxScale] {
                if (transform)
                    transform->setMatrix(plot::trackpadZoomMatrix(start, total, anchor, width, f, maxScale,
                                                            transform->matrix().translateY()));
            },
            Qt::QueuedConnection);
        break;
    }
    case Qt::EndNativeGesture:
        m_trackpadStart.reset();
        m_trackpadAnchor.reset();
        m_trackpadTotal = 1.0;
        break;
    default: return false;
    }
    event->accept();
    return true;
}

} // namespace plot
