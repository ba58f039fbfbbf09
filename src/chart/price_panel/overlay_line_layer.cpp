/*
 * Converts price overlay results into plot layers in two steps. `buildOverlayLineChart` first
 * produces a plain description, a list of lines and a list of fills that refer to lines by index;
 * `overlayLineLayerSet` then makes a layer for each line and each valid fill, and
 * `overlayLineLayers` flattens the set with the fills first. Because fills hold indices, the order
 * in which lines are added is part of the data. The TD counts take a separate path and become a
 * scatter layer of text labels.
 */
#include "chart/price_panel/overlay_line_layer.h"

#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

using settings::ChartColor;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Collects the lines and fills of one chart. A line's position in `chart.lines` is what fills
// refer to, so lines may only be appended. `width` must be set before `band` or `addSupertrend` is
// used.
struct OverlayChartWriter {
    OverlayLineChart chart;
    double width = 1;

    // Returns the index of the new line so the caller can adjust it afterwards. An index stays
    // valid when later additions make the vector reallocate; a reference would not.
    int add(QString id, plot::Series values, QColor color, double lineWidth, bool dashed = false)
    {
        OverlayLine line;
        line.id = std::move(id);
        line.values = std::move(values);
        line.color = std::move(color);
        line.width = lineWidth;
        line.dashed = dashed;
        chart.lines.push_back(std::move(line));
        return int(chart.lines.size()) - 1;
    }
    // A fill from the next line to the one `span` after it.
    void fillAhead(int span, QColor color)
    {
        // Call this before adding the lines it joins. With 3 lines present, a span of 2 records a
        // fill from 3 to 5, which are the upper and lower lines once upper, middle and lower have
        // been added.
        const int next = int(chart.lines.size());
        chart.fills.push_back({next, next + span, std::move(color)});
    }
    void band(const QString &id, const plot::Series &upper, const plot::Series &middle, const plot::Series &lower,
              const QColor &color)
    {
        add(id + QStringLiteral(":upper"), upper, color, width);
        add(id + QStringLiteral(":middle"), middle, color, width, true);
        add(id + QStringLiteral(":lower"), lower, color, width);
    }
};

// Gives -1 for an empty series or one with no value at all.
int firstPresent(const plot::Series &values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (!plot::isAbsent(values[i]))
            return int(i);
    return -1;
}

// Blanks the first `k` values but keeps the length, so each remaining value stays at its candle
// index. The `min` covers a series shorter than `k`.
plot::Series fromIndex(const plot::Series &values, int k)
{
    plot::Series out = values;
    std::fill(out.begin(), out.begin() + std::min<qsizetype>(k, qsizetype(out.size())), plot::kAbsent);
    return out;
}

// A line has one colour, so the trend is cut into runs that each become a line of their own. With
// values at candles 0 to 9 and a flip at 4, the runs are 0 to 3 and 4 to 9, and no segment joins
// them. A gap in the values also ends a run.
void addSupertrend(OverlayChartWriter &w, const indicators::SupertrendSeries &st, int candleCount,
                   const OverlayDirectionColors &colors, double markerScale)
{
    const int n = std::min<int>(candleCount, int(st.line.size()));
    auto flippedAt = [&](int i) { return size_t(i) < st.flipped.size() && st.flipped[size_t(i)]; };
    auto risingAt = [&](int i) { return size_t(i) < st.isUp.size() && st.isUp[size_t(i)].value_or(false); };
    // The run is written into a full-length series that is absent elsewhere, which keeps its place
    // on the time axis. Its colour comes from the first candle, and a missing direction counts as
    // falling.
    auto endRun = [&](int s, int e) {
        plot::Series values(size_t(n), plot::kAbsent);
        for (int i = s; i <= e; ++i)
            values[size_t(i)] = st.line[size_t(i)];
        w.add(QStringLiteral("supertrend:run"), std::move(values), risingAt(s) ? colors.rising : colors.falling, w.width);
    };
    int start = -1;
    for (int i = 0; i < n; ++i) {
        const bool present = !plot::isAbsent(st.line[size_t(i)]);
        if (!present) {
            if (start >= 0)
                endRun(start, i - 1);
            start = -1;
            continue;
        }
        // The flip candle belongs to the new run: the old one is closed at `i - 1`, and the code
        // below reopens at `i`.
        if (start >= 0 && flippedAt(i)) {
            endRun(start, i - 1);
            start = -1;
        }
        if (start < 0)
            start = i;
    }
    // The loop closes a run only at a gap or a flip, so one that reaches the last candle is closed
    // here.
    if (start >= 0)
        endRun(start, n - 1);

    plot::Series flips(size_t(n), plot::kAbsent);
    for (int i = 0; i < n; ++i)
        if (flippedAt(i))
            flips[size_t(i)] = st.line[size_t(i)];
    // Width 0 goes with a line shown as dots only; the positive `dotRadius` set next is what makes
    // `overlayLineLayerSet` turn its stroke off.
    const int dots = w.add(QStringLiteral("supertrend:flips"), std::move(flips), settings::chartRoleColor(ChartColor::Sar), 0);
    w.chart.lines[size_t(dots)].dotRadius = supertrendFlipDotRadius(markerScale);
}

} // namespace

// Grows with the scale between fixed limits: scale 1 gives 1.2, scale 2 gives 2.4, and scale 3
// would give 3.6 but is held at 2.6.
double sarDotRadius(double markerScale) { return std::clamp(1.2 * markerScale, 1.2, 2.6); }

// At scale 1 the product 1.4 is raised to 1.6; scale 2 gives 2.8, and scale 3 is held at 3.0.
double supertrendFlipDotRadius(double markerScale) { return std::clamp(1.4 * markerScale, 1.6, 3.0); }

OverlayLineChart buildOverlayLineChart(const indicators::PriceOverlayResults &r, double markerScale, int candleCount,
                                       const OverlayDirectionColors &colors)
{
    OverlayChartWriter w;
    w.width = markerScale;
    if (r.ma) {
        static const ChartColor roles[] = {ChartColor::MovingAverage1, ChartColor::MovingAverage2, ChartColor::MovingAverage3};
        for (size_t j = 0; j < r.ma->size(); ++j)
            w.add(QStringLiteral("ma:%1").arg(j), (*r.ma)[j], settings::chartRoleColor(roles[j % 3]), markerScale);
    }
    if (r.ema) {
        const QColor emaColors[] = {colors.rising, settings::chartRoleColor(ChartColor::Ema2),
                                    settings::chartRoleColor(ChartColor::Ema3)};
        for (size_t j = 0; j < r.ema->size(); ++j)
            w.add(QStringLiteral("ema:%1").arg(j), (*r.ema)[j], emaColors[j % 3], markerScale);
    }
    if (r.bbi)
        w.add(QStringLiteral("bbi"), *r.bbi, settings::chartRoleColor(ChartColor::Bbi), markerScale);
    if (r.boll) {
        const QColor c = settings::chartRoleColor(ChartColor::Bollinger);
        // Bollinger lines are a little thicker than the others, 1.3 at scale 1, so they are added
        // one by one and not through `band`, which uses the common width.
        const double bw = 0.3 + markerScale;
        w.fillAhead(2, withAlpha(c, 0.07));
        w.add(QStringLiteral("boll:upper"), r.boll->upper, c, bw);
        w.add(QStringLiteral("boll:middle"), r.boll->middle, c, bw, true);
        w.add(QStringLiteral("boll:lower"), r.boll->lower, c, bw);
    }
    if (r.dc)
        w.band(QStringLiteral("dc"), r.dc->upper, r.dc->middle, r.dc->lower, settings::chartRoleColor(ChartColor::Donchian));
    if (r.kc)
        w.band(QStringLiteral("kc"), r.kc->upper, r.kc->middle, r.kc->lower, settings::chartRoleColor(ChartColor::Keltner));
    if (r.ichimoku) {
        const indicators::IchimokuSeries &ich = *r.ichimoku;
        // The later of the two starts: spans beginning at 25 and 51 give 51, and both are blanked
        // before it so that the lines and the fill start together. The result is -1 only when
        // neither span has a value, and then the fill and both spans are left out.
        const int k = std::max(firstPresent(ich.leadingSpanA), firstPresent(ich.leadingSpanB));
        if (k >= 0) {
            w.fillAhead(1, withAlpha(settings::chartRoleColor(ChartColor::Bollinger), 0.16));
            w.add(QStringLiteral("ichimoku:spanA"), fromIndex(ich.leadingSpanA, k), colors.rising, markerScale);
            w.add(QStringLiteral("ichimoku:spanB"), fromIndex(ich.leadingSpanB, k), colors.falling, markerScale);
        }
        w.add(QStringLiteral("ichimoku:conversion"), ich.conversion, settings::chartRoleColor(ChartColor::Tenkan), markerScale);
        w.add(QStringLiteral("ichimoku:base"), ich.base, colors.falling, markerScale);
        w.add(QStringLiteral("ichimoku:lagging"), ich.lagging, colors.rising, markerScale);
    }
    if (r.supertrend)
        addSupertrend(w, *r.supertrend, candleCount, colors, markerScale);
    if (r.sar) {
        const int i = w.add(QStringLiteral("sar"), r.sar->values, colors.falling, 0);
        // The reference is safe to hold because no line is added while it is in use. One colour is
        // stored per value, absent ones included, so that colours and values share an index.
        OverlayLine &line = w.chart.lines[size_t(i)];
        line.dotRadius = sarDotRadius(markerScale);
        line.dotColors.reserve(line.values.size());
        for (size_t c = 0; c < line.values.size(); ++c) {
            const bool rising = c < r.sar->isUp.size() && r.sar->isUp[c].value_or(false);
            line.dotColors.push_back((rising ? colors.rising : colors.falling).rgba());
        }
    }
    // The chart is a member of a local object, so without the move it would be copied.
    return std::move(w.chart);
}

OverlayLineLayerSet overlayLineLayerSet(const OverlayLineChart &chart)
{
    OverlayLineLayerSet set;
    const int count = int(chart.lines.size());
    for (size_t f = 0; f < chart.fills.size(); ++f) {
        const OverlayFill &fill = chart.fills[f];
        // A fill naming a line that does not exist is skipped. `madeFills` records the ones that
        // were made, so its entries match `set.fills` position by position even after a skip.
        if (fill.from < 0 || fill.to < 0 || fill.from >= count || fill.to >= count)
            continue;
        set.fills.push_back(std::make_shared<plot::FillBetween>(QStringLiteral("%1:%2").arg(QLatin1String(kOverlayFillLayerPrefix)).arg(f),
                                                                chart.lines[size_t(fill.from)].values,
                                                                chart.lines[size_t(fill.to)].values, fill.color));
        set.madeFills.push_back(fill);
    }
    set.lines.reserve(chart.lines.size());
    for (int i = 0; i < count; ++i) {
        const OverlayLine &line = chart.lines[size_t(i)];
        // The index is part of the layer id because line ids can repeat: the Supertrend runs all
        // carry the same one.
        auto layer = std::make_shared<plot::LineLayer>(
            QStringLiteral("%1:%2:%3").arg(QLatin1String(kOverlayLineLayerPrefix)).arg(i).arg(line.id), line.values,
            line.color, line.width);
        layer->roundCaps = true;
        layer->isolatedDots = false;
        if (line.dashed)
            layer->dashes = {4, 3};
        // A positive radius means dots in place of a stroke. `pointColors` is filled for SAR and
        // stays empty for the Supertrend flips, which have only the line's colour.
        if (line.dotRadius > 0) {
            layer->stroke = false;
            layer->dotRadius = line.dotRadius;
            layer->pointColors = line.dotColors;
        }
        set.lines.push_back(std::move(layer));
    }
    return set;
}

std::vector<plot::LayerPtr> overlayLineLayers(const OverlayLineChart &chart)
{
    OverlayLineLayerSet set = overlayLineLayerSet(chart);
    std::vector<plot::LayerPtr> layers;
    layers.reserve(set.fills.size() + set.lines.size());
    layers.insert(layers.end(), set.fills.begin(), set.fills.end());
    layers.insert(layers.end(), set.lines.begin(), set.lines.end());
    return layers;
}

// Places buy counts below the candle's low and sell counts above its high. With any input pointer
// null the layer is still returned, just without points.
plot::LayerPtr buildTdCountLayer(const TdCountLabelInputs &in)
{
    std::vector<plot::ScatterPoint> points;
    if (in.counts && in.highs && in.lows) {
        // The gap to the candle is 3.5 percent of the price range: 3.5 for a range from 100 to
        // 200. The further shift is in pixels, with y growing downwards: a font size of 10 gives a
        // label size of 13.5 and a shift of 8.1.
        const double v = 0.035 * (in.maxY - in.minY);
        const double labelSize = 1.35 * in.smallFontSize;
        const double offset = 0.6 * labelSize;
        // Zero never shows. Unless `allShown` is set, only the completed counts 9 and 13 do.
        auto shows = [&](int c) { return c > 0 && (in.allShown || c == 9 || c == 13); };
        // Stops at the shortest of the four lists, so no index below can run past an end.
        const size_t n = std::min({in.highs->size(), in.lows->size(), in.counts->buyCounts.size(), in.counts->sellCounts.size()});
        for (size_t i = 0; i < n; ++i) {
            const int down = in.counts->buyCounts[i], up = in.counts->sellCounts[i];
            if (shows(down))
                points.push_back({double(i), (*in.lows)[i] - v, QString::number(down), in.colors.falling,
                                  QPointF(0, offset), labelSize, down == 9 || down == 13 ? 1 : 0});
            if (shows(up))
                points.push_back({double(i), (*in.highs)[i] + v, QString::number(up), in.colors.rising,
                                  QPointF(0, -offset), labelSize, up == 9 || up == 13 ? 1 : 0});
        }
    }
    auto layer = std::make_shared<plot::ScatterLayer>(QString::fromLatin1(kTdCountLayer), std::move(points));
    // Both fonts are captured by value in the painter, since the layer is painted after this
    // function has returned.
    QFont plain = ui::theme().font(in.smallFontSize);
    QFont strong = plain;
    strong.setWeight(QFont::Bold);
    layer->font = plain;
    // The completed counts (9 and 13) stand out in bold.
    layer->painter = [plain, strong](QPainter &p, const plot::ScatterPoint &pt, const QPointF &pixel) {
        p.setFont(pt.tag ? strong : plain);
        p.setPen(pt.color);
        const QPointF centre = pixel + pt.offset;
        // The box is centred on the shifted point and twice as wide as it is high, 27 by 13.5 for
        // a size of 13.5, which leaves room for two digits.
        const QRectF box(centre.x() - pt.size, centre.y() - pt.size / 2, 2 * pt.size, pt.size);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, pt.text);
    };
    return layer;
}

} // namespace chart
