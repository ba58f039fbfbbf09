/*
 * Turns an indicator spec into a plot model and runs the widget that shows it under the price
 * chart. A new spec takes the cheapest path that fits: header only, last point written into the
 * built layers, or a new model, chosen by comparing it with the spec in use. Pointer events over
 * the plot set the crosshair in the chart state and the value tag shared between panels. The
 * crosshair and the tag are drawn apart from the model, so moving them needs no new build. The
 * layer handles kept from a build must belong to the model on show.
 */
#include "chart/panels/indicator_panel.h"

#include "chart/model/chart_page_layout.h"
#include "chart/price_panel/candle_layer.h"
#include "chart/price_panel/chart_axes.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/pointer_event.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chart {

namespace {

// Stands in for a side of zero whose fill colour the spec leaves unset.
const QColor kIndicatorZeroFillDefault = QColor(0x60, 0x7D, 0x8B, 128);

// Scales the alpha the colour already has: a colour at 0.5 with a factor of 0.2 ends at 0.1.
QColor indicatorWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Joins the fixed prefix, the panel id and the suffix: id "abc" with "-panel" gives
// "price-abc-panel". The constructor and applyHeader() use these as object names.
QString indicatorKey(const QString &id, const char *suffix)
{
    return QStringLiteral("price-") + id + QString::fromLatin1(suffix);
}

} // namespace

QString indicatorPanelKey(const QString &panelId) { return indicatorKey(panelId, "-panel"); }
QString indicatorReadingKey(const QString &panelId) { return indicatorKey(panelId, "-reading"); }
QString indicatorConditionKey(const QString &panelId) { return indicatorKey(panelId, "-condition"); }
QString indicatorChartKey(const QString &panelId) { return indicatorKey(panelId, "-chart"); }
QString indicatorPointerTagKey(const QString &panelId) { return indicatorKey(panelId, "-pointer-tag"); }
QString indicatorLegendKey(const QString &panelId) { return indicatorKey(panelId, "-hint"); }

// Grows with the line but has a floor: width 1 gives 2.5, width 2 gives 3.2.
double isolatedPointRadius(double lineWidth) { return std::max(1.6 * lineWidth, 2.5); }

// A finite value without a finite neighbour, which a line alone cannot show because it has nothing
// to connect to. The series ends count as missing neighbours, so the value of a one-point series
// is isolated.
bool isIsolatedPoint(const plot::Series &values, int index)
{
    const int n = int(values.size());
    if (index < 0 || index >= n || !std::isfinite(values[size_t(index)]))
        return false;
    const bool before = index > 0 && std::isfinite(values[size_t(index - 1)]);
    const bool after = index + 1 < n && std::isfinite(values[size_t(index + 1)]);
    return !before && !after;
}

// Replaces NaN and infinities by the plot's absent marker and keeps the length, so a value's index
// still equals its candle's index.
plot::Series finiteOrAbsent(const plot::Series &values)
{
    plot::Series out(values);
    for (double &v : out)
        if (!std::isfinite(v))
            v = plot::kAbsent;
    return out;
}

QString referenceLineLabel(double value, const std::function<std::optional<QString>(double)> &formatter)
{
    if (formatter)
        if (std::optional<QString> text = formatter(value))
            return *text;
    // Without a formatter, or when it declines by returning nothing, the label is the value cut
    // toward zero: 1.9 reads "1" and -0.5 reads "0".
    return QString::number(static_cast<long long>(std::trunc(value)));
}

// True for values in the top fifth of the range. With bounds 0 and 100, 85 leaves 15 above it,
// less than 20, so the result is true; 75 leaves 25 and gives false.
bool referenceLabelBelow(double value, double minValue, double maxValue)
{
    return maxValue - value < 0.2 * (maxValue - minValue);
}

// An index outside the series and a non-finite value both read as a dash, so callers may pass an
// index such as -1 unchecked.
QString indicatorReadingValue(const plot::Series &values, int index, const std::function<QString(double)> &formatter)
{
    if (index < 0 || size_t(index) >= values.size() || !std::isfinite(values[size_t(index)]))
        return QStringLiteral("\u2014");
    const double v = values[size_t(index)];
    return formatter ? formatter(v) : QString::number(v, 'f', 2);
}

// The row starts with the title in an invalid colour, meaning no colour of its own, followed by
// one "label: value" part per series label.
ReadoutRow indicatorHeaderRow(const IndicatorPanelSpec &spec, int readoutIndex)
{
    ReadoutRow row{{spec.title, QColor()}};
    const IndicatorPanelOptions &o = spec.options;
    for (int j = 0; j < o.seriesLabels.size(); ++j) {
        const plot::Series empty;
        // A label without a matching series still gets its part, which reads as a dash through the
        // empty series.
        const plot::Series &values = size_t(j) < spec.seriesValues.size() ? spec.seriesValues[size_t(j)] : empty;
        const QColor color = size_t(j) < spec.seriesColors.size() ? spec.seriesColors[size_t(j)] : QColor();
        row.push_back({o.seriesLabels[j] + QStringLiteral(": ") + indicatorReadingValue(values, readoutIndex, o.readingFormatter),
                       color});
    }
    // The suffix joins the last part, which is the title when there are no series labels.
    row.back().text += o.readingSuffix;
    return row;
}

namespace {

// Compares bytes instead of numbers because NaN never equals itself, so a series with gaps would
// otherwise always look changed. Values equal as numbers but not in bits, such as 0.0 and -0.0,
// count as different, which costs no more than an extra update.
bool sameBits(const plot::Series &a, const plot::Series &b)
{
    return &a == &b
           || (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0));
}

} // namespace

namespace {

// Whether `a` and `b` draw the same plot but for their series' values.
bool samePlotBesidesSeries(const IndicatorPanelSpec &a, const IndicatorPanelSpec &b)
{
    const IndicatorPanelOptions &x = a.options;
    const IndicatorPanelOptions &y = b.options;
    if (a.panelId != b.panelId || a.candleCount != b.candleCount || a.minValue != b.minValue
        || a.maxValue != b.maxValue || a.seriesColors != b.seriesColors || a.seriesValues.size() != b.seriesValues.size())
        return false;
    // Function objects cannot be compared, so for valueFormatter the test covers just whether one
    // is set. A formatter that gives other text for the same value goes unnoticed here.
    if (x.lineWidth != y.lineWidth || x.barSeriesCount != y.barSeriesCount || x.barBase != y.barBase
        || x.stepLines != y.stepLines || x.referenceLines != y.referenceLines || x.valueInterval != y.valueInterval
        || x.showGrid != y.showGrid || x.isolatedDots != y.isolatedDots || x.zeroFill.has_value() != y.zeroFill.has_value()
        || x.extraSeries != y.extraSeries || x.candleBands.size() != y.candleBands.size()
        || bool(x.valueFormatter) != bool(y.valueFormatter))
        return false;
    if (x.zeroFill && (x.zeroFill->aboveZeroColor != y.zeroFill->aboveZeroColor
                       || x.zeroFill->belowZeroColor != y.zeroFill->belowZeroColor))
        return false;
    for (size_t i = 0; i < x.candleBands.size(); ++i)
        if (x.candleBands[i].color != y.candleBands[i].color || x.candleBands[i].fromX != y.candleBands[i].fromX
            || x.candleBands[i].toX != y.candleBands[i].toX)
            return false;
    // Reference labels are stored in the model as finished text, so the texts are compared and not
    // the formatters that make them.
    for (double v : x.referenceLines)
        if (referenceLineLabel(v, x.referenceLabelFormatter) != referenceLineLabel(v, y.referenceLabelFormatter))
            return false;
    return true;
}

} // namespace

// When this holds, setSpec() can keep the built model and refresh just the header, readings and
// overlay.
bool samePlotInputs(const IndicatorPanelSpec &a, const IndicatorPanelSpec &b)
{
    if (!samePlotBesidesSeries(a, b))
        return false;
    for (size_t m = 0; m < a.seriesValues.size(); ++m)
        if (!sameBits(a.seriesValues[m], b.seriesValues[m]))
            return false;
    return true;
}

// Looser than samePlotInputs(): the last value of a series may differ, but not its length. Series
// of equal length with no value or one value therefore pass without a comparison.
bool samePlotInputsBeforeLast(const IndicatorPanelSpec &a, const IndicatorPanelSpec &b)
{
    if (!samePlotBesidesSeries(a, b))
        return false;
    for (size_t m = 0; m < a.seriesValues.size(); ++m) {
        const plot::Series &x = a.seriesValues[m], &y = b.seriesValues[m];
        if (x.size() != y.size() || (x.size() > 1 && std::memcmp(x.data(), y.data(), (x.size() - 1) * sizeof(double)) != 0))
            return false;
    }
    return true;
}

// Builds the model and, when layers is given, returns the bar, fill, line and dot layers made for
// each series. updateIndicatorPanelLastPoint() later writes into those same objects, so the
// handles are usable just as long as this model is the one shown.
plot::PlotModelPtr buildIndicatorPanelModel(const IndicatorPanelSpec &spec, const ChartScreen &screen,
                                            double barWidth, const IndicatorPanelStyle &style,
                                            std::vector<IndicatorSeriesLayers> *layers)
{
    // One empty entry per series, which also drops handles to an earlier model.
    if (layers)
        layers->assign(spec.seriesValues.size(), IndicatorSeriesLayers{});
    auto model = std::make_shared<plot::PlotModel>();
    const IndicatorPanelOptions &o = spec.options;
    const int n = spec.candleCount;
    model->bounds = {chartMinX(screen, n), chartMaxX(screen, n), spec.minValue, spec.maxValue};
    model->background = style.background;

    plot::AxisSide &axis = model->axes.right;
    axis.shown = true;
    axis.reservedSize = plotInsetWidth(screen);
    axis.interval = o.valueInterval.value_or(0);
    axis.labelsAtEnds = true;
    axis.labelGap = chartSidePadding(screen);
    // The label callback lives in the model and can outlast the spec and style passed in, so it
    // captures copies.
    const std::function<QString(double)> valueFormatter = o.valueFormatter;
    const QColor labelColor = style.mutedText;
    const QFont labelFont = style.axisFont;
    axis.labels = [valueFormatter, labelColor, labelFont](double value, const plot::AxisInfo &info) {
        // Labels close to an axis end are left blank even though labelsAtEnds is on.
        if (isNearAxisEdge(info, value))
            return plot::AxisLabel{};
        return plot::AxisLabel{valueFormatter ? valueFormatter(value) : priceAxisText(value, info), labelColor, labelFont};
    };

    for (size_t b = 0; b < o.candleBands.size(); ++b) {
        const CandleBand &band = o.candleBands[b];
        model->layers.push_back(std::make_shared<plot::VBand>(QStringLiteral("indicator-band-%1").arg(b), band.fromX,
                                                              band.toX, indicatorWithAlpha(band.color, 0.12)));
    }

    const double lineWidth = o.lineWidth.value_or(chartMarkerScale(screen));
    std::vector<plot::LayerPtr> lines;
    // The first barSeriesCount series become bars; the rest become lines, with an optional fill
    // and dots.
    for (size_t m = 0; m < spec.seriesValues.size(); ++m) {
        const plot::Series values = finiteOrAbsent(spec.seriesValues[m]);
        const QColor color = m < spec.seriesColors.size() ? spec.seriesColors[m] : QColor(Qt::white);
        const QString name = QString::fromLatin1(kIndicatorSeriesLayerPrefix) + QString::number(m);
        IndicatorSeriesLayers made;
        if (int(m) < o.barSeriesCount) {
            // All bars of one colour are one drawn series.
            made.bars = std::make_shared<plot::BarLayer>(name, values, color, barWidth, o.barBase);
            model->layers.push_back(made.bars);
            if (layers)
                (*layers)[m] = std::move(made);
            continue;
        }
        if (o.zeroFill) {
            made.fill = std::make_shared<plot::AreaCut>(QStringLiteral("indicator-fill-%1").arg(m), values, 0.0,
                                                        o.zeroFill->aboveZeroColor.value_or(kIndicatorZeroFillDefault),
                                                        o.zeroFill->belowZeroColor.value_or(kIndicatorZeroFillDefault));
            model->layers.push_back(made.fill);
        }
        auto line = std::make_shared<plot::LineLayer>(name, values, color, lineWidth);
        line->steps = o.stepLines;
        // The line's own dots are off because isolated points get a separate layer below, with its
        // own radius and values that can be updated.
        line->isolatedDots = false;
        lines.push_back(line);
        made.line = line;
        // The values are finite or absent here: a point is isolated when both neighbours are absent.
        plot::Series dots;
        if (o.isolatedDots) {
            const size_t count = values.size();
            const double *v = values.data();
            for (size_t i = 0; i < count; ++i) {
                if (plot::isAbsent(v[i]) || (i > 0 && !plot::isAbsent(v[i - 1])) || (i + 1 < count && !plot::isAbsent(v[i + 1])))
                    continue;
                // Created at the first isolated point, so a series without any gets no dot layer.
                // It has the full length to keep indices aligned: from 1, absent, 3, 4 just index
                // 0 becomes a dot, as 3 and 4 have each other.
                if (dots.empty())
                    dots.assign(count, plot::kAbsent);
                dots[i] = v[i];
            }
        }
        if (!dots.empty()) {
            auto dotLayer = std::make_shared<plot::LineLayer>(
                QString::fromLatin1(kIndicatorDotsLayerPrefix) + QString::number(m), dots, color, lineWidth);
            dotLayer->stroke = false;
            dotLayer->isolatedDots = false;
            dotLayer->dotRadius = isolatedPointRadius(lineWidth);
            lines.push_back(dotLayer);
            made.dots = dotLayer;
        }
        if (layers)
            (*layers)[m] = std::move(made);
    }
    // Added after the loop so that lines and dots come behind the bands, bars and fills of all
    // series, and ahead of the extra layers.
    model->layers.insert(model->layers.end(), lines.begin(), lines.end());
    model->layers.insert(model->layers.end(), o.extraSeries.begin(), o.extraSeries.end());

    if (o.showGrid)
        model->layers.push_back(
            std::make_shared<plot::GridSpec>(QStringLiteral("indicator-grid"), indicatorWithAlpha(style.divider, 0.2), 0.7));

    for (size_t r = 0; r < o.referenceLines.size(); ++r) {
        const double y = o.referenceLines[r];
        auto ref = std::make_shared<plot::HLine>(QString::fromLatin1(kIndicatorReferenceLayerPrefix) + QString::number(r),
                                                 y, indicatorWithAlpha(style.mutedText, 0.5), 1);
        ref->dashes = {4, 4};
        ref->label.text = referenceLineLabel(y, o.referenceLabelFormatter);
        ref->label.color = style.mutedText;
        ref->label.font = style.referenceFont;
        ref->label.paddingX = 6;
        ref->label.paddingY = 6;
        ref->labelAlignment = Qt::AlignLeft;
        ref->labelInset = 0;
        model->layers.push_back(ref);
    }

    for (size_t b = 0; b < o.candleBands.size(); ++b) {
        const CandleBand &band = o.candleBands[b];
        for (double x : {band.fromX, band.toX}) {
            auto edge = std::make_shared<plot::VLine>(QStringLiteral("indicator-band-edge-%1").arg(b), x,
                                                      indicatorWithAlpha(band.color, 0.85), 1);
            edge->dashes = {2, 3};
            model->layers.push_back(edge);
        }
    }
    return model;
}

// Moves the last point of an already built model to the new spec's value. All checks run before
// the first write, so a false result leaves the layers untouched and the caller can still do a
// full build. The layers must come from building the spec given as built.
bool updateIndicatorPanelLastPoint(std::vector<IndicatorSeriesLayers> &layers, const IndicatorPanelSpec &built,
                                   const IndicatorPanelSpec &spec)
{
    if (layers.size() != spec.seriesValues.size() || !samePlotInputsBeforeLast(built, spec))
        return false;
    const bool dotted = spec.options.isolatedDots;
    // The last two points' dots depend on the last value: each must stay a dot or stay none.
    auto isolated = [](const plot::Series &v, size_t i) {
        const size_t n = v.size();
        return std::isfinite(v[i]) && !(i > 0 && std::isfinite(v[i - 1])) && !(i + 1 < n && std::isfinite(v[i + 1]));
    };
    for (size_t m = 0; m < layers.size(); ++m) {
        const plot::Series &before = built.seriesValues[m], &now = spec.seriesValues[m];
        if (now.empty() || !dotted || !layers[m].line)
            continue;
        // Changing the last value can alter the isolation of that point and of the one before it,
        // no others. If 5, absent, 7 becomes 5, absent, absent, the dot at index 2 would vanish,
        // so the update is refused. A new dot also needs a dot layer to hold it.
        for (size_t i = now.size() >= 2 ? now.size() - 2 : 0; i < now.size(); ++i)
            if (isolated(before, i) != isolated(now, i) || (isolated(now, i) && !layers[m].dots))
                return false;
    }
    for (size_t m = 0; m < layers.size(); ++m) {
        const plot::Series &now = spec.seriesValues[m];
        if (now.empty())
            continue;
        const size_t last = now.size() - 1;
        // Same replacement as in a full build, since these writes bypass finiteOrAbsent().
        const double value = std::isfinite(now[last]) ? now[last] : plot::kAbsent;
        IndicatorSeriesLayers &l = layers[m];
        // A series has either bars or a line with perhaps a fill, so the missing ones are null and
        // skipped.
        for (plot::Series *values : {l.bars ? &l.bars->values : nullptr, l.fill ? &l.fill->values : nullptr,
                                     l.line ? &l.line->values : nullptr})
            if (values && values->size() == now.size())
                (*values)[last] = value;
        if (l.dots && l.dots->values.size() == now.size())
            l.dots->values[last] = dotted && isolated(now, last) ? value : plot::kAbsent;
    }
    return true;
}

// The layer over the chart area that shows the shared pointer tag when it belongs to its panel:
// a dashed guide to the axis and the value box over the axis. It repaints alone.
class IndicatorPointerTag : public QWidget {
public:
    // The panel fills in the formatter and axis width after construction. The connection uses this
    // widget as its context, so it ends when the widget is destroyed.
    IndicatorPointerTag(const QString &panelId, PanelPointerState &pointer, QWidget *parent)
        : QWidget(parent), m_panelId(panelId), m_pointer(pointer)
    {
        // The tag covers the whole plot, so without this it would take the mouse events the plot
        // needs for the crosshair.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&pointer, &PanelPointerState::tagChanged, this, [this] { refresh(); });
    }
    std::function<QString(double)> formatter;
    double axisWidth = 0;

    // An empty text doubles as the sign that there is nothing to show, either because no tag is
    // set or because it belongs to another panel.
    QString text() const
    {
        const std::optional<PanelPointerTag> &tag = m_pointer.tag();
        if (!tag || tag->panelId != m_panelId)
            return {};
        return formatter ? formatter(tag->value) : numtext::formatAmount(tag->value);
    }
    double boxHeight() const { return 8 + ui::scaledFontSize(this, 10); }
    QRectF boxRect() const
    {
        const double h = boxHeight();
        const double y = m_pointer.tag() ? m_pointer.tag()->y : 0;
        // Centres the box on the pointer but keeps it inside the widget. With height 100 and box
        // height 18, a y of 3 gives -6 and becomes 0, while 95 gives 86 and becomes 82. The inner
        // max keeps the upper bound from dropping below 0, which std::clamp does not allow.
        const double top = std::clamp(y - h / 2, 0.0, std::max(height() - h, 0.0));
        return {width() - axisWidth, top, axisWidth, h};
    }
    void refresh()
    {
        // Takes over the plot's current size on each refresh, so a resize of the plot reaches the
        // tag with the next one.
        if (QWidget *chart = parentWidget())
            setGeometry(chart->rect());
        const bool shown = !text().isEmpty();
        setVisible(shown);
        if (shown)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString t = text();
        if (t.isEmpty())
            return;
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        // Reading the tag unchecked is fine here because a non-empty text means one is set.
        const double y = m_pointer.tag()->y;
        QPen guide(indicatorWithAlpha(c.onSurfaceVariant, 0.7), 1);
        guide.setDashPattern({4, 4});
        p.setPen(guide);
        p.drawLine(QPointF(0, y), QPointF(width() - axisWidth, y));
        // Switched on after the guide is drawn, so it affects just the rounded box and the text.
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = boxRect();
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
        p.drawRoundedRect(box, 2, 2);
        p.setPen(c.onPrimary);
        p.setFont(ui::theme().font(ui::scaledFontSize(this, 10), QFont::DemiBold));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, t);
    }

private:
    QString m_panelId;
    PanelPointerState &m_pointer;
};

IndicatorPanel::IndicatorPanel(PriceChartState &state, PanelPointerState &pointer, IndicatorPanelSpec spec,
                               QWidget *parent)
    : QWidget(parent), m_state(state), m_pointer(pointer), m_spec(std::move(spec))
{
    // Reads m_spec, not the spec parameter, which was moved from in the initialiser list.
    const QString &id = m_spec.panelId;
    ui::keyed(this, indicatorPanelKey(id));
    const ChartScreen screen = state.screen();
    auto *column = new QVBoxLayout(this);
    // The slot around the panel keeps the price panel's drawing-toolbar room at its left, so the
    // plot spans exactly the price plot's width and every candle sits at one x in all panels.
    column->setContentsMargins(ui::kSpacingS, ui::kSpacingXs, ui::kSpacingMPlus, ui::kSpacingXsPlus);
    column->setSpacing(0);

    // Its readings repaint on every crosshair move: the strip paints the column's colour itself.
    m_header = new ReadoutStrip;
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    m_reading = new ReadoutLineView;
    m_reading->setFont(ui::theme().font(ui::scaledFontSize(this, 10)));
    row->addWidget(m_reading, 1);
    // applyHeader() expects this stretch directly after the reading and addresses it as the next
    // index.
    row->addStretch(0);
    column->addWidget(m_header);

    m_condition = ui::keyed(new QLabel, indicatorConditionKey(id));
    m_condition->setFont(ui::theme().font(ui::scaledFontSize(this, 10), QFont::DemiBold));
    // With the width ignored, a long condition text cannot force the panel to grow wider.
    m_condition->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_condition->setTextFormat(Qt::PlainText);
    column->addWidget(m_condition);
    column->addSpacing(ui::kSpacingXxs);

    m_plot = ui::keyed(new plot::PlotView, indicatorChartKey(id));
    // Hands over the address of the state's transform, so the plot works on the chart's transform
    // and not on one of its own.
    m_plot->setTransform(&state.transform());
    column->addWidget(m_plot, 1);
    m_tag = ui::keyed(new IndicatorPointerTag(id, pointer, m_plot), indicatorPointerTagKey(id));
    // A dedicated tag formatter wins over the axis formatter. If neither is set, the tag formats
    // the value as an amount.
    m_tag->formatter = m_spec.options.pointerTagFormatter ? m_spec.options.pointerTagFormatter : m_spec.options.valueFormatter;
    m_tag->axisWidth = plotInsetWidth(screen);
    m_tag->hide();
    connect(m_plot, &plot::PlotView::pointer, this, &IndicatorPanel::onPointer);
    connect(&pointer, &PanelPointerState::hoveredChanged, this, [this] { updateOverlay(); });
    applyHeader();
    rebuild();
}

IndicatorPanel::~IndicatorPanel() = default;

// The panel owns the controls it is given and deletes the previous ones; null just removes them.
// Passing the current widget again returns early, as it would otherwise be deleted while in use.
void IndicatorPanel::setHeaderControls(QWidget *controls)
{
    if (controls == m_controls)
        return;
    delete m_controls;
    m_controls = controls;
    if (!controls)
        return;
    if (auto *row = qobject_cast<QHBoxLayout *>(m_header->layout()))
        row->insertWidget(0, controls);
}

// Takes over the spec together with its header accessory. Every comparison with m_spec has to
// happen before the new spec is moved into it.
void IndicatorPanel::setSpec(IndicatorPanelSpec spec)
{
    QWidget *incoming = spec.options.headerAccessory;
    // An accessory with the same object name counts as the same control: the one on show stays and
    // the new one is deleted. That way applyHeader() sees an unchanged pointer and leaves the
    // layout alone. The incoming widget must therefore be a separate object.
    if (incoming && m_accessory && incoming->objectName() == m_accessory->objectName()) {
        delete incoming;
        spec.options.headerAccessory = m_accessory;
    }
    const bool samePlot = samePlotInputs(m_spec, spec);
    // A new last value alone moves the last points of the built model and repaints their columns.
    if (!samePlot && m_builtWith && m_plot->model() && updateIndicatorPanelLastPoint(m_seriesLayers, m_spec, spec)) {
        m_spec = std::move(spec);
        m_tag->formatter = m_spec.options.pointerTagFormatter ? m_spec.options.pointerTagFormatter : m_spec.options.valueFormatter;
        applyHeader();
        int last = 0;
        // Finds the highest last index over the series. Empty series contribute -1 and are held at
        // 0 by the starting value.
        for (const plot::Series &values : m_spec.seriesValues)
            last = std::max(last, int(values.size()) - 1);
        m_plot->pointsChangedInPlace(last, last);
        // m_builtWith is still set, so this builds a model only if the bar width, screen or
        // colours have changed meanwhile.
        rebuild();
        return;
    }
    // The axis labels read the panel's formatter and interval over its bounds (the plot compares those).
    const bool axesKept = m_builtWith && m_spec.panelId == spec.panelId && m_spec.candleCount == spec.candleCount
                          && m_spec.options.valueInterval == spec.options.valueInterval
                          && bool(m_spec.options.valueFormatter) == bool(spec.options.valueFormatter);
    m_spec = std::move(spec);
    m_tag->formatter = m_spec.options.pointerTagFormatter ? m_spec.options.pointerTagFormatter : m_spec.options.valueFormatter;
    applyHeader();
    if (!samePlot) {
        m_axesKept = axesKept;
        // Clearing m_builtWith forces rebuild() to make a new model. The old value is kept so that
        // rebuild() can tell whether the layout and colours stayed the same.
        m_previousWith = std::exchange(m_builtWith, std::nullopt);
    }
    rebuild();
}

// Light update for crosshair moves: it changes readings and overlay without touching the model or
// the header layout.
void IndicatorPanel::followCrosshair(std::optional<ReadoutRow> legend, std::optional<QString> readingSuffix)
{
    // A legend replaces an existing one but is not introduced here, because the reading's object
    // name depends on having one and is set in applyHeader().
    if (legend && m_spec.options.legend)
        m_spec.options.legend = std::move(legend);
    if (readingSuffix)
        m_spec.options.readingSuffix = std::move(*readingSuffix);
    updateReadings();
    updateOverlay();
}

void IndicatorPanel::applyHeader()
{
    const IndicatorPanelOptions &o = m_spec.options;
    const QString &id = m_spec.panelId;
    auto *row = static_cast<QHBoxLayout *>(m_header->layout());
    // Compares pointers, so the accessory reused by setSpec() passes through unchanged. A replaced
    // one is deleted here, and a null one simply leaves the row.
    if (m_accessory != o.headerAccessory) {
        delete m_accessory;
        m_accessory = o.headerAccessory;
        if (m_accessory)
            row->addWidget(m_accessory);
    }
    // The text takes the remaining width without an accessory, only what it needs with one.
    const int at = row->indexOf(m_reading);
    row->setStretch(at, m_accessory ? 0 : 1);
    row->setStretch(at + 1, m_accessory ? 1 : 0);
    // Maximum lets the text shrink but not exceed its natural width, so the accessory follows the
    // text closely. Ignored lets it use whatever width the row has.
    const QSizePolicy::Policy across = m_accessory ? QSizePolicy::Maximum : QSizePolicy::Ignored;
    if (m_reading->sizePolicy().horizontalPolicy() != across)
        m_reading->setSizePolicy(across, QSizePolicy::Fixed);
    const bool legend = o.legend.has_value();
    // One widget shows either the legend or the readings, and its object name tells which.
    const QString key = legend ? indicatorLegendKey(id) : indicatorReadingKey(id);
    if (m_reading->objectName() != key)
        m_reading->setObjectName(key);
    // Hidden just for a legend that is present but empty; without a legend the header stays
    // visible for the title.
    m_header->setVisible(!legend || !o.legend->empty());
    m_condition->setVisible(o.conditionText.has_value());
    if (o.conditionText) {
        m_condition->setText(*o.conditionText);
        QPalette pal = m_condition->palette();
        pal.setColor(QPalette::WindowText, o.conditionColor);
        m_condition->setPalette(pal);
    }
}

// Builds a model when there is none for the current inputs, and refreshes readings and overlay in
// any case. Spec changes reach this check through setSpec() clearing m_builtWith, as the key below
// covers just width, screen and colours.
void IndicatorPanel::rebuild()
{
    const ChartScreen screen = m_state.screen();
    const ui::ColorScheme &c = ui::theme().colors();
    IndicatorPanelStyle style;
    style.mutedText = c.onSurfaceVariant;
    style.divider = c.outlineVariant;
    style.axisFont = ui::theme().font(ui::scaledFontSize(this, 10));
    style.referenceFont = ui::theme().font(screen.compact ? 10 : 12);
    style.background = chartPanelsBackground(ui::theme().brightness());
    const double barWidth = candleBodyWidth(screen, m_state.pricePanelWidth(), m_state.renderedScale(),
                                            m_spec.candleCount, m_state.showAllTdCounts());
    // A build whose plot inputs did not change (a new crosshair candle) only updates the header.
    const BuiltWith with{barWidth, screen.wide, screen.compact, style.mutedText.rgba(), style.background.rgba()};
    // An empty m_builtWith differs from any value, so a first or forced build always gets through.
    if (m_builtWith != with) {
        plot::PlotModelPtr model = buildIndicatorPanelModel(m_spec, screen, barWidth, style, &m_seriesLayers);
        // The exchange stands first so that the flag is used up even when the second test fails;
        // otherwise a later, unrelated build could reuse the old axes. Those are kept just if
        // width, screen and colours also match the previous build.
        if (std::exchange(m_axesKept, false) && m_previousWith == with)
            m_plot->setModelWithSameAxes(std::move(model));
        else
            m_plot->setModel(std::move(model));
        ++m_modelBuilds;
        m_builtWith = with;
    }
    updateReadings();
    updateOverlay();
}

// A legend takes the place of the computed row. Otherwise the row is made for the readout candle
// the state gives for this candle count.
void IndicatorPanel::updateReadings()
{
    if (m_spec.options.legend)
        m_reading->setRow(*m_spec.options.legend);
    else
        m_reading->setRow(indicatorHeaderRow(m_spec, m_state.readoutCandleIndex(m_spec.candleCount)));
}

void IndicatorPanel::updateOverlay()
{
    plot::Overlay overlay;
    if (const std::optional<int> index = m_state.crosshairIndex()) {
        // A candle's index is its x coordinate in the plot, so the index can be used directly as
        // the line's position.
        auto line = std::make_shared<plot::VLine>(QStringLiteral("indicator-crosshair"), *index,
                                                  indicatorWithAlpha(ui::theme().colors().onSurfaceVariant, 0.7), 1);
        line->dashes = {4, 4};
        overlay.layers.push_back(line);
    }
    m_plot->setOverlay(std::move(overlay));
    m_tag->refresh();
}

// Turns a pointer event into the shared tag, the hovered panel and the crosshair. An event that
// ends the interaction clears them.
void IndicatorPanel::onPointer(const plot::PointerEvent &event, const plot::HitResult &hit)
{
    // While the chart is being interacted with, the tag and crosshair keep their last state.
    if (m_state.isInteracting())
        return;
    const QString &id = m_spec.panelId;
    const bool ongoing = event.continuesInteraction();
    const double value = m_plot->coordinateMap().chartY(event.position.y());
    if (ongoing && std::isfinite(value)) {
        // The tag carries both the value for its text and the y position, measured from the top of
        // the plot area.
        m_pointer.setTag(PanelPointerTag{id, value, event.position.y() - m_plot->plotRect().top()});
        m_pointer.setHoveredPanelId(id);
    } else {
        // Cleared just if this panel set it. When the pointer moves to another panel, a late leave
        // event here would otherwise wipe that panel's tag.
        if (m_pointer.tag() && m_pointer.tag()->panelId == id)
            m_pointer.setTag(std::nullopt);
        if (m_pointer.hoveredPanelId() == id)
            m_pointer.setHoveredPanelId(std::nullopt);
    }
    std::optional<int> crosshair;
    const int n = m_spec.candleCount;
    if (ongoing && n > 0) {
        std::optional<double> x;
        // The candle of the first hit point wins; the raw pointer position serves just when
        // nothing was hit and the spec allows it. With neither, the crosshair is cleared.
        if (!hit.points.empty())
            x = double(hit.points.front().index);
        else if (m_spec.options.crosshairFromPointer && std::isfinite(hit.x))
            x = hit.x;
        // Rounds to the nearest candle and stays within the list: with 100 candles, 99.7 rounds to
        // 100 and becomes 99, and -3.2 becomes 0.
        if (x)
            crosshair = std::clamp(int(std::lround(*x)), 0, n - 1);
    }
    // Skips moves within the same candle, so the state is written and the readings refreshed just
    // when the index changes.
    if (m_state.isMounted() && crosshair != m_state.crosshairIndex()) {
        m_state.setCrosshairIndex(crosshair);
        updateReadings();
        updateOverlay();
    }
}

IndicatorPanel *buildIndicatorPanel(PriceChartState &state, PanelPointerState &pointer, IndicatorPanelSpec spec,
                                    QWidget *parent)
{
    return new IndicatorPanel(state, pointer, std::move(spec), parent);
}

} // namespace chart
