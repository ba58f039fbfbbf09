// The chart state's gestures: the start, end and settle of a pan or zoom, the touch pointers of the
// panel column, the drag that pans the shared transform and pages at the oldest candle, and the
// order of the panels.
#include "chart/state/price_chart_pointer_host.h"
#include "chart/state/price_chart_state.h"

#include "core/one_shot_timer.h"
#include "plot/chart_zoom.h"
#include "plot/pointer_event.h"
#include "plot/view_transform_math.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// `dx` stays 0 for pointer down and up, which carry no movement.
drawings::PanelPointer chartPanelPointer(const plot::PointerEvent &event, double dx = 0.0)
{
    return drawings::PanelPointer{event.id, plot::isDragPointerKind(event.device, event.buttons), dx};
}

} // namespace

std::optional<int> PriceChartState::dragPointer() const { return m_pointer->panPointer; }
std::optional<int> PriceChartState::drawingPointer() const { return m_pointer->drawingPointer; }
double PriceChartState::dragDistance() const { return m_pointer->panDistance; }
bool PriceChartState::olderLoadTriggered() const { return m_pointer->olderLoadTriggered; }
bool PriceChartState::olderLoadArmed() const { return m_pointer->olderLoadArmed; }

// Takes over from a one-pointer drag. Clearing panPointer ends that pan, because
// onPricePanelPointerMove pans only for the pointer stored there.
void PriceChartState::beginChartGesture()
{
    m_isInteracting = true;
    m_pointer->panPointer.reset();
    m_pointer->panDistance = 0.0;
    // A settle left over from the previous gesture would otherwise run in the middle of this one.
    m_settleTimer->cancel();
    m_frozenPriceMin = m_frozenPriceMax = std::nullopt;
    if (m_crosshairIndex && m_mount.isMounted())
        stateChange([&] { m_crosshairIndex = std::nullopt; }, CrosshairChange);
}

// The end of a gesture counts only when no touch is left; with one finger still down, the
// interaction stays on.
void PriceChartState::onChartPointersReleased()
{
    if (!m_touchPointers.empty())
        return;
    m_isInteracting = false;
    m_pointer->olderLoadArmed = false;
    if (m_mount.isMounted())
        scheduleChartSettle();
}

// Only touches are counted. The first finger changes nothing else, and the second starts the
// gesture.
void PriceChartState::onPanelsPointerDown(const plot::PointerEvent &event)
{
    if (event.device != plot::PointerEvent::Device::Touch)
        return;
    m_touchPointers.insert(event.id);
    if (m_touchPointers.size() >= 2)
        beginChartGesture();
}

void PriceChartState::onPanelsPointerUp(const plot::PointerEvent &event)
{
    // An id that was never inserted, such as a mouse pointer, is simply not found.
    m_touchPointers.erase(event.id);
    // After a pinch, lifting one finger of two leaves the set at size 1 and m_isInteracting on, so
    // the remaining finger doesn't start to pan. Only the last one lifted schedules the settle.
    if (m_touchPointers.empty() && m_isInteracting) {
        m_isInteracting = false;
        m_pointer->olderLoadArmed = false;
        if (m_mount.isMounted())
            scheduleChartSettle();
    }
}

void PriceChartState::onPricePanelPointerDown(const plot::PointerEvent &event)
{
    if (!m_mount.isMounted())
        return;
    m_drawingController->onPricePanelPointerDown(*m_pointerHost, chartPanelPointer(event));
}

void PriceChartState::onPricePanelPointerMove(const plot::PointerEvent &event, double dx)
{
    if (!m_mount.isMounted())
        return;
    const drawings::PanelPointer pointer = chartPanelPointer(event, dx);
    // The controller handles the move first, so the pan test below reads the pointer, capture and
    // gesture state it leaves behind. Swapping the two could pan the chart with a move that
    // belongs to a drawing.
    m_drawingController->onPricePanelPointerMove(*m_pointerHost, pointer);
    // The pan itself: only the drag pointer of a drag that is still on, outside drawing and gestures.
    if (pointer.dragKind && m_pointer->panPointer == event.id && !m_isInteracting &&
        !m_drawingController->pointerCaptured())
        panChartBy(dx);
}

void PriceChartState::onPricePanelPointerUp(const plot::PointerEvent &event)
{
    if (!m_mount.isMounted())
        return;
    m_drawingController->onPricePanelPointerUp(*m_pointerHost, chartPanelPointer(event));
}

bool PriceChartState::isChartDrawingActive() const { return m_drawingController->pointerCaptured(); }

// Moves the transform shared by the panels. The plot width, not the full panel width, goes into
// the pan calculation.
void PriceChartState::panChartBy(double dx)
{
    const plot::Matrix4 m = m_transform->matrix();
    const plot::Matrix4 panned = plot::panMatrix(m, dx, plotWidthOf(m_screen, pricePanelWidth()));
    // A move that leaves the matrix unchanged isn't written back, which spares the transform a
    // needless update.
    if (panned != m)
        m_transform->setMatrix(panned);
}

} // namespace chart
