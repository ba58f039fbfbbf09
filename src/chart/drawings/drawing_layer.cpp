/*
 * Shows the controller's drawings on a plot and turns pointer events into placing, selecting,
 * moving and editing them. The plot layer object forwards painting and pointers to DrawingLayer,
 * which keeps unfinished work in m_state: a press records what it hit, moves update a preview, and
 * a release hands the result to the controller. The controller's change signal comes back through
 * changed(), which refreshes the selection bar and repaints. Points are held as time and price,
 * and pixels are converted by a mapper rebuilt from the plot's map at each pointer event. Text and
 * colour dialogs answer later, so their answers are checked against the document and selection
 * they were asked for.
 */
#include "chart/drawings/drawing_layer.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_painter.h"
#include "chart/drawings/drawing_tool_texts.h"
#include "chart/drawings/drawing_toolbar.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "settings/color_picker_dialog.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/material_icon_names.h"
#include "ui/messenger.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace drawings {

namespace {

// Time for one index step when there are fewer than two candles to measure a step from.
constexpr double kLayerSingleCandleMs = 60000.0;
constexpr int kLayerBarMargin = 2;
constexpr int kLayerBarIconSize = 18;
constexpr int kLayerBarButtonSize = 32;

double layerDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool layerMeasures(DrawingTool tool) { return isMeasuringTool(tool); }

// The plot layer: paints and hands pointer events to the layer object while it lives.
class DrawingPlotLayer : public plot::Layer {
public:
    explicit DrawingPlotLayer(DrawingLayer *owner) : plot::Layer(QString::fromLatin1(DrawingLayer::kLayerName)), m_owner(owner) {}

    void paint(QPainter &painter, const plot::PaintContext &context) const override
    {
        if (m_owner)
            m_owner->paint(painter, context);
    }
    // Every change of what the layer paints invalidates the plot, so only a layer that paints
    // nothing can say that it paints as before.
    std::optional<int> changedFrom(const plot::Layer &previous) const override
    {
        if (&previous == this && m_owner && m_owner->paintsNothing())
            return plot::kUnchangedLayer;
        return std::nullopt;
    }
    // Nothing painted moves nothing.
    bool panDamage(const plot::PaintContext &, const plot::PaintContext &, std::vector<QRectF> &) const override
    {
        return m_owner && m_owner->paintsNothing();
    }
    bool handlesPointer() const override { return true; }
    bool pointer(const plot::PointerEvent &event, const plot::CoordinateMap &map) const override
    {
        // Const only towards the plot: the state a pointer changes belongs to the owner.
        return m_owner && m_owner->handlePointer(event, map);
    }

private:
    // This object is held by shared pointer, so another holder can keep it longer than its owner
    // lives. The pointer is null from then on, and painting and pointer events do nothing.
    QPointer<DrawingLayer> m_owner;
};

// Mouse, stylus and touch pointers of one id are different pointers.
int layerPointerId(const plot::PointerEvent &event) { return int(event.device) * 1000003 + event.id; }

} // namespace

// The text of a new text drawing, asked through the layer's prompt while the layer exists.
QCoro::Task<std::optional<QString>> askLayerText(QPointer<DrawingLayer> layer, QPointer<QWidget> context)
{
    // Tested before the layer is used, as this may start after the layer or its widget is gone.
    if (!layer || !context)
        co_return std::nullopt;
    // A copy that lives in the coroutine: the layer can be destroyed while the dialog is open, and
    // the prompt has to last until it answers.
    DrawingLayer::TextPrompt prompt = layer->textPrompt();
    co_return co_await prompt(context, QString());
}

// ---- Mapping ----------------------------------------------------------------------------------

ChartPointMapper mapperForPlot(const plot::CoordinateMap &map, std::vector<double> candleTimes)
{
    // The mapper works in pixels relative to the plot rectangle's top left corner, not to the
    // widget, so callers subtract that corner from event positions first.
    ChartPointMapper mapper;
    const QRectF rect = map.plotRect();
    mapper.width = rect.width();
    mapper.height = rect.height();
    mapper.bottomPrice = map.bounds().minY;
    mapper.topPrice = map.bounds().maxY;
    // Counted before the next line moves the vector away.
    const double n = double(candleTimes.size());
    mapper.candleTimes = std::move(candleTimes);
    // Candle i sits at local x = (map.x(0) - left) + i * pxPerX; the mapper puts it at
    // (i + 0.6) / (n + 0.2) * width * scale + offset.
    const double perCandle = map.pxPerX();
    // With an unusable map or an empty rectangle the mapper keeps its default scale and offset,
    // which also avoids a division by zero.
    if (map.isValid() && mapper.width > 0 && perCandle > 0) {
        // With 50 candles 10 pixels apart in a rectangle 502 wide, the scale is 10 * 50.2 / 502 =
        // 1.
        mapper.scale = perCandle * (n + 0.2) / mapper.width;
        // Takes back the 0.6 of a candle the mapper adds, here 6 pixels, so that candle 0 lands
        // where the plot draws it.
        mapper.offset = map.x(0.0) - rect.left() - 0.6 * perCandle;
    }
    return mapper;
}

// The index may be fractional or lie outside the candles. Inside, the time is interpolated between
// two neighbours; outside, the first or last interval is continued, so points can be placed beyond
// the data.
double indexToTime(const ChartPointMapper &mapper, double index)
{
    const std::vector<double> &t = mapper.candleTimes;
    const int n = int(t.size());
    if (n == 0)
        return index * kLayerSingleCandleMs;
    if (n == 1)
        return t[0] + index * kLayerSingleCandleMs;
    // Stops at n - 2 so that candle i + 1 exists. With times 0, 60000 and 180000, index 2.5 uses i
    // = 1 and gives 60000 + 1.5 * 120000 = 240000.
    const int i = std::clamp(int(std::floor(index)), 0, n - 2);
    return t[std::size_t(i)] + (index - i) * (t[std::size_t(i) + 1] - t[std::size_t(i)]);
}

// Turns a position relative to the plot rectangle into time and price, undoing the mapper's
// formula. With 50 candles, a width of 502, scale 1 and offset 0, x = 106 gives 106 / 502 * 50.2 -
// 0.6 = index 10. The price falls linearly from topPrice at y = 0 to bottomPrice at the full
// height. A span or height of zero gives index 0 or the top price instead of a division by zero.
DrawingPoint toChartPoint(const ChartPointMapper &mapper, QPointF position)
{
    const double n = double(mapper.candleTimes.size());
    const double span = mapper.width * mapper.scale;
    const double index = span > 0 ? (position.x() - mapper.offset) / span * (n + 0.2) - 0.6 : 0.0;
    const double price = mapper.height > 0
        ? mapper.topPrice - position.y() / mapper.height * (mapper.topPrice - mapper.bottomPrice)
        : mapper.topPrice;
    return {indexToTime(mapper, index), price};
}

// Builds the three points of a position from one click: the entry, then the target at the end
// time, then the stop at the entry's time. A short has its target below the entry and its stop
// above it. movedDrawing relies on this order.
std::vector<DrawingPoint> buildPositionPlan(const ChartPointMapper &mapper, DrawingPoint click, QPointF clickPosition,
                                            bool isShort)
{
    const double e = click.price;
    const double span = mapper.topPrice - mapper.bottomPrice;
    // The distance from the entry is 12% of the visible price range, at least 0.1% of the price,
    // and at most 90% of it so that the lower level of a positive price stays above zero. With a
    // range of 50, an entry at 100 gets 6, giving 106 and 94; an entry at 2 gets 1.8, giving 3.8
    // and 0.2.
    const double g = std::min(std::max(span * 0.12, std::fabs(e) * 0.001), 0.9 * e);
    const double width = mapper.width;
    // The preferred length in pixels: 28% of the width, so 140 for a width of 500.
    const double o = std::clamp(0.28 * width, 80.0, 220.0);
    const double x = clickPosition.x();
    // With at least 48 pixels of room the plan runs right and ends 4 pixels before the edge at the
    // latest; otherwise it runs left. At width 500, a click at 400 ends at 496, and one at 470
    // ends at 330.
    const double right = width - x >= 48.0 ? x + std::min(o, width - x - 4.0) : std::max(x - o, 4.0);
    const double endTime = toChartPoint(mapper, QPointF(right, clickPosition.y())).time;
    return {click, {endTime, isShort ? e - g : e + g}, {click.time, isShort ? e + g : e - g}};
}

// ---- The layer --------------------------------------------------------------------------------

DrawingLayer::DrawingLayer(DrawingController &controller, plot::PlotView *plot)
    : QObject(plot), m_controller(&controller), m_plot(plot),
      m_pickColour([](QWidget *context, quint32 argb) { return settings::pickColor(context, argb); }),
      m_askText([](QWidget *context, QString text) { return showDrawingTextDialog(context, std::move(text)); })
{
    m_plotLayer = std::make_shared<DrawingPlotLayer>(this);
    // Opens nothing until the chart that shows the layer puts its dialog in.
    m_openFibonacci = [](ChartDrawing) -> QCoro::Task<void> { co_return; };
    // Comes before the signals are connected, because updateSelectionBar uses the bar and its
    // buttons without testing them.
    buildSelectionBar();
    connect(&controller, &ui::Notifier::changed, this, [this] { changed(); });
    connect(&controller, &DrawingController::drawingsTrimmed, this,
            [this] { showDrawingSnack(l10n::catalogueOf(m_plot).drawingsTrimmed()); });
    // Records the tool, document and load of this moment, which later changes are compared with.
    syncWithController();
    // Both callbacks empty the paint cache, so nothing kept from the former language or theme is
    // painted again. A new language renews the button texts; a new theme remakes the icons, whose
    // colour is fixed when they are made.
    ui::followLanguageAndTheme(
        m_bar,
        [this] {
            m_paintCache.clear();
            retranslate();
        },
        [this] {
            m_paintCache.clear();
            updateSelectionBar();
        });
    // The bar floats on the plot without a layout, so eventFilter has to move it when the plot is
    // resized.
    if (m_plot)
        m_plot->installEventFilter(this);
}

// A layer that goes away in the middle of a drag would otherwise leave the controller believing
// that a pointer is still captured.
DrawingLayer::~DrawingLayer()
{
    if (m_controller && !m_controller->isDisposed())
        m_controller->setPointerCaptured(false);
}

// Stores the candles without asking for a repaint. The mapper gets a copy of the times, since
// currentMapper falls back on it without a plot.
void DrawingLayer::setInputs(DrawingLayerInputs inputs)
{
    m_inputs = std::move(inputs);
    m_mapper.candleTimes = m_inputs.candleTimes;
}

// Replaces the values from index `first` to the end, so a new or changed last candle does not need
// the whole series copied again. With 100 candles, first = 99 and a tail of two, 99 stay and the
// result has 101. The tail holds only the values from `first` on.
void DrawingLayer::setInputsFrom(size_t first, const DrawingLayerInputs &tail)
{
    // Has to be taken before m_inputs changes. Equal lengths count as a sign that the mapper's
    // copy matches and can take the same tail.
    const bool mapperKept = m_mapper.candleTimes.size() == m_inputs.candleTimes.size();
    const auto replaceFrom = [first](std::vector<double> &kept, const std::vector<double> &from) {
        // The minimum keeps resize from filling up with zeros when `first` lies beyond the end.
        kept.resize(std::min(first, kept.size()));
        kept.insert(kept.end(), from.begin(), from.end());
    };
    replaceFrom(m_inputs.candleTimes, tail.candleTimes);
    replaceFrom(m_inputs.candleHighs, tail.candleHighs);
    replaceFrom(m_inputs.candleLows, tail.candleLows);
    replaceFrom(m_inputs.candleVolumes, tail.candleVolumes);
    m_inputs.timeZoneName = tail.timeZoneName;
    if (mapperKept)
        replaceFrom(m_mapper.candleTimes, tail.candleTimes);
    else
        m_mapper.candleTimes = m_inputs.candleTimes;
}

// Prefers the plot's present map; m_mapper only reflects the last pointer event and serves when
// there is no plot.
ChartPointMapper DrawingLayer::currentMapper() const
{
    return m_plot ? mapperForPlot(m_plot->coordinateMap(), m_inputs.candleTimes) : m_mapper;
}

// Drops unfinished work when the tool, the document or the load has changed, because its points
// and ids belong to the former one. It runs at every notification of the controller, so when all
// three are the same it must return early, or any notification would end a drag in progress.
void DrawingLayer::syncWithController()
{
    if (!m_controller)
        return;
    const DrawingController &c = *m_controller;
    if (m_state.lastTool == c.tool() && m_state.lastStorageKey == c.storageKey() && m_state.lastLoad == c.loadTicket())
        return;
    dropWork();
    m_state.lastTool = c.tool();
    m_state.lastStorageKey = c.storageKey();
    m_state.lastLoad = c.loadTicket();
}

// Leaves activePointers and multiPointer alone, as those pointers are still down and their release
// is yet to come. That release then finds no downPosition and places nothing.
void DrawingLayer::dropWork()
{
    m_state.placedPoints.clear();
    m_state.hoverPoint.reset();
    m_state.pendingDrawing.reset();
    m_state.grabbedDrawing.reset();
    m_state.downPoint.reset();
    m_state.downPosition.reset();
    m_state.rangeStart.reset();
    m_state.handleIndex.reset();
    m_state.lastTapTime.reset();
    m_state.lastTapId.reset();
    m_state.lastTapPosition.reset();
    if (m_controller && m_controller->pointerCaptured())
        m_controller->setPointerCaptured(false);
}

// Synchronises first, so that the bar and the repaint do not see work that has just been dropped.
void DrawingLayer::changed()
{
    syncWithController();
    updateSelectionBar();
    if (m_plot)
        m_plot->invalidate();
}

// Puts the version being edited in the place of the stored one with the same id, so the drawing
// keeps its position in the painting order during a drag. The controller's preview takes
// precedence over the layer's own pending drawing.
std::vector<ChartDrawing> DrawingLayer::paintedDrawings() const
{
    std::vector<ChartDrawing> list = m_controller->visibleDrawings();
    const std::optional<ChartDrawing> &preview = m_controller->previewDrawing();
    for (ChartDrawing &d : list) {
        if (preview && d.id == preview->id)
            d = *preview;
        else if (m_state.pendingDrawing && d.id == m_state.pendingDrawing->id)
            d = *m_state.pendingDrawing;
    }
    return list;
}

// Returns a copy, which callers may hold across a dialog or an update. A selected id that is not
// among the visible drawings gives none.
std::optional<ChartDrawing> DrawingLayer::selectedDrawing() const
{
    if (!m_controller || !m_controller->selectedId())
        return std::nullopt;
    for (const ChartDrawing &d : m_controller->visibleDrawings())
        if (d.id == *m_controller->selectedId())
            return d;
    return std::nullopt;
}

// Must cover whatever paint() can show: the plot layer reports itself unchanged on the strength of
// this, so content added to paint() without a test here could fail to appear. Loading counts as
// nothing because paint() returns early then.
bool DrawingLayer::paintsNothing() const
{
    if (!m_controller || m_controller->isLoading())
        return true;
    return m_state.placedPoints.empty() && !m_state.hoverPoint && !m_state.pendingDrawing
           && !m_controller->previewDrawing() && m_controller->visibleDrawings().empty();
}

void DrawingLayer::paint(QPainter &painter, const plot::PaintContext &context) const
{
    if (!m_controller || m_controller->isLoading())
        return;
    DrawingPainterInputs in;
    in.drawings = paintedDrawings();
    in.placedPoints = m_state.placedPoints;
    in.hoverPoint = m_state.hoverPoint;
    in.activeTool = m_controller->tool();
    in.defaultColor = m_controller->defaultColor();
    in.selectedId = m_controller->selectedId();
    // Made from the map of this paint, since m_mapper may date from before a pan or zoom.
    in.mapper = mapperForPlot(context.map, m_inputs.candleTimes);
    in.texts = m_plot ? &l10n::catalogueOf(m_plot) : nullptr;
    in.candleVolumes = m_inputs.candleVolumes;
    const bool compact = m_plot ? ui::isCompactLayout(m_plot) : false;
    in.fontSize = [compact](double base) { return ui::scaledFontSize(compact, base); };
    // The cache outlasts the painter, which is made anew for each paint.
    in.cache = &m_paintCache;
    const QRectF rect = context.map.plotRect();
    // Moves the origin to the corner of the plot rectangle, which the mapper's coordinates start
    // from; restore undoes it for whatever is painted next.
    painter.save();
    painter.translate(rect.topLeft());
    DrawingPainter(std::move(in)).paint(painter, rect.size());
    painter.restore();
}

// ---- Pointers ---------------------------------------------------------------------------------

bool DrawingLayer::handlePointer(const plot::PointerEvent &event, const plot::CoordinateMap &map)
{
    using Kind = plot::PointerEvent::Kind;
    // Events are refused while the drawings load or after the controller is disposed, and a map
    // that is not valid could not be converted. Only a press can be claimed below; the other kinds
    // return false even when they were acted on.
    if (!m_controller || m_controller->isLoading() || m_controller->isDisposed() || !map.isValid())
        return false;
    syncWithController();
    // Rebuilt for each event because the plot may have been panned, zoomed or resized since the
    // last one.
    m_mapper = mapperForPlot(map, m_inputs.candleTimes);
    const QPointF position = event.position - map.plotRect().topLeft();
    const int id = layerPointerId(event);
    switch (event.kind) {
    case Kind::Down: {
        // Asked before onDown, which changes the selection and the capture, so the answer
        // describes the state the press met.
        const bool claims = m_controller->claimsPointer(m_mapper, position);
        onDown(id, position, event.time);
        return claims;
    }
    case Kind::Move:
        onMove(id, position);
        return false;
    // The three kinds that end a press share one path: a pointer left in activePointers would make
    // the next press look like a second finger.
    case Kind::Up:
    case Kind::DragEnd:
    case Kind::LongPressEnd:
        onUp(id, position, event.time);
        return false;
    case Kind::Cancel:
        onCancel(id);
        return false;
    case Kind::Hover:
        onHover(position);
        return false;
    case Kind::Exit: return false;
    }
    return false;
}

// Starts a press. What it prepares (a grabbed drawing, the start of a range or a pen stroke)
// decides which branch onMove and onUp take.
void DrawingLayer::onDown(int id, QPointF position, quint64 time)
{
    Q_UNUSED(time);
    DrawingController &c = *m_controller;
    m_state.activePointers.insert(id);
    if (m_state.activePointers.size() >= 2) {
        // A second pointer: the layer stands aside until every pointer is up.
        m_state.multiPointer = true;
        m_state.placedPoints.clear();
        m_state.hoverPoint.reset();
        m_state.rangeStart.reset();
        m_state.pendingDrawing.reset();
        m_state.grabbedDrawing.reset();
        m_state.lastTapTime.reset();
        m_state.lastTapId.reset();
        m_state.lastTapPosition.reset();
        c.setPointerCaptured(false);
        m_plot->invalidate();
        return;
    }
    // Kept both ways: the pixels measure how far the pointer travels, and the chart point measures
    // how far a dragged drawing shifts in time and price.
    m_state.downPosition = position;
    m_state.downPoint = toChartPoint(m_mapper, position);
    m_state.grabbedDrawing.reset();
    m_state.handleIndex.reset();
    const std::vector<ChartDrawing> shown = c.visibleDrawings();
    const HitScene scene = c.hitScene(shown, m_mapper);
    const DrawingTool tool = c.tool();
    // A Fibonacci drawing can be pressed with any tool active, so it is looked for before the tool
    // is considered.
    const std::optional<ChartDrawing> fibTarget = fibTargetAt(scene, position);
    if (tool == DrawingTool::Cursor || fibTarget) {
        const std::optional<ChartDrawing> target = fibTarget ? fibTarget : drawingAt(scene, position);
        // A locked drawing is selected but neither captured nor grabbed, so a drag that starts on
        // it does not move it.
        c.setPointerCaptured(target && !target->locked);
        if (target && !target->locked)
            m_state.grabbedDrawing = target;
        m_state.handleIndex = target ? handleAt(*target, position, m_mapper) : std::nullopt;
        // The gap between the press and the centre of the handle, kept so that the handle does not
        // jump to the pointer. With a handle at x = 200 pressed at 204, a pointer at 254 puts it
        // at 250.
        m_state.grabOffset = target && m_state.handleIndex
            ? position - handlePosition(*target, *m_state.handleIndex, m_mapper)
            : QPointF(0, 0);
        // Pressing an empty place clears the selection.
        c.selectDrawing(target ? std::optional<QString>(target->id) : std::nullopt);
    } else if (layerMeasures(tool)) {
        c.setPointerCaptured(true);
        // After a plain click the placed point is the start, and this press leads to the end of
        // the range; otherwise the range starts here.
        m_state.rangeStart = m_state.placedPoints.empty() ? *m_state.downPoint : m_state.placedPoints.front();
    } else if (tool == DrawingTool::Pen) {
        m_state.placedPoints = {*m_state.downPoint};
        m_plot->invalidate();
    }
}

// Works from the drawing as it was grabbed and not from the last preview, so repeated moves do not
// add up.
ChartDrawing DrawingLayer::movedDrawing(const ChartDrawing &grabbed, QPointF position) const
{
    std::vector<DrawingPoint> points = grabbed.points;
    const std::optional<int> handle = m_state.handleIndex;
    if (isPositionTool(grabbed.tool) && handle && points.size() >= 3) {
        const DrawingPoint anchor = toChartPoint(m_mapper, position - m_state.grabOffset);
        // Handle 0 moves the entry freely, 1 and 2 change just the price of the target and the
        // stop, and 3 changes just the end time, which is stored in point 1. Thus a drag of one
        // level cannot shift the other values.
        switch (*handle) {
        case 0: points[0] = anchor; break;
        case 1: points[1].price = anchor.price; break;
        case 2: points[2].price = anchor.price; break;
        case 3: points[1].time = anchor.time; break;
        default: break;
        }
    } else if (!handle) {
        // No handle was hit, so the whole drawing shifts by the difference since the press:
        // pressed at price 100 and now at 103, every point rises by 3.
        const DrawingPoint now = toChartPoint(m_mapper, position);
        const double dt = now.time - m_state.downPoint->time;
        const double dp = now.price - m_state.downPoint->price;
        for (DrawingPoint &p : points) {
            p.time += dt;
            p.price += dp;
        }
    } else if (*handle >= 0 && std::size_t(*handle) < points.size()) {
        // Other tools have one handle per point, under the same index; an index outside the points
        // changes nothing.
        points[std::size_t(*handle)] = toChartPoint(m_mapper, position - m_state.grabOffset);
    }
    DrawingChanges changes;
    changes.points = std::move(points);
    return copyChartDrawing(grabbed, changes);
}

void DrawingLayer::onMove(int id, QPointF position)
{
    // Ignores pointers that are not down, multi-finger gestures, and presses whose work was
    // dropped in the meantime.
    if (!m_state.activePointers.count(id) || m_state.multiPointer || !m_state.downPoint || !m_state.downPosition)
        return;
    const double moved = layerDistance(position, *m_state.downPosition);
    // A press that travels this far is no tap, so it cannot be half of a double tap either.
    if (moved > kTapSlop) {
        m_state.lastTapTime.reset();
        m_state.lastTapId.reset();
        m_state.lastTapPosition.reset();
    }
    const DrawingTool tool = m_controller->tool();
    const DrawingPoint current = toChartPoint(m_mapper, position);
    if (layerMeasures(tool) && m_state.rangeStart) {
        // Rebuilt from the start of the range at each move, so there are two points however long
        // the drag lasts.
        m_state.placedPoints = {*m_state.rangeStart, current};
        m_plot->invalidate();
    } else if (tool == DrawingTool::Pen && !m_state.placedPoints.empty()) {
        // Distance is measured on the screen, which keeps the density of the stroke independent of
        // the price and time scales.
        if (layerDistance(position, m_mapper.toScreen(m_state.placedPoints.back())) >= kPenSpacing) {
            // The trim below removes the points at indexes 1 to 499, so it needs a stroke of at
            // least 500 points; kPenTrimAt must not go below that.
            std::vector<DrawingPoint> &stroke = m_state.placedPoints;
            // A long stroke keeps its first point and its most recent part.
            if (int(stroke.size()) >= kPenTrimAt)
                stroke.erase(stroke.begin() + 1, stroke.begin() + 500);
            stroke.push_back(current);
            m_plot->invalidate();
        }
    } else if (m_state.grabbedDrawing && moved > kDragSlop) {
        // Just a preview: the controller's drawing stays as it is until onUp has checked the new
        // points.
        m_state.pendingDrawing = movedDrawing(*m_state.grabbedDrawing, position);
        m_plot->invalidate();
    }
}

void DrawingLayer::onUp(int id, QPointF position, quint64 time)
{
    DrawingController &c = *m_controller;
    // The pointer is forgotten and the capture released before any early return, so no path leaves
    // either behind.
    m_state.activePointers.erase(id);
    c.setPointerCaptured(false);
    // The fingers of a gesture go up one by one; until the last is up, none of them may place or
    // move anything.
    if (m_state.multiPointer) {
        if (m_state.activePointers.empty())
            m_state.multiPointer = false;
        return;
    }
    // Unset when the press was cancelled or its work dropped, for example by a change of tool
    // while the pointer was down.
    if (!m_state.downPosition)
        return;
    const DrawingPoint upPoint = toChartPoint(m_mapper, position);
    const DrawingTool tool = c.tool();
    const double moved = layerDistance(position, *m_state.downPosition);
    const bool click = moved < kTapSlop;
    // True only for the second tap of a double tap, which opens the settings and must not place a
    // point as well. After a single tap on a Fibonacci drawing the code below still runs.
    if (!layerMeasures(tool) && !m_state.pendingDrawing && click && handleFibonacciTap(position, time)) {
        m_state.placedPoints.clear();
        m_state.hoverPoint.reset();
        m_state.downPoint.reset();
        m_state.downPosition.reset();
        m_state.grabbedDrawing.reset();
        m_plot->invalidate();
        return;
    }
    if (m_state.pendingDrawing) {
        // Copied out and cleared before the update, so that a repaint caused by it shows the
        // controller's drawing and not the old preview.
        const ChartDrawing pending = *m_state.pendingDrawing;
        m_state.pendingDrawing.reset();
        m_state.grabbedDrawing.reset();
        // Dragging can bring points into a position the tool does not allow; the stored drawing
        // then stays as it was and a message says so.
        if (isValidDrawing(pending.tool, pending.points))
            c.updateDrawing(pending);
        else
            showDrawingSnack(l10n::catalogueOf(m_plot).drawingInvalidAnchors());
        m_plot->invalidate();
    } else if (layerMeasures(tool) && m_state.rangeStart) {
        const DrawingPoint start = *m_state.rangeStart;
        // The range is complete when points were placed by an earlier click or by onMove, or when
        // the pointer has travelled far enough.
        if (!m_state.placedPoints.empty() || moved > kDragSlop) {
            m_state.placedPoints.clear();
            m_state.hoverPoint.reset();
            m_plot->invalidate();
            m_state.rangeStart.reset();
            commit(tool, {start, upPoint});
        } else {
            // A plain click: the next press and release completes the range.
            m_state.placedPoints.push_back(start);
            m_plot->invalidate();
        }
    } else if (tool == DrawingTool::Pen) {
        // A stroke of one point is not committed. The stroke stays in placedPoints until commit
        // has its result.
        if (m_state.placedPoints.size() > 1)
            commit(tool, m_state.placedPoints);
    } else if (isPositionTool(tool)) {
        // One click gives the whole plan; a drag with these tools places nothing.
        if (click)
            commit(tool, buildPositionPlan(m_mapper, upPoint, position, tool == DrawingTool::ShortPosition));
    } else if (tool != DrawingTool::Cursor && tool != DrawingTool::Cross && click) {
        // These tools collect one anchor per click. With a two-point tool the first click stores
        // its point and leaves it as the hover point to preview from, and the second reaches
        // anchorCount and commits.
        m_state.placedPoints.push_back(upPoint);
        m_state.hoverPoint = upPoint;
        if (int(m_state.placedPoints.size()) >= anchorCount(tool)) {
            // Taken out before commit, which may wait for a text dialog; clicks made after that
            // belong to a new drawing.
            std::vector<DrawingPoint> anchors = m_state.placedPoints;
            m_state.placedPoints.clear();
            m_state.hoverPoint.reset();
            commit(tool, std::move(anchors));
        }
        m_plot->invalidate();
    }
    // Ends the press but leaves placedPoints, which hold the anchors waiting for the next click.
    m_state.downPoint.reset();
    m_state.downPosition.reset();
    m_state.grabbedDrawing.reset();
    m_state.handleIndex.reset();
    m_state.rangeStart.reset();
}

void DrawingLayer::onHover(QPointF position)
{
    const DrawingPoint point = toChartPoint(m_mapper, position);
    // The listener is told of each hover, even one that the drawing tools below ignore.
    if (m_onHover)
        m_onHover(point, position);
    if (m_state.multiPointer)
        return;
    const DrawingTool tool = m_controller->tool();
    const int placed = int(m_state.placedPoints.size());
    // The preview follows the pointer only between the first and the last anchor. Position tools
    // need a single click and the pen draws while pressed, so neither has such a state.
    if (placed >= 1 && placed < anchorCount(tool) && !isPositionTool(tool) && tool != DrawingTool::Pen) {
        m_state.hoverPoint = point;
        m_plot->invalidate();
    }
}

// Discards the unfinished drawing, including anchors from earlier clicks. Stored drawings are
// untouched, since a drag changes only the pending copy. With other pointers still down,
// multiPointer stays set until they are up too.
void DrawingLayer::onCancel(int id)
{
    m_state.activePointers.erase(id);
    m_controller->setPointerCaptured(false);
    if (m_state.activePointers.empty())
        m_state.multiPointer = false;
    m_state.placedPoints.clear();
    m_state.hoverPoint.reset();
    m_state.pendingDrawing.reset();
    m_state.downPoint.reset();
    m_state.downPosition.reset();
    m_state.rangeStart.reset();
    m_state.grabbedDrawing.reset();
    m_plot->invalidate();
}

// Selects the Fibonacci drawing under a tap and returns true when the tap completes a double tap.
// The first tap is remembered by time, drawing and position, and all three must fit the second.
bool DrawingLayer::handleFibonacciTap(QPointF position, quint64 time)
{
    DrawingController &c = *m_controller;
    const std::vector<ChartDrawing> shown = c.visibleDrawings();
    const std::optional<ChartDrawing> hit = drawingAt(c.hitScene(shown, m_mapper), position);
    if (!hit || hit->tool != DrawingTool::Fibonacci) {
        // A tap elsewhere breaks the pair, so two taps on a drawing with another tap between them
        // do not count as a double tap.
        m_state.lastTapTime.reset();
        m_state.lastTapId.reset();
        m_state.lastTapPosition.reset();
        return false;
    }
    c.selectDrawing(hit->id);
    // The times are unsigned, so their order is tested before subtracting; an earlier time would
    // wrap round to a huge difference.
    if (m_state.lastTapId == hit->id && m_state.lastTapTime && time >= *m_state.lastTapTime
        && time - *m_state.lastTapTime < kDoubleTapMs && m_state.lastTapPosition
        && layerDistance(position, *m_state.lastTapPosition) < kDoubleTapDistance) {
        // Forgotten so that a third quick tap starts a new pair instead of opening the settings
        // again.
        m_state.lastTapTime.reset();
        m_state.lastTapId.reset();
        m_state.lastTapPosition.reset();
        ui::startDetached(this, openFibonacciSettings(*hit), "Fibonacci settings failed: ");
        return true;
    }
    m_state.lastTapTime = time;
    m_state.lastTapId = hit->id;
    m_state.lastTapPosition = position;
    return false;
}

// Hands the points to the controller and returns without waiting, because a text drawing first
// asks for its text. The layer may be gone by the time the result arrives, so the callbacks hold a
// guarded pointer instead of `this`.
void DrawingLayer::commit(DrawingTool tool, std::vector<DrawingPoint> points)
{
    QPointer<DrawingLayer> self(this);
    QPointer<QWidget> context = m_plot.data();
    DrawingController::TextPrompt ask = [self, context]() { return askLayerText(self, context); };
    QCoro::Task<DrawingController::CommitResult> task =
        m_controller->commitNewDrawing(tool, std::move(points), std::move(ask), [self] { return !self.isNull(); });
    ui::startDetached(this, std::move(task), "Drawing commit failed: ", [self](DrawingController::CommitResult result) {
        if (!self)
            return;
        const l10n::AppLocalizations &t = l10n::catalogueOf(self->m_plot);
        // The layer itself reports the two refusals; the other results pass without a message.
        if (result == DrawingController::CommitResult::InvalidAnchors)
            self->showDrawingSnack(t.drawingInvalidAnchors());
        else if (result == DrawingController::CommitResult::LimitReached)
            self->showDrawingSnack(t.drawingLimitReached());
        // Removes the pen stroke that onUp left on show. After the other results the placed points
        // stay.
        if (result == DrawingController::CommitResult::Added || result == DrawingController::CommitResult::LimitReached) {
            self->m_state.placedPoints.clear();
            self->m_state.hoverPoint.reset();
            if (self->m_plot)
                self->m_plot->invalidate();
        }
    });
}

void DrawingLayer::showDrawingSnack(const QString &message)
{
    // Without a plot or a messenger the message is dropped.
    if (ui::Messenger *messenger = m_plot ? ui::messengerOf(m_plot) : nullptr)
        messenger->showText(message, 4000);
}

// ---- The selection bar ------------------------------------------------------------------------

bool DrawingLayer::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar needs no move, as updateSelectionBar places it before showing it. The event
    // goes on to the base class, so the plot still handles its own resize.
    if (watched == m_plot && event->type() == QEvent::Resize && m_bar->isVisible())
        placeSelectionBar();
    return QObject::eventFilter(watched, event);
}

// Builds the bar once, as a child of the plot that is deleted with it. updateSelectionBar later
// only changes visibility, icons and place.
void DrawingLayer::buildSelectionBar()
{
    m_bar = ui::keyed(new QFrame(m_plot), QString::fromLatin1(kSelectionPanel));
    m_bar->setAutoFillBackground(false);
    m_bar->setProperty("role", QStringLiteral("floatingBar"));  // its look is a rule of the application's style sheet
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs);
    row->setSpacing(0);
    // The slot is a template parameter because each lambda passed in has a type of its own.
    // Connecting with `this` as context ends the connection when the layer is destroyed.
    const auto button = [&](const char *key, auto slot) {
        QToolButton *b = ui::keyed(new QToolButton(m_bar), QString::fromLatin1(key));
        b->setAutoRaise(true);
        b->setFixedSize(kLayerBarButtonSize, kLayerBarButtonSize);
        b->setIconSize(QSize(kLayerBarIconSize, kLayerBarIconSize));
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    // The selection is looked up at the click, not when the bar was built, so the button acts on
    // the drawing selected at that moment.
    m_settings = button(kSettings, [this] {
        if (const std::optional<ChartDrawing> d = selectedDrawing())
            ui::startDetached(this, openFibonacciSettings(*d), "Fibonacci settings failed: ");
    });
    m_editText = button(kEditText, [this] { ui::startDetached(this, editText(), "Drawing text failed: "); });
    m_palette = button(kPalette, [this] { ui::startDetached(this, chooseColour(), "Drawing colour failed: "); });
    m_lock = button(kLock, [this] { toggleLock(); });
    m_duplicate = button(kDuplicate, [this] { duplicate(); });
    m_delete = button(kDelete, [this] {
        if (m_controller)
            m_controller->deleteSelected();
    });
    m_bar->hide();
    retranslate();
}

void DrawingLayer::retranslate()
{
    if (!m_plot)
        return;
    const l10n::AppLocalizations &t = l10n::catalogueOf(m_plot);
    const std::pair<QToolButton *, QString> texts[] = {
        {m_settings, t.drawingFibonacciSettings()}, {m_editText, t.drawingEditText()},
        {m_palette, t.drawingOpenColourPalette()},  {m_lock, t.drawingLockPosition()},
        {m_duplicate, t.drawingDuplicate()},        {m_delete, t.drawingDeleteSelected()},
    };
    for (const auto &[b, text] : texts) {
        b->setToolTip(text);
        // The buttons show icons without text, so a screen reader needs the name set here.
        b->setAccessibleName(text);
    }
}

void DrawingLayer::updateSelectionBar()
{
    // While drawings load, the bar stays hidden even if an id is still selected.
    const std::optional<ChartDrawing> d = m_controller && !m_controller->isLoading() ? selectedDrawing() : std::nullopt;
    if (!d) {
        m_bar->hide();
        return;
    }
    const ui::ColorScheme &c = ui::theme().colors();
    m_settings->setVisible(d->tool == DrawingTool::Fibonacci);
    m_editText->setVisible(d->tool == DrawingTool::Text);
    m_settings->setIcon(ui::materialIcon(QStringLiteral("tune"), c.onSurface, kLayerBarIconSize));
    m_editText->setIcon(ui::materialIcon(QStringLiteral("edit"), c.onSurface, kLayerBarIconSize));
    // The palette icon takes the drawing's own colour, so the button also shows the current
    // choice.
    m_palette->setIcon(ui::namedMaterialIcon(QStringLiteral("palette_outlined"), QColor::fromRgba(d->color),
                                        kLayerBarIconSize));
    m_lock->setIcon(ui::materialIcon(d->locked ? QStringLiteral("lock") : QStringLiteral("lock_open"), c.onSurface,
                                     kLayerBarIconSize));
    m_lock->setChecked(d->locked);
    m_duplicate->setIcon(ui::materialIcon(QStringLiteral("content_copy"), c.onSurface, kLayerBarIconSize));
    m_delete->setIcon(ui::materialIcon(QStringLiteral("delete_outline"), c.onSurface, kLayerBarIconSize));
    // Comes after the buttons are shown or hidden, because their number decides the width, and
    // before placing, which aligns the right edge by that width.
    m_bar->adjustSize();
    placeSelectionBar();
    m_bar->show();
    m_bar->raise();
}

void DrawingLayer::placeSelectionBar()
{
    if (!m_plot || !m_bar)
        return;
    // The plot rectangle can still be empty, and then the whole widget serves as the area.
    const QRectF rect = m_plot->plotRect().isEmpty() ? QRectF(m_plot->rect()) : m_plot->plotRect();
    const QSize size = m_bar->sizeHint();
    // Places the bar inside the top right corner. With the right edge at 800 and a bar 140 wide, x
    // is 800 - 2 - 140 = 658.
    m_bar->setGeometry(int(std::lround(rect.right())) - kLayerBarMargin - size.width(), int(std::lround(rect.top())) + kLayerBarMargin,
                       size.width(), size.height());
}

// The answer of a dialog is for the drawing it was asked for, in the document shown then.
bool DrawingLayer::resultStillApplies(const ui::Generation::Ticket &load, const QString &key, const QString &id) const
{
    // All conditions are needed: the same document may have been loaded again, another document
    // opened, or another drawing selected while the dialog was open.
    return load && m_controller && !m_controller->isDisposed() && m_controller->storageKey() == key
        && m_controller->selectedId() == id;
}

QCoro::Task<void> DrawingLayer::openFibonacciSettings(ChartDrawing drawing)
{
    // Copied for the same reason as `drawing` is taken by value: both must outlive the wait,
    // during which the layer's member may be replaced or destroyed.
    FibonacciOpener open = m_openFibonacci;
    co_await open(std::move(drawing));
}

QCoro::Task<void> DrawingLayer::editText()
{
    QPointer<DrawingLayer> self(this);
    const std::optional<ChartDrawing> d = selectedDrawing();
    if (!d || d->tool != DrawingTool::Text)
        co_return;
    // The document and load are noted before the wait, to be compared with those shown when the
    // answer arrives.
    const QString key = m_controller->storageKey();
    const ui::Generation::Ticket load = m_controller->loadTicket();
    TextPrompt ask = m_askText;
    const std::optional<QString> text = co_await ask(m_plot, d->text);
    // A cancelled dialog gives no text. The guarded pointer is tested before it is used, and after
    // the wait members are reached through it alone.
    if (!text || !self || !self->resultStillApplies(load, key, d->id))
        co_return;
    // The drawing as it is now, with the new text.
    for (const ChartDrawing &current : self->m_controller->visibleDrawings())
        if (current.id == d->id) {
            // Just the text changes, so a move or a new colour made while the dialog was open is
            // kept. If the drawing has gone from the list, nothing matches and nothing is written.
            DrawingChanges changes;
            changes.text = *text;
            self->m_controller->updateDrawing(copyChartDrawing(current, changes));
            break;
        }
}

QCoro::Task<void> DrawingLayer::chooseColour()
{
    QPointer<DrawingLayer> self(this);
    const std::optional<ChartDrawing> d = selectedDrawing();
    if (!d)
        co_return;
    const QString key = m_controller->storageKey();
    const ui::Generation::Ticket load = m_controller->loadTicket();
    ColourPicker pick = m_pickColour;
    const std::optional<quint32> colour = co_await pick(m_plot, d->color);
    if (!colour || !self || !self->resultStillApplies(load, key, d->id))
        co_return;
    // setColour takes no id; the check above has just confirmed that the drawing the colour was
    // chosen for is still the selected one.
    self->m_controller->setColour(*colour);
}

// Flips the lock on a copy and passes that to the controller; the bar's icon follows through
// changed().
void DrawingLayer::toggleLock()
{
    if (const std::optional<ChartDrawing> d = selectedDrawing()) {
        DrawingChanges changes;
        changes.locked = !d->locked;
        m_controller->updateDrawing(copyChartDrawing(*d, changes));
    }
}

void DrawingLayer::duplicate()
{
    if (const std::optional<ChartDrawing> d = selectedDrawing()) {
        DrawingChanges changes;
        // The copy needs an id of its own, since previews and selection find a drawing by id.
        changes.id = m_controller->newDrawingId();
        // The copy lies exactly on the original and has to be unlocked to be dragged away, because
        // onDown does not grab locked drawings.
        changes.locked = false;
        m_controller->addDrawing(copyChartDrawing(*d, changes));
    }
}

} // namespace drawings
