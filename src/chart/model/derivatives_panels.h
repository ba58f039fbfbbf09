#pragma once
// What the basis, long/short ratio and funding-rate panels show, apart from drawing: axis ranges,
// titles, condition lines, reading labels and value texts. The panels hand these to the shared
// indicator panel.
#include "chart/model/candle_list.h"
#include "chart/model/derivatives_series.h"
#include "plot/coordinate_map.h"
#include "plot/series.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

namespace l10n {
class AppLocalizations;
}

namespace chart {

struct PanelValueRange {
    double min = 0;
    double max = 0;
    friend bool operator==(const PanelValueRange &, const PanelValueRange &) = default;
};

// Title and optional condition line ("━ " + text) of a panel header.
struct DerivativesPanelTexts {
    QString title;
    std::optional<QString> condition;
};

// ---- Basis ----
// The largest absolute finite value over the visible entries times 1.16, at least 0.01; the axis
// runs from minus that to plus that.
double basisAxisRange(const plot::Series &series, plot::IndexRange visible);
// "0%" for 0 or magnitudes below 1e-7; else 2, 3 or 4 decimals (|v| >= 1, >= 0.1, else), trailing
// zeros and point removed, then "%": 0.05%, 1.2%, 2%, -0.123%.
QString formatBasisPercent(double value);
// Before the first value of the series and older than the exchange's horizon: "Binance keeps 30
// days · data from " + the first value's candle time. Nothing otherwise.
std::optional<QString> binanceHistoryNote(const CandleList &candles, const plot::Series &series, int readoutIndex,
                                          qint64 nowMs, const l10n::AppLocalizations &texts);
// basisPercent of the market statistics at the readout candle.
DerivativesPanelTexts basisPanelTexts(const CandleList &candles, const plot::Series &basisPercent, int readoutIndex,
                                      qint64 nowMs, const l10n::AppLocalizations &texts);

// ---- Long/short ratio ----
// The visible range of the three series widened as the oscillator panels widen theirs, then
// extended to keep 0.9..1.1 in view.
PanelValueRange longShortAxisRange(const MarketStatsSeries &stats, plot::IndexRange visible);
bool hasRatioAtReadout(const MarketStatsSeries &stats, int readoutIndex);
// "L/S" with a value at the readout candle; else "L/S: " + the history note or "No data".
QString longShortTitle(const CandleList &candles, const MarketStatsSeries &stats, int readoutIndex, qint64 nowMs,
                       const l10n::AppLocalizations &texts);
// The three reading labels with a value at the readout candle, else none.
std::optional<QStringList> longShortSeriesLabels(const MarketStatsSeries &stats, int readoutIndex,
                                                 const l10n::AppLocalizations &texts);
// A series' reading: two decimals, "—" without a value.
QString ratioReading(const plot::Series &series, int index);
QString neutralRatioLabel(const l10n::AppLocalizations &texts);

// ---- Funding rate ----
// The premium index as the chart keeps it: the symbol it was asked for and the exchange's quote.
struct StoredFundingQuote {
    QString symbol;
    qint64 nextFundingTime = 0;
    double lastFundingRate = 0;  // a fraction
};

enum class FundingTone { Rising, Falling, Muted };

struct FundingPanelTexts {
    QString title;
    std::optional<QString> condition;
    FundingTone tone = FundingTone::Muted;
};

// h + "h " + m + "m", m + "m" below an hour, "<1m" below a minute.
QString formatFundingCountdown(std::chrono::milliseconds remaining);
// "0%" for the zero line, the localized "Base 0.01%" for the other.
QString fundingReferenceLabel(double value, const l10n::AppLocalizations &texts);
// basisAxisRange of the funding values, widened to at least -0.003..0.012.
PanelValueRange fundingAxisRange(const plot::Series &funding, plot::IndexRange visible);
// Values >= 0 and values < 0, each absent elsewhere (0 goes with the positive ones).
std::pair<plot::Series, plot::Series> splitFundingSeries(const plot::Series &funding);

struct FundingReadout {
    std::optional<double> value;  // percent, at the readout candle
    int intervalHours = 8;
    bool readoutIsLast = false;
    QString payloadSymbol;
    std::optional<StoredFundingQuote> premiumIndex;
    qint64 nowMs = 0;
};
FundingPanelTexts fundingPanelTexts(const FundingReadout &readout, const l10n::AppLocalizations &texts);

} // namespace chart
