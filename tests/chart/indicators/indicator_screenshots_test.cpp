// Screenshots for review: the price overlays drawn with the plot engine over 300 candles of a
// seeded random walk (the real klines fixture holds only ten), one panel per entry, in the
// chart's overlay colours and line styles. A marker at the bottom of a panel names the first
// index (or, for the lagging line, the last) at which a line has a value, so the warm-ups and
// the Ichimoku displacement can be read off the picture.
#include "chart/indicators/indicator_test_support.h"
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/trend_overlays.h"
#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_stack.h"
#include "plot/plot_view.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace indicators;
using namespace indicatortest;

namespace {

// Long enough for the slowest line to show: an average over 99 candles has its first value at
// candle 98. The zoomed TD panel also needs at least 90 candles, or its first index would turn
// negative.
constexpr int kShotCandles = 300;
constexpr std::uint64_t kShotSeed = 20240611;
constexpr int kShotWidth = 1600;
constexpr int kPanelHeight = 270;
constexpr double kMarkerScale = 1.2;  // the overlay line width of the wide layout
constexpr double kSmallFont = 11;     // the chart's small font size of the wide layout

const QColor kRising(0x4C, 0xAF, 0x50);
const QColor kFalling(0xEF, 0x53, 0x50);
const QColor kBollinger(0xBD, 0xBD, 0xBD);
const QColor kSarRole(0xE0, 0xE0, 0xE0);

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Returns -1 for a series without a value, an index that mark() drops because it lies before the
// first candle.
int firstPresent(const plot::Series &s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!plot::isAbsent(s[i]))
            return int(i);
    return -1;
}

int lastPresent(const plot::Series &s)
{
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping and an
    // empty series skips the loop.
    for (size_t i = s.size(); i-- > 0;)
        if (!plot::isAbsent(s[i]))
            return int(i);
    return -1;
}

// One price panel: grid, candles and overlay layers over the candles [first, last], with its
// title above the plot, candle numbers below it and prices on the right.
class OverlayPanel {
public:
    // A negative `last` stands for the last candle of the series, so the default shows everything
    // from `first` on.
    OverlayPanel(const CandleSeries &candles, QString title, int first = 0, int last = -1)
        : m_candles(candles), m_title(std::move(title)), m_first(first),
          m_last(last < 0 ? int(candles.close.size()) - 1 : last)
    {
    }

    // Values are indexed by candle number over the whole series, even in a zoomed panel. Those on
    // visible candles widen the price range.
    void line(const QString &name, const plot::Series &values, const QColor &color, double width = kMarkerScale,
              bool dashed = false)
    {
        auto layer = std::make_shared<plot::LineLayer>(name, values, color, width);
        if (dashed)
            layer->dashes = {4, 3};
        m_lines.push_back(layer);
        fit(values);
    }
    void fill(const QString &name, const plot::Series &a, const plot::Series &b, const QColor &color)
    {
        // A fill does not widen the price range, so its two edges have to be passed to line() as
        // well if they are to fit the panel.
        m_fills.push_back(std::make_shared<plot::FillBetween>(name, a, b, color));
    }
    // A dotted series: an invisible stroke with a filled circle at every point.
    void dots(const QString &name, const plot::Series &values, std::vector<QRgb> colors, const QColor &color,
              double radius)
    {
        auto layer = std::make_shared<plot::LineLayer>(name, values, Qt::transparent, 0);
        layer->stroke = false;
        layer->dotRadius = radius;
        // One colour per candle, in step with `values`, or an empty list where `color` is the only
        // one given.
        layer->pointColors = std::move(colors);
        layer->color = color;
        m_lines.push_back(layer);
        fit(values);
    }
    // A boxed candle number at the bottom of a dashed line through candle `index`.
    void mark(int index, const QColor &color)
    {
        // Covers the -1 of a line without values as well as candles left of a zoomed panel.
        if (index < m_first || index > m_last)
            return;
        const ui::ColorScheme &cs = ui::theme().colors();
        // The running number gives each mark of a panel its own layer name: mark-0, mark-1 and so
        // on.
        auto v = std::make_shared<plot::VLine>(QStringLiteral("mark-%1").arg(m_marks.size()), index,
                                               withAlpha(color, 0.8), 1);
        v->dashes = {3, 3};
        v->label = {QString::number(index), cs.surface, ui::theme().font(10, 600), color, 4, 2, 2};
        m_marks.push_back(v);
    }
    // Extra layers leave the price range alone, so adding one between two build() calls does not
    // move the bounds.
    void add(plot::LayerPtr layer) { m_extra.push_back(std::move(layer)); }
    // Widens the price range to take in `v`. It is also called directly to reserve room where no
    // line runs.
    void fitValue(double v)
    {
        m_lo = std::min(m_lo, v);
        m_hi = std::max(m_hi, v);
    }

    // Makes a new model on each call and leaves the panel unchanged, so a caller may build once to
    // learn the bounds, add a layer and build again. The models share the layer objects. The price
    // range spans the fitted values and the visible candles plus 6 % on each side: 100 to 200
    // becomes 94 to 206.
    plot::PlotModelPtr build() const
    {
        const ui::ColorScheme &cs = ui::theme().colors();
        const QFont font = ui::theme().font(10);
        // Naming m_first in a [=] lambda would capture the this pointer instead of the number, and
        // that pointer dangles once the panel goes out of scope.
        const int first = m_first, last = m_last;  // the label builders outlive the panel
        double lo = m_lo, hi = m_hi;
        for (int i = m_first; i <= m_last; ++i) {
            lo = std::min(lo, m_candles.low[size_t(i)]);
            hi = std::max(hi, m_candles.high[size_t(i)]);
        }
        const double pad = (hi - lo) * 0.06;
        auto model = std::make_shared<plot::PlotModel>();
        // Half a candle is added at each end so that the outer candles have a full slot: 300
        // candles give -0.5 to 299.5.
        model->bounds = {m_first - 0.5, m_last + 0.5, lo - pad, hi + pad};
        model->background = cs.surface;

        model->axes.top.shown = true;
        model->axes.top.reservedSize = 24;
        model->axes.top.title = {m_title, cs.onSurface, ui::theme().font(12, 600)};
        model->axes.right.shown = true;
        model->axes.right.reservedSize = 56;
        model->axes.right.labelGap = 6;
        model->axes.right.labels = [=](double v, const plot::AxisInfo &) {
            return plot::AxisLabel{QString::number(v, 'f', 1), cs.onSurfaceVariant, font};
        };
        model->axes.bottom.shown = true;
        model->axes.bottom.reservedSize = 20;
        // The full panel spans 299 and is labelled every 25 candles, the zoomed one spans 89 and
        // is labelled every 10.
        model->axes.bottom.interval = m_last - m_first > 150 ? 25 : 10;
        model->axes.bottom.labelsInsidePlot = true;
        model->axes.bottom.labels = [=](double v, const plot::AxisInfo &) {
            const int i = int(std::lround(v));
            // Only whole numbers of existing candles get a label. A position of -0.5 rounds to -1,
            // is half a candle off and stays blank.
            if (std::abs(v - i) > 1e-9 || i < first || i > last)
                return plot::AxisLabel{};
            return plot::AxisLabel{QString::number(i), cs.onSurfaceVariant, font};
        };

        // The layer list runs from grid, fills and candles through lines and extra layers to the
        // marks, whatever order the caller added them in.
        model->layers.push_back(std::make_shared<plot::GridSpec>("grid", withAlpha(cs.outlineVariant, 0.3), 0.8));
        for (const plot::LayerPtr &f : m_fills)
            model->layers.push_back(f);
        auto candles = std::make_shared<plot::CandleLayer>("candles", m_candles.open, m_candles.high, m_candles.low,
                                                           m_candles.close);
        candles->colorByDirection(withAlpha(kRising, 0.55), withAlpha(kFalling, 0.55));
        // The 56 is the width reserved for the right axis and must follow it. With 300 candles a
        // slot is 1544 / 300 = 5.15, the body 3.09 and the wick 0.93; with 90 candles the slot is
        // 17.16, the body 10.29 and the wick is capped at 1.2.
        const double slot = (kShotWidth - 56.0) / (m_last - m_first + 1);
        candles->bodyWidth = std::clamp(slot * 0.6, 1.5, 40.0);
        candles->wickWidth = std::clamp(0.3 * candles->bodyWidth, 0.7, 1.2);
        model->layers.push_back(candles);
        for (const plot::LayerPtr &l : m_lines)
            model->layers.push_back(l);
        for (const plot::LayerPtr &l : m_extra)
            model->layers.push_back(l);
        for (const plot::LayerPtr &m : m_marks)
            model->layers.push_back(m);
        return model;
    }

private:
    void fit(const plot::Series &values)
    {
        // Only visible candles count, so a peak left of a zoomed panel does not flatten it. The
        // second condition allows a series shorter than the candles.
        for (int i = m_first; i <= m_last && i < int(values.size()); ++i)
            if (!plot::isAbsent(values[size_t(i)]))
                fitValue(values[size_t(i)]);
    }

    // Held by reference and read again in build(), so the candles must outlive the panel.
    const CandleSeries &m_candles;
    QString m_title;
    int m_first, m_last;
    // Start values that the first fitted price replaces. If nothing was fitted, the candles
    // replace them in build().
    double m_lo = 1e300, m_hi = -1e300;
    std::vector<plot::LayerPtr> m_fills, m_lines, m_extra, m_marks;
};

// Upper, middle (dashed) and lower lines of a channel with their warm-up marks.
template<class Channel>
void channelLines(OverlayPanel &panel, const QString &name, const Channel &ch, const QColor &color, double width,
                  bool dashedMiddle)
{
    // Works for any type with the series upper, middle and lower. Drawing all three also fits the
    // whole channel into the price range.
    panel.line(name + "-upper", ch.upper, color, width);
    panel.line(name + "-middle", ch.middle, color, width, dashedMiddle);
    panel.line(name + "-lower", ch.lower, color, width);
    panel.mark(firstPresent(ch.middle), color);
    // The bands get a mark of their own only if they start at another candle than the middle line;
    // otherwise two boxes would lie on top of each other. The lower line is not checked
    // separately.
    if (firstPresent(ch.upper) != firstPresent(ch.middle))
        panel.mark(firstPresent(ch.upper), color);
}

// The candles and the cache that serves the overlays for them. The constructor hands the list to
// the cache, so the overlay functions can be called right away.
struct ShotCandles {
    std::shared_ptr<const CandleSeries> series;
    IndicatorCache cache;

    ShotCandles() : series(shared(toCandleSeries(testsupport::randomWalkCandles(kShotSeed, kShotCandles))))
    {
        cache.beginCandleList(series);
    }
};

std::unique_ptr<plot::PlotStack> stackOf(const std::vector<plot::PlotModelPtr> &models)
{
    auto stack = std::make_unique<plot::PlotStack>();
    // The height follows the number of panels: seven trend panels give 7 × 270 = 1890, four panels
    // give 1080.
    stack->resize(kShotWidth, kPanelHeight * int(models.size()));
    for (const plot::PlotModelPtr &m : models)
        stack->addPlot(m);
    return stack;
}

// Draws seven panels: MA, EMA, BOLL, BBI, KC, DC and Ichimoku. Each OverlayPanel lives only for
// its own block; what remains is the model that build() returned, so nothing in a model may refer
// back to the panel.
std::unique_ptr<plot::PlotStack> trendOverlayShot(ShotCandles &s)
{
    const CandleSeries &c = *s.series;
    std::vector<plot::PlotModelPtr> panels;

    const QColor maColors[] = {QColor(0xFF, 0xA7, 0x26), QColor(0x42, 0xA5, 0xF5), QColor(0xBA, 0x68, 0xC8)};
    const QColor emaColors[] = {kRising, QColor(0xF0, 0x62, 0x92), QColor(0x26, 0xC6, 0xDA)};
    for (const bool ema : {false, true}) {
        const SeriesList &lines = ema ? emaOverlay(s.cache) : maOverlay(s.cache);
        OverlayPanel p(c, ema ? QStringLiteral("EMA 7 / 25 / 99") : QStringLiteral("MA 7 / 25 / 99"));
        for (size_t j = 0; j < lines.size(); ++j) {
            // The remainder repeats the three colours, so a fourth line would take the first one
            // instead of reading past the array.
            const QColor color = (ema ? emaColors : maColors)[j % 3];
            p.line(QStringLiteral("line-%1").arg(j), lines[j], color);
            p.mark(firstPresent(lines[j]), color);
        }
        panels.push_back(p.build());
    }

    {
        const BollingerSeries &b = bollingerOverlay(s.cache);
        OverlayPanel p(c, QStringLiteral("BOLL 20, 2"));
        // The fill alone would not count for the price range; channelLines() below fits both of
        // its edges.
        p.fill("boll-fill", b.upper, b.lower, withAlpha(kBollinger, 0.07));
        // The width is 0.3 + 1.2 = 1.5, a little more than the other channels have, and the middle
        // line is solid.
        channelLines(p, "boll", b, kBollinger, 0.3 + kMarkerScale, false);
        panels.push_back(p.build());
    }
    {
        const QColor color(0xFF, 0xCA, 0x28);
        OverlayPanel p(c, QStringLiteral("BBI 3 / 6 / 12 / 24"));
        p.line("bbi", bbiOverlay(s.cache), color);
        p.mark(firstPresent(bbiOverlay(s.cache)), color);
        panels.push_back(p.build());
    }
    {
        OverlayPanel p(c, QStringLiteral("KC 20, 10, 2"));
        channelLines(p, "kc", keltnerOverlay(s.cache), QColor(0x79, 0x86, 0xCB), kMarkerScale, true);
        panels.push_back(p.build());
    }
    {
        OverlayPanel p(c, QStringLiteral("DC 20"));
        channelLines(p, "dc", donchianOverlay(s.cache), QColor(0x95, 0x75, 0xCD), kMarkerScale, true);
        panels.push_back(p.build());
    }
    {
        const IchimokuSeries &ich = ichimokuOverlay(s.cache);
        OverlayPanel p(c, QStringLiteral("Ichimoku 9, 26, 52, displacement 25"));
        // The spans are drawn whole (the price panel starts both where the later one does), so
        // that span A's own start after the displacement shows; the cloud fills where both are.
        const QColor tenkan(0x44, 0x8A, 0xFF);
        p.fill("ichimoku-cloud", ich.leadingSpanA, ich.leadingSpanB, withAlpha(kBollinger, 0.16));
        p.line("ichimoku-span-a", ich.leadingSpanA, kRising);
        p.line("ichimoku-span-b", ich.leadingSpanB, kFalling);
        p.line("ichimoku-conversion", ich.conversion, tenkan);
        p.line("ichimoku-base", ich.base, kFalling);
        p.line("ichimoku-lagging", ich.lagging, kRising);
        p.mark(firstPresent(ich.conversion), tenkan);
        p.mark(firstPresent(ich.base), kFalling);
        p.mark(firstPresent(ich.leadingSpanA), kRising);
        p.mark(firstPresent(ich.leadingSpanB), kFalling);
        p.mark(lastPresent(ich.lagging), kRising);
        panels.push_back(p.build());
    }
    return stackOf(panels);
}

// The count labels as the price panel places them: a box for 9 and 13, plain text otherwise.
std::shared_ptr<plot::ScatterLayer> tdLabels(const CandleSeries &c, const TdSequentialCounts &counts, bool showAll,
                                             int first, int last, double axisMax, double axisMin)
{
    // The layout depends on the visible candles, the font size and the axis bounds, so these must
    // be the ones of the panel that shows the labels. The maximum goes in before the minimum.
    const std::vector<PriceLabelPlacement> placed
        = layoutTdSequentialLabels(counts, c.high, c.low, showAll, first, last, kSmallFont, axisMax, axisMin);
    std::vector<plot::ScatterPoint> points;
    for (const PriceLabelPlacement &l : placed) {
        const bool buy = l.offsetY > 0;  // down counts stand below the low
        // The sign of the offset also picks the list: a positive one reads buyCounts, zero or a
        // negative one reads sellCounts.
        const int count = (buy ? counts.buyCounts : counts.sellCounts)[size_t(l.candleIndex)];
        // The painter gets the text width through `size` and the count through `tag`, so it needs
        // no access to the counts.
        points.push_back({double(l.candleIndex), l.price, QString::number(count), buy ? kFalling : kRising,
                          QPointF(l.offsetX, l.offsetY), l.width, count});
    }
    auto layer = std::make_shared<plot::ScatterLayer>("td-counts", points);
    const double h = 1.35 * kSmallFont;
    const QFont plain = ui::theme().font(kSmallFont, 500);
    const QFont strong = ui::theme().font(kSmallFont, 700);
    // Captures by copy, because the painter runs after this function has returned and its height
    // and fonts are gone.
    layer->painter = [=](QPainter &p, const plot::ScatterPoint &pt, const QPointF &pixel) {
        // The box is centred on the shifted point. With a width of 20 and a height of 1.35 × 11 =
        // 14.85 it starts 10 to the left and 7.425 above.
        const QRectF box(pixel + pt.offset - QPointF(pt.size / 2, h / 2), QSizeF(pt.size, h));
        const bool key = pt.tag == 9 || pt.tag == 13;
        // Saving and restoring keeps pen, brush and font of one label from reaching whatever is
        // painted next.
        p.save();
        if (key) {
            p.setPen(Qt::NoPen);
            p.setBrush(pt.color);
            p.drawRoundedRect(box, 3, 3);
            p.setPen(Qt::white);
            p.setFont(strong);
        } else {
            p.setPen(pt.color);
            p.setFont(plain);
        }
        p.drawText(box, Qt::AlignCenter, pt.text);
        p.restore();
    };
    return layer;
}

// Draws four panels: SAR, Supertrend and two views of the TD counts. The last two are built twice,
// because their labels depend on the finished axis bounds.
std::unique_ptr<plot::PlotStack> sarSupertrendTdShot(ShotCandles &s)
{
    const CandleSeries &c = *s.series;
    const int n = int(c.close.size());
    std::vector<plot::PlotModelPtr> panels;

    {
        const ParabolicSarSeries &sar = parabolicSarOverlay(s.cache);
        OverlayPanel p(c, QStringLiteral("SAR 0.02, 0.02, 0.2"));
        std::vector<QRgb> colors;
        // Adds an entry for every candle, also for those without a direction, which count as
        // falling; skipping them would shift the colours against the values.
        for (const std::optional<bool> &up : sar.isUp)
            colors.push_back((up && *up ? kRising : kFalling).rgba());
        p.dots("sar", sar.values, colors, kFalling, std::clamp(1.2 * kMarkerScale, 1.2, 2.6));
        p.mark(firstPresent(sar.values), kRising);
        panels.push_back(p.build());
    }
    {
        const SupertrendSeries &st = supertrendOverlay(s.cache);
        OverlayPanel p(c, QStringLiteral("Supertrend 10, 3 (dots at the flips)"));
        // One line per run of one direction; a run ends before a flip or an absent value.
        int start = -1;
        // Draws the run from `start` up to and including `end`, then marks it closed. Without an
        // open run it does nothing, so it may be called for each of several absent candles in a
        // row.
        auto endRun = [&](int end) {
            if (start < 0)
                return;
            // The run keeps the full length with absent values around it, so that its indexes
            // remain candle numbers.
            plot::Series run(size_t(n), plot::kAbsent);
            std::copy(st.line.begin() + start, st.line.begin() + end + 1, run.begin() + start);
            // The direction at the first candle stands for the whole run, as a flip would have
            // ended it.
            const bool up = st.isUp[size_t(start)].value_or(false);
            p.line(QStringLiteral("supertrend-%1").arg(start), run, up ? kRising : kFalling);
            start = -1;
        };
        plot::Series flips(size_t(n), plot::kAbsent);
        for (int i = 0; i < n; ++i) {
            if (plot::isAbsent(st.line[size_t(i)])) {
                endRun(i - 1);
                continue;
            }
            // The old run has to be closed before a new one opens. With a run open since candle 10
            // and a flip at 40, candles 10 to 39 become one line, `start` moves to 40 and candle
            // 40 gets a dot.
            if (start >= 0 && st.flipped[size_t(i)])
                endRun(i - 1);
            if (start < 0)
                start = i;
            if (st.flipped[size_t(i)])
                flips[size_t(i)] = st.line[size_t(i)];
        }
        // Draws the run that is still open at the last candle, which no flip or absent value has
        // ended.
        endRun(n - 1);
        p.dots("supertrend-flips", flips, {}, kSarRole, std::clamp(1.4 * kMarkerScale, 1.6, 3.0));
        p.mark(firstPresent(st.line), kRising);
        panels.push_back(p.build());
    }
    // TD counts over every candle (9 and 13 only), then zoomed in on the last 90 with every count.
    const TdSequentialCounts &td = tdSequentialOverlay(s.cache);
    for (const bool showAll : {false, true}) {
        // With 300 candles the zoomed panel starts at candle 210.
        const int first = showAll ? n - 90 : 0;
        OverlayPanel p(c, showAll ? QStringLiteral("TD Sequential, every count (the last 90 candles)")
                                  : QStringLiteral("TD Sequential, 9 and 13"),
                       first);
        // Room for a label below the lowest low and above the highest high, as the price panel leaves.
        double lo = 1e300, hi = -1e300;
        for (int i = first; i < n; ++i) {
            lo = std::min(lo, c.low[size_t(i)]);
            hi = std::max(hi, c.high[size_t(i)]);
        }
        // For prices from 100 to 200 this leaves 18 on each side, to which build() adds its own 6
        // % of the widened range.
        const double room = (hi - lo) * 0.18;
        p.fitValue(lo - room);
        p.fitValue(hi + room);
        // Built only for its bounds, which the label layout needs. Adding the labels does not
        // change the range, so the second build has the same bounds and the placement still fits.
        const plot::PlotModelPtr probe = p.build();
        p.add(tdLabels(c, td, showAll, first, n - 1, probe->bounds.maxY, probe->bounds.minY));
        panels.push_back(p.build());
    }
    return stackOf(panels);
}

} // namespace

// Runs each of the two stacks in both themes and saves the pictures. The checks cover the size and
// the background of each panel; whether the lines are right has to be seen in the picture.
class IndicatorScreenshotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme is shared by the whole program, so it is left dark whichever row ran last.
    void cleanupTestCase() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void screenshots_data()
    {
        QTest::addColumn<bool>("trend");  // else SAR, Supertrend and TD
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        QTest::newRow("trend light") << true << false << "indicators_trend_overlays_light";
        QTest::newRow("trend dark") << true << true << "indicators_trend_overlays_dark";
        QTest::newRow("sar light") << false << false << "indicators_sar_supertrend_td_light";
        QTest::newRow("sar dark") << false << true << "indicators_sar_supertrend_td_dark";
    }
    void screenshots()
    {
        QFETCH(bool, trend);
        QFETCH(bool, dark);
        QFETCH(QString, name);
        // Has to come before the panels are built, since they copy the theme's colours and fonts
        // into their models.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ShotCandles candles;
        const std::unique_ptr<plot::PlotStack> stack
            = trend ? trendOverlayShot(candles) : sarSupertrendTdShot(candles);
        const QString path = testsupport::saveScreenshot(stack.get(), name);
        // Reads the saved file back, so the checks apply to what was written. A file that cannot
        // be loaded gives a null image, whose size of 0 × 0 fails the comparison.
        const QImage shot(path);
        QCOMPARE(shot.size(), stack->size());
        for (plot::PlotView *view : stack->plots())
            QCOMPARE(shot.pixelColor(view->geometry().topLeft() + QPoint(1, 1)), ui::theme().colors().surface);
    }
};

QV_TEST_CLASS(IndicatorScreenshotsTest)
#include "indicator_screenshots_test.moc"
