#pragma once
// The chart's candle axis and the fitting of a payload to the price panel. Candle i (0 = the
// oldest) sits at x = i. The constants come in pairs for wide and narrow screens; wide and compact
// are read from the window (wide: at least 600 logical pixels wide; compact: its shorter side below
// 600), not from the chart's own box.
#include "plot/coordinate_map.h"
#include "plot/matrix4.h"

#include <QSize>

#include <optional>

namespace chart {

struct ChartScreen {
    bool wide = true;
    bool compact = false;

    static ChartScreen of(QSize window);
    friend bool operator==(const ChartScreen &, const ChartScreen &) = default;
};

// Line widths: 1.2 on wide layouts, 0.9 on compact ones.
double chartMarkerScale(const ChartScreen &screen);

// As is on compact layouts, else x 14 / 11.
double layoutScaled(const ChartScreen &screen, double size);

int minVisibleCandles(const ChartScreen &screen);      // 80 wide, 40 narrow
int defaultVisibleCandles(const ChartScreen &screen);  // 300 wide, 60 narrow
double chartSidePadding(const ChartScreen &screen);    // 24 wide, 8 narrow
double priceAxisWidth(const ChartScreen &screen);      // 46 (wide) or 38 (narrow), layout-scaled
double chartVisibleFraction(const ChartScreen &screen);     // 0.75 wide and not compact, else 0.98
double plotInsetWidth(const ChartScreen &screen);      // price axis + side padding
// clamp(n / 12, 1, 256): at the deepest zoom about 12 candles fill the plot.
double maxZoomForCount(int candleCount);
double chartMaxX(const ChartScreen &screen, int candleCount);
double chartMinX(const ChartScreen &screen, int candleCount);
// panelWidth - clamp(inset, 0, panelWidth): 0 for a panel width that is not finite and positive,
// the whole width for an inset that is not finite.
double rangeRemainder(double inset, double panelWidth);
// The plot width of a panel (0 while its width is unknown).
double plotWidthOf(const ChartScreen &screen, std::optional<double> panelWidth);

// A payload fitted to the price panel.
struct ChartViewport {
    double baseScale = 1;
    int firstVisibleIndex = 0;
    int lastVisibleIndex = -1;
    plot::Matrix4 transform;
    double maxScale = 8;
    bool fitted = false;
};

inline constexpr double kUnfittedMaxScale = 8.0;

// `carriedVisible`: the number of candles the view showed before (kept across symbol and timeframe
// changes); without one the default count is shown.
ChartViewport computeInitialViewport(const ChartScreen &screen, int candleCount, std::optional<double> panelWidth,
                                     std::optional<double> carriedVisible);

// ---- Metrics shared by the price panel, its layers and the sub-panels ----
// (first, last) of `count` candles for a stored visible range: (0, -1) without candles.
plot::IndexRange visibleCandleRange(int count, int firstVisibleIndex, int lastVisibleIndex);
// The crosshair candle when it lies among the candles, else the last visible one; -1 without candles.
int readoutCandleIndex(int count, std::optional<int> crosshairIndex, int firstVisibleIndex, int lastVisibleIndex);
// 1 for an a that is not finite and above 0; a / b for a finite b above 0; a otherwise.
double safeScaleRatio(double a, double b);
// 10 on compact layouts, 11 otherwise, times the text scale.
double chartSmallFontSize(const ChartScreen &screen, double textScale);
// The price panel's time-axis band: 22 px compact, 28 otherwise.
double timeAxisHeight(const ChartScreen &screen);

// Whether the TD labels show every count (else only 9 and 13).
struct TdCountInputs {
    double screenWidth = 0;
    double zoomRatio = 1;         // current scale / base zoom
    int candleCount = 0;
    std::optional<double> plotWidth;  // nothing while the price panel has no width
    double scale = 1;             // current transform scale
    double axisSpan = 0;          // chartMaxX - chartMinX
    double smallFontSize = 11;
};
bool showAllTdCounts(const TdCountInputs &in);

} // namespace chart
