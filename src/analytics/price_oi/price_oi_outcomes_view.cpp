/*
 * Shows how prices moved after past market actions, in one of two layouts chosen from the reply.
 * Per-action results give a card with a table for each action; otherwise a single action is shown
 * with one card per horizon. The constructor prepares a scrollable column, and the chosen builder
 * appends its widgets to it from top to bottom. Both layouts take their figures from
 * outcomeRowTexts and address them by position, so its order and their captions must change
 * together.
 */
#include "analytics/price_oi/price_oi_outcomes_view.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_options.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/candle_times.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace analytics {

namespace price_oi_outcomes_parts {

// The context widget is used only to scale the font; it does not become the parent. The caller
// must add the returned text to a layout, which then gives it one. Without a colour the text keeps
// its default.
ui::PaintedText *outcomeText(QWidget *context, const QString &value, double px, int weight, std::optional<QColor> color, int lines = 1)
{
    auto *t = new ui::PaintedText(value);
    t->setTextStyle(ui::scaledFontSize(context, px), weight);
    if (color)
        t->setColor(color);
    t->setMaxLines(lines);
    return t;
}

// Passes no colour on, so the tone set afterwards is the only colour choice made for this text.
ui::PaintedText *outcomeMuted(QWidget *context, const QString &value, double px, int lines = 3)
{
    auto *t = outcomeText(context, value, px, QFont::Normal, std::nullopt, lines);
    t->setTone(ui::Tone::Muted);
    return t;
}

// A framed box: a fill and a border of given colours and width.
class OutcomeFrame : public QWidget {
public:
    OutcomeFrame(QColor fill, QColor border, double borderWidth) : m_fill(fill), m_border(border), m_width(borderWidth) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An invalid border colour means no border. NoPen is needed for that, because a QPen of
        // width 0 still draws a line one pixel wide.
        p.setPen(m_border.isValid() ? QPen(m_border, m_width) : QPen(Qt::NoPen));
        p.setBrush(m_fill);
        // A stroke is centred on its path, so half of it would fall outside the widget and be
        // clipped. A border 2 wide moves the path in by 1 on each side and stays fully visible.
        const double inset = m_width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ui::kRadiusM, ui::kRadiusM);
    }

private:
    QColor m_fill, m_border;
    double m_width;
};

// Works on its own copy of the colour and replaces the alpha instead of multiplying it, so any
// transparency the colour had is lost.
QColor outcomeAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace price_oi_outcomes_parts

using namespace price_oi_outcomes_parts;

// A missing figure reads "-", which keeps it apart from a real zero. Unsigned values get two
// decimals, so 62.5 reads "62.50%".
QString formatOutcomePercent(std::optional<double> value, bool signedValue)
{
    if (!value)
        return QStringLiteral("-");
    if (signedValue)
        return formatChangePct(*value);
    return numtext::fixed(*value, 2) + QLatin1Char('%');
}

// Uses the largest unit that divides the minutes exactly, so nothing is rounded away: 2880 gives
// "2d", 1500 is not a whole number of days and gives "25h", and 90 gives "90m". Zero falls through
// to "0m".
QString formatHorizonLabel(qint64 m)
{
    if (m >= 1440 && m % 1440 == 0)
        return QString::number(m / 1440) + QLatin1Char('d');
    if (m >= 60 && m % 60 == 0)
        return QString::number(m / 60) + QLatin1Char('h');
    return QString::number(m) + QLatin1Char('m');
}

// No value means the action has no condition to explain, and both builders then leave the line out
// instead of showing an empty one.
std::optional<QString> marketActionConditionText(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("NEW_LONGS"))
        return l.poiConditionNewLongs();
    if (c == QLatin1String("NEW_SHORTS"))
        return l.poiConditionNewShorts();
    if (c == QLatin1String("SHORT_COVERING"))
        return l.poiConditionShortCovering();
    if (c == QLatin1String("LONG_LIQUIDATION"))
        return l.poiConditionLongLiquidation();
    return std::nullopt;
}

// The order is fixed: horizon, samples, win rate, average return, favourable, adverse. The table
// pairs these with its headers by index, and the single layout reads 0 and 1 for the card's header
// and 2 to 5 for its tiles. Only the average return is formatted as a signed change.
QStringList outcomeRowTexts(const PriceOiHorizonOutcome &h)
{
    return {formatHorizonLabel(h.horizonMinutes),
            QString::number(h.sampleCount),
            formatOutcomePercent(h.winRatePct, false),
            formatOutcomePercent(h.averageReturnPct, true),
            formatOutcomePercent(h.averageFavorablePct, false),
            formatOutcomePercent(h.averageAdversePct, false)};
}

PriceOiOutcomesView::PriceOiOutcomesView(const PriceOiAnalysisRecord &analysis, const QString &timeZone, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const PriceOiOutcomes &outcomes = analysis.outcomes;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Only when both lists are empty is there nothing to show. The early return comes before the
    // column is created and before a builder sets m_layout.
    if (outcomes.byAction.isEmpty() && outcomes.horizons.isEmpty()) {
        outer->addWidget(ui::keyed(settings::noDataPlaceholder(), QStringLiteral("price-oi-view-no-data")));
        return;
    }
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    m_column->setSpacing(ui::kSpacingS);
    // Per-action results win when the reply carries both lists; the top-level horizons are then
    // not shown.
    if (!outcomes.byAction.isEmpty())
        buildByAction(l, outcomes);
    else
        buildSingle(l, outcomes, timeZone);
    // Added after the builder so that it comes last and keeps the cards at the top when they do
    // not fill the height.
    m_column->addStretch(1);
    auto *scroll = ui::plainScrollArea(body);
    // Makes the body follow the width of the viewport. With the horizontal bar switched off,
    // content wider than that could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
}

void PriceOiOutcomesView::buildByAction(const l10n::AppLocalizations &l, const PriceOiOutcomes &outcomes)
{
    m_layout = Layout::ByAction;
    // A reply without a lookback period gets the default, so the introduction always names a
    // number of days.
    const qint64 lookback = outcomes.lookbackDays.value_or(kPriceOiDefaultLookbackDays);
    m_column->addWidget(ui::keyed(outcomeMuted(this, l.poiOutcomesIntro(QString::number(lookback)), 12, 4), QString::fromLatin1(kIntro)));
    const QString &currentCode = outcomes.currentAction;
    auto *state = outcomeText(this, l.poiLabelled(l.poiCurrentState(), priceOiActionLabel(l, currentCode)), 12, QFont::DemiBold,
                       priceOiActionColor(currentCode));
    m_column->addWidget(ui::keyed(state, QString::fromLatin1(kCurrentState)));
    m_column->addWidget(outcomeMuted(this, l.poiOutcomesDisclaimer(), 11));
    const QStringList headers{l.poiAfter(), l.poiSamplesHeader(), l.poiWinRate(), l.poiAverageReturn(), l.poiFavorable(), l.poiAdverse()};
    for (const PriceOiActionOutcomes &action : outcomes.byAction) {
        const QString &upper = action.action;
        const QColor color = priceOiActionColor(upper);
        // An exact comparison of codes. If the current action is none of those listed, no card is
        // highlighted and only the line above the cards names it.
        const bool isCurrent = upper == currentCode;
        auto *card = new OutcomeFrame(outcomeAlpha(color, kPriceOiOutcomeFill),
                               outcomeAlpha(color, isCurrent ? kPriceOiOutcomeCurrentBorder : kPriceOiOutcomeBorder),
                               isCurrent ? kPriceOiOutcomeCurrentBorderWidth : ui::kBorderWidth);
        card->setObjectName(QString::fromLatin1(kCardPrefix) + upper);
        card->setProperty("current", isCurrent);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
        column->setSpacing(ui::kSpacingS);
        auto *header = new QHBoxLayout;
        header->setSpacing(ui::kSpacingS);
        // The same frame class serves as the dot: filled in the action's colour, with no border.
        auto *dot = new OutcomeFrame(color, QColor(), 0);
        dot->setFixedSize(kPriceOiOutcomeDot, kPriceOiOutcomeDot);
        header->addWidget(dot);
        // The name takes the stretch, which pushes the marker of the current action to the right
        // edge.
        header->addWidget(outcomeText(this, priceOiActionLabel(l, upper), 13, QFont::Bold, color), 1);
        if (isCurrent)
            header->addWidget(outcomeText(this, l.poiCurrentState(), 11, QFont::Normal, color));
        column->addLayout(header);
        if (const std::optional<QString> condition = marketActionConditionText(l, upper))
            column->addWidget(ui::keyed(outcomeText(this, *condition, 11, QFont::Normal, color, 2),
                                        QString::fromLatin1(kConditionPrefix) + upper));
        auto *table = new QGridLayout;
        // The gaps between cells come from the margins set on each text in the cell helper, not
        // from the grid.
        table->setHorizontalSpacing(0);
        table->setVerticalSpacing(0);
        // Makes one table cell: the first column is aligned left and the figures right, and header
        // cells are semi-bold and muted.
        const auto cell = [this](const QString &value, bool start, bool head) {
            auto *t = outcomeText(this, value, 11, head ? QFont::DemiBold : QFont::Normal, std::nullopt, 2);
            if (head)
                t->setTone(ui::Tone::Muted);
            t->setAlignment((start ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            t->setContentsMargins(kPriceOiCellInsetX, kPriceOiCellInsetY, kPriceOiCellInsetX, kPriceOiCellInsetY);
            return t;
        };
        for (int c = 0; c < headers.size(); ++c) {
            table->addWidget(cell(headers[c], c == 0, true), 0, c);
            // Grid stretch factors are integers, so the shares are multiplied by ten to keep one
            // decimal: a share of 1.5 becomes 15. Further decimals are cut off. The share array
            // needs an entry for every header.
            table->setColumnStretch(c, int(kPriceOiOutcomeColumnShares[c] * 10));
        }
        // Row 0 holds the headers, so the horizons start at 1.
        int r = 1;
        for (const PriceOiHorizonOutcome &h : action.horizons) {
            const QStringList cells = outcomeRowTexts(h);
            for (int c = 0; c < cells.size(); ++c)
                table->addWidget(cell(cells[c], c == 0, false), r, c);
            ++r;
        }
        column->addLayout(table);
        m_column->addWidget(card);
    }
}

void PriceOiOutcomesView::buildSingle(const l10n::AppLocalizations &l, const PriceOiOutcomes &outcomes, const QString &timeZone)
{
    m_layout = Layout::SingleAction;
    const QString &code = outcomes.action;
    const QColor color = priceOiActionColor(code);
    m_column->addWidget(outcomeText(this, priceOiActionLabel(l, code), 18, QFont::DemiBold, color));
    if (const std::optional<QString> condition = marketActionConditionText(l, code))
        m_column->addWidget(outcomeText(this, *condition, 12, QFont::Normal, color, 2));
    // One note at most is shown, and a recent directional event takes precedence over both status
    // values. An absent status equals neither of them, so without a recent event it gives no note.
    const bool recent = outcomes.usesRecentDirectionalEvent;
    const std::optional<QString> &status = outcomes.status;
    const bool neutral = status == std::optional<QString>(QStringLiteral("NEUTRAL"));
    const bool insufficient = status == std::optional<QString>(QStringLiteral("INSUFFICIENT_HISTORY"));
    if (recent || neutral || insufficient) {
        const QString note = recent ? l.poiNoteRecentEvent() : neutral ? l.poiNoteNeutral() : l.poiNoteNoSamples();
        auto *box = new OutcomeFrame(ui::theme().colors().surfaceContainerHigh, QColor(), 0);
        box->setObjectName(QString::fromLatin1(kNote));
        auto *row = new QVBoxLayout(box);
        row->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
        row->addWidget(outcomeText(this, note, 12, QFont::Normal, std::nullopt, 4));
        m_column->addWidget(box);
    }
    // The time of the event is shown only together with its note; a timestamp without the recent
    // flag is ignored.
    if (recent && outcomes.referenceTimestamp)
        m_column->addWidget(outcomeMuted(this, l.poiDirectionalEvent(widget_kit::dateTimeText(*outcomes.referenceTimestamp, timeZone)), 11, 2));
    m_column->addWidget(outcomeMuted(this, l.poiOutcomesDisclaimer(), 12));
    const QStringList labels{l.poiWinRate(), l.poiAverageReturn(), l.poiFavorable(), l.poiAdverse()};
    const ui::ColorScheme &c = ui::theme().colors();
    for (const PriceOiHorizonOutcome &h : outcomes.horizons) {
        const QStringList cells = outcomeRowTexts(h);
        auto *card = new OutcomeFrame(outcomeAlpha(c.surfaceContainerHighest, kPriceOiHorizonFill), c.outlineVariant, ui::kBorderWidth);
        // The name ends in the formatted horizon, not in an index: 60 minutes gives the suffix
        // "1h". Two equal horizons would share one name.
        card->setObjectName(QString::fromLatin1(kHorizonPrefix) + cells[0]);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
        auto *header = new QHBoxLayout;
        header->addWidget(outcomeText(this, cells[0], 13, QFont::Bold, std::nullopt), 1);
        header->addWidget(outcomeText(this, l.poiSamples(cells[1]), 12, QFont::Normal, std::nullopt));
        column->addLayout(header);
        auto *tiles = new QWidget;
        auto *flow = new ui::FlowLayout(tiles, kPriceOiOutcomeTileGap, kPriceOiOutcomeTileRowGap);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < labels.size(); ++i) {
            auto *tile = new QWidget;
            // A fixed width, scaled with the layout and rounded to whole pixels, keeps the tiles
            // of wrapped rows in line with each other whatever the length of their texts.
            tile->setFixedWidth(int(std::lround(ui::layoutScaled(this, kPriceOiOutcomeTileWidth))));
            auto *t = new QVBoxLayout(tile);
            t->setContentsMargins(0, 0, 0, 0);
            t->setSpacing(ui::kSpacingXxs);
            t->addWidget(outcomeMuted(this, labels[i], 10, 1));
            // Skips the horizon and the sample count, which the card's header already shows: label
            // 0, the win rate, reads cell 2, and label 3, the adverse move, reads cell 5.
            t->addWidget(outcomeText(this, cells[i + 2], 12, QFont::Bold, std::nullopt));
            flow->addWidget(tile);
        }
        column->addWidget(tiles);
        m_column->addWidget(card);
    }
}

} // namespace analytics
