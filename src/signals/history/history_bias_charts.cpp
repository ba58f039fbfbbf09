/*
 * Turns the held history rows into two plot models and keeps their widgets current. On refresh(),
 * takeRows() decides whether reply, layout or brightness changed; if so, the series values go to
 * the DataTransition, whose callback builds a model from the values it is given and sets it on the
 * plot. Colours and times come from the held rows, only the heights from the transition, so the
 * rows must be taken before the target is set. Pointer events run the other way: the timeline
 * stores its hovered row in the shared state, the breadth chart keeps its tooltip text itself.
 */
#include "signals/history/history_bias_charts.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/series_paint.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/history/macd_insights_view.h"
#include "signals/history/signal_history_state.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/stacked_bars.h"
#include "widget_kit/column_labels.h"

#include <QPainter>
#include <QFontMetricsF>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace sig {

namespace {

// Also serves as the radius of the dot that stands for a lone row, which is therefore 4.4 across.
constexpr double kTimelineWidth = 2.2;
constexpr double kAreaOpacity = 0.10;
constexpr double kBarHitMargin = 4;

// llround takes halves away from zero, so a score of 62.5 reads 63.
QString numberText(double v) { return QString::number(std::llround(v)); }

// The rows are captured by reference: the returned function may be called only while they exist,
// and only with an index inside them, as nothing is checked here.
HistoryRowTimestamp timestampsOf(const HistoryBiasRows &rows)
{
    return [&rows](int i) { return rows[size_t(i)].timestamp; };
}

// Strokes and fills of one trend colour.
struct TrendPaint {
    QRgb color = 0;
    std::vector<QPointF> points;
    // Where in points each run begins. Without it, two stretches of one colour would be joined by
    // a stroke across the differently coloured stretch between them.
    std::vector<int> runStarts;
    // The area's columns in device pixels, unlike points, which are in the map's coordinates.
    std::vector<plot::detail::ColumnInterval> columns;
};

// Finds the colour's entry by a linear search or appends one. Appending can reallocate the vector,
// so a returned reference holds only until the next call that brings a new colour.
TrendPaint &paintOf(std::vector<TrendPaint> &paints, QRgb color)
{
    for (TrendPaint &p : paints)
        if (p.color == color)
            return p;
    paints.push_back({color, {}, {}, {}});
    return paints.back();
}

// The confidence line and the area below it, both in the colour of the nearest row's trend: a
// colour run ends halfway to the next row, where the line is interpolated, so the colour
// switches sharply there. Each colour is stroked and filled on the device pixel grid in one go
// (a gradient pen or a translucent polygon would go through Qt's general stroker and filler).
void paintTimeline(QPainter &painter, const plot::CoordinateMap &map, const std::vector<double> &values,
                   const std::vector<QRgb> &colors)
{
    using namespace plot::detail;
    const int n = int(values.size());
    if (n == 0 || !map.isValid())
        return;
    const double dpr = painter.device()->devicePixelRatioF();
    const plot::IndexRange visible = map.visibleIndexRange(n);
    // The visible range is cut to rows that exist, so first and last can index values and colors
    // directly below.
    const int first = std::max(visible.first, 0), last = std::min(visible.last, n - 1);
    if (last < first)
        return;
    // One row gives no segment to stroke and no width to fill, so it is drawn as a dot.
    if (n == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(colors[0]));
        painter.drawEllipse(map.point(0, values[0]), kTimelineWidth, kTimelineWidth);
        return;
    }
    // Row i lies at pixel ax + bx * i. The area below uses the inverse, (pixel - ax) / bx, to get
    // from a pixel column back to a row.
    const double ax = map.x(0), bx = map.pxPerX();
    std::vector<TrendPaint> paints;
    // The line: one run per stretch of rows of one trend, reduced to the column envelope.
    std::vector<int> kept;
    for (int a = first; a <= last;) {
        int b = a;
        while (b + 1 <= last && colors[size_t(b + 1)] == colors[size_t(a)])
            ++b;
        TrendPaint &p = paintOf(paints, colors[size_t(a)]);
        p.runStarts.push_back(int(p.points.size()));
        // Neighbouring runs share this halfway point, so their strokes meet without a gap: with
        // values 40 and 60 in rows 1 and 2 and a colour change between them, one run ends and the
        // next starts at x 1.5, value 50. The tests are against 0 and n rather than first and
        // last, so at the edge of the view the line carries on towards the hidden row.
        if (a > 0)
            p.points.push_back(map.point(a - 0.5, (values[size_t(a - 1)] + values[size_t(a)]) / 2));
        kept.clear();
        appendColumnEnvelope(values.data(), a, b, ax, bx, dpr, kept);
        for (int i : kept)
            p.points.push_back(map.point(i, values[size_t(i)]));
        if (b + 1 < n)
            p.points.push_back(map.point(b + 0.5, (values[size_t(b)] + values[size_t(b + 1)]) / 2));
        a = b + 1;
    }
    // The area: a column from the line down to 0 per device pixel column between the first and
    // the last row.
    const QRectF plotRect = map.plotRect();
    const int rowMin = int(std::floor(plotRect.top() * dpr)), rowMax = int(std::ceil(plotRect.bottom() * dpr));
    // The ceiling is one past the last column, hence the - 1: a right edge at 100 with a ratio of
    // 2 gives column 199.
    const int colMin = int(std::floor(plotRect.left() * dpr)), colMax = int(std::ceil(plotRect.right() * dpr)) - 1;
    // The clamp works on the double, before the cast, because a value far outside a zoomed plot
    // could exceed the range of int.
    auto row = [&](double pixelY) { return int(std::clamp(std::round(pixelY * dpr), double(rowMin), double(rowMax))); };
    // Clamped like any other row: when 0 is scrolled out of the plot, the area ends at the plot's
    // edge instead.
    const int baseRow = row(map.y(0));
    // Goes by the centre of the column, so the area changes colour at the same halfway point as
    // the line. With ax 40, bx 10 and a ratio of 1, column 54 gives 1.45 and row 1, column 55
    // gives 1.55 and row 2.
    auto nearestRow = [&](int column) {
        return std::clamp(int(std::lround(((column + 0.5) / dpr - ax) / bx)), first, last);
    };
    // Adds one column between the line and the base row, under the colour of its nearest row.
    // atLeastOne keeps a column whose ends round to the same device row visible by making it one
    // row high, unless that would pass the plot's bottom.
    auto push = [&](int column, double hi, double lo, bool atLeastOne) {
        if (column < colMin || column > colMax)
            return;
        int top = std::min(row(map.y(hi)), baseRow), bottom = std::max(row(map.y(lo)), baseRow);
        if (atLeastOne && bottom == top && bottom < rowMax)
            ++bottom;
        if (bottom > top)
            paintOf(paints, colors[size_t(nearestRow(column))]).columns.push_back({column, top, bottom});
    };
    // With less than one device pixel per row, several rows share a column, and sampling at its
    // centre would miss peaks: 3000 rows on 1000 device pixels put about three in each. The spans
    // carry the column's high and low instead.
    if (bx * dpr < 1.0) {
        std::vector<ColumnSpan> spans;
        appendColumnSpans(values.data(), nullptr, 0, first, last, ax, bx, dpr, spans);
        for (const ColumnSpan &span : spans)
            push(span.column, span.hi, span.lo, true);
    } else {
        // c0 is the first column whose centre is not left of the first row, c1 the last whose
        // centre is not right of the last row, so nothing is extrapolated. With the first row at
        // 40 and the last at 140 and a ratio of 1, the columns are 40 to 139.
        const int c0 = std::max(colMin, int(std::ceil((ax + bx * first) * dpr - 0.5)));
        const int c1 = std::min(colMax, int(std::floor((ax + bx * last) * dpr - 0.5)));
        for (int c = c0; c <= c1; ++c) {
            const double at = ((c + 0.5) / dpr - ax) / bx;
            // k stops at last - 1 so that k + 1 is still a row, even if rounding puts the position
            // on the last row. When a single row is visible, k and k1 coincide and v is just its
            // value.
            const int k = std::clamp(int(std::floor(at)), first, std::max(first, last - 1));
            const int k1 = std::min(k + 1, last);
            // Linear between the two rows: values 40 and 60 at a quarter of the way give 45.
            const double v = values[size_t(k)] + (values[size_t(k1)] - values[size_t(k)]) * (at - k);
            push(c, v, v, false);
        }
    }
    std::vector<QRect> bandRows;
    // The fills are finished for every colour before the first line is stroked, so no translucent
    // area covers a line.
    for (const TrendPaint &p : paints) {
        QColor fill = QColor::fromRgba(p.color);
        fill.setAlphaF(float(kAreaOpacity));
        bandRows.clear();
        widget_kit::appendBaseBars(p.columns, baseRow, true, bandRows);
        widget_kit::appendBaseBars(p.columns, baseRow, false, bandRows);
        fillDeviceRects(painter, bandRows, fill, dpr);
    }
    for (const TrendPaint &p : paints)
        strokeRuns(painter, p.points, p.runStarts, {QColor::fromRgba(p.color), kTimelineWidth, {}, true}, dpr);
}

} // namespace

// Places a hard colour edge by giving two stops the same position, one in the old colour and one
// in the new. Trends are compared after parsing, so different texts of one direction make no edge.
GradientStops trendGradientStops(const QStringList &trends, const std::function<QColor(MacdDirectionBias)> &biasColor)
{
    GradientStops g;
    const int n = int(trends.size());
    if (n == 0) {
        const QColor c = biasColor(MacdDirectionBias::neutral);
        return {{c, c}, {0, 1}};
    }
    std::vector<MacdDirectionBias> b;
    b.reserve(size_t(n));
    for (const QString &t : trends)
        b.push_back(parseMacdDirection(std::optional<QString>(t)));
    // Returning here also keeps n - 1 from being a zero divisor below.
    if (n == 1) {
        const QColor c = biasColor(b[0]);
        return {{c, c}, {0, 1}};
    }
    g.colors.push_back(biasColor(b[0]));
    g.stops.push_back(0);
    for (int j = 0; j + 1 < n; ++j)
        if (b[size_t(j)] != b[size_t(j + 1)]) {
            // Halfway between rows j and j + 1 as a share of the whole width: with 5 trends and a
            // change after row 1, s is 1.5 / 4 = 0.375.
            const double s = (j + 0.5) / (n - 1);
            g.colors.push_back(biasColor(b[size_t(j)]));
            g.stops.push_back(s);
            g.colors.push_back(biasColor(b[size_t(j + 1)]));
            g.stops.push_back(s);
        }
    g.colors.push_back(biasColor(b.back()));
    g.stops.push_back(1);
    return g;
}

std::vector<double> timelineScores(const HistoryBiasRows &rows)
{
    std::vector<double> values;
    values.reserve(size_t(rows.size()));
    for (const HistoryBiasRow &r : rows)
        values.push_back(r.confidence);
    return values;
}

plot::PlotModelPtr buildTimelineModel(const HistoryBiasRows &rows, bool compact, const std::vector<double> *scores,
                                      const QString &timeZone)
{
    const int n = int(rows.size());
    auto model = std::make_shared<plot::PlotModel>();
    // The right bound is at least 1, because zero or one row would otherwise give a range of no
    // width.
    model->bounds = {0, double(std::max(n - 1, 1)), 0, 100};
    model->axes = buildHistoryAxisTitles(n, timestampsOf(rows), widget_kit::chartLabelStep(n), true, {}, compact, timeZone);
    const ui::ColorScheme &c = ui::theme().colors();
    model->layers.push_back(std::make_shared<plot::GridSpec>(QStringLiteral("timeline-grid"), c.outlineVariant, 1));
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<QRgb> colors(static_cast<size_t>(n));
    // Trends come in long runs: a row with the trend of the row before takes its colour.
    const std::optional<QString> *previousTrend = nullptr;
    QRgb previousColor = 0;
    for (int i = 0; i < n; ++i) {
        const HistoryBiasRow &row = rows[size_t(i)];
        // If scores is shorter than the rows, the remaining rows show their own confidence: 3
        // scores for 5 rows leave rows 3 and 4 as they are.
        values[size_t(i)] = scores && size_t(i) < scores->size() ? (*scores)[size_t(i)] : row.confidence;
        if (previousTrend && *previousTrend == row.trendText) {
            colors[size_t(i)] = previousColor;
            continue;
        }
        colors[size_t(i)] = macdBiasColor(parseMacdDirection(row.trendText)).rgba();
        previousTrend = &row.trendText;
        previousColor = colors[size_t(i)];
    }
    // values is copied because the hit test series below takes the original by move. The layer
    // owns both vectors and paints without reaching back to rows.
    auto line = std::make_shared<plot::CustomLayer>(
        QStringLiteral("timeline-confidence"),
        [values, colors = std::move(colors)](QPainter &painter, const plot::CoordinateMap &map) {
            paintTimeline(painter, map, values, colors);
        });
    model->layers.push_back(line);
    // An invisible series for the hit test.
    auto hits = std::make_shared<plot::LineLayer>(QStringLiteral("timeline-points"), std::move(values));
    hits->stroke = false;
    hits->isolatedDots = false;
    model->layers.push_back(hits);
    return model;
}

widget_kit::ReadoutLines timelineReadoutLines(const l10n::AppLocalizations &l, const HistoryBiasRow &row)
{
    // The colour is parsed from trendText exactly as in buildTimelineModel, so the direction's
    // name matches the line at that row.
    return {
        {{formatDirection(l, row.trend), macdBiasColor(parseMacdDirection(row.trendText)), 600},
         {QStringLiteral("  ") + numberText(row.confidence), {}, QFont::Normal}},
        {{widget_kit::columnLabel(nullptr, QStringLiteral("price")) + QLatin1Char(' ') + numtext::formatAmount(row.price)
              + QStringLiteral("  ") + widget_kit::columnLabel(nullptr, QStringLiteral("rsi")) + QLatin1Char(' ')
              + numtext::formatAmount(row.rsi),
          {}, QFont::Normal}},
        {{formatIndicatorTag(l, row.macdTag), {}, QFont::Normal}},
    };
}

HistoryRowsChart::HistoryRowsChart(SignalHistoryState &state, QWidget *parent) : QWidget(parent), m_state(state) {}

const HistoryBiasRows &HistoryRowsChart::rows() const
{
    // Gives callers a lasting object to refer to while no reply is held.
    static const HistoryBiasRows none;
    return m_held ? *m_held : none;
}

std::optional<bool> HistoryRowsChart::takeRows()
{
    const std::shared_ptr<const HistoryBiasRows> &data = m_state.biasRows();
    const bool compact = ui::isCompactLayout(this);
    // The address can stand for the reply because m_held keeps the previous rows alive until they
    // are replaced below, so a new reply cannot reuse their address. A null reply has a key too,
    // and the first call differs from the initially empty one.
    const QString key = QString::number(quintptr(data.get())) + QLatin1Char('|') + QString::number(int(compact))
                        + QLatin1Char('|') + QString::number(int(ui::theme().brightness()));
    if (key == m_builtKey)
        return std::nullopt;
    m_builtKey = key;
    // Must be worked out before m_builtFor is overwritten. A change of layout or brightness alone
    // yields false here, which the callers use to skip the animation.
    const bool newReply = data.get() != m_builtFor;
    m_builtFor = data.get();
    m_compact = compact;
    // Shared ownership keeps the rows in place for later model builds and pointer events, even
    // once the state has moved on to another reply.
    m_held = m_state.biasRows();
    m_frame->setInsets(ui::layoutScaled(compact, widget_kit::kChartLeftAxis), 0);
    return newReply;
}

SignalTimelineChart::SignalTimelineChart(SignalHistoryState &state, QWidget *parent) : HistoryRowsChart(state, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    widget_kit::ChartFrameParams params;
    params.transform = &state.timelineTransform();
    params.maxScale = [this] { return m_state.timelinePaging().maxScale; };
    params.panelKey = QStringLiteral("timeline-panel");
    params.pointerDown = [this](const plot::PointerEvent &e) { m_state.pointerDown(HistoryMode::timeline, e); };
    params.pointerMove = [this](const plot::PointerEvent &e, double dx) { m_state.pointerMove(HistoryMode::timeline, e, dx); };
    params.pointerUp = [this](const plot::PointerEvent &e) { m_state.pointerUp(HistoryMode::timeline, e); };
    params.onPointer = [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        // An event that does not continue the interaction clears the hover. Setting the index only
        // when it differs keeps moves within one row from reaching the state.
        const std::optional<int> index = e.continuesInteraction() ? widget_kit::chartHoverIndex(hit, int(rows().size())) : std::nullopt;
        if (index != m_state.timelinePaging().hoverIndex)
            m_state.setHoverIndex(HistoryMode::timeline, index);
    };
    m_frame = new widget_kit::ChartFrame(params);
    column->addWidget(m_frame);
    // Reads rows() and m_compact when it runs, so both must already be up to date. An empty set
    // makes the model fall back on the rows' own scores.
    m_transition = new widget_kit::DataTransition(
        [this](const widget_kit::SeriesSet &scores) {
            m_frame->plot()->setModel(buildTimelineModel(rows(), m_compact, scores.empty() ? nullptr : &scores.front(), m_state.timeZone()));
        },
        this);
    m_readout = new widget_kit::ChartReadout(QString::fromLatin1(kReadoutKey), false);
    m_frame->setOverlayReadout(m_readout, QPoint(int(widget_kit::kChartLeftAxis), 0));
    // Reports no width until the plot has been laid out, rather than a width of 0.
    m_state.setPanelWidth(HistoryMode::timeline, [this]() -> std::optional<double> {
        const double w = m_frame->plot()->width();
        return w > 0 ? std::optional<double>(w) : std::nullopt;
    });
}

// Unlike the breadth chart, this carries on when takeRows() finds nothing new, since hover and
// loading state can change while the rows stay the same.
void SignalTimelineChart::refresh()
{
    // A new reply moves from the scores shown; a new look shows at once.
    if (const std::optional<bool> newReply = takeRows())
        m_transition->setTarget({timelineScores(rows())}, *newReply && isVisible());
    const bool compact = m_compact;
    const HistoryBiasRows &rows = this->rows();
    const int n = int(rows.size());
    const std::optional<int> hover = m_state.timelinePaging().hoverIndex;
    plot::Overlay overlay;
    // The index comes from the state and may lie beyond the rows now held, so it is checked here
    // and again for the readout. Without a hover the empty overlay still gets set, which removes
    // the previous line.
    if (hover && *hover >= 0 && *hover < n)
        overlay.layers.push_back(widget_kit::chartHoverLine(*hover, historyRowTime(rows[size_t(*hover)].timestamp, m_state.timeZone()), compact));
    m_frame->plot()->setOverlay(overlay);
    m_frame->setLoadingOlder(m_state.timelinePaging().loadingOlder);
    // Falls back to the last row when none is hovered. With no rows r is -1 and the readout keeps
    // its lines.
    const int r = hover && *hover >= 0 && *hover < n ? *hover : n - 1;
    if (r >= 0)
        m_readout->setLines(timelineReadoutLines(l10n::catalogueOf(this), rows[size_t(r)]));
    m_frame->setOverlayReadout(m_readout, QPoint(int(widget_kit::kChartLeftAxis), 0));
}

// Bars narrow as rows are added, down to a floor: 18 rows give 13, 198 rows give 3, and more stay
// at 3.
double breadthBarWidth(int rowCount) { return std::max(3.0, 14.0 - rowCount / 18.0); }

std::vector<widget_kit::BarSegment> breadthSegments(const HistoryBiasRows &rows, const QColor &neutral)
{
    std::vector<widget_kit::BarSegment> segments{
        {QStringLiteral("breadth-bullish"), {}, macdBiasColor(MacdDirectionBias::bullish)},
        {QStringLiteral("breadth-neutral"), {}, neutral},
        {QStringLiteral("breadth-bearish"), {}, macdBiasColor(MacdDirectionBias::bearish)},
    };
    // The order bullish, neutral, bearish is shared with the counts that refresh() hands to the
    // transition; buildBreadthModel matches them by position alone.
    for (size_t k = 0; k < 3; ++k) {
        segments[k].values.reserve(size_t(rows.size()));
        for (const HistoryBiasRow &r : rows)
            segments[k].values.push_back(k == 0 ? r.bullish : k == 1 ? r.neutral : r.bearish);
    }
    return segments;
}

double breadthLargestTotal(const HistoryBiasRows &rows)
{
    // Starting at 1 keeps the vertical range from collapsing when there are no rows or all counts
    // are 0.
    double t = 1;
    for (const HistoryBiasRow &r : rows)
        t = std::max(t, r.breadthTotal());
    return t;
}

plot::PlotModelPtr buildBreadthModel(const HistoryBiasRows &rows, bool compact, const widget_kit::SeriesSet *counts,
                                     const QString &timeZone)
{
    const int n = int(rows.size());
    // Taken from the rows and not from counts, so the vertical scale stays put while the bars
    // move.
    const double total = breadthLargestTotal(rows);
    auto model = std::make_shared<plot::PlotModel>();
    // Half a row of room on both sides keeps the outer bars from being cut in the middle, and 15 %
    // is left above the tallest: a total of 40 gives a top of 46 and, below, an interval of 10.
    model->bounds = {-0.5, double(std::max(n - 1, 1)) + 0.5, 0, total * 1.15};
    widget_kit::ChartAxisOptions o;
    o.leftInterval = std::max(1.0, std::ceil(total / 4));
    o.rotated = true;
    model->axes = buildHistoryAxisTitles(n, timestampsOf(rows), widget_kit::chartLabelStep(n), true, o, compact, timeZone);
    const ui::ColorScheme &c = ui::theme().colors();
    model->layers.push_back(std::make_shared<plot::GridSpec>(QStringLiteral("breadth-grid"), c.outlineVariant, 1));
    model->layers.push_back(buildHistoryRotatedTimeLabels(n, timestampsOf(rows), widget_kit::chartLabelStep(n), compact, timeZone));
    const QColor neutral = settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(0xFF9E9E9E));
    std::vector<widget_kit::BarSegment> segments = breadthSegments(rows, neutral);
    if (counts)
        for (size_t k = 0; k < segments.size() && k < counts->size(); ++k)
            if ((*counts)[k].size() == segments[k].values.size())
                segments[k].values = (*counts)[k];
    for (auto &layer : widget_kit::buildStackedBars(segments, breadthBarWidth(n)))
        model->layers.push_back(std::move(layer));
    return model;
}

QString breadthTooltip(const l10n::AppLocalizations &l, const HistoryBiasRow &row, const QString &timeZone)
{
    auto rounded = [](double count) { return QString::number(std::llround(count)); };
    return historyRowTime(row.timestamp, timeZone) + QLatin1Char('\n') + l.shBreadthBullish()
           + QStringLiteral(": ") + rounded(row.bullish) + QStringLiteral("  ") + l.shBreadthNeutral() + QStringLiteral(": ")
           + rounded(row.neutral) + QLatin1Char('\n') + l.shBreadthBearish() + QStringLiteral(": ") + rounded(row.bearish);
}

bool breadthBarHit(const plot::CoordinateMap &map, const HistoryBiasRows &rows, int r, const QPointF &pixel)
{
    // The negative test comes first because the cast would turn -1 into a huge index. The width
    // comes from breadthBarWidth, as in the drawing, so the hit area follows the bars.
    if (r < 0 || size_t(r) >= rows.size() || !map.isValid())
        return false;
    const double total = rows[size_t(r)].breadthTotal();
    return widget_kit::stackedBarHit(map, r, total, breadthBarWidth(int(rows.size())), kBarHitMargin, pixel);
}

MarketBreadthChart::MarketBreadthChart(SignalHistoryState &state, QWidget *parent) : HistoryRowsChart(state, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    widget_kit::ChartFrameParams params;
    params.transform = &state.breadthTransform();
    params.maxScale = [] { return kBreadthMaxScale; };
    params.panelKey = QStringLiteral("breadth-panel");
    params.onPointer = [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        plot::PlotView *plot = m_frame->plot();
        // breadthBarHit also turns down an index outside the rows, which the row lookup further
        // down depends on.
        const bool over = e.continuesInteraction() && breadthBarHit(plot->coordinateMap(), rows(), hit.index, e.position);
        if (!over) {
            m_tip.clear();
            if (m_tooltip)
                m_tooltip->hide();
            return;
        }
        const HistoryBiasRow &row = rows()[size_t(hit.index)];
        m_tip = breadthTooltip(l10n::catalogueOf(this), row, m_state.timeZone());
        const plot::CoordinateMap map = plot->coordinateMap();
        const double total = row.breadthTotal();
        if (!m_tooltip)
            m_tooltip = new widget_kit::BarTooltip(QString::fromLatin1(kBreadthTooltipKey), plot);
        // Pixels grow downwards, so the smaller y is the upper end of the bar, and the tooltip is
        // anchored there.
        m_tooltip->showAt(m_tip, QPointF(map.x(hit.index), std::min(map.y(total), map.y(0))), ui::isCompactLayout(this));
    };
    m_frame = new widget_kit::ChartFrame(params);
    column->addWidget(m_frame);
    m_transition = new widget_kit::DataTransition(
        [this](const widget_kit::SeriesSet &counts) {
            m_frame->plot()->setModel(buildBreadthModel(rows(), m_compact, counts.empty() ? nullptr : &counts, m_state.timeZone()));
        },
        this);
}

void MarketBreadthChart::refresh()
{
    const std::optional<bool> newReply = takeRows();
    if (!newReply)
        return;
    // The tooltip describes a bar of the previous rows or look, so it goes before the new model
    // arrives.
    m_tip.clear();
    if (m_tooltip)
        m_tooltip->hide();
    widget_kit::SeriesSet counts;
    // Only the values are used, so an empty colour will do; the model builder picks the real ones.
    for (widget_kit::BarSegment &segment : breadthSegments(rows(), QColor()))
        counts.push_back(std::move(segment.values));
    m_transition->setTarget(std::move(counts), *newReply && isVisible());
}

} // namespace sig
