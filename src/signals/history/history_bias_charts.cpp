#include "signals/history/history_bias_charts.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "plot/bar_layers.h"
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
#include "widget_kit/column_labels.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace sig {

namespace {

constexpr double kTimelineWidth = 2.2;
constexpr double kAreaOpacity = 0.10;
constexpr double kBarHitMargin = 4;

double readNumberOrZero(const json::Object &row, const char *key) { return json::number(row.if_contains(key)).value_or(0); }

QStringList trendsOf(const QList<const json::Object *> &rows)
{
    QStringList out;
    out.reserve(rows.size());
    for (const json::Object *r : rows)
        out << historyMemberText(*r, "trend");
    return out;
}

QString numberText(double v) { return QString::number(std::llround(v)); }

} // namespace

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
    if (n == 1) {
        const QColor c = biasColor(b[0]);
        return {{c, c}, {0, 1}};
    }
    g.colors.push_back(biasColor(b[0]));
    g.stops.push_back(0);
    for (int j = 0; j + 1 < n; ++j)
        if (b[size_t(j)] != b[size_t(j + 1)]) {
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

plot::PlotModelPtr buildTimelineModel(const QList<const json::Object *> &rows, bool compact)
{
    const int n = int(rows.size());
    auto model = std::make_shared<plot::PlotModel>();
    model->bounds = {0, double(std::max(n - 1, 1)), 0, 100};
    model->axes = buildHistoryAxisTitles(rows, historyLabelStep(n), true, {}, compact);
    const ui::ColorScheme &c = ui::theme().colors();
    model->layers.push_back(std::make_shared<plot::GridSpec>(QStringLiteral("timeline-grid"), c.outlineVariant, 1));
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = readNumberOrZero(*rows[i], "confidence_score");
    const GradientStops g = trendGradientStops(trendsOf(rows), macdBiasColor);
    auto line = std::make_shared<plot::CustomLayer>(
        QStringLiteral("timeline-confidence"), [values, g](QPainter &painter, const plot::CoordinateMap &map) {
            if (values.empty())
                return;
            const double dpr = painter.device()->devicePixelRatioF();
            const plot::IndexRange visible = map.visibleIndexRange(int(values.size()));
            const int first = std::max(visible.first, 0), last = std::min<int>(visible.last, int(values.size()) - 1);
            std::vector<int> kept;
            plot::detail::appendColumnEnvelope(values.data(), first, last, map.x(0), map.pxPerX(), dpr, kept);
            QPolygonF points;
            points.reserve(qsizetype(kept.size()));
            for (int i : kept)
                points << map.point(i, values[size_t(i)]);
            const double x0 = map.x(0), x1 = map.x(double(std::max<int>(int(values.size()) - 1, 1)));
            QLinearGradient stroke(x0, 0, x1, 0), fill(x0, 0, x1, 0);
            // A gradient keeps one colour per position: the second of a pair at the same stop goes
            // just after it, so the colour still switches sharply there.
            QGradientStops strokeStops, fillStops;
            for (size_t i = 0; i < g.stops.size(); ++i) {
                double at = g.stops[i];
                if (!strokeStops.isEmpty() && at <= strokeStops.back().first)
                    at = std::nextafter(strokeStops.back().first, 2.0);
                QColor f = g.colors[i];
                f.setAlphaF(float(kAreaOpacity));
                strokeStops.push_back({std::min(at, 1.0), g.colors[i]});
                fillStops.push_back({std::min(at, 1.0), f});
            }
            stroke.setStops(strokeStops);
            fill.setStops(fillStops);
            stroke.setSpread(QGradient::PadSpread);
            fill.setSpread(QGradient::PadSpread);
            if (points.size() == 1) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QBrush(stroke));
                painter.drawEllipse(points.front(), kTimelineWidth, kTimelineWidth);
                return;
            }
            QPolygonF area = points;
            const double base = map.y(0);
            area << QPointF(points.back().x(), base) << QPointF(points.front().x(), base);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(fill));
            painter.drawPolygon(area);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QBrush(stroke), kTimelineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(points);
        });
    model->layers.push_back(line);
    // An invisible series for the hit test.
    auto hits = std::make_shared<plot::ScatterLayer>(QStringLiteral("timeline-points"));
    hits->points.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        hits->points.push_back({double(i), values[size_t(i)], QString(), Qt::transparent});
    hits->painter = [](QPainter &, const plot::ScatterPoint &, const QPointF &) {};
    model->layers.push_back(hits);
    return model;
}

ReadoutLines timelineReadoutLines(const l10n::AppLocalizations &l, const json::Object &row)
{
    const json::Value *trend = row.if_contains("trend");
    return {
        {{formatDirection(l, SignalValue(trend)), macdBiasColor(parseMacdDirection(trend)), 600},
         {QStringLiteral("  ") + numberText(readNumberOrZero(row, "confidence_score")), {}, QFont::Normal}},
        {{widget_kit::columnLabel(nullptr, QStringLiteral("price")) + QLatin1Char(' ')
              + numtext::formatAmount(json::number(row.if_contains("price")).value_or(0)) + QStringLiteral("  ")
              + widget_kit::columnLabel(nullptr, QStringLiteral("rsi")) + QLatin1Char(' ')
              + numtext::formatAmount(json::number(row.if_contains("rsi_value")).value_or(0)),
          {}, QFont::Normal}},
        {{formatIndicatorTag(l, SignalValue(row.if_contains("macd_tag"))), {}, QFont::Normal}},
    };
}

SignalTimelineChart::SignalTimelineChart(SignalHistoryState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    HistoryFrameParams params;
    params.transform = &state.timelineTransform();
    params.maxScale = [this] { return m_state.timelinePaging().maxScale; };
    params.panelKey = QStringLiteral("timeline-panel");
    params.pointerDown = [this](const plot::PointerEvent &e) { m_state.pointerDown(HistoryMode::timeline, e); };
    params.pointerMove = [this](const plot::PointerEvent &e, double dx) { m_state.pointerMove(HistoryMode::timeline, e, dx); };
    params.pointerUp = [this](const plot::PointerEvent &e) { m_state.pointerUp(HistoryMode::timeline, e); };
    params.onPointer = [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        const std::optional<int> index = e.continuesInteraction() ? historyHoverIndex(hit, int(m_rows.size())) : std::nullopt;
        if (index != m_state.timelinePaging().hoverIndex)
            m_state.setHoverIndex(HistoryMode::timeline, index);
    };
    m_frame = new HistoryChartFrame(params);
    column->addWidget(m_frame);
    m_readout = new HistoryReadout(QString::fromLatin1(kReadoutKey), false);
    m_frame->setOverlayReadout(m_readout, QPoint(int(kHistoryLeftAxis), 0));
    m_state.setPanelWidth(HistoryMode::timeline, [this]() -> std::optional<double> {
        const double w = m_frame->plot()->width();
        return w > 0 ? std::optional<double>(w) : std::nullopt;
    });
}

void SignalTimelineChart::refresh()
{
    const HeldHistory &data = m_state.data();
    const bool compact = ui::isCompactLayout(this);
    const QString key = QString::number(quintptr(data.get())) + QLatin1Char('|') + QString::number(int(compact))
                        + QLatin1Char('|') + QString::number(int(ui::theme().brightness()));
    if (key != m_builtKey) {
        m_builtKey = key;
        m_rows = data ? historyRecordList(data->if_contains("data")) : QList<const json::Object *>();
        m_frame->setInsets(ui::layoutScaled(compact, kHistoryLeftAxis), 0);
        m_frame->plot()->setModel(buildTimelineModel(m_rows, compact));
    }
    const int n = int(m_rows.size());
    const std::optional<int> hover = m_state.timelinePaging().hoverIndex;
    plot::Overlay overlay;
    if (hover && *hover >= 0 && *hover < n)
        overlay.layers.push_back(historyHoverLine(*hover, historyMemberText(*m_rows[*hover], "timestamp"), compact));
    m_frame->plot()->setOverlay(overlay);
    m_frame->setLoadingOlder(m_state.timelinePaging().loadingOlder);
    const int r = hover && *hover >= 0 && *hover < n ? *hover : n - 1;
    if (r >= 0)
        m_readout->setLines(timelineReadoutLines(l10n::catalogueOf(this), *m_rows[r]));
    m_frame->setOverlayReadout(m_readout, QPoint(int(kHistoryLeftAxis), 0));
}

double breadthBarWidth(int rowCount) { return std::max(3.0, 14.0 - rowCount / 18.0); }

double breadthLargestTotal(const QList<const json::Object *> &rows)
{
    double t = 1;
    for (const json::Object *r : rows)
        t = std::max(t, readNumberOrZero(*r, "bullish") + readNumberOrZero(*r, "neutral") + readNumberOrZero(*r, "bearish"));
    return t;
}

plot::PlotModelPtr buildBreadthModel(const QList<const json::Object *> &rows, bool compact)
{
    const int n = int(rows.size());
    const double total = breadthLargestTotal(rows);
    auto model = std::make_shared<plot::PlotModel>();
    model->bounds = {-0.5, double(std::max(n - 1, 1)) + 0.5, 0, total * 1.15};
    HistoryAxisOptions o;
    o.leftInterval = std::max(1.0, std::ceil(total / 4));
    o.rotated = true;
    model->axes = buildHistoryAxisTitles(rows, historyLabelStep(n), true, o, compact);
    const ui::ColorScheme &c = ui::theme().colors();
    model->layers.push_back(std::make_shared<plot::GridSpec>(QStringLiteral("breadth-grid"), c.outlineVariant, 1));
    plot::Series bull(static_cast<size_t>(n)), mid(static_cast<size_t>(n)), all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double b = readNumberOrZero(*rows[i], "bullish"), u = readNumberOrZero(*rows[i], "neutral"),
                     d = readNumberOrZero(*rows[i], "bearish");
        bull[size_t(i)] = b;
        mid[size_t(i)] = b + u;
        all[size_t(i)] = b + u + d;
    }
    const double width = breadthBarWidth(n);
    const QColor neutral = settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(0xFF9E9E9E));
    model->layers.push_back(std::make_shared<plot::BarLayer>(QStringLiteral("breadth-bearish"), all, macdBiasColor(MacdDirectionBias::bearish), width));
    model->layers.push_back(std::make_shared<plot::BarLayer>(QStringLiteral("breadth-neutral"), mid, neutral, width));
    model->layers.push_back(std::make_shared<plot::BarLayer>(QStringLiteral("breadth-bullish"), bull, macdBiasColor(MacdDirectionBias::bullish), width));
    return model;
}

QString breadthTooltip(const l10n::AppLocalizations &l, const json::Object &row)
{
    auto rounded = [&](const char *key) { return QString::number(std::llround(readNumberOrZero(row, key))); };
    return widget_kit::shortDateTimeText(historyMemberText(row, "timestamp")) + QLatin1Char('\n') + l.shBreadthBullish()
           + QStringLiteral(": ") + rounded("bullish") + QStringLiteral("  ") + l.shBreadthNeutral() + QStringLiteral(": ")
           + rounded("neutral") + QLatin1Char('\n') + l.shBreadthBearish() + QStringLiteral(": ") + rounded("bearish");
}

bool breadthBarHit(const plot::CoordinateMap &map, const QList<const json::Object *> &rows, int r, const QPointF &pixel)
{
    if (r < 0 || r >= rows.size() || !map.isValid())
        return false;
    const double half = breadthBarWidth(int(rows.size())) / 2 + kBarHitMargin;
    const double total = readNumberOrZero(*rows[r], "bullish") + readNumberOrZero(*rows[r], "neutral")
                         + readNumberOrZero(*rows[r], "bearish");
    const double x = map.x(r);
    const double top = std::min(map.y(total), map.y(0)) - kBarHitMargin, bottom = map.y(0) + kBarHitMargin;
    return pixel.x() >= x - half && pixel.x() <= x + half && pixel.y() >= top && pixel.y() <= bottom;
}

MarketBreadthChart::MarketBreadthChart(SignalHistoryState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    HistoryFrameParams params;
    params.transform = &state.breadthTransform();
    params.maxScale = [] { return kBreadthMaxScale; };
    params.panelKey = QStringLiteral("breadth-panel");
    params.onPointer = [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        plot::PlotView *plot = m_frame->plot();
        const bool over = e.continuesInteraction() && breadthBarHit(plot->coordinateMap(), m_rows, hit.index, e.position);
        if (!over) {
            if (!m_tip.isEmpty())
                QToolTip::hideText();
            m_tip.clear();
            return;
        }
        m_tip = breadthTooltip(l10n::catalogueOf(this), *m_rows[hit.index]);
        const plot::CoordinateMap map = plot->coordinateMap();
        const QPoint at(int(map.x(hit.index)), int(map.y(readNumberOrZero(*m_rows[hit.index], "bullish"))));
        QToolTip::showText(plot->mapToGlobal(at), m_tip, plot, plot->rect());
    };
    m_frame = new HistoryChartFrame(params);
    column->addWidget(m_frame);
}

void MarketBreadthChart::refresh()
{
    const HeldHistory &data = m_state.data();
    const bool compact = ui::isCompactLayout(this);
    const QString key = QString::number(quintptr(data.get())) + QLatin1Char('|') + QString::number(int(compact))
                        + QLatin1Char('|') + QString::number(int(ui::theme().brightness()));
    if (key == m_builtKey)
        return;
    m_builtKey = key;
    m_rows = data ? historyRecordList(data->if_contains("data")) : QList<const json::Object *>();
    m_frame->setInsets(ui::layoutScaled(compact, kHistoryLeftAxis), 0);
    m_frame->plot()->setModel(buildBreadthModel(m_rows, compact));
}

} // namespace sig
