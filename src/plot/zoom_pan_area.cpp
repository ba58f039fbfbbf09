/*
 * Turns two-finger touches into zoom steps on the shared transform. Touch events reach handleTouch
 * through the application event filter and become touchDown, touchMove and touchUp, which keep
 * m_touches and the recognizer in step. A pinch starts in beginPinch, either when the recognizer
 * claims or directly when a drawing was active at the first touch. Later moves go through
 * pinchUpdate, which compares the first two fingers with the previous update and replaces the
 * matrix. endPinch closes the gesture below two fingers, while the scroll holds last until the
 * final finger is gone.
 */
#include "plot/zoom_pan_area.h"

#include "plot/chart_zoom.h"
#include "plot/view_transform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QScroller>
#include <QInputDevice>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plot {

std::optional<double> ChartZoomTarget::plotWidth() const
{
    QWidget *box = pricePanel ? pricePanel() : nullptr;
    if (!box || box->width() <= 0)
        return std::nullopt;
    const double w = box->width() - leftInset - (plotInset ? plotInset() : 0.0);
    if (!(w > 0) || !std::isfinite(w))
        return std::nullopt;
    return w;
}

std::vector<QAbstractScrollArea *> enclosingScrollViews(const QWidget *widget)
{
    std::vector<QAbstractScrollArea *> out;
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *view = qobject_cast<QAbstractScrollArea *>(w))
            out.push_back(view);
    return out;
}

bool isScrollViewScrolling(const QAbstractScrollArea *view)
{
    if (!view)
        return false;
    // QScroller::scroller() creates a scroller where none exists, so hasScroller() is asked first
    // to keep this query free of side effects.
    if (QScroller::hasScroller(view->viewport())) {
        const QScroller::State s = QScroller::scroller(view->viewport())->state();
        if (s == QScroller::Dragging || s == QScroller::Scrolling)
            return true;
    }
    return view->verticalScrollBar()->isSliderDown() || view->horizontalScrollBar()->isSliderDown();
}

ScrollHold::ScrollHold(QAbstractScrollArea *view) : m_view(view)
{
    if (!view)
        return;
    if (QScroller::hasScroller(view->viewport()))
        QScroller::scroller(view->viewport())->stop();
    // Each bar is put back to its value at construction whenever it moves. setValue() emits
    // valueChanged again, but with the held value, so the comparison ends the recursion. The bar
    // is also the context object, so the connection goes when the bar does.
    for (QScrollBar *bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        const int held = bar->value();
        m_connections.push_back(QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar, held](int value) {
            if (value != held)
                bar->setValue(held);
        }));
    }
}

ScrollHold::~ScrollHold() { release(); }

// Emptying the list makes a second release harmless: releaseHolds() calls this and the destructor
// then calls it again.
void ScrollHold::release()
{
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
}

ZoomPanArea::ZoomPanArea(ZoomPanAreaParams params, QWidget *child, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QString::fromLatin1(kArea));
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // The count is read live from m_touches, so touchDown() stores a finger before addPointer()
    // and touchUp() erases it only after removePointer(). Changing either order changes what the
    // recognizer counts during those calls.
    m_recognizer.touchCount = [this] { return int(m_touches.size()); };
    m_recognizer.canClaim = [this] { return m_drawingAtFirstTouch || anyEnclosingScrolling(); };
    m_recognizer.onClaim = [this] { beginPinch(); };
    qApp->installEventFilter(this);
}

ZoomPanArea::~ZoomPanArea()
{
    qApp->removeEventFilter(this);
    m_routeAdded = false;
    m_drawingAtFirstTouch = false;
    releaseHolds();
}

bool isTouchEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return true;
    default: return false;
    }
}

bool RepeatedPointerEvents::isRepeat(const QPointerEvent &event)
{
    const QPointF global = event.pointCount() > 0 ? event.points().constFirst().globalPosition() : QPointF();
    if (int(event.type()) == m_type && event.timestamp() == m_timestamp && global == m_global)
        return true;
    m_type = int(event.type());
    m_timestamp = event.timestamp();
    m_global = global;
    return false;
}

bool takeChildTouch(QEvent *event)
{
    if (!isTouchEvent(event))
        return false;
    event->accept();
    return true;
}

bool ZoomPanArea::event(QEvent *event)
{
    // Touches on children that take none come here; the filter has seen them already.
    return takeChildTouch(event) || QWidget::event(event);
}

bool ZoomPanArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: handleTouch(watched, static_cast<QTouchEvent *>(event)); break;
    default: break;
    }
    // The base filter returns false, so touches are only watched here and still go on to their
    // receivers.
    return QObject::eventFilter(watched, event);
}

void ZoomPanArea::handleTouch(QObject *receiver, QTouchEvent *event)
{
    // A touch that goes on to a parent widget is seen once.
    // Touch screens only: a trackpad's touches (and mouse, pen) are left to their own handlers.
    if (event->device() && event->device()->type() != QInputDevice::DeviceType::TouchScreen)
        return;
    auto *widget = qobject_cast<QWidget *>(receiver);
    const bool inside = widget && (widget == this || isAncestorOf(widget));
    if (!inside && !m_routeAdded)
        return;
    // Asked after the receiver test: an event may first be met outside the area, and recording it
    // there would make its arrival at a child look like a repeat and lose the first touch.
    if (m_seen.isRepeat(*event))
        return;
    if (event->type() == QEvent::TouchCancel) {
        // Ids are gathered before any finger is lifted because touchUp() erases from m_touches,
        // which would break a loop over it. A cancel without points lifts every known finger.
        std::vector<int> ids;
        for (const QEventPoint &p : event->points())
            ids.push_back(p.id());
        if (ids.empty())
            for (const auto &[id, pos] : m_touches)
                ids.push_back(id);
        for (int id : ids)
            touchUp(id);
        return;
    }
    for (const QEventPoint &p : event->points()) {
        switch (p.state()) {
        case QEventPoint::Pressed:
            // Once a sequence runs on the area, a finger landing on it counts even when the
            // event goes elsewhere (a page's scroller that took the first finger gets them).
            if ((inside || m_routeAdded) && rect().contains(mapFromGlobal(p.globalPosition()).toPoint()))
                touchDown(p.id(), p.globalPosition());
            break;
        case QEventPoint::Updated: touchMove(p.id(), p.globalPosition()); break;
        case QEventPoint::Released: touchUp(p.id()); break;
        default: break;
        }
    }
}

void ZoomPanArea::touchDown(int id, QPointF global)
{
    const bool known = std::any_of(m_touches.begin(), m_touches.end(), [id](const auto &t) { return t.first == id; });
    if (!known) {
        m_touches.emplace_back(id, global);
        // Asked for the first finger only; the answer holds for the whole sequence, even if a
        // drawing starts or ends midway.
        if (m_touches.size() == 1)
            m_drawingAtFirstTouch = m_params.drawingActive && m_params.drawingActive();
        if (m_drawingAtFirstTouch && m_touches.size() >= 2 && !m_pinchActive)
            beginPinch();
        // A new finger voids the baseline: the next update only records a midpoint and span, so
        // the chart does not jump.
        m_lastFocalX.reset();
        m_lastSpan.reset();
        m_routeAdded = true;
    }
    m_recognizer.addPointer(id, true);
}

void ZoomPanArea::touchMove(int id, QPointF global)
{
    if (!m_routeAdded)
        return;
    for (auto &[tid, pos] : m_touches)
        if (tid == id) {
            pos = global;
            // An event that moves both fingers updates twice, with one new position each time. The
            // steps multiply to the full change: spans 100, 110 and 120 give 1.1 times about 1.09,
            // which is 1.2.
            if (m_pinchActive)
                pinchUpdate();
            return;
        }
}

void ZoomPanArea::touchUp(int id)
{
    m_recognizer.removePointer(id);
    const auto it = std::find_if(m_touches.begin(), m_touches.end(), [id](const auto &t) { return t.first == id; });
    if (it == m_touches.end())
        return;
    m_touches.erase(it);
    // With three fingers, lifting one of the first two moves the third into the measured pair, so
    // the old span no longer applies.
    m_lastFocalX.reset();
    m_lastSpan.reset();
    if (m_pinchActive && m_touches.size() < 2)
        endPinch();
    if (m_touches.empty()) {
        m_routeAdded = false;
        m_drawingAtFirstTouch = false;
        // The scroll views stay held until the last finger of a claimed sequence is lifted.
        releaseHolds();
    }
}

bool ZoomPanArea::anyEnclosingScrolling() const
{
    for (QAbstractScrollArea *view : enclosingScrollViews(this))
        if (isScrollViewScrolling(view))
            return true;
    return false;
}

void ZoomPanArea::beginPinch()
{
    if (m_pinchActive)
        return;
    m_pinchActive = true;
    m_lastFocalX.reset();
    m_lastSpan.reset();
    // Anchoring is decided once, from the matrix before the first step, and kept for the whole
    // pinch. It stays false without a transform, a plot width or visibleFraction.
    m_anchored = false;
    const ChartZoomTarget &t = m_params.target;
    if (t.visibleFraction && t.transform) {
        if (const std::optional<double> w = t.plotWidth())
            m_anchored = liveEdgeVisible(t.transform->matrix(), *w, t.visibleFraction());
    }
    for (QAbstractScrollArea *view : enclosingScrollViews(this))
        m_holds.push_back(std::make_unique<ScrollHold>(view));
    if (m_params.onGestureStart)
        m_params.onGestureStart();
}

void ZoomPanArea::pinchUpdate()
{
    const ChartZoomTarget &t = m_params.target;
    QWidget *box = t.pricePanel ? t.pricePanel() : nullptr;
    if (!box || box->width() <= 0 || box->height() <= 0 || m_touches.size() < 2 || !t.transform)
        return;
    const QPointF a = m_touches[0].second, b = m_touches[1].second;
    const double focalX = box->mapFromGlobal((a + b) / 2).x() - t.leftInset;
    const double span = std::hypot(a.x() - b.x(), a.y() - b.y());
    const std::optional<double> w = t.plotWidth();
    // The first update after a reset has no baseline and only records one. Fingers on the same
    // spot give no usable ratio, so that step is skipped too.
    if (m_lastFocalX && m_lastSpan && *m_lastSpan > 0 && span > 0 && w) {
        const plot::Matrix4 m = t.transform->matrix();
        std::optional<double> edge;
        if (m_anchored && t.visibleFraction)
            edge = liveEdgeX(m, *w, t.visibleFraction());
        // When anchored, old and new x are the same live edge, recomputed from the current matrix,
        // so the step scales without panning. Otherwise a midpoint going from 200 to 210 while the
        // span grows from 100 to 150 hands over factor 1.5 together with the move from 200 to 210.
        const double oldX = edge.value_or(*m_lastFocalX);
        const double newX = edge.value_or(focalX);
        t.transform->setMatrix(pinchZoomMatrix(m, span / *m_lastSpan, oldX, newX, *w, box->height(), t.maxScaleValue()));
    }
    m_lastFocalX = focalX;
    m_lastSpan = span;
}

void ZoomPanArea::endPinch()
{
    if (!m_pinchActive)
        return;
    m_pinchActive = false;
    m_lastFocalX.reset();
    m_lastSpan.reset();
    if (m_params.onGestureEnd)
        m_params.onGestureEnd();
}

void ZoomPanArea::releaseHolds()
{
    for (const std::unique_ptr<ScrollHold> &hold : m_holds)
        hold->release();
    m_holds.clear();
}

} // namespace plot
