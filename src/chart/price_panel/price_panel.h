#pragma once
// The price panel: the top panel of the chart. One engine plot draws the candles of the visible
// range on a price scale fitted to them, with the grid and the labelled price and time axes; real
// child widgets carry the header row (the values toggle and the readout's place), the
// older-history ring and the liquidity settings button.
//
// The plot's layers follow one fixed order, bottom first (each added only when its input exists):
// liquidity heatmap, liquidity ladder, grid and candles, price tags, overlay lines, support and
// resistance zones, RSI divergences, swing points, TD counts, SMC setups, drawings, swing chips.
// Layers whose inputs do not exist yet are simply left out.
#include "chart/indicators/overlay_producers.h"
#include "chart/model/candle_list.h"
#include "chart/price_panel/chart_axes.h"
#include "chart/price_panel/price_scale.h"
#include "chart/state/pointer_notifiers.h"
#include "plot/plot_model.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QToolButton;

namespace plot {
class PlotView;
class ViewTransform;
}
namespace ui {
class BusyRing;
}
namespace drawings {
class DrawingLayer;
class DrawingToolbar;
}

namespace chart {

class LiquidityHeatmapLayer;
class OhlcReadout;
class PriceChartState;

// What a build takes from outside the state.
struct PricePanelStyle {
    QColor rising, falling;
    QColor grid;        // outline-variant
    QColor axisLabels;  // on-surface-variant
    QFont axisFont;
    // The layers over the candles: main text and surface colours, the label fonts and texts.
    QColor text, surface;
    QFont zoneFont;    // weight 600, scaledFontSize(10)
    QFont chipFont;    // weight 700, chartSmallFontSize
    QFont markerFont;  // weight 500, scaledFontSize(10)
    QString swingHigh, swingLow, visibleHigh, visibleLow;
    QString divergenceUp, divergenceDown, divergenceUpForming, divergenceDownForming;
    // Behind the plot: the panel column's colour (chartPanelsBackground); an opaque one is the
    // plot's own background.
    QColor background = Qt::transparent;
};
PricePanelStyle pricePanelStyleFor(const QWidget *widget);

struct PricePanelTail;

struct PricePanelBuild {
    plot::PlotModelPtr model;
    PriceScale scale;
    int labelInterval = 1;
    plot::IndexRange visible;
    double bodyWidth = 0;
    // What the axes' labels read besides the bounds.
    ChartScreen screen;
    CandleListPtr candles;
    std::optional<int> timeframeMinutes;
    QColor axisLabels;
    QFont axisFont;
    // The layers that a change of the last candle alone updates in place, and what else the
    // build read; none when a layer reads more than the points of its own candle (zones,
    // divergences, swing points, TD counts, SMC setups, the heatmap).
    std::shared_ptr<PricePanelTail> tail;
};

// Whether the axes of `next` label every value as those of `previous` do (the same candle times,
// timeframe, label interval, layout and label style), so that the plot may repaint only what its
// layers changed.
bool priceAxesAlike(const PricePanelBuild &previous, const PricePanelBuild &next);

// Everything one build of the price plot reads.
struct SmcOverlayPicture;

struct PricePanelInputs {
    ChartScreen screen;
    CandleListPtr candles;
    std::optional<int> timeframeMinutes;
    const plot::Series *open = nullptr, *high = nullptr, *low = nullptr, *close = nullptr;
    std::vector<const plot::Series *> overlays;  // the lines that widen the scale
    bool tdOn = false;
    bool allTdCountsShown = false;
    double smallFontSize = 11;
    plot::IndexRange visible;
    double panelHeight = 372;
    double timeAxisHeight = 28;
    std::optional<double> frozenMin, frozenMax;
    double renderedScale = 1;
    QWidget *candleLayer = nullptr;
    plot::ViewTransform *transform = nullptr;
    plot::LayerPtr drawings;  // the drawing layer, while the drawings of the chart are loaded
    // The enabled overlays' results (from the overlay producer table) and the marker scale.
    indicators::PriceOverlayResults results;
    double markerScale = 1.2;
    // The SMC setups of this chart placed on its candles, when the overlay shows any.
    std::shared_ptr<const SmcOverlayPicture> smc;
    // The heatmap layer under the candles for the build's bounds, when the liquidity overlay shows one.
    std::function<plot::LayerPtr(const plot::Bounds &)> heatmap;
};
std::optional<PricePanelBuild> buildPricePanelPlot(const PricePanelInputs &in, const PricePanelStyle &style);
// Updates `build` in place for inputs that differ from those it was built from only in the last
// candle's values and the overlays' last points, under the same price scale: the model keeps its
// layers and their series, and only the last point of each changes. False, with `build` left as it
// was, for any other change (then build it again).
bool updatePricePanelLastCandle(PricePanelBuild &build, const PricePanelInputs &in, const PricePanelStyle &style);

// Updates `build` for inputs that differ from those it was built from only in the visible range
// (a pan), under the same price bounds and time labels: the new model keeps every layer but the
// swing chips (the visible high and low move). False, with `build` left as it was, for any other
// change.
bool updatePricePanelView(PricePanelBuild &build, const PricePanelInputs &in, const PricePanelStyle &style);

// One build of the price plot from the state for a panel `panelHeight` high, whose candle layer
// is `candleLayer` (its width sets the body width). Writes the state's last price range and
// whether every TD count shows. Nothing without candles.
// The SMC picture of the last build and what it was built from: the reply, the candle list, the
// font size, the colours and the texts. A pan or zoom step reuses it.
struct SmcOverlayMemo {
    const void *reply = nullptr;
    const void *candles = nullptr;
    QString inputs;
    std::shared_ptr<const SmcOverlayPicture> picture;
};

std::optional<PricePanelBuild> buildPricePanelModel(PriceChartState &state, double panelHeight,
                                                    const PricePanelStyle &style, QWidget *candleLayer,
                                                    const LiquidityHeatmapLayer *heatmap = nullptr,
                                                    plot::LayerPtr drawings = nullptr, SmcOverlayMemo *smcMemo = nullptr);
// As buildPricePanelModel, for a state that may differ from what `build` was built from only in
// its last candle or its view: true when `build` was updated (updatePricePanelLastCandle,
// updatePricePanelView).
bool updatePricePanelModel(PricePanelBuild &build, PriceChartState &state, double panelHeight, const PricePanelStyle &style,
                           QWidget *candleLayer, const LiquidityHeatmapLayer *heatmap = nullptr,
                           plot::LayerPtr drawings = nullptr, SmcOverlayMemo *smcMemo = nullptr);

class SmcStatusBadge;
struct ReadoutRowsMemo;

class PricePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPanel[] = "price-chart-panel";
    // The candle layer's plot: the chart's price-chart key.
    static constexpr char kPlot[] = "price-chart-plot";
    static constexpr char kValuesToggle[] = "price-chart-readout-toggle";
    static constexpr char kReadout[] = "price-chart-readout";
    static constexpr char kOlderRing[] = "price-older-history-ring";
    static constexpr char kLiquiditySettings[] = "price-liquidity-settings-chart";

    explicit PricePanel(PriceChartState &state, QWidget *parent = nullptr);
    ~PricePanel() override;

    // Rebuilds the plot from the state (the page calls it on every state change).
    void rebuild();
    // The crosshair moved to another candle: the overlay and the readout follow, the plot stays.
    void followCrosshair();
    void setPanelHeight(double height);
    double panelHeight() const { return m_panelHeight; }
    // Room at the plot's left that a vertical drawing toolbar takes on wide screens (0: none).
    // Sub-panels reserve the same room so that every panel maps x over one plot width.
    void setLeftToolRoom(int px);
    int leftToolRoom() const { return m_leftToolRoom; }
    // The live data hands the panel its liquidity feed: the settings button shows while one is held.
    void setLiquidityFeedHeld(bool held);

    plot::PlotView *plot() const { return m_plot; }
    // The drawing layer over the plot (its plot layer is shown once the drawings are loaded).
    drawings::DrawingLayer *drawingLayer() const { return m_drawingLayer; }
    // The drawing toolbar: a strip in the room at the plot's left on wide windows, else one button
    // in the header row opening the "Drawing tools" sheet; the active tool's hint above the plot.
    static constexpr char kDrawingHint[] = "price-drawing-tool-hint";
    static constexpr int kDrawingStripWidth = 44;
    drawings::DrawingToolbar *drawingStrip() const { return m_drawingStrip; }
    drawings::DrawingToolbar *drawingToolsButton() const { return m_drawingCompact; }
    // The SMC overlay's badge (shown while the overlay is on).
    SmcStatusBadge *smcBadge() const { return m_smcBadge; }
    const std::optional<PricePanelBuild> &lastBuild() const { return m_build; }

Q_SIGNALS:
    // The room at the plot's left changed: the sub-panels keep the same room.
    void leftToolRoomChanged(int px);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void restyle();
    void placePlotChildren();
    void updateValuesToggle();
    // The crosshair and price tags: repainted over the cached plot without a rebuild.
    void updateCrosshairOverlay();
    void updateReadout();
    // The heatmap layer while the liquidity overlay and its heatmap show, else none.
    const LiquidityHeatmapLayer *syncHeatmap();

    PriceChartState &m_state;
    double m_panelHeight = 372;
    int m_leftToolRoom = 0;
    bool m_liquidityFeedHeld = false;
    std::optional<QPointF> m_hoverAt;  // where the mouse rests over the plot
    bool m_hoverAgainAfterBuild = false;
    bool m_fitQueued = false;
    bool m_heatmapRebuildQueued = false;
    std::optional<std::pair<bool, QRgb>> m_toggleIcon;  // what the values toggle shows
    std::optional<PricePanelBuild> m_build;
    SmcOverlayMemo m_smcMemo;
    // The readout's rows per candle for the inputs they were formatted from (emptied by every
    // build): a crosshair walking over the view formats each candle's values once.
    std::shared_ptr<ReadoutRowsMemo> m_readoutMemo;
    // What the crosshair overlay was last built from: the same again builds nothing.
    struct CrosshairOverlayInputs {
        const void *build = nullptr;
        std::optional<int> index;
        std::optional<CrosshairPosition> position;
        std::optional<CrosshairTimeLabel> timeLabel;
        int height = 0;
        bool operator==(const CrosshairOverlayInputs &) const = default;
    };
    std::optional<CrosshairOverlayInputs> m_overlayInputs;
    // The candles and the time zone the drawing layer last took.
    // The list the drawing layer's inputs were made from (a tick continuing it renews only its tail).
    CandleListPtr m_drawingInputsFor;
    QString m_drawingInputsZone;
    QToolButton *m_valuesToggle;
    OhlcReadout *m_readout;
    QWidget *m_toolRoom;
    plot::PlotView *m_plot;
    ui::BusyRing *m_olderRing;
    LiquidityHeatmapLayer *m_heatmap = nullptr;
    QToolButton *m_liquiditySettings;
    SmcStatusBadge *m_smcBadge;
    drawings::DrawingLayer *m_drawingLayer = nullptr;
    drawings::DrawingToolbar *m_drawingStrip = nullptr;
    drawings::DrawingToolbar *m_drawingCompact = nullptr;
    QLabel *m_drawingHint = nullptr;
    void updateDrawingTools();
    // The crosshair and its tags read again for the mouse resting where it is.
    void hoverAgain();
};

// Makes the state's liquidity settings open the real sheet over `over` (the price panel does this
// for itself unless a sheet was set before it).
void installLiquiditySettingsSheet(PriceChartState &state, QWidget *over);

} // namespace chart
