#pragma once
// The heights and the fill layout of the chart page: how tall the price panel and each sub-panel
// are for the screen class, the enabled overlays and the space the body has, and the card's
// heights on the dashboard.
#include "ui/theme.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace chart {

// The price panel: 372 wide or 304 narrow, plus 14 for each enabled legend overlay (ema, bbi,
// sar, supertrend, dc, kc, ichimoku).
double pricePanelHeight(bool wide, const QStringList &enabledIndicators);
// The price panel with the chart header's allowance: 120 wide, 150 narrow.
double pricePanelHeightWithHeader(bool wide, const QStringList &enabledIndicators);
// A sub-panel's default height: volume 132 / 104, macd 156 / 112, any other 148 / 108.
double defaultPanelHeightFor(bool wide, const QString &panelId);

inline constexpr double kMinSharedPanelHeight = 104;
inline constexpr double kNarrowPanelsBottomRoom = 48;

// The fill layout of a body `height` high below the header.
struct PanelFill {
    double pricePanelHeight = 0;
    std::optional<double> fixedPanelHeight;  // every sub-panel shares it (wide screens)
};
PanelFill layoutPanelsToFill(bool wide, const QStringList &enabledIndicators, const QStringList &enabledPanels,
                             double height);
// The price panel's share of the height on wide screens by the number of sub-panels.
double pricePanelShare(int panelCount);

// The colour the panel column paints behind the price panel and the sub-panels: opaque black in the
// dark theme (the plots take it as their background, so that nothing under them is painted),
// transparent otherwise.
QColor chartPanelsBackground(ui::Brightness brightness);

// One sub-panel's place in the panel column.
struct PanelSlot {
    double height = 0;
    QString id;
    double top = 0;
    friend bool operator==(const PanelSlot &, const PanelSlot &) = default;
};
// The slots below the price panel, or the one full-screen slot at the top.
std::vector<PanelSlot> buildPanelSlots(bool wide, const QStringList &enabledPanels, double pricePanelHeight,
                                       std::optional<double> viewportHeight, std::optional<double> fixedHeight,
                                       const std::optional<QString> &fullScreenPanel);

// The card: the chart's target height for a host of `hostHeight` (none: 0), raised to the panel
// with its header on wide screens and on narrow ones below 360.
double cardTargetHeight(bool wide, std::optional<double> hostHeight, const QStringList &enabledIndicators);
// The card body for the height the card may take (none or not finite: the target unchanged).
double cardBodyHeight(double targetHeight, std::optional<double> maxHeight);

// The time tag under the crosshair: `width` wide (at most 132, at most the plot) and its left
// edge, centred on x and kept inside the plot of a panel `panelWidth` wide.
struct TimeTagSpan {
    double left = 0;
    double width = 0;
};
TimeTagSpan timePointerTagSpan(double panelWidth, double plotInset, double x);

// Whether the back-to-top button shows for a scroll offset.
bool backToTopShown(bool hasScrollPosition, double offset, bool panelFullScreen);

} // namespace chart
