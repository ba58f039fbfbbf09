/*
 * Follows the pointer over the price plot and turns its position into overlay lines and tags.
 * Events enter through onPricePlotPointer, which separates mouse and trackpad from touch; both
 * paths pick a candle index and write it to the chart state together with the pointer's price and
 * time label. buildPricePlotOverlay later reads that state back and builds the drawing without
 * changing it. The search by time relies on candles sorted by ascending open time.
 */
#include "chart/price_panel/chart_crosshair.h"

#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_viewport.h"
#include "chart/price_panel/chart_axes.h"
#include "chart/price_panel/price_panel.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "settings/color_convention_scope.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace chart {

int hoverCandleIndex(const CandleList &candles, double timeMs)
{
    const int n = candles.size();
    if (n == 0)
        return -1;
    // Lower-bound search over 0..n-1 rather than 0..n: a time later than all the candles ends on
    // the last one, so lo is a valid index throughout.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (timeMs <= double(candles.at(mid).openTimeMs))
            hi = mid;
        else
            lo = mid + 1;
    }
    // With open times 0, 60 and 120, a time of 80 first finds index 2 and steps back to 1 (20 away
    // against 40). At 90 both are 30 away and the later candle stays.
    if (lo > 0) {
        const double before = std::abs(timeMs - double(candles.at(lo - 1).openTimeMs));
        const double at = std::abs(timeMs - double(candles.at(lo).openTimeMs));
        if (before < at)
            --lo;
    }
    return lo;
}

int touchCandleIndex(double chartX, int count)
{
    if (count <= 0 || !std::isfinite(chartX))
        return -1;
    // Half-way rounds up: 10.5 is candle 11.
    const double rounded = std::floor(chartX + 0.5);
    // Clamped while still a double, so a far-off x cannot overflow the conversion to int; -3.2
    // gives candle 0.
    return int(std::clamp(rounded, 0.0, double(count - 1)));
}

// Interpolates linearly inside the segment that starts at floor(chartX). With open times 0, 60 and
// 120, x 1.25 gives 60 + 0.25 * 60 = 75, which hoverCandleIndex maps back to candle 1. The 0
// returned for no candles or a non-finite x is also a possible time, so callers test for both
// first.
double chartXToTime(const CandleList &candles, double chartX)
{
    const int n = candles.size();
    if (n == 0 || !std::isfinite(chartX))
        return 0;
    if (n == 1)
        return double(candles.at(0).openTimeMs);
    // Stopping at n - 2 keeps i + 1 in range. An x outside the candles extends the first or last
    // segment: -0.5 over open times 0 and 60 gives -30.
    const int i = int(std::clamp(std::floor(chartX), 0.0, double(n - 2)));
    const double a = double(candles.at(i).openTimeMs);
    const double b = double(candles.at(i + 1).openTimeMs);
    return a + (chartX - i) * (b - a);
}

namespace {

// Writes the index only when it differs, so moving the pointer within one candle does not set off
// the chart rebuild again. Nothing is written once the state is no longer mounted.
void chartCrosshairSetIndex(PriceChartState &state, std::optional<int> index)
{
    if (state.isMounted() && state.crosshairIndex() != index)
        state.setCrosshairIndex(index);
}

bool chartCrosshairTouchTool(PriceChartState &state)
{
    const drawings::DrawingTool tool = state.drawingController().tool();
    return tool == drawings::DrawingTool::Cross || tool == drawings::DrawingTool::Cursor;
}

// A price tag's text advance: the pointer's tag asks it on every mouse move, mostly for prices
// measured moments before, so the advances of the texts seen lately are kept (per font; bounded).
double tagTextAdvance(const QFont &font, const QString &text)
{
    // Never destroyed: a font must not outlive the application's font database.
    static QFont *const measuredFont = new QFont;
    static QHash<QString, double> *const advances = new QHash<QString, double>;
    // The cache is keyed by text alone, so its widths hold for one font only; a change of font or
    // of its resolve mask has to empty it.
    if (!(font == *measuredFont) || font.resolveMask() != measuredFont->resolveMask()) {
        advances->clear();
        *measuredFont = font;
    }
    if (auto it = advances->constFind(text); it != advances->constEnd())
        return *it;
    // At the limit the whole table goes, which keeps memory bounded without tracking the age of
    // each text; the widths still in use are measured again on demand.
    if (advances->size() >= 2048)
        advances->clear();
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    advances->insert(text, advance);
    return advance;
}

} // namespace

void onPriceCrosshairHover(PriceChartState &state, double timeMs, double price, QPointF local)
{
    // A running gesture or a price that is not finite leaves the previous crosshair as it was;
    // nothing is cleared here.
    if (state.isInteracting() || !std::isfinite(price))
        return;
    const CandleListPtr candles = state.payload() ? state.payload()->data() : nullptr;
    if (!candles || candles->isEmpty())
        return;
    const int index = hoverCandleIndex(*candles, timeMs);
    // The candle first: the pointer's notifiers repaint the overlay at once, with the line
    // already at its candle, and the chart's coalesced change then finds it painted as it is.
    chartCrosshairSetIndex(state, index);
    // The label's text snaps to the chosen candle, while its x and the price line's y follow the
    // pointer itself.
    state.crosshair().set(CrosshairPosition{price, local.y()},
                          CrosshairTimeLabel{formatCandleTimeLabel(state, candles->at(index).timestamp, true),
                                             local.x()});
}

// Has no test for a running gesture, so a mouse exit clears the crosshair during one as well.
// onCandleTouch also ends here when a touch finishes or has no usable point.
void onPriceCrosshairExit(PriceChartState &state)
{
    state.crosshair().set(std::nullopt, std::nullopt);
    if (state.crosshairIndex())
        chartCrosshairSetIndex(state, std::nullopt);
}

void onCandleTouch(PriceChartState &state, bool continues, std::optional<QPointF> chart, QPointF local)
{
    // Returns before the clearing call at the end, so with another tool active, or during a
    // gesture, even the end of a touch leaves the crosshair alone.
    if (state.isInteracting() || !chartCrosshairTouchTool(state))
        return;
    const CandleListPtr candles = state.payload() ? state.payload()->data() : nullptr;
    if (continues && chart && std::isfinite(chart->x()) && candles && !candles->isEmpty()) {
        // Price and time are independent: a touch whose y is not finite still selects a candle and
        // shows its time, but removes the pointer's price line.
        std::optional<CrosshairPosition> position;
        if (std::isfinite(chart->y()))
            position = CrosshairPosition{chart->y(), local.y()};
        const int index = touchCandleIndex(chart->x(), candles->size());
        state.crosshair().set(position,
                              CrosshairTimeLabel{formatCandleTimeLabel(state, candles->at(index).timestamp, true),
                                                 local.x()});
        chartCrosshairSetIndex(state, index);
        return;
    }
    onPriceCrosshairExit(state);
}

void onPricePlotPointer(PriceChartState &state, const plot::PointerEvent &event, const plot::HitResult &hit)
{
    using Kind = plot::PointerEvent::Kind;
    using Device = plot::PointerEvent::Device;
    // Mouse and trackpad act on hover and exit alone. The return below the branches covers their
    // other event kinds too, so a press or drag never reaches the touch path.
    if (event.device == Device::Mouse || event.device == Device::Trackpad) {
        if (event.kind == Kind::Exit) {
            onPriceCrosshairExit(state);
        } else if (event.kind == Kind::Hover) {
            const CandleListPtr candles = state.payload() ? state.payload()->data() : nullptr;
            // The x goes through time and back to an index because the hover handler takes a time;
            // the price is checked there.
            if (candles && !candles->isEmpty() && std::isfinite(hit.x))
                onPriceCrosshairHover(state, chartXToTime(*candles, hit.x), hit.y, event.position);
        }
        return;
    }
    std::optional<QPointF> chartPoint;
    // Only x decides whether there is a chart point; onCandleTouch deals with a y that is not
    // finite.
    if (std::isfinite(hit.x))
        chartPoint = QPointF(hit.x, hit.y);
    onCandleTouch(state, event.continuesInteraction(), chartPoint, event.position);
}

std::optional<plot::VLine> buildCrosshairLine(const PriceChartState &state, const CandleList &candles, bool showLabel)
{
    const std::optional<int> index = state.crosshairIndex();
    // The stored index may come from a longer list than the one passed in, so it is checked
    // against these candles before use.
    if (!index || *index < 0 || *index >= candles.size())
        return std::nullopt;
    const ui::ColorScheme &colors = ui::theme().colors();
    QColor color = colors.onSurfaceVariant;
    color.setAlphaF(0.7f);
    plot::VLine line(QStringLiteral("crosshair-line"), double(*index), color, 1);
    line.dashes = {4, 4};
    if (showLabel) {
        line.label.text = formatCandleTimeLabel(state, candles.at(*index).timestamp, true);
        line.label.color = colors.onPrimary;
        line.label.background = colors.primary;
        line.label.font = ui::theme().font(ui::scaledFontSize(nullptr, 10));
        line.label.font.setWeight(QFont::DemiBold);
        line.label.paddingX = 6;
        line.label.paddingY = 3;
    }
    return line;
}

// A box of 400 with a time axis of 28 and a font of 10 gives a tag of 18 and a plot of 372. The
// plot height turns negative when the box is lower than its axis, which lastPriceY rejects.
PriceTagGeometry priceTagGeometry(double boxHeight, double timeAxisHeight, double fontSize)
{
    return {fontSize + 8, boxHeight - timeAxisHeight};
}

std::optional<double> lastPriceY(std::optional<double> price, double maxY, double minY, double plotHeight)
{
    if (!price || !std::isfinite(*price) || !(maxY > minY) || !(plotHeight > 0) || *price < minY || *price > maxY)
        return std::nullopt;
    // The maximum lies at y 0 and the minimum at the bottom: price 105 on a 100..110 scale over
    // 372 px gives 186.
    return (maxY - *price) / (maxY - minY) * plotHeight;
}

double priceTagTop(double y, double tagHeight, double boxHeight)
{
    // The inner max keeps the upper bound from falling below 0 when the tag is taller than the
    // box, since std::clamp needs ordered bounds. In a box of 400 a tag of 18 at y 5 gets top 0,
    // and at y 398 top 382.
    return std::clamp(y - tagHeight / 2, 0.0, std::max(0.0, boxHeight - tagHeight));
}

plot::Overlay buildPriceTagOverlay(const CrosshairNotifiers &crosshair, const CandleRecord *newest, double minY,
                                   double maxY, double boxHeight, const PriceTagStyle &style)
{
    plot::Overlay overlay;
    const PriceTagGeometry geometry = priceTagGeometry(boxHeight, style.timeAxisHeight, style.fontSize);
    const std::optional<double> last = newest ? std::optional<double>(newest->close) : std::nullopt;
    // Only whether a position exists matters here; the line and tag below receive the price itself
    // and leave its mapping to the plot.
    const bool placeable = lastPriceY(last, maxY, minY, geometry.plotHeight).has_value();
    // A candle that closes exactly at its open counts as rising.
    const bool rising = newest && newest->close >= newest->open;
    const QColor lastColor = rising ? style.rising : style.falling;
    if (placeable) {
        QColor c = lastColor;
        c.setAlphaF(0.8f);
        auto line = std::make_shared<plot::HLine>(QStringLiteral("price-current-line"), *last, c, 1);
        line->dashes = {4, 4};
        overlay.layers.push_back(line);
    }
    const std::optional<CrosshairPosition> &pointer = crosshair.position();
    if (pointer) {
        auto line = std::make_shared<plot::HLine>(QStringLiteral("price-pointer-line"), pointer->price,
                                                  style.pointerLine, 1);
        line->dashes = {4, 4};
        overlay.layers.push_back(line);
    }
    plot::Tag tag;
    tag.side = plot::Side::Right;
    tag.font = style.font;
    tag.font.setWeight(QFont::DemiBold);
    tag.length = geometry.tagHeight;
    tag.thickness = style.tagWidth;
    tag.radius = 2;
    // A price wider than the axis (a narrow window's axis, a five-digit price with decimals) widens
    // its tag into the plot rather than losing its first digits.
    const auto fitText = [&](plot::Tag &t) {
        // With a tag width of 46, a text of 52 px gets 52 + 8 = 60, while one of 30 px keeps 46.
        // The font and text must be set before this call.
        t.thickness = std::max(style.tagWidth, tagTextAdvance(t.font, t.text) + kPriceTagTextPad);
    };
    // There is one price tag at most: the pointer's replaces that of the last price, whose dashed
    // line stays.
    if (pointer) {
        tag.positionInPixels = true;
        // The clamp works on the tag's top and the position is its centre, hence the added half: y
        // 5 with a tag of 18 becomes 9.
        tag.position = priceTagTop(pointer->y, geometry.tagHeight, boxHeight) + geometry.tagHeight / 2;
        tag.text = numtext::formatPrice(pointer->price);
        tag.background = style.primary;
        tag.textColor = style.onPrimary;
        fitText(tag);
        overlay.tags.push_back(tag);
    } else if (placeable) {
        tag.position = *last;
        tag.text = numtext::formatPrice(*last);
        tag.background = lastColor;
        tag.textColor = Qt::white;
        fitText(tag);
        overlay.tags.push_back(tag);
    }
    // Tested apart from the pointer's price, so a touch without a usable price still shows its
    // time.
    if (const std::optional<CrosshairTimeLabel> &time = crosshair.timeLabel()) {
        plot::Tag timeTag;
        timeTag.side = plot::Side::Bottom;
        timeTag.positionInPixels = true;
        timeTag.position = time->x;
        timeTag.text = time->label;
        timeTag.font = tag.font;
        timeTag.background = style.primary;
        timeTag.textColor = style.onPrimary;
        overlay.tags.push_back(timeTag);
    }
    return overlay;
}

} // namespace chart

namespace chart {

plot::Overlay buildPricePlotOverlay(const PriceChartState &state, const QWidget *plot, double minY, double maxY)
{
    const ui::ColorScheme &colors = ui::theme().colors();
    // Only the market colours of the panel's style: the rest (fonts, texts) is not drawn here.
    const settings::MarketColorScheme scheme = settings::marketColorSchemeOf(plot);
    PriceTagStyle style;
    style.rising = scheme.resolvedUpColor();
    style.falling = scheme.resolvedDownColor();
    style.primary = colors.primary;
    style.onPrimary = colors.onPrimary;
    style.pointerLine = colors.onSurfaceVariant;
    style.pointerLine.setAlphaF(0.7f);
    style.fontSize = ui::scaledFontSize(plot, 10);
    style.font = ui::theme().font(style.fontSize);
    style.tagWidth = priceAxisWidth(state.screen());
    style.timeAxisHeight = state.timeAxisHeight();
    const CandleListPtr candles = state.payload() ? state.payload()->data() : nullptr;
    // Points into the candle list; the local shared pointer above keeps that list alive until the
    // overlay is built.
    const CandleRecord *newest = candles && !candles->isEmpty() ? &candles->back() : nullptr;
    // Without a plot widget the height is 0, which leaves no room for the last price, so its line
    // and tag are omitted.
    plot::Overlay overlay =
        buildPriceTagOverlay(state.crosshair(), newest, minY, maxY, plot ? plot->height() : 0, style);
    if (candles) {
        // Inserted at the front so that it is painted before the price lines. It goes without its
        // own label because the time tag already shows the time.
        if (std::optional<plot::VLine> line = buildCrosshairLine(state, *candles, false))
            overlay.layers.insert(overlay.layers.begin(), std::make_shared<plot::VLine>(std::move(*line)));
    }
    return overlay;
}

} // namespace chart
