#pragma once
// The drawing layer of the price panel: turns pointer input into drawings and edits (placing
// anchors click by click, pen strokes, measuring by drag or two clicks, a position plan from one
// click, selecting, moving a drawing or one of its handles, the double tap that opens the
// Fibonacci settings) and shows the selection bar of the selected drawing.
//
// The layer is one layer of the price plot (`plotLayer()`): it paints through the DrawingPainter
// and the plot asks it about every pointer event before the price panel's own handlers. It takes a
// press for itself (nothing else sees that press) only when the controller's hit test claims the
// pointer; every other event it sees and passes on. It changes drawings only through the
// controller. While it owns a pointer the controller's `pointerCaptured` is set and the chart
// neither pans nor rescales.
//
// Screen positions are local to the plot rectangle (the layer's box). The chart's x axis keeps
// room beside the candles, so the mapper's horizontal scale folds that room in: the mapper and the
// candle layer put a candle at the same pixel.
#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/chart_point_mapper.h"
#include "chart/drawings/drawing_painter.h"
#include "plot/layer.h"
#include "plot/pointer_event.h"
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QFrame;
class QPainter;
class QToolButton;

namespace plot {
class PlotView;
}

namespace drawings {

class DrawingController;

// What the chart hands the layer at every build of the price plot.
struct DrawingLayerInputs {
    std::vector<double> candleTimes;  // open times, ascending
    std::vector<double> candleHighs;
    std::vector<double> candleLows;
    std::vector<double> candleVolumes;
    QString timeZoneName;
};

// The mapper of a plot rectangle: local to the rectangle, candle i where the plot draws it.
ChartPointMapper mapperForPlot(const plot::CoordinateMap &map, std::vector<double> candleTimes);
// The point under a local position, and the time of a fractional candle index (the spacing of
// the nearest pair of candles outside them; one minute a candle with one candle).
DrawingPoint toChartPoint(const ChartPointMapper &mapper, QPointF position);
double indexToTime(const ChartPointMapper &mapper, double index);
// The entry, target and stop of a plan placed by one click (the plan runs to the right of the
// click, or to its left within 48 px of the right edge).
std::vector<DrawingPoint> buildPositionPlan(const ChartPointMapper &mapper, DrawingPoint click, QPointF clickPosition,
                                            bool isShort);

struct DrawingLayerState {
    std::vector<DrawingPoint> placedPoints;  // anchors so far, or the pen stroke
    std::set<int> activePointers;
    std::optional<DrawingPoint> hoverPoint;
    std::optional<QPointF> downPosition;
    std::optional<DrawingPoint> downPoint;
    std::optional<DrawingPoint> rangeStart;
    std::optional<ChartDrawing> grabbedDrawing;
    std::optional<int> handleIndex;
    QPointF grabOffset;
    bool multiPointer = false;
    std::optional<DrawingTool> lastTool;
    std::optional<QString> lastStorageKey;
    ui::Generation::Ticket lastLoad;  // of the document the layer's work belongs to
    std::optional<ChartDrawing> pendingDrawing;
    std::optional<quint64> lastTapTime;
    std::optional<QString> lastTapId;
    std::optional<QPointF> lastTapPosition;
};

class DrawingLayer : public QObject {
    Q_OBJECT
public:
    using FibonacciOpener = std::function<QCoro::Task<void>(ChartDrawing)>;
    using ColourPicker = std::function<QCoro::Task<std::optional<quint32>>(QWidget *, quint32)>;
    using TextPrompt = std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)>;

    static constexpr char kLayerName[] = "price-drawings";
    static constexpr char kSelectionPanel[] = "drawing-selection-panel";
    static constexpr char kSettings[] = "drawing-selection-settings";
    static constexpr char kEditText[] = "drawing-selection-edit-text";
    static constexpr char kPalette[] = "drawing-selection-palette";
    static constexpr char kLock[] = "drawing-selection-lock";
    static constexpr char kDuplicate[] = "drawing-selection-duplicate";
    static constexpr char kDelete[] = "drawing-selection-delete";

    static constexpr double kTapSlop = 10.0;
    static constexpr double kDragSlop = 3.0;
    static constexpr double kPenSpacing = 3.0;
    static constexpr int kPenTrimAt = 999;
    static constexpr quint64 kDoubleTapMs = 400;
    static constexpr double kDoubleTapDistance = 24.0;

    // The layer paints on `plot` and shows its selection bar there; the plot is its parent.
    DrawingLayer(DrawingController &controller, plot::PlotView *plot);
    ~DrawingLayer() override;

    void setInputs(DrawingLayerInputs inputs);
    // The inputs from candle `first` on (`tail` holds those candles alone); the ones before stay.
    void setInputsFrom(size_t first, const DrawingLayerInputs &tail);
    const DrawingLayerInputs &inputs() const { return m_inputs; }
    // The layer the price plot shows (the same object for the layer's life).
    plot::LayerPtr plotLayer() const { return m_plotLayer; }

    // The dialogs; tests put their own in. The Fibonacci settings open through `opener`.
    void setFibonacciOpener(FibonacciOpener opener) { m_openFibonacci = std::move(opener); }
    // Opens the Fibonacci settings of a drawing (the toolbar of the chart opens them here too).
    QCoro::Task<void> openFibonacciSettings(ChartDrawing drawing);
    void setColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }
    void setTextPrompt(TextPrompt prompt) { m_askText = std::move(prompt); }
    const TextPrompt &textPrompt() const { return m_askText; }
    // Told of every hover movement: the point under the pointer and its local position.
    void setHoverListener(std::function<void(DrawingPoint, QPointF)> onHover) { m_onHover = std::move(onHover); }

    const DrawingLayerState &state() const { return m_state; }
    QFrame *selectionBar() const { return m_bar; }
    // The mapper of the plot as it is now.
    ChartPointMapper currentMapper() const;
    const DrawingPaintCache &paintCache() const { return m_paintCache; }

    // The plot layer's two hooks. `handlePointer` is true when the layer takes the press.
    bool handlePointer(const plot::PointerEvent &event, const plot::CoordinateMap &map);
    void paint(QPainter &painter, const plot::PaintContext &context) const;
    // Nothing to paint: no drawing, preview, pending drawing, placed or hovered point.
    bool paintsNothing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncWithController();
    void dropWork();
    void changed();
    void onDown(int id, QPointF position, quint64 time);
    void onMove(int id, QPointF position);
    void onUp(int id, QPointF position, quint64 time);
    void onHover(QPointF position);
    void onCancel(int id);
    bool handleFibonacciTap(QPointF position, quint64 time);
    void commit(DrawingTool tool, std::vector<DrawingPoint> points);
    void showDrawingSnack(const QString &message);
    std::vector<ChartDrawing> paintedDrawings() const;
    std::optional<ChartDrawing> selectedDrawing() const;
    ChartDrawing movedDrawing(const ChartDrawing &grabbed, QPointF position) const;

    void buildSelectionBar();
    void updateSelectionBar();
    void placeSelectionBar();
    void retranslate();
    QCoro::Task<void> editText();
    QCoro::Task<void> chooseColour();
    void toggleLock();
    void duplicate();
    bool resultStillApplies(const ui::Generation::Ticket &load, const QString &key, const QString &id) const;

    QPointer<DrawingController> m_controller;
    QPointer<plot::PlotView> m_plot;
    plot::LayerPtr m_plotLayer;
    DrawingLayerInputs m_inputs;
    DrawingLayerState m_state;
    mutable DrawingPaintCache m_paintCache;  // the drawings and labels of the last frames
    ChartPointMapper m_mapper;  // of the last event or paint
    FibonacciOpener m_openFibonacci;
    ColourPicker m_pickColour;
    TextPrompt m_askText;
    std::function<void(DrawingPoint, QPointF)> m_onHover;

    QFrame *m_bar = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_editText = nullptr;
    QToolButton *m_palette = nullptr;
    QToolButton *m_lock = nullptr;
    QToolButton *m_duplicate = nullptr;
    QToolButton *m_delete = nullptr;
};

} // namespace drawings
