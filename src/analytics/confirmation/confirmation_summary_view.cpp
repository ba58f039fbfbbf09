/*
 * Turns ranked summary groups into the cards and parameters that settings::BullBearSummaryView
 * shows. The parameter builder groups the state's reply once per side and passes each group
 * through the card builder, so both sides share one card layout. Groups are read only while the
 * cards are built; taps and side changes come back later through closures that hold the state
 * weakly.
 */
#include "analytics/confirmation/confirmation_summary_view.h"

#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_state.h"
#include "analytics/confirmation/confirmation_types.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

#include <QPointer>

namespace analytics {

namespace confirmation_summary_view_parts {

constexpr QRgb kOpposingWarning = 0xFFFF9800;

} // namespace confirmation_summary_view_parts

settings::SummaryCoinCard buildConfirmationSummaryCard(const l10n::AppLocalizations &l, const ConfirmationSummaryGroup &group,
                                                       const QString &side,
                                                       const std::function<void(const QString &side, const QString &symbol)> &open)
{
    // group.best must point at a reading that is still alive: it is dereferenced without a test,
    // and it points into the reply.
    const ConfirmationRow &best = *group.best;
    const QColor sideColor = directionColor(side);
    const ui::ColorScheme &colors = ui::theme().colors();
    settings::SummaryCoinCard card;
    card.symbol = group.symbol;
    if (!best.timeframe.isAbsent())
        card.detail = best.timeframe.text();
    const QString status = best.status.isAbsent() ? QStringLiteral("WATCH") : best.status.text();
    // The chip is built when the closure is called: status travels by value, but l only as a
    // pointer, so the catalogue must outlive the card.
    card.tags.append([l = &l, status]() -> QWidget * { return buildConfirmationStatusChip(*l, status); });
    card.stats.append({l.mcConfluenceScore(),
                       numtext::fixed(best.confluenceScore, 0) + QStringLiteral("/100"),
                       sideColor});
    // Takes the count for the card's own side: a reading with 5 bullish and 2 bearish
    // confirmations shows 5 on a BULLISH card and 2 on a BEARISH one.
    const int count = side == QLatin1String("BULLISH") ? best.bullishConfirmations : best.bearishConfirmations;
    card.stats.append({l.mcConfirmations(), QString::number(count), sideColor});
    // One opposing reading is enough for the warning colour; at 0 the figure stays in the muted
    // text colour.
    const QColor opposingColor =
        group.opposing >= 1
            ? settings::chartRoleColor(settings::ChartColor::Warning,
                                       QColor::fromRgba(confirmation_summary_view_parts::kOpposingWarning))
            : colors.onSurfaceVariant;
    card.stats.append({l.mcOpposing(), QString::number(group.opposing), opposingColor});
    card.footerStat = settings::SummaryStat{l.mcTimeframes(), group.timeframes.join(QStringLiteral(" · ")), colors.onSurface};
    card.showChartButton = true;
    // Follows detail, which is left unset when the strongest reading has no timeframe.
    card.chartTimeframe = card.detail;
    if (open) {
        const QString symbol = group.symbol;
        card.onTap = [open, side, symbol] { open(side, symbol); };
    }
    return card;
}

settings::BullBearSummaryParams buildConfirmationSummaryParams(const l10n::AppLocalizations &l,
                                                               MarketConfirmationInsightsState &state,
                                                               settings::ChartButtonFactory chartButton)
{
    // The closures may be called after the state is gone; the QPointer then reads null and the
    // call does nothing.
    QPointer<MarketConfirmationInsightsState> guard(&state);
    const auto open = [guard](const QString &side, const QString &symbol) {
        if (guard)
            guard->openSummaryCandidates(side, symbol);
    };
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kConfirmationSummaryId);
    params.selectedSide = state.summarySide();
    params.onSideChanged = [guard](const QString &side) {
        if (guard)
            guard->setSummarySide(side);
    };
    const QString bullish = QString::fromLatin1(settings::kSideBullish);
    const QString bearish = QString::fromLatin1(settings::kSideBearish);
    for (const ConfirmationSummaryGroup &group : groupConfirmationsBySide(state.reply(), bullish))
        params.bullishCards.append(buildConfirmationSummaryCard(l, group, bullish, open));
    for (const ConfirmationSummaryGroup &group : groupConfirmationsBySide(state.reply(), bearish))
        params.bearishCards.append(buildConfirmationSummaryCard(l, group, bearish, open));
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.mcSummaryDescription(state.minimumConfirmations());
    params.emptyText = l.mcSummaryEmpty();
    params.chartButton = std::move(chartButton);
    return params;
}

} // namespace analytics
