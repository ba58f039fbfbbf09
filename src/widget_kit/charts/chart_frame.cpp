/*
 * Supplies the common parts of charts whose x values are row numbers: axis labels, turned time
 * labels, the hover line, the readout box and the widget that holds them. The builder functions
 * read the theme and format the times when called, and return axes or layers that keep the
 * results. ChartReadout shows styled lines, and measureReadoutHeight() works out beforehand how
 * tall they can get. ChartFrame owns the plot view, wraps it for zooming when asked, passes
 * pointer events to the callbacks in its parameters, and lays an overlay box and a busy ring over
 * the plot. Its insets, set with setInsets(), feed both panning and zooming.
 */
#include "widget_kit/charts/chart_frame.h"

#include "plot/price_panel_viewport.h"
#include "plot/chart_zoom.h"
#include "plot/marker_layers.h"
#include "plot/layer.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "core/number_format.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"
#include "widget_kit/candle_times.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace widget_kit {

namespace {
// Both the box's margins and measureReadoutHeight() use this padding, so that lines wrap at the
// measured width.
constexpr double kReadoutPadX = 6;
constexpr double kReadoutPadY = 4;
constexpr double kReadoutFont = 10;
// Has to agree with the line-height of 130 % in ChartReadout::setLines(), or the measured height
// no longer fits the text.
constexpr double kReadoutLineHeight = 1.3;
constexpr double kReadoutOpacity = 0.72;
constexpr double kAxisGap = 8;
constexpr double kRotatedGap = 6;
constexpr int kRingInset = 4;
constexpr int kReadoutRoomMargin = 8;
constexpr double kAxisLabelEdge = 2;  // between a widened side's widest label and the widget's edge
} // namespace

// Finds the row a label position stands for, if that row is to be labelled. With 10 rows and a
// step of 3, 5.8 rounds to row 6, 4 is no multiple of 3, and 9.6 rounds to 10, past the last row.
// A step of 0 or less admits each row.
std::optional<int> chartAxisRow(double value, int rowCount, int step)
{
    const double r = std::round(value);
    // Tested before the conversion, since turning NaN or a number too large into an int is
    // undefined.
    if (!std::isfinite(r) || r < 0 || r >= rowCount)
        return std::nullopt;
    const int i = int(r);
    if (step > 0 && i % step != 0)
        return std::nullopt;
    return i;
}

// Maps -h .. +h linearly onto the price range and holds values beyond it at the ends. With h = 10
// and prices from 100 to 200, 5 gives 15 / 20 of the way, which is 175, and 12 gives 200. h must
// not be zero.
double chartAxisPrice(double value, double h, double lowest, double highest)
{
    return lowest + (highest - lowest) * std::clamp((value + h) / (2 * h), 0.0, 1.0);
}

// buildRowAxes() reads the three optional values without a further test once this holds. A flat
// price range gets no axis.
bool chartPriceAxisShown(const ChartAxisOptions &o)
{
    return o.lowestPrice && o.highestPrice && *o.highestPrice > *o.lowestPrice && o.halfRange && *o.halfRange > 0;
}

// Keeps the labels to four at most: 10 rows give a step of 3 and labels at 0, 3, 6 and 9. No rows
// still give 1, so the step can be used as a divisor.
int chartLabelStep(int count) { return std::max(1, int(std::ceil(count / 4.0))); }

namespace {

// The room a side needs for the widest of its labels at the multiples of `interval` in -h .. +h
// (a label wider than the side's room would run off the widget's edge: "-708.73" lost its minus),
// never less than `reserve`.
double roomForLabels(double reserve, double gap, double h, double interval, const QFont &font,
                     const std::function<QString(double)> &text)
{
    // Without a usable range or interval the plain reserve stands. The limit of 64 intervals each
    // way bounds how many labels are formatted just to be measured.
    if (!(h > 0) || !(interval > 0) || !std::isfinite(h / interval) || h / interval > 64)
        return reserve;
    const QFontMetricsF metrics(font);
    double widest = 0;
    // The small addition saves a multiple lost to rounding: 0.3 / 0.1 comes out just below 3 and
    // would otherwise count as 2.
    const int steps = int(std::floor(h / interval + 1e-9));
    for (int k = -steps; k <= steps; ++k)
        widest = std::max(widest, metrics.horizontalAdvance(text(k * interval)));
    // The ends are measured as well, as h need not be a multiple of the interval.
    widest = std::max({widest, metrics.horizontalAdvance(text(-h)), metrics.horizontalAdvance(text(h))});
    // A widest label of 37.2 with a gap of 8 and the edge of 2 needs 47.2, so a reserve of 40
    // grows to 48.
    return std::max(reserve, std::ceil(widest + gap + kAxisLabelEdge));
}

} // namespace

// The label functions stored in the axes run later, when the plot asks for labels, so they capture
// by value and do not refer back to `o`. `timeText`, in contrast, is called only during this
// function.
plot::AxisSet buildRowAxes(int rowCount, int step, bool wholeNumbers, const RowTimeText &timeText,
                           const ChartAxisOptions &o, bool compact)
{
    plot::AxisSet axes;
    const QFont font = ui::theme().font(ui::scaledFontSize(compact, kReadoutFont));
    const QColor text = ui::theme().colors().onSurfaceVariant;
    axes.left.shown = true;
    axes.left.reservedSize = ui::layoutScaled(compact, o.leftReserve);
    axes.left.interval = o.leftInterval.value_or(0);
    axes.left.labelGap = kAxisGap;
    axes.left.labelsAtEnds = o.leftLabelsAtEnds;
    // The caller's own text goes before the whole-number form, and that before the general amount.
    const std::function<QString(double)> leftLabel = [wholeNumbers, leftText = o.leftText](double v) {
        return leftText       ? leftText(v)
               : wholeNumbers ? QString::number(std::llround(v))
                              : numtext::formatAmount(v);
    };
    axes.left.labels = [=](double v, const plot::AxisInfo &) { return plot::AxisLabel{leftLabel(v), text, font}; };
    // Over a known range (-h .. +h) each side is as wide as its widest label needs.
    if (o.halfRange)
        axes.left.reservedSize = roomForLabels(axes.left.reservedSize, kAxisGap, *o.halfRange, axes.left.interval, font, leftLabel);
    if (chartPriceAxisShown(o)) {
        const double h = *o.halfRange, lo = *o.lowestPrice, hi = *o.highestPrice;
        const std::function<QString(double)> priceLabel = [=](double v) { return numtext::formatAmount(chartAxisPrice(v, h, lo, hi)); };
        axes.right.shown = true;
        // The right side takes the left side's interval, so each price stands level with a
        // left-hand value. The positions stay in -h .. +h and only the text is turned into a
        // price.
        axes.right.reservedSize = roomForLabels(ui::layoutScaled(compact, o.rightReserve), kAxisGap, h,
                                                o.leftInterval.value_or(0), font, priceLabel);
        axes.right.interval = o.leftInterval.value_or(0);
        axes.right.labelGap = kAxisGap;
        axes.right.labels = [=](double v, const plot::AxisInfo &) { return plot::AxisLabel{priceLabel(v), text, font}; };
    }
    axes.bottom.shown = true;
    axes.bottom.reservedSize = ui::layoutScaled(compact, o.rotated ? kChartRotatedBottomAxis : o.bottomReserve);
    axes.bottom.interval = step;
    axes.bottom.labelGap = o.bottomLabelGap.value_or(o.rotated ? kRotatedGap : kAxisGap);
    axes.bottom.labelsInsidePlot = o.bottomLabelsInsidePlot;
    // Labels stand only at multiples of the step: only those rows' times are formatted.
    const int stride = std::max(step, 1);
    QStringList times;
    times.reserve(rowCount / stride + 1);
    // Entry n belongs to row n * stride: 10 rows with a stride of 3 store rows 0, 3, 6 and 9, and
    // row 6 is read back as entry 2. Without a time function the list stays empty and the labels
    // below are blank.
    for (int i = 0; i < rowCount && timeText; i += stride)
        times << timeText(i);
    axes.bottom.labels = [=, rotated = o.rotated](double v, const plot::AxisInfo &) {
        // Turned labels are drawn by their own layer (buildHistoryRotatedTimeLabels).
        const std::optional<int> i = rotated ? std::nullopt : chartAxisRow(v, rowCount, step);
        return plot::AxisLabel{i && *i / stride < times.size() ? times[*i / stride] : QString(), text, font};
    };
    return axes;
}

namespace {

// Draws the times turned by a quarter under the plot, in place of the bottom axis's own labels,
// which buildRowAxes() leaves blank when `rotated` is set.
class ChartRotatedTimeLabels : public plot::Layer {
public:
    using plot::Layer::Layer;

    int step = 1;
    // Indexed by row / step, so it needs an entry for each labelled row, even an empty one.
    std::vector<QString> times;  // of the rows at multiples of the step
    int rowCount = 0;
    QString keyPrefix;
    QFont font;
    QColor color;
    double gap = kRotatedGap, room = kChartRotatedBottomAxis;

    // The labels stand below the plot rectangle, where clipping to it would remove them.
    bool clipsToPlot() const override { return false; }
    void paint(QPainter &painter, const plot::PaintContext &ctx) const override
    {
        const QFontMetricsF fm(font);
        painter.setFont(font);
        painter.setPen(color);
        // Painting uses the same list that chartRotatedLabels() gives to other callers, so the two
        // agree on which labels stand where.
        for (const ChartRotatedLabel &label : chartRotatedLabels(*this, ctx.map)) {
            painter.save();
            painter.translate(label.anchor);
            // After this turn the text runs downwards from the anchor. The baseline shift of half
            // the ascent less the descent centres it on the row's x, and text longer than the room
            // less the gap is elided.
            painter.rotate(90);
            painter.drawText(QPointF(0, (fm.ascent() - fm.descent()) / 2),
                             fm.elidedText(label.text, Qt::ElideRight, std::max(1.0, room - gap)));
            painter.restore();
        }
    }
};

} // namespace

std::shared_ptr<const plot::Layer> buildRotatedTimeLabels(int rowCount, int step, const RowTimeText &timeText,
                                                          const QString &keyPrefix, bool compact)
{
    auto layer = std::make_shared<ChartRotatedTimeLabels>(QString::fromLatin1(kChartRotatedTimeLabelsLayer));
    // A step below 1 would keep the loop below from ending.
    layer->step = std::max(step, 1);
    layer->rowCount = std::max(rowCount, 0);
    layer->keyPrefix = keyPrefix;
    // Without a time function empty texts are stored, which keeps the indices right;
    // chartRotatedLabels() passes over them.
    for (int i = 0; i < layer->rowCount; i += layer->step)
        layer->times.push_back(timeText ? timeText(i) : QString());
    layer->font = ui::theme().font(ui::scaledFontSize(compact, kReadoutFont));
    layer->color = ui::theme().colors().onSurfaceVariant;
    layer->room = ui::layoutScaled(compact, kChartRotatedBottomAxis);
    return layer;
}

// Lists the labels in view with their anchors in pixels. A layer of another kind, an invalid map
// or no rows give an empty list.
std::vector<ChartRotatedLabel> chartRotatedLabels(const plot::Layer &from, const plot::CoordinateMap &map)
{
    std::vector<ChartRotatedLabel> out;
    const auto *labels = dynamic_cast<const ChartRotatedTimeLabels *>(&from);
    if (!labels || !map.isValid() || labels->rowCount < 1)
        return out;
    const ChartRotatedTimeLabels &layer = *labels;
    const QRectF plot = map.plotRect();
    const double half = QFontMetricsF(layer.font).height() / 2;
    // Goes straight to the first labelled row in view: a visible minimum of 7.2 with a step of 3
    // gives ceil(2.4) * 3 = 9.
    const int first = std::max(0, int(std::ceil(map.visibleMinX() / layer.step)) * layer.step);
    for (int i = first; i < layer.rowCount; i += layer.step) {
        const double x = map.x(i);
        // A turned label is as wide as its font is high, so one centred up to half that beyond the
        // edge still reaches into view. Stopping here relies on x growing with the row.
        if (x > plot.right() + half)
            break;
        if (x < plot.left() - half || layer.times[size_t(i / layer.step)].isEmpty())
            continue;
        out.push_back({layer.keyPrefix + QString::number(i), layer.times[size_t(i / layer.step)],
                       QPointF(x, plot.bottom() + layer.gap)});
    }
    return out;
}

// Takes the row of the first point hit and holds it within the rows there are. Having no rows is
// ruled out first, because clamp() needs its upper bound not to be below the lower.
std::optional<int> chartHoverIndex(const plot::HitResult &hit, int rowCount)
{
    if (hit.points.empty() || rowCount < 1)
        return std::nullopt;
    const double x = std::round(double(hit.points.front().index));
    return std::clamp(int(x), 0, rowCount - 1);
}

std::shared_ptr<const plot::Layer> chartHoverLine(double index, const QString &timeText, bool compact)
{
    const ui::ColorScheme &c = ui::theme().colors();
    auto line = std::make_shared<plot::VLine>(QString::fromLatin1(kChartHoverLineLayer), index, c.onSurfaceVariant, 1);
    line->dashes = {4, 4};
    line->label.text = timeText;
    line->label.color = c.onInverseSurface;
    line->label.background = c.inverseSurface;
    line->label.font = ui::theme().font(ui::scaledFontSize(compact, kReadoutFont), 600);
    line->label.paddingX = 6;
    line->label.paddingY = 3;
    return line;
}

// Joins the spans with nothing between them; measureReadoutHeight() counts its format positions on
// that.
QString readoutPlainText(const ReadoutLine &line)
{
    QString s;
    for (const ReadoutSpan &span : line)
        s += span.text;
    return s;
}

// Only spans that differ from the label's colour or weight are wrapped in a tag. The text is
// escaped, so a "<" in it is shown rather than read as markup.
QString readoutHtml(const ReadoutLine &line)
{
    QString s;
    for (const ReadoutSpan &span : line) {
        QString style;
        if (span.color)
            style += QStringLiteral("color:%1;").arg(span.color->name(QColor::HexRgb));
        if (span.weight != QFont::Normal)
            style += QStringLiteral("font-weight:%1;").arg(span.weight);
        // Blanks stay blanks (the box keeps them with pre-wrap): a line breaks at them as the
        // measure breaks it, in every script.
        const QString text = span.text.toHtmlEscaped();
        s += style.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
    }
    return s;
}

QFont chartReadoutFont(bool compact, int weight) { return ui::theme().font(ui::scaledFontSize(compact, kReadoutFont), weight); }

double chartReadoutLineHeight(bool compact)
{
    return std::ceil(QFontMetricsF(chartReadoutFont(compact)).height() * kReadoutLineHeight);
}

// Gives the height of the tallest row, so that a box can keep one height while the rows in it
// change. The padding above and below is left out, as setMinimumContentHeight() adds it. The
// function `lines` is called once for each row.
double measureReadoutHeight(int rowCount, const std::function<ReadoutLines(int)> &lines, double width, bool compact)
{
    const double inner = std::max(width - 2 * kReadoutPadX, 1.0);
    const QFont regular = chartReadoutFont(compact);
    const QFont bold = chartReadoutFont(compact, 600);
    const QFontMetricsF fr(regular), fb(bold);
    const double lineHeight = chartReadoutLineHeight(compact);
    double tallest = 0;
    for (int r = 0; r < rowCount; ++r) {
        double rowHeight = 0;
        for (const ReadoutLine &line : lines(r)) {
            // A line narrower than the box takes one line; only wider ones are laid out.
            double w = 0;
            // Spans are measured in the regular or the 600 weight, whichever is nearer to how they
            // are drawn, since bold text is wider and may wrap earlier.
            for (const ReadoutSpan &span : line)
                w += (span.weight >= 600 ? fb : fr).horizontalAdvance(span.text);
            if (w <= inner) {
                rowHeight += lineHeight;
                continue;
            }
            QTextLayout layout(readoutPlainText(line), regular);
            QList<QTextLayout::FormatRange> formats;
            int at = 0;
            // Only heavy spans need a format, but the position has to move past each span to keep
            // the later ranges on their own text.
            for (const ReadoutSpan &span : line) {
                if (span.weight >= 600) {
                    QTextCharFormat f;
                    f.setFontWeight(span.weight);
                    formats.push_back({at, int(span.text.size()), f});
                }
                at += int(span.text.size());
            }
            layout.setFormats(formats);
            QTextOption option;
            // A word wider than the box is broken inside, so its extra lines are counted too.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            int count = 0;
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                // The width has to be set before the next line is created, because it decides how
                // much text this one takes.
                l.setLineWidth(inner);
                ++count;
            }
            layout.endLayout();
            // An empty layout still counts as one line.
            rowHeight += lineHeight * std::max(count, 1);
        }
        tallest = std::max(tallest, rowHeight);
    }
    return std::ceil(tallest);
}

ChartReadout::ChartReadout(const QString &key, bool fixed, QWidget *parent) : QWidget(parent), m_fixed(fixed)
{
    setObjectName(key);
    // The box lies over the plot, so the pointer has to pass through it for hovering to go on
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(int(kReadoutPadX), int(kReadoutPadY), int(kReadoutPadX), int(kReadoutPadY));
    m_column->setSpacing(0);
    // The lines take the box's whole width: aligned left, each label stood at its size hint, which
    // Qt makes narrow for a wrapping label (a Chinese line broke after its first character).
    m_column->setAlignment(Qt::AlignTop);
    QColor bg = ui::theme().colors().surfaceContainerHigh;
    bg.setAlphaF(kReadoutOpacity);
    m_background = bg;
}

// Labels are made when first needed and then reused: after five lines, a call with three hides the
// last two instead of deleting them. Lines beyond kChartReadoutShownLines are not shown.
void ChartReadout::setLines(const ReadoutLines &lines)
{
    const int shown = std::min<int>(int(lines.size()), kChartReadoutShownLines);
    const bool compact = ui::isCompactLayout(this);
    while (int(m_labels.size()) < shown) {
        auto *label = new QLabel;
        label->setTextFormat(Qt::RichText);
        // Only a fixed box wraps its lines; otherwise each line stays whole.
        label->setWordWrap(m_fixed);
        label->setFont(chartReadoutFont(compact));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        m_column->addWidget(label);
        m_labels.push_back(label);
    }
    const QString color = ui::theme().colors().onSurface.name();
    for (int i = 0; i < int(m_labels.size()); ++i) {
        QLabel *label = m_labels[size_t(i)];
        if (i >= shown) {
            label->hide();
            continue;
        }
        label->setText(QStringLiteral("<div style=\"color:%1;line-height:130%;white-space:pre-wrap\">%2</div>")
                           .arg(color, readoutHtml(lines[size_t(i)])));
        label->show();
    }
}

// The measured text height plus the padding on both sides: 80 becomes 88.
void ChartReadout::setMinimumContentHeight(double height)
{
    setMinimumHeight(int(std::ceil(height + 2 * kReadoutPadY)));
}

void ChartReadout::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

int ChartReadout::shownLineCount() const
{
    // isHidden() tells the label's own state, whereas isVisible() would be false for each label
    // while the box or its window is not shown.
    return int(std::count_if(m_labels.begin(), m_labels.end(), [](QLabel *l) { return !l->isHidden(); }));
}

QStringList ChartReadout::shownTexts() const
{
    QStringList out;
    for (QLabel *l : m_labels)
        if (!l->isHidden()) {
            // The labels hold markup, so it is read through a document to get the bare text back.
            // No-break spaces become ordinary ones.
            QTextDocument doc;
            doc.setHtml(l->text());
            out << doc.toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
        }
    return out;
}

void ChartReadout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
}

// Without zooming the plot view itself fills the frame. With it the plot sits in a price panel
// viewport, and that in a pinch area. m_viewport is whichever widget is outermost, so placeAt()
// need not tell the cases apart. From here on only m_params may be read, as `params` has been
// moved from.
ChartFrame::ChartFrame(ChartFrameParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    m_plot = new plot::PlotView;
    if (!m_params.panelKey.isEmpty())
        m_plot->setObjectName(m_params.panelKey);
    m_plot->setTransform(m_params.transform);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_params.zoomable) {
        m_viewport = m_plot;
        layout->addWidget(m_plot);
    } else {
        plot::ChartZoomTarget target;
        target.transform = m_params.transform;
        target.pricePanel = [this] { return static_cast<QWidget *>(m_plot); };
        target.maxScale = m_params.maxScale;
        // Asked for at the time of each zoom, so insets set after construction count as well.
        target.plotInset = [this] { return m_left + m_right; };
        auto *viewport = new plot::PricePanelViewport(target, m_plot);
        // The pinch area around the plot zooms the same transform.
        plot::ZoomPanAreaParams pinch;
        pinch.target = target;
        auto *area = new plot::ZoomPanArea(pinch, viewport, this);
        m_viewport = area;
        connect(viewport, &plot::PricePanelViewport::pointerDown, this, [this](const plot::PointerEvent &e) {
            if (m_params.pointerDown)
                m_params.pointerDown(e);
        });
        connect(viewport, &plot::PricePanelViewport::pointerMove, this, [this](const plot::PointerEvent &e, double dx) {
            // Only a drag moves the chart. The matrix is changed before the callback runs, so the
            // callback already sees the new position.
            if (m_params.transform && plot::isDragPointerKind(e.device, e.buttons)) {
                // Panning is measured against the plot without its axis sides, held to at least 1
                // for a frame narrower than them.
                const double w = std::max(1.0, m_plot->width() - m_left - m_right);
                m_params.transform->setMatrix(plot::panMatrix(m_params.transform->matrix(), dx, w));
            }
            if (m_params.pointerMove)
                m_params.pointerMove(e, dx);
        });
        connect(viewport, &plot::PricePanelViewport::pointerUp, this, [this](const plot::PointerEvent &e) {
            if (m_params.pointerUp)
                m_params.pointerUp(e);
        });
        layout->addWidget(area);
    }
    connect(m_plot, &plot::PlotView::pointer, this, [this](const plot::PointerEvent &e, const plot::HitResult &hit) {
        if (m_params.onPointer)
            m_params.onPointer(e, hit);
    });
    // The ring is no part of the layout; place() puts it in its corner.
    m_ring = new ui::BusyRing(kChartRingSize, this);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
}

// Only stores the widths of the axis sides. Nothing is laid out again, and the next pan or zoom
// uses them.
void ChartFrame::setInsets(double left, double right)
{
    m_left = left;
    m_right = right;
}

// Sizes the viewport and the overlays directly, since Qt sends no resize event at once for a
// hidden widget, nor any for an unchanged size.
void ChartFrame::placeAt(const QRect &geometry)
{
    setGeometry(geometry);
    m_viewport->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    place();
}

void ChartFrame::setOverlayReadout(ChartReadout *readout, QPoint offset) { setOverlayWidget(readout, offset); }

void ChartFrame::setOverlayWidget(QWidget *box, QPoint offset, Qt::Alignment alignment)
{
    m_readout = box;
    m_readoutOffset = offset;
    m_readoutAlignment = alignment;
    // setParent() hides a widget, so show() has to come after it. As a child of the frame, the box
    // is deleted with it.
    if (box->parentWidget() != this)
        box->setParent(this);
    box->show();
    place();
}

void ChartFrame::setLoadingOlder(bool loading)
{
    m_ring->setVisible(loading);
    // place() raises the overlay box above the ring, so the ring is brought back to the front when
    // loading begins.
    if (loading)
        m_ring->raise();
}

void ChartFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Puts the ring and the overlay box back in their places after a change of size or box. The box is
// raised last and so covers the ring where they meet.
void ChartFrame::place()
{
    const Qt::Corner corner = m_params.ringCorner;
    const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
    const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
    m_ring->setGeometry(right ? width() - kRingInset - kChartRingSize : kRingInset,
                        bottom ? height() - kRingInset - kChartRingSize : kRingInset, kChartRingSize, kChartRingSize);
    m_ring->raise();
    if (m_readout) {
        // The width left beside the offset: a frame 300 wide with an offset of 10 leaves 282.
        const int room = std::max(1, width() - m_readoutOffset.x() - kReadoutRoomMargin);
        // A readout gets its limit before adjustSize(), so that its text can wrap within it. Other
        // widgets take their size hint, with the width cut to the room.
        if (qobject_cast<ChartReadout *>(m_readout)) {
            m_readout->setMaximumWidth(room);
            m_readout->adjustSize();
        } else {
            const QSize hint = m_readout->sizeHint();
            m_readout->resize(std::min(hint.width(), room), hint.height());
        }
        // Aligned right, the offset counts from the right edge: a box 120 wide in a frame of 300
        // with an offset of 10 starts at 170. This needs the box's final width, so the sizing has
        // to come first.
        const int x = m_readoutAlignment & Qt::AlignRight ? width() - m_readoutOffset.x() - m_readout->width() : m_readoutOffset.x();
        m_readout->move(x, m_readoutOffset.y());
        m_readout->raise();
    }
}

// The colour is the theme's at the time of the call, so a change of theme calls for a new layer.
std::shared_ptr<const plot::Layer> buildChartGridLine(const QString &name)
{
    QColor color = ui::theme().colors().outline;
    color.setAlphaF(float(kChartGridLineOpacity));
    return std::make_shared<plot::GridSpec>(name, color, kChartGridLineWidth);
}

} // namespace widget_kit
