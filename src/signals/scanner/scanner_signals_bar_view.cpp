/*
 * Turns scanner rows into a plot model of stacked bars and shows it in a widget with a sideways
 * scroll bar and a hover tooltip. New rows first fix the window of coins in view, then go as
 * target figures to a transition, whose frames are kept in m_shown and drawn through rebuild.
 * Scrolling, resizing and a change of palette or language rebuild from that same kept frame, so
 * they don't disturb a running transition. Positions on the plot count from the first coin in
 * view, so row and bar differ by m_first.
 */
#include "signals/scanner/scanner_signals_bar_view.h"

#include "l10n/catalogue.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "signals/scanner/scanner_signals_texts.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"
#include "widget_kit/charts/stacked_bars.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace sig {

namespace scanner_bar_parts {

// The three stacked figures of every row: bullish, bearish, and neutral with the uncounted samples.
std::vector<std::vector<double>> stackedFigures(const std::vector<ScannerSignalRow> &rows)
{
    // The outer index is the series and the inner one the row, the shape both the transition and
    // buildScannerBarModel work with. The order here must match the order of `codes` there, or the
    // colours land on the wrong figures.
    std::vector<std::vector<double>> values(3);
    for (auto &v : values)
        v.reserve(rows.size());
    for (const ScannerSignalRow &row : rows) {
        const ScannerDistribution d = scannerDistribution(row, 0);
        values[0].push_back(double(d.bullish));
        values[1].push_back(double(d.bearish));
        values[2].push_back(double(d.neutral));
    }
    return values;
}

// The plot keeps this much room below the bars for the captions: 42 for the sort "ALL", 14 more
// for the other sorts.
double captionHeight(const QString &sort)
{
    return sort == QLatin1String("ALL") ? 42 : 56;
}

} // namespace scanner_bar_parts

using namespace scanner_bar_parts;

int scannerBarsInView(int rowCount, double plotWidth)
{
    if (rowCount <= 0)
        return 0;
    // At least one bar is shown however narrow the plot: 300 px gives floor(300 / 72) = 4 bars, 50
    // px gives 0 and is raised to 1.
    const int fit = std::max(1, int(std::floor(plotWidth / kScannerBarMinSlot)));
    return std::min(rowCount, fit);
}

plot::PlotModelPtr buildScannerBarModel(const std::vector<ScannerSignalRow> &rows, int first, int count, const QString &sort,
                                        bool compact, const std::vector<std::vector<double>> *values)
{
    auto model = std::make_shared<plot::PlotModel>();
    // The scale is taken from all the rows, not just those in view, so the value axis stays put
    // while the user scrolls.
    const double top = double(scannerRowsScale(rows));
    const qint64 step = scannerAxisStep(qint64(top));
    // Bars sit at 0, 1, 2 and so on, with half a slot on either side: 4 bars span -0.5 to 3.5.
    // With no bars the range is still -0.5 to 0.5, so its width is never zero.
    model->bounds = {-0.5, std::max(count, 1) - 0.5, 0, top};
    widget_kit::ChartAxisOptions options;
    options.leftInterval = double(step);
    options.leftReserve = kScannerBarLeftAxis;
    options.rightReserve = 0;
    options.bottomReserve = captionHeight(sort);
    options.leftLabelsAtEnds = false;
    model->axes = widget_kit::buildRowAxes(count, std::max(count, 1), true, [](int) { return QString(); }, options, compact);
    model->layers.push_back(widget_kit::buildChartGridLine(QStringLiteral("scanner-signals-grid")));

    // The figures are computed here only when the caller gave none. `own` has to be a named local
    // because `figures` refers to it until the segments are filled.
    const std::vector<std::vector<double>> own = values ? std::vector<std::vector<double>>() : stackedFigures(rows);
    const std::vector<std::vector<double>> &figures = values ? *values : own;
    const char *codes[] = {"BULLISH", "BEARISH", "NEUTRAL"};
    std::vector<widget_kit::BarSegment> segments;
    for (int k = 0; k < 3; ++k) {
        widget_kit::BarSegment segment;
        segment.layerName = QStringLiteral("scanner-signals-") + QString::fromLatin1(codes[k]).toLower();
        segment.color = scannerTrendColor(QString::fromLatin1(codes[k]));
        segment.values.reserve(size_t(count));
        // `i` runs over rows, but the values are appended from 0, so row `first` becomes bar 0. A
        // figure that `values` does not hold counts as 0, which lets a frame with fewer rows than
        // `rows` be drawn without reading past its end.
        for (int i = first; i < first + count && i < int(rows.size()); ++i)
            segment.values.push_back(size_t(k) < figures.size() && size_t(i) < figures[size_t(k)].size() ? figures[size_t(k)][size_t(i)] : 0.0);
        segments.push_back(std::move(segment));
    }
    for (auto &layer : widget_kit::buildStackedBars(segments, ui::layoutScaled(compact, kScannerBarWidth)))
        model->layers.push_back(std::move(layer));

    // The captions under the bars: the sort's figures (bold, muted) over the coin.
    std::vector<std::pair<QStringList, QString>> captions;
    // Uses the same bounds as the segments above, so caption i belongs to bar i.
    for (int i = first; i < first + count && i < int(rows.size()); ++i)
        captions.push_back({scannerBarCaptionLines(rows[size_t(i)], sort), scannerBarBaseSymbol(rows[size_t(i)].symbol)});
    // The painter outlives this call, so it holds its own copy of the captions. Theme colours and
    // fonts are looked up at each paint instead of being stored.
    auto layer = std::make_shared<plot::CustomLayer>(
        QStringLiteral("scanner-signals-captions"), [captions, compact](QPainter &p, const plot::CoordinateMap &map) {
            const ui::ColorScheme &colors = ui::theme().colors();
            const QFont lineFont = ui::theme().font(compact ? 10 : 12, QFont::Bold);
            const QFont coinFont = ui::theme().font(ui::scaledFontSize(compact, 10));
            const QRectF plotRect = map.plotRect();
            // Each caption gets an equal share of the plot's width; the test avoids a division by
            // zero when there are no rows.
            const double slot = captions.empty() ? 0 : plotRect.width() / double(captions.size());
            for (size_t i = 0; i < captions.size(); ++i) {
                const double x = map.x(double(i));
                double y = plotRect.bottom() + 4;
                p.setFont(lineFont);
                p.setPen(colors.onSurfaceVariant);
                const double lineHeight = QFontMetricsF(lineFont).height();
                for (const QString &line : captions[i].first) {
                    p.drawText(QRectF(x - slot / 2, y, slot, lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
                    y += lineHeight;
                }
                p.setFont(coinFont);
                p.setPen(colors.onSurface);
                const QFontMetricsF metrics(coinFont);
                p.drawText(QRectF(x - slot / 2, y, slot, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                           metrics.elidedText(captions[i].second, Qt::ElideRight, slot));
            }
        });
    // The captions are drawn below the plot rectangle's bottom edge, so clipping to the plot would
    // cut them off.
    layer->clipToPlot = false;
    model->layers.push_back(std::move(layer));
    return model;
}

ScannerSignalsBarChart::ScannerSignalsBarChart(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_plot = ui::keyed(new plot::PlotView, QString::fromLatin1(kPlot));
    column->addWidget(m_plot, 1);
    m_scroll = new QScrollBar(Qt::Horizontal);
    m_scroll->setVisible(false);
    column->addWidget(m_scroll);
    // The scroll value is the index of the first coin in view. The tooltip is hidden because the
    // bar it described moves away from under it.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (value == m_first)
            return;
        m_first = value;
        if (m_tooltip)
            m_tooltip->hide();
        rebuild(m_shown.empty() ? nullptr : &m_shown);
    });
    connect(m_plot, &plot::PlotView::pointer, this, &ScannerSignalsBarChart::onPointer);
    // Keeps the delivered frame, so a later rebuild for another reason can draw the same figures
    // again.
    m_transition = new widget_kit::DataTransition(
        [this](const widget_kit::SeriesSet &values) {
            m_shown = values;
            rebuild(&m_shown);
        },
        this);
}

void ScannerSignalsBarChart::setRows(std::vector<ScannerSignalRow> rows, const QString &sort)
{
    m_rows = std::move(rows);
    m_sort = sort;
    if (m_tooltip)
        m_tooltip->hide();
    // The window must be settled before the target is set, because the frames are drawn with
    // m_first and m_count. A scroll position beyond the end of a shorter list is pulled back here.
    layoutWindow();
    m_transition->setTarget(stackedFigures(m_rows), isVisible());
}

void ScannerSignalsBarChart::layoutWindow()
{
    // Only the width right of the value axis holds bars. With an unscaled axis of 30, a width of
    // 330 leaves 300 px, so 4 of 10 coins are in view, 6 are hidden and m_first may run from 0 to
    // 6.
    const double plotWidth = std::max(0.0, double(width()) - ui::layoutScaled(this, kScannerBarLeftAxis));
    m_count = scannerBarsInView(int(m_rows.size()), plotWidth);
    const int hidden = std::max(0, int(m_rows.size()) - m_count);
    // Changing the range or value would otherwise run the scroll handler and rebuild halfway
    // through; callers of this method bring the model up to date themselves.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, hidden);
    m_scroll->setPageStep(std::max(1, m_count));
    m_scroll->setVisible(hidden > 0);
    m_first = std::clamp(m_first, 0, hidden);
    m_scroll->setValue(m_first);
}

void ScannerSignalsBarChart::rebuild(const std::vector<std::vector<double>> *values)
{
    m_plot->setModel(buildScannerBarModel(m_rows, m_first, m_count, m_sort, ui::isCompactLayout(this), values));
}

bool ScannerSignalsBarChart::hoverAt(const QPointF &pixel)
{
    const plot::CoordinateMap map = m_plot->coordinateMap();
    // Bars are centred on whole numbers, so rounding finds the nearest one. An invalid map gives
    // -1, which the test below treats as a miss.
    const int i = int(std::lround(map.isValid() ? map.chartX(pixel.x()) : -1.0));
    const int row = m_first + i;
    const double barWidth = ui::layoutScaled(this, kScannerBarWidth);
    if (i < 0 || i >= m_count || row >= int(m_rows.size())
        || !widget_kit::stackedBarHit(map, i, double(rowSampleTotal(m_rows[size_t(row)])), barWidth, kScannerBarHitMargin, pixel)) {
        if (m_tooltip)
            m_tooltip->hide();
        return false;
    }
    // The tooltip is created at the first hit, which is why the other methods test it for null.
    if (!m_tooltip)
        m_tooltip = new widget_kit::BarTooltip(QString::fromLatin1(kTooltip), m_plot);
    const double total = double(rowSampleTotal(m_rows[size_t(row)]));
    // Pixel y grows downwards, so the smaller of the two values is the upper end of the bar, where
    // the box is anchored.
    m_tooltip->showAt(scannerSignalTooltip(this, m_rows[size_t(row)]), QPointF(map.x(i), std::min(map.y(total), map.y(0))),
                      ui::isCompactLayout(this));
    return true;
}

void ScannerSignalsBarChart::onPointer(const plot::PointerEvent &event, const plot::HitResult &)
{
    if (!event.continuesInteraction()) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    hoverAt(event.position);
}

void ScannerSignalsBarChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int before = m_count;
    layoutWindow();
    // An unchanged count also means an unchanged scroll range and first coin, so the model still
    // holds.
    if (m_count != before)
        rebuild(m_shown.empty() ? nullptr : &m_shown);
}

void ScannerSignalsBarChart::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Segment colours are fixed when the model is built, so a repaint alone would keep the old
    // ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        rebuild(m_shown.empty() ? nullptr : &m_shown);
}

} // namespace sig
