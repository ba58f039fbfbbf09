/*
 * Draws the replayed readings as a chart with a hover line and reading card, above a row of
 * indicator chips and a follow-through panel. show() rebuilds everything when its key changes,
 * while a pointer pick goes through pickAt() into the shared state and refreshes only what depends
 * on the selection. The chart base is drawn apart from the overlay and remade only for new data or
 * a new plot size. updateReadingParts() sets m_selected, which updateOverlay() and openRecord()
 * read, so it has to run before them.
 */
#include "signals/intelligence/scanner_replay_view.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_replay_rules.h"
#include "signals/scanner/follow_through_panel.h"
#include "signals/signals_hooks.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/charts/breakout_markers.h"
#include "widget_kit/charts/breakout_replay_interface.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/widget_kinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {

namespace replay_view_parts {

// Below this view height the chart gets a fixed height and the column scrolls instead of squeezing
// it.
constexpr double kShortHeight = 520;
constexpr int kShortChartHeight = 240;
// The width and height are upper limits: cardLayer() makes the card narrower in a narrow plot and
// lower when its lines need less.
constexpr double kCardWidth = 285;
constexpr double kCardHeight = 116;
// Below this window width the floating card gives way to the inline text above the chart.
constexpr int kCompactWidth = 600;
constexpr int kCardRadius = 8;
constexpr int kCardPadding = 8;

QString dashOr(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}

// The texts that the floating card and the inline text share, so both show the same values for a
// reading.
struct CardValues {
    QString timestamp, price, confidence, supportLabel, support, resistanceLabel, resistance;
};

CardValues cardValues(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, const QString &timeZone)
{
    CardValues v;
    v.timestamp = dashOr(widget_kit::dateTimeText(reading.timestamp, timeZone));
    v.price = dashOr(reading.priceText);
    // One decimal in every case, so 72 shows as 72.0. The score is a plain number and gets no
    // dash.
    v.confidence = QString::number(reading.confidenceScore, 'f', 1);
    v.supportLabel = widget_kit::columnLabelForLocale(l.localeTag(), QStringLiteral("support_level"));
    v.support = dashOr(reading.supportLevel);
    v.resistanceLabel = widget_kit::columnLabelForLocale(l.localeTag(), QStringLiteral("resistance_level"));
    v.resistance = dashOr(reading.resistanceLevel);
    return v;
}

QString statusLine(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, bool withReason)
{
    QStringList parts;
    // The "no breakout" text stands only for an absent status; a status that is present goes
    // through the formatter even if that yields nothing.
    parts << (!reading.status.isAbsent() ? formatSignalStatus(l, reading.status) : l.siReplayNoBreakout());
    parts << formatDirection(l, reading.direction, QString());
    if (withReason && !reading.reasonText.isEmpty())
        parts << formatSignalFieldValue(l, QStringLiteral("breakout_reason"), reading.reason);
    // Parts that came out empty are dropped first, or the join would leave doubled or trailing
    // spaces.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// The chart box: a framed area on the lowest surface with the plot inside its padding; it hands
// the pointer's position in the box (padding included) to `onPointer`.
class ReplayChartBox : public QWidget {
public:
    explicit ReplayChartBox(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {c.surfaceContainerLowest, c.outlineVariant, kCardRadius});
    }
};

// An overlay layer that says where it paints (a rectangle in the plot area's coordinates), so a
// new pick repaints only the old and the new places over the cached base.
class BoundedLayer : public plot::CustomLayer {
public:
    // `within` has to enclose everything the painter draws, because it is what paintedBounds()
    // reports.
    BoundedLayer(QString name, Painter painter, const QRectF &within)
        : plot::CustomLayer(std::move(name), std::move(painter)), m_within(within)
    {
    }
    std::optional<QRectF> paintedBounds(const plot::PaintContext &context) const override
    {
        // The rectangle is kept relative to the plot area and moved to where that area lies at
        // this paint.
        return m_within.translated(context.map.plotRect().topLeft());
    }

private:
    QRectF m_within;
};

// The hover line with the ring on the picked price.
plot::LayerPtr hoverLineLayer(double xFraction, std::optional<double> price, const QSizeF &inner)
{
    // A copy, not a reference: the painter captures by value because it runs later, when these
    // locals are gone.
    const ui::ColorScheme c = ui::theme().colors();
    const double x = xFraction * inner.width();
    // The bounds given at the end reach 8 px to each side of the line; the ring needs 6, its
    // radius of 5 and half of its 2 px pen.
    return std::make_shared<BoundedLayer>(
        QStringLiteral("replay-hover"),
        [=](QPainter &p, const plot::CoordinateMap &map) {
            const QRectF box = map.plotRect();
            p.setRenderHint(QPainter::Antialiasing);
            QColor line = c.onSurfaceVariant;
            line.setAlphaF(line.alphaF() * 0.75);
            p.setPen(QPen(line, 1));
            p.drawLine(QPointF(box.left() + x, box.top()), QPointF(box.left() + x, box.bottom()));
            // A reading without a price still gets the line, just no ring.
            if (price) {
                p.setPen(QPen(QColor(Qt::white), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(box.left() + x, map.y(*price)), 5, 5);
            }
        },
        QRectF(x - 8, 0, 16, inner.height()));
}

// The widest shadow ring reaches 3 px sideways and, shifted down by one, 4 px below the card, so 4
// px hold it.
constexpr double kCardShadowMargin = 4;

// The card's soft shadow and its outlined shape, `kCardShadowMargin` around a card of `size`.
const QImage &replayCardBackground(const QSizeF &size, double dpr, const ui::ColorScheme &c)
{
    // The image with every value it was drawn from; a new input to the drawing must join this
    // struct and the comparison below, or an old image would be returned.
    struct Kept {
        QSizeF size;
        double dpr = 0;
        QRgb shadow = 0, outline = 0, surface = 0;
        QImage image;
    };
    // Only the latest image is kept, so the returned reference is good until a call with other
    // arguments replaces it.
    static Kept kept;
    if (kept.size == size && kept.dpr == dpr && kept.shadow == c.shadow.rgba() && kept.outline == c.outlineVariant.rgba()
        && kept.surface == c.surface.rgba() && !kept.image.isNull())
        return kept.image;
    const QSizeF whole = size + QSizeF(2 * kCardShadowMargin, 2 * kCardShadowMargin);
    // Sized in device pixels: a card of 285 by 116 becomes 293 by 124 with its margins, and at a
    // ratio of 2 the image is 586 by 248. Rounding up keeps a fractional edge inside.
    QImage image(int(std::ceil(whole.width() * dpr)), int(std::ceil(whole.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in logical pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF at(QPointF(kCardShadowMargin, kCardShadowMargin), size);
        QColor shadow = c.shadow;
        p.setPen(Qt::NoPen);
        // Draws from the outside in with alpha 0.06, 0.12 and 0.18, so the overlapping rings
        // darken towards the card.
        for (int i = 3; i >= 1; --i) {
            shadow.setAlphaF(0.06 * (4 - i));
            p.setBrush(shadow);
            p.drawRoundedRect(at.adjusted(-i, -i + 1, i, i + 1), kCardRadius + i, kCardRadius + i);
        }
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(at, kCardRadius, kCardRadius);
    }
    kept = {size, dpr, c.shadow.rgba(), c.outlineVariant.rgba(), c.surface.rgba(), std::move(image)};
    return kept.image;
}

// The floating card of the picked reading at `cardAt` in the inner area.
plot::LayerPtr cardLayer(const QStringList &lines, const QPointF &cardAt, const QSizeF &inner, double labelFontSize)
{
    const ui::ColorScheme c = ui::theme().colors();
    QFont font;
    // Qt requires a pixel size above zero, so a tiny scaled size is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(labelFontSize))));
    const QFontMetricsF fm(font);
    // The 16 px are the 8 px margin on both sides that placeReplayPointCard() keeps.
    // updateOverlay() computes the same width to place the card, so the two must change together.
    const double width = std::clamp(inner.width() - 16, 0.0, kCardWidth);
    const double textWidth = std::max(0.0, width - 2 * kCardPadding);
    // Counts the lines that fit whole: at a line spacing of 14 the 100 px inside the padding hold
    // 7, at 30 only 3, and further lines are left out.
    const int shown = int(std::min<qsizetype>(lines.size(), qsizetype((kCardHeight - 2 * kCardPadding) / fm.lineSpacing())));
    // Four lines at a spacing of 14 make a card 72 px high, below the cap of 116.
    const double height = std::min(kCardHeight, 2 * kCardPadding + fm.lineSpacing() * shown);
    const QRectF card(cardAt, QSizeF(width, height));
    QStringList elided;
    // Shortened here, once per pick, so that repainting measures no text.
    for (int i = 0; i < shown; ++i)
        elided << fm.elidedText(lines[i], Qt::ElideRight, textWidth);
    // The bounds given at the end add 6 px around the card, enough for the 4 px shadow margin.
    return std::make_shared<BoundedLayer>(
        QStringLiteral("replay-card"),
        [=](QPainter &p, const plot::CoordinateMap &map) {
            const QRectF at = card.translated(map.plotRect().topLeft());
            // The shadow and the card's shape are the same for every reading: drawn once into an
            // image (at this size, pixel ratio and colours) that each pick's card stands on.
            const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            const QImage &background = replayCardBackground(card.size(), dpr, c);
            // Drawn one margin up and left, so the card shape inside the image lands exactly on
            // `at`.
            p.drawImage(at.topLeft() - QPointF(kCardShadowMargin, kCardShadowMargin), background);
            p.setFont(font);
            p.setPen(c.onSurface);
            // drawText() at a point places the baseline, so the first line starts one ascent below
            // the padding.
            double y = at.top() + kCardPadding + fm.ascent();
            for (const QString &text : elided) {
                p.drawText(QPointF(at.left() + kCardPadding, y), text);
                y += fm.lineSpacing();
            }
        },
        card.adjusted(-6, -6, 6, 6));
}

} // namespace replay_view_parts

using namespace replay_view_parts;

QStringList replayPointCardLines(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, const QString &timeZone)
{
    const CardValues v = cardValues(l, reading, timeZone);
    const QString dot = QStringLiteral(" \u00B7 ");
    // Four lines, of which the last alone carries the breakout reason; cardLayer() cuts each one
    // to the card's width.
    return {v.timestamp, l.siReplayPrice() + QLatin1Char(' ') + v.price + dot + l.siConfidence() + QLatin1Char(' ') + v.confidence,
            v.supportLabel + QLatin1Char(' ') + v.support + dot + v.resistanceLabel + QLatin1Char(' ') + v.resistance,
            statusLine(l, reading, true)};
}

QString replayPointCardInlineText(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, const QString &timeZone)
{
    const CardValues v = cardValues(l, reading, timeZone);
    // The same values as the card in a single line, without the breakout reason.
    const QStringList parts{v.timestamp,
                            l.siReplayPrice() + QLatin1Char(' ') + v.price,
                            l.siConfidence() + QLatin1Char(' ') + v.confidence,
                            v.supportLabel + QLatin1Char(' ') + v.support,
                            v.resistanceLabel + QLatin1Char(' ') + v.resistance,
                            statusLine(l, reading, false)};
    return parts.join(QStringLiteral("  \u00B7  "));
}

// The view state openRecord() hands to the record page: the table and id name the record, and
// `row` carries the row's text along.
QVariantMap replayRecordViewState(const l10n::AppLocalizations &l, const ScannerReplayReading &reading)
{
    return {{QStringLiteral("table"), QStringLiteral("scanner_signal_history")},
            {QStringLiteral("recordId"), reading.id},
            {QStringLiteral("row"), reading.rowText},
            {QStringLiteral("title"), l.siTitle() + QLatin1Char(' ') + l.details()},
            {QStringLiteral("embedded"), false}};
}

// Builds the fixed frame once, empty of data; the readings arrive with show(). The state is kept
// by reference and must outlive the view.
ScannerReplayView::ScannerReplayView(ScannerIntelligenceState &state, ChartButtonFactory chartButton, SignalsHooks *hooks,
                                     QWidget *parent)
    : QWidget(parent), m_state(state), m_chartButtonFactory(std::move(chartButton)), m_hooks(hooks)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_scroll = ui::plainScrollArea(m_column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    m_chartButtonHolder = ui::keyed(new QWidget, QString::fromLatin1(kChartButtonHolder));
    auto *buttonRow = new QHBoxLayout(m_chartButtonHolder);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    // This stretch stays item 0 of the row and pushes the button to the right; rebuild() clears
    // only from item 1 on.
    buttonRow->addStretch(1);
    m_columnLayout->addWidget(m_chartButtonHolder);

    m_inlineCard = ui::keyed(ui::label(ui::TextRole::Caption, QString()), QString::fromLatin1(kInlineCard));
    m_inlineCard->setMargin(kCardPadding);
    m_inlineScroll = ui::plainScrollArea(m_inlineCard);
    m_inlineScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inlineScroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_inlineScroll->setFrameShape(QFrame::StyledPanel);
    m_columnLayout->addWidget(m_inlineScroll);
    m_columnLayout->addSpacing(ui::kSpacingS);

    m_chartBox = ui::keyed(new ReplayChartBox, QString::fromLatin1(kChart));
    auto *boxLayout = new QVBoxLayout(m_chartBox);
    const int pad = int(kReplayChartPadding);
    boxLayout->setContentsMargins(pad, pad, pad, pad);
    m_plot = ui::keyed(new plot::PlotView, QString::fromLatin1(kPlot));
    // Promises Qt that the plot covers all its pixels, so nothing is painted beneath it. The
    // model's background in rebuildBase() keeps that promise.
    m_plot->setAttribute(Qt::WA_OpaquePaintEvent);
    boxLayout->addWidget(m_plot);
    m_columnLayout->addWidget(m_chartBox, 1);
    m_columnLayout->addSpacing(ui::kSpacingS);
    // The plot can change size without this widget doing so, for instance when the rows around it
    // grow, so its own resize events are watched.
    m_plot->installEventFilter(this);
    connect(m_plot, &plot::PlotView::pointer, this, [this](const plot::PointerEvent &e, const plot::HitResult &) {
        using Kind = plot::PointerEvent::Kind;
        // Positions arrive relative to the plot, and replayPickAt() expects them relative to the
        // box, so the padding is added. Other kinds of event leave the last pick in place.
        if (e.kind == Kind::Down || e.kind == Kind::Move || e.kind == Kind::Hover)
            pickAt(e.position + QPointF(kReplayChartPadding, kReplayChartPadding));
    });

    m_indicatorHolder = ui::keyed(new QWidget, QString::fromLatin1(kIndicators));
    m_indicatorLayout = new QVBoxLayout(m_indicatorHolder);
    m_indicatorLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_indicatorHolder);
    m_followHolder = new QWidget;
    m_followLayout = new QVBoxLayout(m_followHolder);
    m_followLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_followHolder);
}

bool ScannerReplayView::isCompact() const
{
    // Measures the top-level window, not this view, so a narrow view in a wide window is not
    // compact.
    return window()->width() < kCompactWidth;
}

void ScannerReplayView::show(const ScannerIntelligenceState &state)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Compactness and image capture are part of the key because they decide which widgets exist or
    // show, not only their texts.
    const QString key = QString::number(state.dataRevision()) + QLatin1Char('|') + l.localeTag() + QLatin1Char('|')
                        + ui::theme().colors().surface.name() + widget_kit::conventionUpColor().name()
                        + widget_kit::conventionDownColor().name() + QLatin1Char('|') + QString::number(isCompact())
                        + QString::number(state.capturingImage());
    if (key == m_key)
        return;
    m_key = key;
    rebuild();
}

void ScannerReplayView::rebuild()
{
    // The readings and points are copied, so picks between rebuilds work on the view's own lists.
    // m_positions runs parallel to m_records and is computed from it right away.
    m_records = m_state.data() ? m_state.data()->replay.readings : std::vector<ScannerReplayReading>{};
    m_points = m_state.data() ? m_state.data()->replay.points : widget_kit::ReplayChartPoints{};
    m_positions = replayTimePositions(m_records);

    while (m_chartButtonHolder->layout()->count() > 1) {
        QLayoutItem *item = m_chartButtonHolder->layout()->takeAt(1);
        delete item->widget();
        delete item;
    }
    if (m_chartButtonFactory) {
        // The factory may be empty or return null; the holder is then hidden, as it is during
        // image capture.
        if (QWidget *button = m_chartButtonFactory(m_state.symbol().value_or(QString()), m_state.timeframe(), 16))
            m_chartButtonHolder->layout()->addWidget(button);
    }
    m_chartButtonHolder->setVisible(m_chartButtonHolder->layout()->count() > 1 && !m_state.capturingImage());
    // Clearing the key forces a new base even at an unchanged plot size. applyShortLayout() goes
    // first because it sets m_short, which updateReadingParts() reads.
    m_baseKey.clear();
    applyShortLayout();
    rebuildBase();
    // An empty key tells updateReadingParts() to make the chips again rather than change their
    // texts.
    m_partsKey.clear();
    updateReadingParts();
    updateOverlay();
}

void ScannerReplayView::rebuildBase()
{
    const QSizeF size = m_plot->size();
    const QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    // The key holds the size alone; new data gets past it only because rebuild() clears it.
    if (key == m_baseKey)
        return;
    m_baseKey = key;
    const ui::ColorScheme &c = ui::theme().colors();
    widget_kit::ReplayChartInput painter;
    painter.labelFontSize = ui::scaledFontSize(this, 10);
    painter.points = m_points;
    // The overlay takes its x from the same m_positions, so the hover line meets the drawn points.
    painter.xFractions.assign(m_positions.begin(), m_positions.end());
    if (m_state.data())
        painter.trades = m_state.data()->replay.trades;
    // No selection in the base: the selection is the overlay's.
    painter.surface = c.surface;
    painter.error = c.error;
    painter.gridColor = c.outlineVariant;
    painter.labelColor = c.onSurfaceVariant;
    // The plot stands on the box's own colour and paints every pixel of itself: a pick repaints
    // the plot's overlay alone, not the box and the column under it.
    auto model = std::make_shared<plot::PlotModel>(*widget_kit::replayChartModel(painter, size));
    // The background is set on a copy of the model, so the one replayChartModel() returned stays
    // as it was.
    model->background = c.surfaceContainerLowest;
    m_plot->setModel(std::move(model));
}

void ScannerReplayView::applyShortLayout()
{
    // A height of 0, before the first layout, counts as not short.
    const bool shortArea = height() > 0 && height() < kShortHeight;
    m_short = shortArea;
    if (shortArea) {
        m_chartBox->setFixedHeight(kShortChartHeight);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // setFixedHeight() sets both the minimum and the maximum, so both have to be released for
        // the chart to stretch again.
        m_chartBox->setMinimumHeight(0);
        m_chartBox->setMaximumHeight(QWIDGETSIZE_MAX);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_columnLayout->setStretchFactor(m_chartBox, shortArea ? 0 : 1);
    // Not short: the column fills the area; short: it takes the height of its content and scrolls.
    m_column->setMinimumHeight(shortArea ? m_column->sizeHint().height() : 0);
}

void ScannerReplayView::updateReadingParts()
{
    const int count = int(m_records.size());
    m_selected = replaySelectedIndex(m_state.replayHoverIndex(), count);
    // The index alone is the key, so a pointer moving near the same reading does no work here.
    const QString key = QString::number(m_selected);
    if (key == m_partsKey)
        return;
    // Read before the key is overwritten on the next line; afterwards a rebuild could no longer be
    // told from a pick.
    const bool rebuildRow = m_partsKey.isEmpty();
    m_partsKey = key;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // An empty reading to refer to when there are none, so the parts below show their dashes
    // without a special case.
    static const ScannerReplayReading noRecord;
    const ScannerReplayReading &record = count > 0 ? m_records[size_t(m_selected)] : noRecord;
    const bool compact = isCompact();
    m_inlineScroll->setVisible(compact);
    if (compact)
        m_inlineCard->setText(replayPointCardInlineText(l, record, m_state.session().timezone()));

    // The indicator row: chips in one sideways-scrolling line with the record button, or wrapped
    // and without a button while the page is captured. A new pick only changes the texts.
    const QStringList texts = replayIndicatorTexts(l, record);
    if (rebuildRow) {
        // Deleting the one holder widget also deletes its children: the scroll area, the chips and
        // the record button. The pointers to them are therefore reset straight after.
        while (QLayoutItem *item = m_indicatorLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_chips.clear();
        m_recordButton = nullptr;
        m_chipLine = nullptr;
        const QColor outline = ui::theme().colors().outline;
        if (m_state.capturingImage()) {
            auto *wrap = new QWidget;
            auto *flow = new ui::FlowLayout(wrap, ui::kSpacingS, ui::kSpacingS);
            for (const QString &text : texts) {
                m_chips.push_back(new ui::InfoChip(text, outline));
                flow->addWidget(m_chips.back());
            }
            m_indicatorLayout->addWidget(wrap);
        } else {
            m_chipLine = new QWidget;
            auto *row = new QHBoxLayout(m_chipLine);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(ui::kSpacingS);
            for (const QString &text : texts) {
                auto *chip = new ui::InfoChip(text, outline);
                // A fixed policy keeps the row from stretching or squeezing a chip; its width
                // comes from the minimum set further down.
                chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                m_chips.push_back(chip);
                row->addWidget(chip);
            }
            row->addStretch(1);
            // Without this minimum the resizable scroll area would squeeze the line to its own
            // width instead of scrolling it.
            m_chipLine->setMinimumWidth(row->sizeHint().width());
            auto *scroll = ui::plainScrollArea(m_chipLine);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *holder = new QWidget;
            holder->setFixedHeight(int(std::lround(ui::layoutScaled(this, 74))));
            auto *holderRow = new QHBoxLayout(holder);
            holderRow->setContentsMargins(0, 0, 0, 0);
            holderRow->addWidget(scroll, 1);
            m_recordButton = ui::keyed(new QToolButton, QString::fromLatin1(kRecordButton));
            m_recordButton->setAutoRaise(true);
            m_recordButton->setIcon(ui::materialIcon(QStringLiteral("open_in_new"), ui::theme().colors().onSurfaceVariant,
                                                     ui::kSmallIconSize));
            m_recordButton->setToolTip(l.siReplayOpenRecord());
            m_recordButton->setAccessibleName(l.siReplayOpenRecord());
            connect(m_recordButton, &QToolButton::clicked, this, &ScannerReplayView::openRecord);
            holderRow->addWidget(m_recordButton);
            m_indicatorLayout->addWidget(holder);
        }
    } else {
        // On a pick the existing chips are relabelled in order, which relies on
        // replayIndicatorTexts() returning its texts in a fixed order.
        for (size_t i = 0; i < m_chips.size() && i < size_t(texts.size()); ++i)
            m_chips[i]->setLabel(texts[qsizetype(i)]);
    }
    // While the reply stays, a chip only grows: a pick whose texts fit the chips moves none of
    // them, so the row is neither laid out again nor repainted beyond the changed texts.
    bool grew = false;
    for (ui::InfoChip *chip : m_chips) {
        const int width = chip->sizeHint().width();
        // A chip that went from 80 to 95 px keeps 95 when a shorter text follows; only a rebuild
        // starts again from new chips.
        if (width > chip->minimumWidth()) {
            chip->setMinimumWidth(width);
            grew = true;
        }
    }
    if (m_chipLine && (grew || rebuildRow))
        m_chipLine->setMinimumWidth(m_chipLine->layout()->sizeHint().width());
    // Hidden for a reading without an id, as there is then no record to open.
    if (m_recordButton)
        m_recordButton->setVisible(!record.id.isEmpty());

    // The follow-through panel: made again only when the reading belongs to another episode.
    const int episode = record.episode;
    // Picks within one episode keep the panel, so it is not rebuilt on each pointer move.
    if (rebuildRow || !m_followThrough || episode != m_episode) {
        m_episode = episode;
        delete m_followThrough;
        FollowThroughData data = m_state.data() ? m_state.data()->replay.followThroughOf(record) : FollowThroughData{};
        m_followThrough = new FollowThroughPanel(std::move(data), m_state.session().timezone());
        m_followLayout->addWidget(m_followThrough);
    }
    // In the short layout the column's minimum height is its content height, which the new texts
    // or panel may have changed.
    if (m_short)
        m_column->setMinimumHeight(m_column->sizeHint().height());
}

void ScannerReplayView::updateOverlay()
{
    // One reading alone has no time span and cannot be picked, so the overlay and the stored card
    // lines are cleared.
    if (m_records.size() < 2 || m_plot->width() <= 0 || m_plot->height() <= 0) {
        m_cardLines.clear();
        m_plot->setOverlay({});
        return;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ScannerReplayReading &reading = m_records[size_t(m_selected)];
    const QSizeF inner = m_plot->size();
    const double fraction = m_positions[size_t(m_selected)];
    // Before any pick the card hangs at half the height beside the selected reading; after one it
    // follows the stored pointer position.
    const QPointF anchor = m_state.replayHoverPoint().value_or(QPointF(fraction * inner.width(), inner.height() / 2));
    const bool withCard = !isCompact();
    const double cardWidth = std::clamp(inner.width() - 16, 0.0, kCardWidth);
    // Placed with the full 116 px height even if the card turns out lower, so its place does not
    // depend on the font or the number of lines.
    m_cardAt = placeReplayPointCard(inner, anchor, QSizeF(cardWidth, kCardHeight));
    m_cardLines = withCard ? replayPointCardLines(l, reading, m_state.session().timezone()) : QStringList();
    plot::Overlay overlay;
    overlay.layers.push_back(hoverLineLayer(fraction, reading.price, inner));
    if (withCard)
        overlay.layers.push_back(cardLayer(m_cardLines, m_cardAt, inner, ui::scaledFontSize(this, 10)));
    m_plot->setOverlay(std::move(overlay));
}

void ScannerReplayView::pickAt(const QPointF &at)
{
    if (!isVisible())
        return;
    // The box size goes in with its padding, matching the position the pointer handler passed.
    const auto pick = replayPickAt(m_chartBox->size(), at, m_positions);
    // A false result from the state skips both updates, so the parts and the overlay stay as they
    // are.
    if (!pick || !m_state.setReplayPick(pick->index, pick->point))
        return;
    // This order matters: the overlay reads the m_selected that is set here.
    updateReadingParts();
    updateOverlay();
}

void ScannerReplayView::openRecord()
{
    // Without readings m_selected is 0 and would index an empty list, so the check on m_records
    // guards the call below.
    if (!m_hooks || !m_hooks->openPage || m_records.empty())
        return;
    m_hooks->openPage(this, QString::fromLatin1(widget_kit::kind::kRecordDetails),
                      replayRecordViewState(l10n::catalogueOf(this), m_records[size_t(m_selected)]));
}

bool ScannerReplayView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Resize) {
        // rebuildBase() returns early if the size is the same, but the overlay's line and card are
        // laid out in pixels of the plot and are made again.
        rebuildBase();
        updateOverlay();
    }
    // The event is passed on, so the plot still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ScannerReplayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view's height decides between the short and the filling layout, so the choice is made
    // anew at each resize.
    applyShortLayout();
}

} // namespace sig
