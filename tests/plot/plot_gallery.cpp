/*
 * Builds a fixed demonstration chart of four stacked plots that between them use lines, bars,
 * candles, fills, markers, labels and a custom painter. Generated candles feed derived series,
 * these become the layers of four models, and the models go into one PlotStack with a shared
 * transform. The overlays come last, because the pointer's position is read from a view's
 * coordinate map, which needs the size, the bounds and the transform to be in place. All series
 * have one entry per candle, so an index means the same candle in each plot. The seed is fixed, so
 * calls with equal arguments and theme start from the same data.
 */
#include "plot_gallery.h"

#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "ui/theme.h"

#include <QPainter>

#include <cmath>
#include <random>

using namespace plot;

namespace plottest {

namespace {

const QColor kUp(0x4C, 0xAF, 0x50);
const QColor kDown(0xEF, 0x53, 0x50);

// Parallel series: index i is the same candle in all five.
struct Candles {
    Series open, high, low, close, volume;
};

// Each candle opens where the last one closed. The sine adds waves of about 57 candles, and a wick
// is at least 0.1 long, so high and low lie outside the body. All draws come from one generator,
// so an added or moved draw changes every later value.
Candles makeCandles(int n)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.9);
    std::uniform_real_distribution<double> wick(0.1, 1.4);
    Candles c;
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double o = price;
        price += step(rng) + 0.25 * std::sin(i / 9.0);
        const double cl = price;
        c.open.push_back(o);
        c.close.push_back(cl);
        c.high.push_back(std::max(o, cl) + wick(rng));
        c.low.push_back(std::min(o, cl) - wick(rng));
        c.volume.push_back(40 + 30 * std::abs(std::sin(i / 5.0)) + 20 * wick(rng));
    }
    return c;
}

// The mean of the last `period` values; absent until that many present values follow each other.
Series movingAverage(const Series &v, int period)
{
    Series out(v.size(), kAbsent);
    double sum = 0;
    int run = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // An absent value empties the window, so the average starts afresh behind a gap.
        if (isAbsent(v[i])) {
            sum = 0;
            run = 0;
            continue;
        }
        // Keeps a running sum instead of adding up the window each time. For period 3 and the
        // values 1, 2, 3, 4 the last step is 10 - 1 = 9, giving 3. The value taken out is present,
        // because the run is longer than the period.
        sum += v[i];
        if (++run > period)
            sum -= v[i - size_t(period)];
        if (run >= period)
            out[i] = sum / period;
    }
    return out;
}

// Adds k standard deviations to the middle line; a negative k gives the lower band. For 1 and 3
// with period 2 the middle is 2 and the deviation sqrt(2 / 2) = 1, so k = 2 gives 4 and k = -2
// gives 0. The series must have no gaps, period must be at least 1, and mid must be its average
// over the same period, since mid is read without a test for absence.
Series stdBand(const Series &v, const Series &mid, int period, double k)
{
    Series out(v.size(), kAbsent);
    for (size_t i = size_t(period) - 1; i < v.size(); ++i) {
        double s = 0;
        for (size_t j = i + 1 - size_t(period); j <= i; ++j)
            s += (v[j] - mid[i]) * (v[j] - mid[i]);
        out[i] = mid[i] + k * std::sqrt(s / period);
    }
    return out;
}

AxisLabel numberLabel(double v, const QColor &color, const QFont &font, int decimals)
{
    return {QString::number(v, 'f', decimals), color, font};
}

AxisSide valueAxis(const QColor &muted, const QFont &font, int decimals)
{
    AxisSide s;
    s.shown = true;
    // buildGallery subtracts the same 64 from the width to get the plot's width, so the two must
    // change together.
    s.reservedSize = 64;
    s.labelsAtEnds = false;
    // The label function below captures by value, because it is called after this function and its
    // reference parameters are gone.
    s.labelGap = 8;
    // Interval labels that would crowd the labels at the ends give way to them.
    s.labels = [=](double v, const AxisInfo &info) {
        // With an interval of 10 and a maximum of 102, the label at 100 is 2 away, less than 5,
        // and is left blank. The end labels pass because they equal min or max exactly. An
        // interval of 0 drops nothing.
        const double h = info.interval / 2;
        if (h > 0 && ((v != info.max && std::abs(info.max - v) < h) || (v != info.min && std::abs(v - info.min) < h)))
            return AxisLabel{};
        return numberLabel(v, muted, font, decimals);
    };
    return s;
}

}  // namespace

// `visible` is the number of candles that fill the width. It is a divisor below, so it must be
// positive, and size has to be wider than the 64 px of the value axis.
Gallery buildGallery(const QSize &size, int visible)
{
    const ui::ColorScheme &cs = ui::theme().colors();
    const QFont font = ui::theme().font(10);
    const QFont bold = ui::theme().font(10, 600);
    const int n = 160;
    const Candles c = makeCandles(n);
    Gallery g;
    g.candles = n;
    g.stack = std::make_unique<PlotStack>();
    g.stack->resize(size);
    const QColor background = cs.surface;
    QColor grid = cs.outlineVariant;
    grid.setAlphaF(0.3f);

    // The price plot: grid, bands, candles, overlay lines, a cloud, dots, counts and levels.
    const double minX = -0.5, maxX = n - 0.5;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, c.low[size_t(i)]);
        hi = std::max(hi, c.high[size_t(i)]);
    }
    // Eight percent of the price range. It is the margin above and below the candles and also the
    // unit for placing zones, levels and counts.
    const double pad = (hi - lo) * 0.08;
    auto price = std::make_shared<PlotModel>();
    price->bounds = {minX, maxX, lo - pad, hi + pad};
    price->background = background;
    price->axes.right = valueAxis(cs.onSurfaceVariant, font, 1);
    price->axes.right.labelsAtEnds = true;
    price->axes.bottom.shown = true;
    price->axes.bottom.reservedSize = 28;
    price->axes.bottom.labelGap = 8;
    // Aims at about five time labels, or three below 600 px. For 40 visible candles that is one
    // every 8, or every 14 when narrow. The step is at least one candle.
    price->axes.bottom.interval = std::max(1, int(std::ceil(visible / (size.width() < 600 ? 3.0 : 5.0))));
    price->axes.bottom.labelsInsidePlot = true;
    // Rounds to the nearest candle and leaves positions without one blank. An index counts hours
    // from the first of the month: 30 gives day 1 + 30 / 24 = 2 and hour 6, "03-02 06:00".
    price->axes.bottom.labels = [=](double v, const AxisInfo &) {
        const int i = int(std::floor(v + 0.5));
        if (i < 0 || i >= n)
            return AxisLabel{};
        return AxisLabel{QStringLiteral("03-%1 %2:00").arg(1 + i / 24, 2, 10, QChar('0')).arg(i % 24, 2, 10, QChar('0')),
                         cs.onSurfaceVariant, font};
    };
    price->layers.push_back(std::make_shared<GridSpec>("price-grid", grid, 0.8));
    QColor band = cs.tertiary;
    band.setAlphaF(0.10f);
    // A candle owns the slot from i - 0.5 to i + 0.5, so these limits cover the twenty candles 120
    // to 139 completely.
    price->layers.push_back(std::make_shared<VBand>("price-session", n - 40.5, n - 20.5, band));
    QColor zone = kUp;
    zone.setAlphaF(0.12f);
    price->layers.push_back(std::make_shared<HBand>("price-sr-zones", lo + pad * 0.5, lo + pad * 1.5, zone));

    // The period has to be the same 20 as in the two stdBand calls below.
    const Series mid = movingAverage(c.close, 20);
    const Series upper = stdBand(c.close, mid, 20, 2), lower = stdBand(c.close, mid, 20, -2);
    QColor bollFill(0xBD, 0xBD, 0xBD);
    bollFill.setAlphaF(0.07f * 2);
    price->layers.push_back(std::make_shared<FillBetween>("price-boll-fill", upper, lower, bollFill));

    auto candles = std::make_shared<CandleLayer>("price-candles", c.open, c.high, c.low, c.close);
    candles->colorByDirection(kUp, kDown);
    // Pixels per candle after the zoom set further down. For a width of 864 and 40 visible candles
    // it is 800 / 160 * 4 = 20, which gives a body of 14 and a wick held at 1.4.
    const double slot = (size.width() - 64.0) / (maxX - minX) * (double(n) / visible);
    candles->bodyWidth = std::clamp(slot * 0.7, 2.0, 120.0);
    candles->wickWidth = std::clamp(0.3 * candles->bodyWidth, 0.7, 1.4);
    price->layers.push_back(candles);

    price->layers.push_back(std::make_shared<LineLayer>("price-ma-7", movingAverage(c.close, 7), QColor(0xFF, 0xA7, 0x26), 1.2));
    price->layers.push_back(std::make_shared<LineLayer>("price-ma-25", movingAverage(c.close, 25), QColor(0x42, 0xA5, 0xF5), 1.2));
    for (const auto &[key, s] : {std::pair{"price-boll-upper", upper}, {"price-boll-lower", lower}})
        price->layers.push_back(std::make_shared<LineLayer>(key, s, QColor(0xBD, 0xBD, 0xBD), 1.5));
    auto middle = std::make_shared<LineLayer>("price-boll-middle", mid, QColor(0xBD, 0xBD, 0xBD), 1.5);
    middle->dashes = {4, 3};
    price->layers.push_back(middle);

    // A stepped level with a gap, and an isolated value that shows as a dot.
    Series stepped(size_t(n), kAbsent);
    // Prices are rounded down to even numbers, which gives flat steps. Indices 125 to 129 stay
    // absent as the gap, and index 156, set last, has no present neighbour on either side.
    for (int i = n - 60; i < n - 35; ++i)
        stepped[size_t(i)] = std::floor(c.close[size_t(i)] / 2) * 2;
    for (int i = n - 30; i < n - 8; ++i)
        stepped[size_t(i)] = std::floor(c.close[size_t(i)] / 2) * 2;
    stepped[size_t(n - 4)] = c.close[size_t(n - 4)] + 2;
    auto step = std::make_shared<LineLayer>("price-steps", stepped, cs.tertiary, 1.4);
    step->steps = true;
    price->layers.push_back(step);

    // Dots on an invisible stroke, coloured per point.
    Series sar(size_t(n), kAbsent);
    std::vector<QRgb> sarColors(static_cast<size_t>(n));
    // Twelve candles with dots under the lows alternate with twelve with dots over the highs. The
    // colours are indexed like the values, so both are filled in the same loop.
    for (int i = 0; i < n; ++i) {
        const bool rising = i % 24 < 12;
        sar[size_t(i)] = rising ? c.low[size_t(i)] - 0.8 : c.high[size_t(i)] + 0.8;
        sarColors[size_t(i)] = (rising ? kUp : kDown).rgba();
    }
    auto dots = std::make_shared<LineLayer>("price-sar", sar, Qt::transparent, 0);
    dots->stroke = false;
    dots->dotRadius = 1.44;
    dots->pointColors = sarColors;
    price->layers.push_back(dots);

    // Counts as texts below the lows and above the highs.
    std::vector<ScatterPoint> counts;
    // Every seventh candle gets a digit from 1 to 9, and i / 7 alternates between even and odd, so
    // the texts switch sides. The price offset and the 8 px offset point the same way, because
    // pixel y grows downwards while prices grow upwards.
    for (int i = 3; i < n; i += 7) {
        const bool down = (i / 7) % 2;
        const size_t k = size_t(i);
        counts.push_back({double(i), down ? c.low[k] - pad * 0.3 : c.high[k] + pad * 0.3, QString::number(i % 9 + 1),
                          down ? kDown : kUp, QPointF(0, down ? 8 : -8), 0, 0});
    }
    auto td = std::make_shared<ScatterLayer>("price-td-counts", counts);
    td->font = bold;
    price->layers.push_back(td);

    auto level = std::make_shared<HLine>("price-level", hi - pad * 0.2, cs.primary, 1.0);
    level->dashes = {4, 4};
    level->label = {QStringLiteral("Resistance"), cs.primary, font};
    price->layers.push_back(level);
    auto support = std::make_shared<HLine>("price-support", lo + pad, kUp, 1.0);
    support->label = {QStringLiteral("Support"), kUp, font};
    support->labelAlignment = Qt::AlignLeft;
    price->layers.push_back(support);

    // A painter of its own: a box around the last ten candles.
    price->layers.push_back(std::make_shared<CustomLayer>("price-custom-box", [=](QPainter &p, const CoordinateMap &map) {
        // Runs at paint time, after this function has returned. The capture by value copies the
        // candles and also the colour scheme, although `cs` is a reference here.
        double top = -1e9, bottom = 1e9;
        for (int i = n - 10; i < n; ++i) {
            top = std::max(top, c.high[size_t(i)]);
            bottom = std::min(bottom, c.low[size_t(i)]);
        }
        // The box spans ten whole slots, from 149.5 to 159.5, and goes through the map, so it
        // follows zoom and pan.
        const QRectF r(QPointF(map.x(n - 10.5), map.y(top)), QPointF(map.x(n - 0.5), map.y(bottom)));
        QColor edge = cs.secondary;
        p.setPen(QPen(edge, 1));
        edge.setAlphaF(0.08f);
        p.setBrush(edge);
        p.drawRect(r);
    }));

    // Volume bars, one colour per bar, with a reference line.
    auto volume = std::make_shared<PlotModel>();
    double vmax = 0;
    for (double v : c.volume)
        vmax = std::max(vmax, v);
    // Starts at 0 so that the bars stand on the lower edge, with a tenth of headroom above the
    // tallest.
    volume->bounds = {minX, maxX, 0, vmax * 1.1};
    volume->background = background;
    volume->axes.right = valueAxis(cs.onSurfaceVariant, font, 0);
    auto bars = std::make_shared<BarLayer>("volume-bars", c.volume, kUp, candles->bodyWidth);
    // Adds exactly one colour per candle, in index order. A candle that closes where it opened
    // counts as down here.
    for (int i = 0; i < n; ++i) {
        QColor col = c.close[size_t(i)] > c.open[size_t(i)] ? kUp : kDown;
        col.setAlphaF(0.6f);
        bars->colors.push_back(col.rgba());
    }
    volume->layers.push_back(std::make_shared<GridSpec>("volume-grid", grid, 0.8));
    volume->layers.push_back(bars);
    volume->layers.push_back(std::make_shared<LineLayer>("volume-ma", movingAverage(c.volume, 10), cs.primary, 1.2));

    // A histogram around a zero line with two lines over it.
    auto macd = std::make_shared<PlotModel>();
    const Series fast = movingAverage(c.close, 6), slow = movingAverage(c.close, 18);
    Series diff(size_t(n), kAbsent), signal, hist(size_t(n), kAbsent);
    // Testing the slow average is enough: it needs 18 values and the fast one 6, so wherever slow
    // is present fast is too.
    for (int i = 0; i < n; ++i)
        if (!isAbsent(slow[size_t(i)]))
            diff[size_t(i)] = fast[size_t(i)] - slow[size_t(i)];
    // diff begins at index 17, and the average of five skips its absent start, so signal and
    // histogram begin at index 21.
    signal = movingAverage(diff, 5);
    // The starting value of 0.1 keeps the bounds from collapsing to an empty range when the
    // difference is close to zero. They are symmetric, so the zero line lies in the middle.
    double mabs = 0.1;
    for (int i = 0; i < n; ++i) {
        if (!isAbsent(signal[size_t(i)]))
            hist[size_t(i)] = diff[size_t(i)] - signal[size_t(i)];
        if (!isAbsent(diff[size_t(i)]))
            mabs = std::max(mabs, std::abs(diff[size_t(i)]));
    }
    macd->bounds = {minX, maxX, -mabs * 1.2, mabs * 1.2};
    macd->background = background;
    macd->axes.right = valueAxis(cs.onSurfaceVariant, font, 2);
    macd->layers.push_back(std::make_shared<GridSpec>("macd-grid", grid, 0.8));
    macd->layers.push_back(BarLayer::histogram("macd-histogram", hist, kUp, kDown, candles->bodyWidth));
    auto zero = std::make_shared<HLine>("macd-zero", 0, cs.outline, 1);
    zero->dashes = {2, 3};
    macd->layers.push_back(zero);
    macd->layers.push_back(std::make_shared<LineLayer>("macd-diff", diff, QColor(0x42, 0xA5, 0xF5), 1.2));
    macd->layers.push_back(std::make_shared<LineLayer>("macd-signal", signal, QColor(0xFF, 0xA7, 0x26), 1.2));

    // An oscillator cut at its middle, a band and two reference lines.
    auto rsi = std::make_shared<PlotModel>();
    Series osc(size_t(n), kAbsent);
    // The first 14 values stay absent. The two sines swing at most 26 around 50, so the curve
    // stays between 24 and 76 and can cross both reference lines.
    for (int i = 14; i < n; ++i)
        osc[size_t(i)] = 50 + 18 * std::sin(i / 6.0) + 8 * std::sin(i / 2.3);
    rsi->bounds = {minX, maxX, 0, 100};
    rsi->background = background;
    rsi->axes.right = valueAxis(cs.onSurfaceVariant, font, 0);
    rsi->axes.right.interval = 25;
    QColor above = kUp, below = kDown;
    above.setAlphaF(0.25f);
    below.setAlphaF(0.25f);
    QColor rsiBand = cs.primary;
    rsiBand.setAlphaF(0.06f);
    rsi->layers.push_back(std::make_shared<HBand>("rsi-band", 30, 70, rsiBand));
    rsi->layers.push_back(std::make_shared<AreaCut>("rsi-cut", osc, 50, above, below));
    for (double v : {30.0, 70.0}) {
        auto ref = std::make_shared<HLine>(QStringLiteral("rsi-%1").arg(v), v, cs.outline, 1);
        ref->dashes = {4, 4};
        ref->label = {QString::number(v), cs.onSurfaceVariant, font};
        rsi->layers.push_back(ref);
    }
    rsi->layers.push_back(std::make_shared<LineLayer>("rsi-line", osc, QColor(0xBA, 0x68, 0xC8), 1.2));

    // The order matters further down: index 0 is the price plot that gets the tags, and index 2 is
    // the one whose crosshair carries the time label.
    std::vector<PlotView *> views{g.stack->addPlot(price, 5), g.stack->addPlot(volume, 2), g.stack->addPlot(macd, 2),
                                  g.stack->addPlot(rsi, 2)};
    for (size_t i = 0; i < views.size(); ++i)
        views[i]->setObjectName(QStringLiteral("gallery-plot-%1").arg(i));

    // Show `visible` candles at the right end: scale up and move the newest candle to the right edge.
    const double w = size.width() - 64.0;
    // For a plot 800 px wide and 40 of 160 candles visible, the scale is 4 and the shift -2400, so
    // the right end at 3200 lands on 800. When all candles are visible the scale is 1 and nothing
    // moves.
    const double s = double(n) / visible;
    g.stack->transform()->setMatrix(Matrix4::scaleTranslate(s, -(w * s - w)));

    // The crosshair on a candle, a pointer line with its tag, the last price and the time tag.
    const int cross = n - 14;
    // Has to follow setMatrix, because the pixel position depends on the zoom and the pan.
    const QPointF pointer(views[0]->coordinateMap().x(cross), views[0]->coordinateMap().y(c.close[size_t(cross)] + 1));
    for (size_t i = 0; i < views.size(); ++i) {
        QColor lineColor = cs.onSurfaceVariant;
        lineColor.setAlphaF(0.7f);
        auto v = std::make_shared<VLine>("crosshair", cross, lineColor, 1);
        v->dashes = {4, 4};
        // One label is enough for a line that runs through all the plots, so a single view gets
        // it.
        if (i == 2)
            v->label = {QStringLiteral("2024-03-18 14:30"), cs.onPrimary, bold, cs.primary, 6, 3, 2};
        Overlay o;
        o.layers.push_back(v);
        views[i]->setOverlay(o);
    }
    // Starts from the overlay set in the loop, so the vertical crosshair is still part of what is
    // set again at the end.
    Overlay o = views[0]->overlay();
    QColor pointerLine = cs.onSurfaceVariant;
    pointerLine.setAlphaF(0.7f);
    // Turns the pointer's pixel back into a price, as a real pointer position would be; here that
    // gives the candle's close plus 1, up to rounding.
    const double pointerPrice = views[0]->coordinateMap().chartY(pointer.y());
    auto hline = std::make_shared<HLine>("price-pointer-line", pointerPrice, pointerLine, 1);
    hline->dashes = {2, 3};
    o.layers.push_back(hline);
    const double last = c.close.back();
    // An unchanged last candle counts as rising here, unlike in the volume bars.
    const bool rising = c.close.back() >= c.open.back();
    QColor lastColor = rising ? kUp : kDown;
    auto lastLine = std::make_shared<HLine>("price-current-line", last, lastColor, 1);
    lastLine->dashes = {2, 3};
    o.layers.push_back(lastLine);
    Tag lastTag;
    lastTag.position = last;
    lastTag.text = QString::number(last, 'f', 2);
    lastTag.background = lastColor;
    lastTag.textColor = Qt::white;
    lastTag.font = bold;
    lastTag.thickness = 56;
    o.tags.push_back(lastTag);
    // Copied from the last-price tag to share its font and thickness; position, text and both
    // colours are then replaced.
    Tag pointerTag = lastTag;
    pointerTag.position = pointerPrice;
    pointerTag.text = QString::number(pointerPrice, 'f', 2);
    pointerTag.background = cs.primary;
    pointerTag.textColor = cs.onPrimary;
    o.tags.push_back(pointerTag);
    Tag timeTag;
    // On the bottom side the position is a candle index on the x axis, not a price.
    timeTag.side = Side::Bottom;
    timeTag.position = cross;
    timeTag.text = QStringLiteral("2024-03-18 14:30");
    timeTag.background = cs.primary;
    timeTag.textColor = cs.onPrimary;
    timeTag.font = bold;
    // Limits the tag to the plot's width, so on a very narrow chart it does not ask for more room
    // than there is.
    timeTag.length = std::min(views[0]->plotRect().width(), 132.0);
    o.tags.push_back(timeTag);
    views[0]->setOverlay(o);
    return g;
}

}  // namespace plottest
