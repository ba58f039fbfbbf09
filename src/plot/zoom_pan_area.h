#pragma once
// The chart's pan and zoom area: a widget around the panel column that turns a pinch of two
// fingers into a zoom of the shared transform. Its recogniser claims two or more touches from the
// scroll views around it; from the claim until the last finger is lifted those views are held
// still (a finger left on the page after the pinch does not scroll it), and the area follows the
// touches application-wide (an event filter) from the first touch on it until the last is lifted.
//
// A pinch that begins while the newest candles are on screen zooms about their right end (the
// live edge) and does not pan; otherwise it zooms about the fingers' midpoint and follows their
// sideways movement. A third finger changes nothing; the pinch ends when fewer than two touches
// remain. The area is generic: every callback and query may be absent.
#include "plot/chart_gesture_recognizer.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QPointerEvent;
class QTouchEvent;

namespace plot {

class ViewTransform;

// What the zoom inputs act on: the shared transform and the price plot that measures it.
struct ChartZoomTarget {
    plot::ViewTransform *transform = nullptr;
    std::function<QWidget *()> pricePanel;  // the price plot's box
    std::function<double()> maxScale;
    double leftInset = 0;
    std::function<double()> plotInset;
    std::function<double()> visibleFraction;  // empty: no anchoring at the live edge

    // The price plot's width minus the left inset and the plot inset; none when not positive.
    std::optional<double> plotWidth() const;
    double maxScaleValue() const { return maxScale ? maxScale() : 1.0; }
};

// A widget that follows touches application-wide (an event filter) accepts them itself, so that
// touches over children that take none still reach it: true for a touch event, now accepted.
bool isTouchEvent(const QEvent *event);
bool takeChildTouch(QEvent *event);

// An application event filter meets a pointer event again at every parent it propagates to. This
// tells a repeat (the same type, time stamp and first point as the last one seen) from a new event,
// which it records.
class RepeatedPointerEvents {
public:
    bool isRepeat(const QPointerEvent &event);

private:
    int m_type = 0;
    quint64 m_timestamp = 0;
    QPointF m_global;
};

// The scroll views around `widget`, nearest first.
std::vector<QAbstractScrollArea *> enclosingScrollViews(const QWidget *widget);
// A scroll view that is moving: its scroller drags or flings, or a scroll bar's slider is held.
bool isScrollViewScrolling(const QAbstractScrollArea *view);

// A scroll view held still: its motion stopped and its scroll bars kept where they were until
// released (or destroyed).
class ScrollHold {
public:
    explicit ScrollHold(QAbstractScrollArea *view);
    ~ScrollHold();
    ScrollHold(const ScrollHold &) = delete;
    ScrollHold &operator=(const ScrollHold &) = delete;
    void release();

private:
    QPointer<QAbstractScrollArea> m_view;
    std::vector<QMetaObject::Connection> m_connections;
};

struct ZoomPanAreaParams {
    ChartZoomTarget target;
    std::function<void()> onGestureStart;
    std::function<void()> onGestureEnd;
    std::function<bool()> drawingActive;  // a drawing owns the pointer
};

class ZoomPanArea : public QWidget {
    Q_OBJECT
public:
    static constexpr char kArea[] = "chart-pinch-area";

    ZoomPanArea(ZoomPanAreaParams params, QWidget *child, QWidget *parent = nullptr);
    ~ZoomPanArea() override;

    bool pinchActive() const { return m_pinchActive; }
    bool anchored() const { return m_anchored; }
    bool routeAdded() const { return m_routeAdded; }
    int touchCount() const { return int(m_touches.size()); }
    int holdCount() const { return int(m_holds.size()); }
    const ChartGestureRecognizer &recognizer() const { return m_recognizer; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleTouch(QObject *receiver, QTouchEvent *event);
    void touchDown(int id, QPointF global);
    void touchMove(int id, QPointF global);
    void touchUp(int id);
    void beginPinch();
    void pinchUpdate();
    void endPinch();
    void releaseHolds();
    bool anyEnclosingScrolling() const;

    ZoomPanAreaParams m_params;
    ChartGestureRecognizer m_recognizer;
    std::vector<std::pair<int, QPointF>> m_touches;  // in order of first contact, global positions
    std::vector<std::unique_ptr<ScrollHold>> m_holds;
    bool m_routeAdded = false;
    bool m_pinchActive = false;
    bool m_drawingAtFirstTouch = false;
    bool m_anchored = false;
    std::optional<double> m_lastFocalX, m_lastSpan;
    RepeatedPointerEvents m_seen;  // a touch that goes on to a parent is handled once
};

} // namespace plot
