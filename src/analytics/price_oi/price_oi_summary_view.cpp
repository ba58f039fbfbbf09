/*
 * Turns one price/OI analysis record into the parameters of a bullish/bearish summary view. The
 * bullish and bearish rankings go through the same card builder and differ in side colour and
 * target list. Selected side and timeframe are read from the widget state once, at build time,
 * while side changes and card taps go back to that state later through guarded callbacks.
 */
#include "analytics/price_oi/price_oi_summary_view.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_state.h"
#include "analytics/price_oi/price_oi_types.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/widgets/info_chip.h"

#include <QPointer>

namespace analytics {

namespace price_oi_summary_parts {

// Zero counts as up: 0.0 takes the UP colour and -0.1 the DOWN colour. A NaN fails the comparison
// and so also takes DOWN.
QColor statMoveColor(double value)
{
    return priceOiMoveColor(value >= 0 ? QStringLiteral("UP") : QStringLiteral("DOWN"));
}

} // namespace price_oi_summary_parts

using namespace price_oi_summary_parts;

settings::SummaryCoinCard buildPriceOiRankingCard(const l10n::AppLocalizations &l, const PriceOiRankingEntry &entry,
                                                  const QColor &sideColor, const QString &timeframe,
                                                  const std::function<void(const QString &symbol)> &open)
{
    settings::SummaryCoinCard card;
    card.symbol = entry.symbol.value_or(QStringLiteral("-"));
    const QString actionText = priceOiActionLabel(l, entry.action);
    const QColor actionColor = priceOiActionColor(entry.action);
    // The tag is a factory, not a widget: each call creates a new badge. Text and colour are
    // captured by value because entry is only a reference and may be gone when the factory runs.
    card.tags.append([actionText, actionColor]() -> QWidget * { return new ui::ToneBadge(actionText, actionColor, true); });
    card.stats = {
        {l.poiPriceChange(), formatChangePct(entry.priceChangePct), statMoveColor(entry.priceChangePct)},
        {l.poiOpenInterest(), formatChangePct(entry.oiChangePct), statMoveColor(entry.oiChangePct)},
        {l.poiCompositeScore(), formatSignedScore(entry.compositeScore), sideColor},
    };
    if (card.symbol != QLatin1String("-")) {
        const QString s = card.symbol;
        // An empty open function leaves the card without a tap handler, since calling an empty
        // std::function would throw. The chart button does not depend on it.
        if (open)
            card.onTap = [open, s] { open(s); };
        card.showChartButton = true;
        card.chartTimeframe = timeframe;
    }
    return card;
}

settings::BullBearSummaryParams buildPriceOiSummaryRankings(const l10n::AppLocalizations &l, const PriceOiAnalysisRecord &analysis,
                                                            PriceOiWidgetState &state,
                                                            settings::ChartButtonFactory chartButton)
{
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kPriceOiSummaryId);
    params.selectedSide = state.summarySide();
    // The callbacks can outlive the widget state, so they hold a QPointer, which becomes null when
    // the state is destroyed; a late tap or side change then does nothing.
    QPointer<PriceOiWidgetState> guard(&state);
    params.onSideChanged = [guard](const QString &side) {
        if (guard)
            guard->selectSummarySide(side);
    };
    const auto open = [guard](const QString &symbol) {
        if (guard)
            guard->openPriceOiRankedSymbol(symbol);
    };
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const QColor green = QColor::fromRgba(settings::kSummaryDefaultGreen);
    const QColor red = QColor::fromRgba(settings::kSummaryDefaultRed);
    // The default green and red pass through the current colour scheme, so each side's score
    // colour follows the user's market colours.
    const QColor up = scheme.upColor(green, red);
    const QColor down = scheme.downColor(green, red);
    for (const PriceOiRankingEntry &entry : analysis.bullishRankings)
        params.bullishCards.append(buildPriceOiRankingCard(l, entry, up, state.timeframe(), open));
    for (const PriceOiRankingEntry &entry : analysis.bearishRankings)
        params.bearishCards.append(buildPriceOiRankingCard(l, entry, down, state.timeframe(), open));
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.poiSummaryExplain(state.timeframe());
    params.emptyText = l.poiSummaryEmpty();
    params.chartButton = std::move(chartButton);
    return params;
}

} // namespace analytics
