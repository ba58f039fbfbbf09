#pragma once
// The order-flow sub-panels and the open-interest panel, drawn through the generic indicator
// panel: taker flow with the CVD line and its divergences ("Div" chip), trade count with the
// taker-buy share, large trades above the symbol's own 95 % size level, forced liquidations
// (timeframes of 4 h and shorter) and open interest with its change bars and price/OI classes.
// Each build runs its data trigger, reads its cached series and hands the panel its inputs; a
// "Fix connection" button sits at the end of the header while the panel's exchange data failed.
#include "chart/model/order_flow_series.h"
#include "chart/panels/indicator_panel.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;
struct CandleRecord;

// Keys of the panels' own controls.
inline constexpr char kTakerDivergenceChipKey[] = "price-takerFlow-divergences";
inline constexpr char kTakerDivergenceLabelsLayer[] = "taker-divergence-labels";
inline constexpr char kTakerDivergenceLinePrefix[] = "taker-divergence-line-";

// The colour of a price/OI class.
QColor priceOiCategoryColor(PriceOiCategory category);
QString priceOiConditionText(PriceOiCategory category, const l10n::AppLocalizations &texts);

// The chip is on and the account's role allows divergences.
bool takerDivergencesShown(const PriceChartState &state);

// The "Div" chip: on, a primary tint and border; off, only an outline. Space or a click flips it.
class TakerDivergenceChip : public QAbstractButton {
    Q_OBJECT
public:
    TakerDivergenceChip(PriceChartState &state, const l10n::AppLocalizations &texts, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<PriceChartState> m_state;
};
TakerDivergenceChip *buildTakerDivergenceToggle(PriceChartState &state, const l10n::AppLocalizations &texts);

// The close time of a candle as HH:mm when its timestamp reads as a server time, else the
// chart's short time label.
QString readoutCandleTimeText(const PriceChartState &state, const CandleRecord &candle, qint64 intervalMs);

IndicatorPanelSpec buildTakerFlowPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildTradeCountPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildLargeTradesPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildLiquidationsPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildOpenInterestPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);

// The series behind the large-trades and liquidations panels, through the chart's cache.
const LargeTradesSeries &largeTradesSeriesOf(PriceChartState &state, const CandleList &candles);
const LiquidationsSeries &liquidationsSeriesOf(PriceChartState &state, const CandleList &candles);

} // namespace chart
