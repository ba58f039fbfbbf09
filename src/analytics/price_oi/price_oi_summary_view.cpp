#include "analytics/price_oi/price_oi_summary_view.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_state.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/widgets/info_chip.h"

#include <QPointer>

namespace analytics {

namespace price_oi_summary_parts {

QColor statMoveColor(const json::Value *value)
{
    const json::Value code = json::str(readNumberOrZero(value) >= 0 ? QStringLiteral("UP") : QStringLiteral("DOWN"));
    return priceOiMoveColor(&code);
}

} // namespace price_oi_summary_parts

using namespace price_oi_summary_parts;

settings::SummaryCoinCard buildPriceOiRankingCard(const l10n::AppLocalizations &l, const json::Object &entry,
                                                  const QColor &sideColor, const QString &timeframe,
                                                  const std::function<void(const QString &symbol)> &open)
{
    settings::SummaryCoinCard card;
    const std::optional<QString> symbol = json::textOf(entry.if_contains("symbol"));
    card.symbol = symbol.value_or(QStringLiteral("-"));
    const json::Value *action = entry.if_contains("market_action");
    const QString actionText = priceOiActionLabel(l, action);
    const QColor actionColor = priceOiActionColor(action);
    card.tags.append([actionText, actionColor]() -> QWidget * { return new ui::ToneBadge(actionText, actionColor, true); });
    const json::Value *price = entry.if_contains("price_change_pct");
    const json::Value *oi = entry.if_contains("oi_change_pct");
    card.stats = {
        {l.poiPriceChange(), formatChangePct(price), statMoveColor(price)},
        {l.poiOpenInterest(), formatChangePct(oi), statMoveColor(oi)},
        {l.poiCompositeScore(), formatSignedScore(entry.if_contains("composite_score")), sideColor},
    };
    if (card.symbol != QLatin1String("-")) {
        const QString s = card.symbol;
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
    const json::Object &reply = analysis.sections;
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kPriceOiSummaryId);
    params.selectedSide = state.summarySide();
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
    const QColor up = scheme.upColor(green, red);
    const QColor down = scheme.downColor(green, red);
    const json::Object rankings = readMap(reply.if_contains("summary_rankings"));
    for (const json::Object &entry : readMapList(rankings.if_contains("bullish")))
        params.bullishCards.append(buildPriceOiRankingCard(l, entry, up, state.timeframe(), open));
    for (const json::Object &entry : readMapList(rankings.if_contains("bearish")))
        params.bearishCards.append(buildPriceOiRankingCard(l, entry, down, state.timeframe(), open));
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.poiSummaryExplain(state.timeframe());
    params.emptyText = l.poiSummaryEmpty();
    params.chartButton = std::move(chartButton);
    return params;
}

} // namespace analytics
