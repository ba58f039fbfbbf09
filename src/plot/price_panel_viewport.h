#pragma once
// The viewport around the chart's panel column: the mouse wheel and a trackpad pinch zoom the
// shared transform, and the pointers over any panel are reported for the drag that pans it.
//
// Wheel (mice only): with Control or Meta held, or when the scroll view around the chart cannot
// scroll more than 48 px, one notch (dy 100, negative upwards) zooms by e^(-dy / 1000) about the
// live edge when it is visible, else about the pointer; otherwise the scroll view scrolls by dy and
// the chart keeps its transform. Exactly one of the two reacts.
// Trackpad pinch: zooms only when the live edge is visible at its start, keeping it where it was;
// the increments of the gesture are multiplied into one total scale, installed on the next turn.
#include "plot/matrix4.h"
#include "plot/pointer_event.h"
#include "plot/zoom_pan_area.h"

#include <QWidget>

#include <map>
#include <optional>

class QNativeGestureEvent;
class QWheelEvent;

namespace plot {

class PricePanelViewport : public QWidget {
    Q_OBJECT
public:
    PricePanelViewport(plot::ChartZoomTarget target, QWidget *child, QWidget *parent = nullptr);
    ~PricePanelViewport() override;

    bool trackpadGestureRunning() const { return m_trackpadStart.has_value(); }

Q_SIGNALS:
    // Pointers over the panels (positions are global): down, move with its horizontal movement,
    // and up or cancel.
    void pointerDown(const plot::PointerEvent &event);
    void pointerMove(const plot::PointerEvent &event, double dx);
    void pointerUp(const plot::PointerEvent &event);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleWheel(QWheelEvent *event);
    bool handleNativeGesture(QNativeGestureEvent *event);
    void pointerPressed(plot::PointerEvent e);
    void pointerMoved(plot::PointerEvent e);
    void pointerReleased(plot::PointerEvent e);

    plot::ChartZoomTarget m_target;
    std::optional<plot::Matrix4> m_trackpadStart;
    std::optional<double> m_trackpadAnchor;
    double m_trackpadTotal = 1.0;
    std::map<long long, double> m_lastX;  // per pointer: the last global x
    plot::RepeatedPointerEvents m_seen;  // a pointer event that goes on to a parent is handled once
};

} // namespace plot
