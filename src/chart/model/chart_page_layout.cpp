/*
 * Computes the chart page's vertical layout as pure functions of the screen class, the enabled ids
 * and the available height. layoutPanelsToFill picks the price panel's height and, on wide
 * screens, one height shared by the sub-panels; buildPanelSlots takes such heights and stacks the
 * sub-panels below the price panel. The card functions work out a target height first and then cut
 * it to the room the card may take.
 */
#include "chart/model/chart_page_layout.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kPageLegendLineHeight = 14;
constexpr double kPageCardHeaderRoom = 58;
constexpr double kPageCardChrome = 64;
constexpr double kPageNarrowCardRaiseBelow = 360;
constexpr double kPageBackToTopOffset = 240;

const QStringList &pageLegendOverlays()
{
    static const QStringList ids{QStringLiteral("ema"), QStringLiteral("bbi"), QStringLiteral("sar"),
                                 QStringLiteral("supertrend"), QStringLiteral("dc"), QStringLiteral("kc"),
                                 QStringLiteral("ichimoku")};
    return ids;
}

} // namespace

// Walks the legend overlays rather than the enabled ids, so a repeated id adds its line once and
// others such as "ma" add nothing. Wide with ema and sar gives 372 + 2 * 14 = 400.
double pricePanelHeight(bool wide, const QStringList &enabledIndicators)
{
    double h = wide ? 372 : 304;
    for (const QString &id : pageLegendOverlays())
        if (enabledIndicators.contains(id))
            h += kPageLegendLineHeight;
    return h;
}

double pricePanelHeightWithHeader(bool wide, const QStringList &enabledIndicators)
{
    return pricePanelHeight(wide, enabledIndicators) + (wide ? 120 : 150);
}

double defaultPanelHeightFor(bool wide, const QString &panelId)
{
    if (panelId == QLatin1String("volume"))
        return wide ? 132 : 104;
    if (panelId == QLatin1String("macd"))
        return wide ? 156 : 112;
    return wide ? 148 : 108;
}

double pricePanelShare(int panelCount)
{
    switch (panelCount) {
    case 0: return 1.0;
    case 1: return 0.75;
    case 2: return 0.65;
    default: return 0.55;
    }
}

PanelFill layoutPanelsToFill(bool wide, const QStringList &enabledIndicators, const QStringList &enabledPanels,
                             double height)
{
    PanelFill fill;
    const double base = pricePanelHeight(wide, enabledIndicators);
    // The divisor stops at 3, so further panels keep a third of the remainder and the column
    // outgrows the height: 1000 high with 5 panels gives 550 for the price and 150 each, 1300 in
    // all.
    const int d = int(std::min<qsizetype>(enabledPanels.size(), 3));
    if (!wide) {
        // Narrow screens make room for the first sub-panel only; the others fall below the given
        // height. The shared height stays unset, which makes buildPanelSlots use the defaults.
        const double a = enabledPanels.isEmpty() ? 0.0 : defaultPanelHeightFor(false, enabledPanels.first());
        fill.pricePanelHeight = std::max(base, height - a);
        return fill;
    }
    fill.pricePanelHeight = std::max(base, pricePanelShare(d) * height);
    // When the base height wins, little or nothing may be left, hence the floor: 400 high with one
    // panel leaves 400 - 372 = 28, raised to 104.
    if (d > 0)
        fill.fixedPanelHeight = std::max(kMinSharedPanelHeight, (height - fill.pricePanelHeight) / d);
    return fill;
}

std::vector<PanelSlot> buildPanelSlots(bool wide, const QStringList &enabledPanels, double pricePanelHeight,
                                       std::optional<double> viewportHeight, std::optional<double> fixedHeight,
                                       const std::optional<QString> &fullScreenPanel)
{
    const auto heightOf = [&](const QString &id) { return fixedHeight ? *fixedHeight : defaultPanelHeightFor(wide, id); };
    // A full-screen id that is no longer enabled is ignored and the normal column is built.
    if (fullScreenPanel && enabledPanels.contains(*fullScreenPanel)) {
        const double h = viewportHeight ? *viewportHeight : pricePanelHeight + heightOf(*fullScreenPanel);
        return {PanelSlot{h, *fullScreenPanel, 0}};
    }
    std::vector<PanelSlot> placed;
    double top = pricePanelHeight;
    for (const QString &id : enabledPanels) {
        const double h = heightOf(id);
        placed.push_back({h, id, top});
        top += h;
    }
    return placed;
}

double cardTargetHeight(bool wide, std::optional<double> hostHeight, const QStringList &enabledIndicators)
{
    double target = hostHeight ? *hostHeight - kPageCardHeaderRoom : 0.0;
    // A missing host gives 0 and is therefore raised on narrow screens too. Narrow with a 400
    // host: 342 is below 360 and becomes 304 + 150 = 454; a 500 host keeps 442.
    if (wide || target < kPageNarrowCardRaiseBelow)
        target = std::max(target, pricePanelHeightWithHeader(wide, enabledIndicators));
    return target;
}

double cardBodyHeight(double targetHeight, std::optional<double> maxHeight)
{
    if (!maxHeight || !std::isfinite(*maxHeight))
        return targetHeight;
    return std::min(targetHeight, std::max(0.0, *maxHeight - kPageCardChrome));
}

TimeTagSpan timePointerTagSpan(double panelWidth, double plotInset, double x)
{
    constexpr double kPageTimeTagWidth = 132;
    const double plot = std::max(0.0, panelWidth - plotInset);
    const double w = std::min(plot, kPageTimeTagWidth);
    // With a 340 plot the tag is 132 wide, so x = 20 gives left 0 and x = 330 gives 208 instead of
    // 264. The upper bound never drops below 0, as std::clamp requires.
    return {std::clamp(x - w / 2, 0.0, std::max(0.0, plot - w)), w};
}

bool backToTopShown(bool hasScrollPosition, double offset, bool panelFullScreen)
{
    return hasScrollPosition && offset > kPageBackToTopOffset && !panelFullScreen;
}

QColor chartPanelsBackground(ui::Brightness brightness)
{
    return brightness == ui::Brightness::Dark ? QColor(Qt::black) : QColor(Qt::transparent);
}

} // namespace chart
