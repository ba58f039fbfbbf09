/*
 * Draws the price change and the open interest change of each row as two lines around zero, with
 * dots where the regime changes, a reading box, a legend and a horizontal scroll bar. The free
 * functions turn rows into ranges, texts and a plot model; PriceOiChartView holds the current rows
 * and decides when that model is built again. The row index is the x value, which ties axis
 * labels, markers, selection line and hit tests to the same row. Scrolling goes through the bar,
 * whose value sets the plot's transform. Pointer events go to the shared PriceOiWidgetState, and
 * refresh() reads the selection back from it.
 */
#include "analytics/price_oi/price_oi_chart.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_outcomes_view.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "settings/color_preferences.h"
#include "settings/widgets/widget_options.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace analytics {

namespace price_oi_chart_parts {

// Replaces the alpha the colour had; it does not multiply the two.
QColor chartAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// Rounds to whole pixels and stays at 1 or more, because Qt rejects a pixel size of 0: 10.4 gives
// 10, 0.3 gives 1.
QFont chartFont(double px, int weight = QFont::Normal)
{
    QFont f = ui::font(ui::TextRole::Caption);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The leftmost and rightmost pixels a reading line may take.
constexpr int kReadingInsetX = 6;
constexpr int kReadingInsetTop = 2;
constexpr int kReadingInsetBottom = 4;
// A factor on the font's own height. sizeHint() and paintEvent() must both use it, or the third
// line no longer fits the box.
constexpr double kReadingLineHeight = 1.3;
constexpr double kReadingOpacity = 0.72;
constexpr double kReadingFont = 10;

// A line swatch: 14 × 3 px, corners of 2 px.
class LegendLineSwatch : public QWidget {
public:
    explicit LegendLineSwatch(QColor color) : m_color(color)
    {
        setFixedSize(kPriceOiLegendSwatchWidth, kPriceOiLegendSwatchHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {m_color, QColor(), kPriceOiLegendSwatchRadius});
    }

private:
    QColor m_color;
};

// A wrapping row that asks for the height its lines take at its width (the rows around it lay it
// out by its minimum height).
class LegendFlow : public QWidget {
protected:
    // The height follows the width in both directions: a narrower row wraps and grows, a wider one
    // gives the room back. It is set only when it differs, so a resize that keeps the same lines
    // asks for no new layout.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (layout() && layout()->hasHeightForWidth()) {
            const int h = layout()->heightForWidth(width());
            if (h != minimumHeight())
                setMinimumHeight(h);
        }
    }
};

// Returns the item without a parent; the layout it is added to takes it over. The fixed horizontal
// policy keeps swatch and text together at their natural width, so the legend wraps between items.
QWidget *legendLineItem(const QColor &color, const QString &text)
{
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    row->addWidget(new LegendLineSwatch(color), 0, Qt::AlignVCenter);
    QLabel *label = ui::label(ui::TextRole::Caption, text);
    // Keeps a label text that contains markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 0, Qt::AlignVCenter);
    item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return item;
}

} // namespace price_oi_chart_parts

using namespace price_oi_chart_parts;

// Half the height of the value axis: the largest change of either series plus a fifth, so the
// peaks stay off the edge. Changes of 5 and -3 give 6. Starting from 1 gives 1.2 for no rows or
// flat ones, so the axis never collapses to zero height.
double priceOiChartRange(const QList<PriceOiRow> &rows)
{
    double largest = 1;
    for (const PriceOiRow &row : rows) {
        largest = std::max(largest, std::abs(row.priceChangePct));
        largest = std::max(largest, std::abs(row.oiChangePct));
    }
    return 1.2 * largest;
}

// Rows that would not fill the available width are spread over it; beyond that each row takes
// kPriceOiRowWidth and the chart scrolls.
double priceOiChartWidth(double available, int rowCount)
{
    return std::max(available, kPriceOiRowWidth * rowCount);
}

QString priceOiAxisPercent(double value)
{
    // The decimals are chosen before rounding: 2.5 keeps one, 12 gets none, and 9.96 still counts
    // as below 10 and is given one.
    return numtext::finiteFixed(value, std::abs(value) < 10 ? 1 : 0, QStringLiteral("%"));
}

QList<int> priceOiMarkerRows(const QList<PriceOiRow> &rows)
{
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].regimeChanged)
            out << i;
    return out;
}

// Falls back to the last row when nothing is selected or the selection is out of range: with 5
// rows, a selected 7 gives 4. With no rows the result is -1, so callers must rule that out first,
// as updateReading() does.
int priceOiReadingRow(std::optional<int> selected, int rowCount)
{
    return selected && *selected >= 0 && *selected < rowCount ? *selected : rowCount - 1;
}

// Series 0 is price and series 1 is open interest. The model builder and the data transition both
// rely on this order and on one value per row.
widget_kit::SeriesSet priceOiChartSeries(const QList<PriceOiRow> &rows)
{
    widget_kit::SeriesSet out(2);
    out[0].reserve(size_t(rows.size()));
    out[1].reserve(size_t(rows.size()));
    for (const PriceOiRow &row : rows) {
        out[0].push_back(row.priceChangePct);
        out[1].push_back(row.oiChangePct);
    }
    return out;
}

// An index outside the rows gives an empty text, so axis and overlay code may ask without checking
// first.
QString priceOiRowTime(const QList<PriceOiRow> &rows, int index, const QString &timeZone)
{
    if (index < 0 || index >= rows.size())
        return QString();
    return widget_kit::shortDateTimeText(rows[index].timestamp.value_or(QString()), timeZone);
}

// `shown` carries the values of a running transition. The value range still comes from `rows`, so
// the axis takes its final scale at once and only the lines and markers move.
plot::PlotModelPtr buildPriceOiChartModel(const QList<PriceOiRow> &rows, bool compact, const QString &timeZone,
                                          const widget_kit::SeriesSet *shown)
{
    auto model = std::make_shared<plot::PlotModel>();
    const int n = int(rows.size());
    const double a = priceOiChartRange(rows);
    // The x range is at least 1 wide, since a single row would otherwise span 0 to 0. The y range
    // is symmetric, which puts zero at mid-height.
    model->bounds = {0, double(std::max(n - 1, 1)), -a, a};
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor muted = c.onSurfaceVariant;

    widget_kit::ChartAxisOptions axes;
    // Half the range puts steps at both ends, halfway and at zero: a range of 6 gives -6, -3, 0, 3
    // and 6.
    axes.leftInterval = a / 2;
    axes.leftReserve = kPriceOiLeftAxis;
    axes.bottomReserve = kPriceOiBottomAxis;
    axes.leftText = [](double v) { return priceOiAxisPercent(v); };
    axes.leftLabelsAtEnds = true;
    axes.bottomLabelsInsidePlot = true;
    axes.bottomLabelGap = kPriceOiBottomLabelGap;
    model->axes = widget_kit::buildRowAxes(n, widget_kit::chartLabelStep(n), false,
                                           [&rows, &timeZone](int i) { return priceOiRowTime(rows, i, timeZone); }, axes, compact);

    auto grid = std::make_shared<plot::GridSpec>(QString::fromLatin1(kPriceOiGridLayer), chartAlpha(c.outlineVariant, kPriceOiGridOpacity),
                                                 kPriceOiGridWidth);
    model->layers.push_back(grid);

    // The given values are used only when both series have exactly one value per row. The markers
    // below index the price series by row, so a shorter set would be read past its end.
    widget_kit::SeriesSet values = shown && shown->size() == 2 && (*shown)[0].size() == size_t(n) && (*shown)[1].size() == size_t(n)
                                       ? *shown
                                       : priceOiChartSeries(rows);
    plot::Series price = std::move(values[0]), oi = std::move(values[1]);
    const QColor priceColor = settings::chartRoleColor(settings::ChartColor::PriceLine, QColor::fromRgba(kPriceOiPriceLineFallback));
    const QColor oiColor = settings::chartRoleColor(settings::ChartColor::OpenInterestLine, QColor::fromRgba(kPriceOiOiLineFallback));
    model->layers.push_back(std::make_shared<plot::LineLayer>(QString::fromLatin1(kPriceOiPriceLayer), price, priceColor, kPriceOiLineWidth));
    model->layers.push_back(std::make_shared<plot::LineLayer>(QString::fromLatin1(kPriceOiOiLayer), oi, oiColor, kPriceOiLineWidth));

    std::vector<plot::ScatterPoint> markers;
    // Markers take their height from the price values being drawn, not from the row, so they stay
    // on the line during a transition. The tag keeps the row index.
    for (int i : priceOiMarkerRows(rows)) {
        plot::ScatterPoint p;
        p.x = i;
        p.y = price[i];
        p.color = priceOiActionColor(rows[i].marketAction);
        p.tag = i;
        markers.push_back(p);
    }
    auto markerLayer = std::make_shared<plot::ScatterLayer>(QString::fromLatin1(kPriceOiMarkerLayer), std::move(markers));
    // Copied by value into the painter, which runs after this function has returned. A new theme
    // colour therefore shows only once the model is built again.
    const QColor ring = c.surface;
    markerLayer->painter = [ring](QPainter &painter, const plot::ScatterPoint &point, const QPointF &pixel) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, kPriceOiMarkerRing));
        painter.setBrush(point.color);
        painter.drawEllipse(pixel, kPriceOiMarkerRadius, kPriceOiMarkerRadius);
    };
    model->layers.push_back(markerLayer);

    model->layers.push_back(std::make_shared<plot::HLine>(QString::fromLatin1(kPriceOiZeroLayer), 0.0, muted, kPriceOiZeroWidth));
    return model;
}

QWidget *buildPriceOiChartLegend(const l10n::AppLocalizations &l)
{
    auto *legend = new LegendFlow;
    legend->setObjectName(QString::fromLatin1(kPriceOiLegendKey));
    // An explicit minimum overrides the width the flow layout would ask for, so the legend can be
    // squeezed and wraps instead of widening its parent.
    legend->setMinimumWidth(1);
    auto *flow = new ui::FlowLayout(legend, kPriceOiLegendGap, kPriceOiLegendLineGap);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(legendLineItem(settings::chartRoleColor(settings::ChartColor::PriceLine, QColor::fromRgba(kPriceOiPriceLineFallback)),
                                   l.poiPriceChange()));
    flow->addWidget(legendLineItem(
        settings::chartRoleColor(settings::ChartColor::OpenInterestLine, QColor::fromRgba(kPriceOiOiLineFallback)), l.poiOiChange()));
    // The null code stands for the neutral regime. It takes the neutral chart colour directly, and
    // a code without a condition text falls back to the neutral wording.
    const json::Value codes[] = {json::Value("NEW_LONGS"), json::Value("NEW_SHORTS"), json::Value("SHORT_COVERING"),
                                 json::Value("LONG_LIQUIDATION"), json::Value(nullptr)};
    for (const json::Value &code : codes) {
        const std::optional<QString> reading = marketActionConditionText(l, priceOiCode(&code));
        const QColor color = code.is_null() ? settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kPriceOiNeutralGrey))
                                            : priceOiActionColor(priceOiCode(&code));
        flow->addWidget(settings::legendDotItem(color, l.poiRegimeChange(reading.value_or(l.poiNeutral()))));
    }
    return legend;
}

PriceOiReadingLines priceOiReadingLines(const l10n::AppLocalizations &l, const PriceOiRow &row)
{
    PriceOiReadingLines lines;
    lines.changes = l.poiLabelled(l.poiPriceChange(), formatChangePct(row.priceChangePct)) + QStringLiteral("  ")
                    + l.poiLabelled(l.poiOiChange(), formatChangePct(row.oiChangePct));
    lines.action = priceOiActionLabel(l, row.marketAction);
    lines.actionColor = priceOiActionColor(row.marketAction);
    // Labelled with an empty value to get the prefix alone, because the value after it is drawn in
    // its own weight and colour.
    lines.cvdPrefix = l.poiLabelled(l.poiCvdConfirmation(), QString());
    // A row without CVD data shows a dash instead of a formatted direction.
    lines.cvd = row.cvdPresent ? sig::formatDirection(l, row.cvdDirection) : QStringLiteral("-");
    if (row.cvdConfirmed)
        lines.cvd += QStringLiteral(" ✓");
    lines.cvdColor = priceOiBiasColor(row.cvdCode);
    return lines;
}

PriceOiReadingBox::PriceOiReadingBox(QWidget *parent) : QWidget(parent)
{
    // The box lies over the plot; without this it would swallow the presses and moves meant for
    // the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QString::fromLatin1(PriceOiChartView::kReadingKey));
}

void PriceOiReadingBox::setLines(const PriceOiReadingLines &lines)
{
    m_lines = lines;
    // The wanted size depends on the texts, so the geometry is announced as changed along with the
    // repaint.
    updateGeometry();
    update();
}

// As wide as the widest of the three lines, where the third is the prefix in the base font plus
// the value in bold. A font height of 12 gives lines of 15.6, so three take 47 after rounding up,
// and the insets of 2 and 4 make 53. The fonts must match those of paintEvent(), or texts are cut
// short.
QSize PriceOiReadingBox::sizeHint() const
{
    const QFont base = chartFont(ui::scaledFontSize(this, kReadingFont));
    const QFont bold = chartFont(ui::scaledFontSize(this, kReadingFont), QFont::DemiBold);
    const QFontMetricsF fm(base), fb(bold);
    const double width = std::max({fm.horizontalAdvance(m_lines.changes), fb.horizontalAdvance(m_lines.action),
                                   fm.horizontalAdvance(m_lines.cvdPrefix) + fb.horizontalAdvance(m_lines.cvd)});
    const double line = fm.height() * kReadingLineHeight;
    return QSize(int(std::ceil(width)) + 2 * kReadingInsetX, int(std::ceil(3 * line)) + kReadingInsetTop + kReadingInsetBottom);
}

void PriceOiReadingBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ui::ColorScheme &c = ui::theme().colors();
    p.fillRect(rect(), chartAlpha(c.surface, kReadingOpacity));
    const QFont base = chartFont(ui::scaledFontSize(this, kReadingFont));
    const QFont bold = chartFont(ui::scaledFontSize(this, kReadingFont), QFont::DemiBold);
    const QFontMetricsF fm(base), fb(bold);
    const double line = fm.height() * kReadingLineHeight;
    const double width = std::max(0, this->width() - 2 * kReadingInsetX);
    double y = kReadingInsetTop;
    // Draws one line at the current y, shortened with an ellipsis to the room given, and returns
    // the width the shortened text took. The third line uses that width to start the value right
    // after its prefix.
    const auto draw = [&](const QFont &font, const QColor &color, const QString &text, double x, double room) {
        p.setFont(font);
        p.setPen(color);
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, room));
        p.drawText(QRectF(x, y, room, line), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return QFontMetricsF(font).horizontalAdvance(shown);
    };
    draw(base, c.onSurface, m_lines.changes, kReadingInsetX, width);
    y += line;
    draw(bold, m_lines.actionColor, m_lines.action, kReadingInsetX, width);
    y += line;
    const double used = draw(base, c.onSurface, m_lines.cvdPrefix, kReadingInsetX, width);
    // The value gets what the prefix left over; when that is nothing, the helper elides to a width
    // of 0.
    draw(bold, m_lines.cvdColor, m_lines.cvd, kReadingInsetX + used, width - used);
}

PriceOiChartView::PriceOiChartView(PriceOiWidgetState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kKey));
    setMinimumHeight(int(kPriceOiBottomAxis) * 3);
    m_transform = new plot::ViewTransform(this);
    // The plot stays as wide as the view: the scroll bar's position drives its transform.
    widget_kit::ChartFrameParams frame;
    frame.transform = m_transform;
    // The scroll bar alone sets the transform; zooming in the frame would compete with it.
    frame.zoomable = false;
    frame.ringCorner = Qt::BottomRightCorner;
    frame.onPointer = [this](const plot::PointerEvent &event, const plot::HitResult &) { handlePointer(event); };
    m_frame = new widget_kit::ChartFrame(std::move(frame), this);
    m_plot = m_frame->plot();
    // Each step of a transition builds a whole new model from m_rows and the values in between, so
    // m_rows must already hold the new rows when a target is set.
    m_transition = new widget_kit::DataTransition(
        [this](const widget_kit::SeriesSet &values) { m_plot->setModel(buildPriceOiChartModel(m_rows, m_compact, m_state.timeZone(), &values)); }, this);
    m_bar = ui::keyed(new QScrollBar(Qt::Horizontal, this), QString::fromLatin1(kScrollKey));
    m_bar->setFocusPolicy(Qt::StrongFocus);
    m_bar->setSingleStep(int(kPriceOiRowWidth));
    m_reading = new PriceOiReadingBox;
    // The reading's top is measured from this view, but the frame itself starts
    // kPriceOiChartInsetY lower, so that inset is taken off.
    m_frame->setOverlayWidget(m_reading, QPoint(0, kPriceOiReadingTop - kPriceOiChartInsetY), Qt::AlignRight);
    m_ring = ui::keyed(m_frame->ring(), QString::fromLatin1(kRingKey));
    // Dragging, keys, the wheel and jumpTo() all arrive here when they change the value. The plot
    // is moved first, then the state is told.
    connect(m_bar, &QScrollBar::valueChanged, this, [this] {
        updateTransform();
        m_state.onPriceOiChartScroll();
    });
    // Attached before the first refresh, which already asks the state to schedule a jump. The
    // state is held by reference and must outlive this view, whose destructor uses it too.
    m_state.attachChartScroll(this);
    refresh();
}

PriceOiChartView::~PriceOiChartView()
{
    // Another view may have attached itself in the meantime; clearing without this check would cut
    // that one off.
    if (m_state.chartScroll() == this)
        m_state.attachChartScroll(nullptr);
}

double PriceOiChartView::offset() const { return m_bar->value(); }
double PriceOiChartView::maxExtent() const { return m_bar->maximum(); }
// The bar clamps the value to its range, so an offset beyond the end lands on the last position.
void PriceOiChartView::jumpTo(double offset) { m_bar->setValue(int(std::lround(offset))); }

// The width the content would have if laid out in full, from which place() takes the view's width
// to get the scroll range.
double PriceOiChartView::contentWidth() const
{
    return priceOiChartWidth(width(), rowCount()) + kPriceOiChartInsetLeft + kPriceOiChartInsetRight;
}

void PriceOiChartView::refresh()
{
    const PriceOiAnalysis &analysis = m_state.analysis();
    // Only the identity of the analysis is compared, so new data must come as a new object; rows
    // changed in place would go unnoticed. The selection, the reading and the loading mark are
    // brought up to date on every call.
    if (analysis.get() != m_rowsFor) {
        m_rowsFor = analysis.get();
        m_rows = analysis ? analysis->rows : QList<PriceOiRow>();
        m_compact = ui::isCompactLayout(this);
        // A reply of as many rows moves to its values over 150 ms; another shows at once.
        m_transition->setTarget(priceOiChartSeries(m_rows), isVisible());
        // The same selected index may now mean another time. Clearing both fields makes
        // updateOverlay() build the line and its label again.
        m_shownSelection.reset();
        m_overlayBuilt = false;
        place();
    }
    updateOverlay();
    updateReading();
    m_frame->setLoadingOlder(m_state.loadingOlder());
    m_state.scheduleJumpToLatest();
}

// Order matters: the frame gets its place first, because the transform is computed from the plot's
// width, and the range is set before the transform reads the bar's maximum.
void PriceOiChartView::place()
{
    const int barHeight = m_bar->sizeHint().height();
    const int plotWidth = std::max(1, width() - kPriceOiChartInsetLeft - kPriceOiChartInsetRight);
    const int plotHeight = std::max(1, height() - 2 * kPriceOiChartInsetY - barHeight);
    m_frame->placeAt(QRect(kPriceOiChartInsetLeft, kPriceOiChartInsetY, plotWidth, plotHeight));
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    // Content of 1200 px in a view of 800 px gives a range of 0 to 400.
    const int extent = std::max(0, int(std::lround(contentWidth() - width())));
    {
        // A change of range is no scroll of the user's.
        const QSignalBlocker block(m_bar);
        m_bar->setRange(0, extent);
        m_bar->setPageStep(std::max(1, width()));
    }
    // A shorter range may have moved the bar's value while its signals were blocked, so the
    // transform is brought in line by hand.
    updateTransform();
}

// Stretches the plot to the full chart and shifts it left by the scroll position. With 300 px
// visible and a maximum of 600, the full plot is 900 and the scale 3; at value 600 the right edge
// maps to 3 × 300 - 600 = 300, so the last row sits at the visible edge.
void PriceOiChartView::updateTransform()
{
    const QRectF plotRect = m_plot->plotRect();
    const double visible = plotRect.width();
    // Before the first layout the plot may have no width, and the division below would fail.
    if (visible <= 0) {
        m_transform->setMatrix(plot::Matrix4::identity());
        return;
    }
    // The whole chart's plot is as much wider than the visible part as the content scrolls.
    const double full = visible + m_bar->maximum();
    m_transform->setMatrix(plot::Matrix4::scaleTranslate(full / visible, -m_bar->value()));
}

void PriceOiChartView::updateOverlay()
{
    const int n = rowCount();
    std::optional<int> selected = m_state.selectedRowIndex();
    // A selection left over from a longer list of rows counts as none.
    if (selected && (*selected < 0 || *selected >= n))
        selected.reset();
    // The flag is needed besides the comparison: after new rows both values may be empty, and
    // without it the old line would stay on the plot.
    if (m_overlayBuilt && selected == m_shownSelection)
        return;
    m_overlayBuilt = true;
    m_shownSelection = selected;
    plot::Overlay overlay;
    if (selected) {
        const ui::ColorScheme &c = ui::theme().colors();
        auto line = std::make_shared<plot::VLine>(QString::fromLatin1(kPriceOiSelectionLayer), double(*selected),
                                                  chartAlpha(c.onSurfaceVariant, kPriceOiSelectionOpacity), 1.0);
        line->dashes = {kPriceOiSelectionDash, kPriceOiSelectionDash};
        line->label.text = priceOiRowTime(m_rows, *selected, m_state.timeZone());
        line->label.color = c.onPrimary;
        line->label.background = c.primary;
        line->label.font = chartFont(ui::scaledFontSize(this, 10), QFont::DemiBold);
        overlay.layers.push_back(line);
    }
    m_plot->setOverlay(std::move(overlay));
}

void PriceOiChartView::updateReading()
{
    const int n = rowCount();
    m_reading->setVisible(n > 0);
    // Without rows the reading row would be -1, so the hidden box keeps its old lines.
    if (n == 0)
        return;
    const int row = priceOiReadingRow(m_state.selectedRowIndex(), n);
    m_reading->setLines(priceOiReadingLines(l10n::catalogueOf(this), m_rows[row]));
    // The box is right-aligned and its width changes with the texts, so it is placed again after
    // each change.
    m_frame->placeOverlays();
}

void PriceOiChartView::handlePointer(const plot::PointerEvent &event)
{
    using Kind = plot::PointerEvent::Kind;
    double dx = 0;
    // The sideways step since the previous event of the same interaction, worked out before that
    // position is overwritten: from x 120 to 112 gives -8. The first event has no predecessor and
    // gives 0.
    if (m_lastPointer && event.kind == Kind::Move)
        dx = event.position.x() - m_lastPointer->x();
    // Forgotten when the interaction ends, so the next press does not measure its step from where
    // the last one stopped.
    m_lastPointer = event.continuesInteraction() ? std::optional<QPointF>(event.position) : std::nullopt;
    switch (event.kind) {
    case Kind::Down:
        m_state.onChartPointerDown(event);
        break;
    case Kind::Move:
        m_state.onChartPointerMove(event, dx);
        break;
    case Kind::Up:
    case Kind::Cancel:
    case Kind::DragEnd:
    case Kind::LongPressEnd:
        m_state.onChartPointerUp(event);
        break;
    // Hover and exit are not passed on as presses, but they still go through the selection code
    // below.
    case Kind::Hover:
    case Kind::Exit:
        break;
    }
    // The selection lasts only as long as the interaction: lifting the finger clears it, and the
    // reading falls back to the last row.
    if (!event.continuesInteraction()) {
        m_state.selectChartRow(std::nullopt);
        return;
    }
    // Any height counts: the row under the pointer is selected wherever the pointer stands over it.
    const plot::HitResult hit = m_plot->hitTest(event.position, std::max(1, m_plot->height()) * 2.0);
    if (!hit.inside || hit.points.empty()) {
        m_state.selectChartRow(std::nullopt);
        return;
    }
    // The first hit decides the row; the clamp keeps its index within the rows held now.
    m_state.selectChartRow(std::clamp(hit.points.front().index, 0, std::max(0, rowCount() - 1)));
}

void PriceOiChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The axis room and label sizes follow the layout's compactness.
    if (ui::isCompactLayout(this) != m_compact) {
        m_compact = !m_compact;
        // Uses the values on screen rather than the final ones, so a resize during a transition
        // does not make the lines jump.
        m_plot->setModel(buildPriceOiChartModel(m_rows, m_compact, m_state.timeZone(), &m_transition->shown()));
    }
    // The width sets the plot's size and the scroll range, so both are worked out again before the
    // jump is scheduled.
    place();
    m_state.scheduleJumpToLatest();
}

// A wheel turn anywhere over the view reaches the bar, and the plot follows through its
// valueChanged signal like any other scroll.
void PriceOiChartView::wheelEvent(QWheelEvent *event)
{
    QApplication::sendEvent(m_bar, event);
}

} // namespace analytics
