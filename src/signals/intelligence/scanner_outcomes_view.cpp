/*
 * Lays out the outcome statistics as fixed-width cards in a wrapping flow and the simulated trades
 * as rows below them. Two free functions turn one record each into finished strings, and the
 * widget only places these in labels. show() is the way in: it joins the data revision, coin
 * filter, language and colours into a key and calls rebuild() only when that key has changed.
 * rebuild() deletes the whole column and makes it again, so nothing may hold on to a card or row
 * across a call of show().
 */
#include "signals/intelligence/scanner_outcomes_view.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sig {

namespace outcomes_parts {

inline constexpr int kOutcomeCardWidth = 300;
inline constexpr int kTradeIcon = 20;

// Takes items off the front until takeAt(0) returns null, so the remaining items may renumber
// freely. Each item is taken out before its widget is deleted, so the layout no longer refers to
// it.
void clearOutcomeLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested QLayout is itself the QLayoutItem, so it is only emptied here and destroyed by
        // the delete below; deleting it in this branch as well would free it twice. A spacer
        // matches neither branch and just goes.
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearOutcomeLayout(inner);
        delete item;
    }
}

} // namespace outcomes_parts

using namespace outcomes_parts;

OutcomeCardTexts outcomeCardTexts(const l10n::AppLocalizations &l, const ScannerOutcomeRow &row)
{
    OutcomeCardTexts t;
    // Symbol text "BTC" on timeframe "1h" starts the title as "BTC 1h · ", followed by the
    // direction and event labels. The event type is looked up under the field name "entry_type".
    t.title = row.symbolText + QLatin1Char(' ') + row.timeframe + QStringLiteral(" · ") + formatDirection(l, row.direction)
              + QLatin1Char(' ') + formatSignalFieldValue(l, QStringLiteral("entry_type"), row.eventType);
    t.samples = l.siOutcomeSamples(row.sampleSize);
    t.success = l.siOutcomeSuccess(row.successRate);
    t.averageReturn = l.siOutcomeAverageReturn(row.averageReturnPct);
    t.excursion = l.siOutcomeExcursion(row.favorableExcursionPct, row.adverseExcursionPct);
    return t;
}

OutcomeTradeTexts outcomeTradeTexts(const l10n::AppLocalizations &l, const ScannerTradeOutcome &trade, const QString &timeZone)
{
    OutcomeTradeTexts t;
    // The comparison is exact, so "long" or an empty direction gets the down colour and, in
    // rebuild(), the down arrow.
    t.up = trade.direction == QLatin1String("LONG");
    t.color = t.up ? widget_kit::conventionUpColor() : widget_kit::conventionDownColor();
    // Without an exit price the open label stands after the arrow, so the title keeps its shape.
    const QString exit = trade.exitPrice.value_or(l.siTradeOpen());
    t.title = trade.symbolText + QStringLiteral(" · ") + widget_kit::dateTimeText(trade.entryTime, timeZone) + QStringLiteral(" · ")
              + trade.entryPrice + QStringLiteral(" → ") + exit;
    QString reason;
    if (trade.exitReason) {
        // An exit reason takes precedence over the status. A reason with no label of its own shows
        // as the raw value, and with neither reason nor status the third part of the subtitle is
        // passed empty.
        reason = formatTableSpecificValue(l, QStringLiteral("strategy_trades"), QStringLiteral("exit_reason"), SignalValue(*trade.exitReason))
                     .value_or(*trade.exitReason);
    } else if (trade.status) {
        reason = formatSignalStatus(l, SignalValue(*trade.status));
    }
    t.subtitle = l.siTradeLevels(trade.sl, trade.tp, reason);
    t.trailing = trade.pnl ? l.siTradePnl(*trade.pnl) : QStringLiteral("—");
    return t;
}

ScannerOutcomesView::ScannerOutcomesView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingS);
}

void ScannerOutcomesView::show(const ScannerIntelligenceState &state)
{
    // The surface colour stands for the theme and the up colour for the rise and fall convention;
    // both are baked into the icons, so a change of either has to rebuild the rows.
    const QString key = QString::number(state.dataRevision()) + QLatin1Char('|') + state.rotationSymbolFilter() + QLatin1Char('|')
                        + l10n::catalogueOf(this).localeTag() + QLatin1Char('|') + ui::theme().colors().surface.name()
                        + widget_kit::conventionUpColor().name();
    // The key always holds separators, so it never equals the empty m_key of a new view and the
    // first call builds the column.
    if (key == m_key)
        return;
    m_key = key;
    rebuild(state);
}

void ScannerOutcomesView::rebuild(const ScannerIntelligenceState &state)
{
    clearOutcomeLayout(m_column);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Gives `section` two empty lists to refer to before a reply has arrived, which leads to the
    // empty message below.
    const ScannerOutcomesSection none;
    const ScannerOutcomesSection &section = state.data() ? state.data()->outcomes : none;
    const QString &coin = state.rowFilters().rotationSymbolFilter;
    const bool allCoins = coin == QLatin1String("ALL");
    // These pointers refer to rows inside `section` and live only for this call; the widgets
    // receive finished strings.
    std::vector<const ScannerOutcomeRow *> outcomes;
    for (const ScannerOutcomeRow &row : section.outcomes)
        if (allCoins || row.symbol == coin)
            outcomes.push_back(&row);
    std::vector<const ScannerTradeOutcome *> trades;
    for (const ScannerTradeOutcome &trade : section.trades)
        if (allCoins || trade.symbol == coin)
            trades.push_back(&trade);
    if (outcomes.empty() && trades.empty()) {
        QLabel *none = ui::keyed(ui::label(ui::TextRole::Body, l.siNoRecentData(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
        none->setAlignment(Qt::AlignCenter);
        // The stretches above and below centre the message vertically, so this branch returns
        // before the final stretch is added.
        m_column->addStretch(1);
        m_column->addWidget(none);
        m_column->addStretch(1);
        return;
    }
    if (!outcomes.empty()) {
        auto *cards = ui::keyed(new QWidget, QString::fromLatin1(kCards));
        auto *flow = new ui::FlowLayout(cards, ui::kSpacingS, ui::kSpacingS);
        // Counts only the cards shown, so key 0 is the first card left after the filter, not the
        // first row of the reply.
        int index = 0;
        for (const ScannerOutcomeRow *row : outcomes) {
            const OutcomeCardTexts t = outcomeCardTexts(l, *row);
            auto *card = ui::keyed(new ui::Card, cardKey(index++));
            card->setFixedWidth(kOutcomeCardWidth);
            QLabel *title = ui::label(ui::TextRole::BodyStrong, t.title);
            title->setWordWrap(true);
            card->body()->addWidget(title);
            for (const QString &line : {t.samples, t.success, t.averageReturn, t.excursion})
                card->body()->addWidget(ui::label(ui::TextRole::BodySmall, line));
            flow->addWidget(card);
        }
        m_column->addWidget(cards);
    }
    if (!trades.empty()) {
        // The extra gap is needed only when cards stand above the heading.
        if (!outcomes.empty())
            m_column->addSpacing(ui::kSpacingM);
        m_column->addWidget(ui::keyed(ui::label(ui::TextRole::SectionTitle, l.siWorkspaceTrades()), QString::fromLatin1(kTradesHeading)));
        int index = 0;
        for (const ScannerTradeOutcome *trade : trades) {
            const OutcomeTradeTexts t = outcomeTradeTexts(l, *trade, state.session().timezone());
            auto *row = ui::keyed(new QWidget, tradeKey(index++));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
            line->setSpacing(ui::kSpacingM);
            auto *icon = new QLabel;
            // The object name doubles as the icon name on the next line, so renaming it changes
            // the glyph.
            icon->setObjectName(t.up ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"));
            icon->setPixmap(ui::materialIcon(icon->objectName(), t.color, kTradeIcon).pixmap(kTradeIcon, kTradeIcon));
            line->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(ui::kSpacingXxs);
            QLabel *title = ui::label(ui::TextRole::Body, t.title);
            title->setWordWrap(true);
            texts->addWidget(title);
            QLabel *subtitle = ui::label(ui::TextRole::BodySmall, t.subtitle, ui::Tone::Muted);
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
            // The texts take all spare width, which pushes the profit figure to the right edge.
            line->addLayout(texts, 1);
            line->addWidget(ui::label(ui::TextRole::BodyStrong, t.trailing));
            m_column->addWidget(row);
        }
    }
    // Takes the leftover height, so that cards and rows stay at the top.
    m_column->addStretch(1);
}

} // namespace sig
