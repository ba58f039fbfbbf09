/*
 * Turns aligned series and a readout index into the axis ranges and texts of three panels. Titles
 * and conditions depend on whether the series has a finite value at the readout candle; without
 * one, the basis and ratio titles try the history note before settling for the no-data text. Axis
 * ranges scan only the visible entries and are then held to a minimum extent, so that tiny values
 * do not fill the panel. Funding reuses the basis axis and the signed number format.
 */
#include "chart/model/derivatives_panels.h"

#include "chart/model/candle_payload.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "market_data/futures_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {
namespace {

constexpr double kBasisAxisStretch = 1.16;
constexpr double kBasisAxisMinimum = 0.01;
constexpr double kFundingAxisFloor = -0.003;
constexpr double kFundingAxisCeiling = 0.012;
constexpr double kRatioBandLow = 0.9;
constexpr double kRatioBandHigh = 1.1;

bool derivValueAt(const plot::Series &series, int index, double &out)
{
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // On failure out is left untouched.
    if (index < 0 || size_t(index) >= series.size() || !std::isfinite(series[size_t(index)]))
        return false;
    out = series[size_t(index)];
    return true;
}

// "+" for values >= 0; the number text carries its own minus.
QString derivSigned(double value, int decimals)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(value, decimals);
}

plot::IndexRange derivClamped(plot::IndexRange visible, size_t size)
{
    visible.first = std::max(visible.first, 0);
    // The size is cast to int before 1 is taken off: an empty series then gives last = -1 and the
    // callers' loops do not run, where an unsigned 0 - 1 would wrap.
    visible.last = std::min(visible.last, int(size) - 1);
    return visible;
}

// The smallest and largest finite visible values widened by 8 % of their spread (by 1 % of the
// value, at least 1, when they are equal); 0..100 when there is none.
PanelValueRange derivVisibleRange(std::initializer_list<const plot::Series *> series, plot::IndexRange visible)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const plot::Series *s : series) {
        const plot::IndexRange r = derivClamped(visible, s->size());
        for (int i = r.first; i <= r.last; ++i) {
            const double v = (*s)[size_t(i)];
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    // The infinities survive only when no finite value was seen.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {0, 100};
    // Values from 1 to 2 give 0.92..2.08. A lone 1.5 gives 0.5..2.5, so the range never has zero
    // height.
    const double margin = hi != lo ? 0.08 * (hi - lo) : std::max(1.0, 0.01 * std::fabs(lo));
    return {lo - margin, hi + margin};
}

} // namespace

// ---- Basis ------------------------------------------------------------------------------------

double basisAxisRange(const plot::Series &series, plot::IndexRange visible)
{
    double largest = 0;
    const plot::IndexRange r = derivClamped(visible, series.size());
    for (int i = r.first; i <= r.last; ++i)
        if (std::isfinite(series[size_t(i)]))
            largest = std::max(largest, std::fabs(series[size_t(i)]));
    // The floor keeps the axis from collapsing when the values are all zero or absent. A largest
    // magnitude of 0.05 gives 0.058.
    return std::max(largest * kBasisAxisStretch, kBasisAxisMinimum);
}

QString formatBasisPercent(double value)
{
    if (value == 0 || std::fabs(value) < 0.0000001)
        return QStringLiteral("0%");
    const double magnitude = std::fabs(value);
    QString text = numtext::fixed(value, magnitude >= 1 ? 2 : magnitude >= 0.1 ? 3 : 4);
    if (text.contains(QLatin1Char('.'))) {
        // Trimming stops at the decimal point, so 10 goes from "10.00" to "10." and then "10"; its
        // own zero is kept.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + QLatin1Char('%');
}

std::optional<QString> binanceHistoryNote(const CandleList &candles, const plot::Series &series, int readoutIndex,
                                          qint64 nowMs, const l10n::AppLocalizations &texts)
{
    const auto firstValue = std::find_if(series.begin(), series.end(), [](double v) { return std::isfinite(v); });
    // An entirely absent series has no start to report, so the caller shows its no-data text
    // instead.
    if (firstValue == series.end() || readoutIndex < 0 || readoutIndex >= candles.size())
        return std::nullopt;
    const int first = int(firstValue - series.begin());
    // A gap after the first value is not explained by the history limit. The second test covers a
    // series longer than the candle list.
    if (readoutIndex >= first || first >= candles.size())
        return std::nullopt;
    // The candle's close decides: a candle that reaches the start of the kept history, even
    // exactly, gets no note.
    if (candles.at(readoutIndex).openTimeMs + candleIntervalMs(candles) >= market::binanceHistoryStartMs(nowMs))
        return std::nullopt;
    // The candle's own time text with its year, to the minute.
    return texts.derivHistoryKeeps30Days(candles.at(first).timestamp.left(16));
}

DerivativesPanelTexts basisPanelTexts(const CandleList &candles, const plot::Series &basisPercent, int readoutIndex,
                                      qint64 nowMs, const l10n::AppLocalizations &texts)
{
    static const QString prefix = QStringLiteral("BASIS: ");
    DerivativesPanelTexts out;
    double v = 0;
    if (!derivValueAt(basisPercent, readoutIndex, v)) {
        // The condition stays unset here, so the header has a title only.
        out.title = prefix + binanceHistoryNote(candles, basisPercent, readoutIndex, nowMs, texts).value_or(texts.derivNoData());
        return out;
    }
    out.title = prefix + derivSigned(v, 4) + QLatin1Char('%');
    // The sign is read from the unrounded value: 0.00001 is printed as +0.0000% and still counts
    // as a premium.
    const QString condition = v > 0 ? texts.derivBasisPremium() : v < 0 ? texts.derivBasisDiscount() : texts.derivBasisAtSpot();
    out.condition = QStringLiteral("━ ") + condition;
    return out;
}

// ---- Long/short ratio -------------------------------------------------------------------------

PanelValueRange longShortAxisRange(const MarketStatsSeries &stats, plot::IndexRange visible)
{
    const PanelValueRange r =
        derivVisibleRange({&stats.globalAccounts, &stats.topAccounts, &stats.topPositions}, visible);
    // Ratios between 1.0 and 1.05 widen to 0.996..1.054 and end as 0.9..1.1. With no visible value
    // the fallback 0..100 already contains the band and passes through.
    return {std::min(r.min, kRatioBandLow), std::max(r.max, kRatioBandHigh)};
}

bool hasRatioAtReadout(const MarketStatsSeries &stats, int readoutIndex)
{
    // The value itself is discarded. One of the three series is enough, and the title and the
    // reading labels share this test, so they switch together.
    double v = 0;
    return derivValueAt(stats.globalAccounts, readoutIndex, v) || derivValueAt(stats.topAccounts, readoutIndex, v)
        || derivValueAt(stats.topPositions, readoutIndex, v);
}

QString longShortTitle(const CandleList &candles, const MarketStatsSeries &stats, int readoutIndex, qint64 nowMs,
                       const l10n::AppLocalizations &texts)
{
    if (hasRatioAtReadout(stats, readoutIndex))
        return QStringLiteral("L/S");
    // The note is judged by the global accounts series alone, though the readout has no value in
    // any of the three.
    return QStringLiteral("L/S: ")
        + binanceHistoryNote(candles, stats.globalAccounts, readoutIndex, nowMs, texts).value_or(texts.derivNoData());
}

std::optional<QStringList> longShortSeriesLabels(const MarketStatsSeries &stats, int readoutIndex,
                                                 const l10n::AppLocalizations &texts)
{
    if (!hasRatioAtReadout(stats, readoutIndex))
        return std::nullopt;
    return QStringList{texts.derivRatioRetail(), texts.derivRatioTopAccounts(), texts.derivRatioTopPositions()};
}

QString ratioReading(const plot::Series &series, int index)
{
    double v = 0;
    // The dash is decided for each series separately, since the labels appear as soon as one of
    // the three has a value.
    return derivValueAt(series, index, v) ? numtext::fixed(v, 2) : QStringLiteral("—");
}

QString neutralRatioLabel(const l10n::AppLocalizations &texts) { return texts.derivRatioNeutral(); }

// ---- Funding rate -----------------------------------------------------------------------------

QString formatFundingCountdown(std::chrono::milliseconds remaining)
{
    // Whole minutes, rounded down: 3 h 59 min 59 s reads "3h 59m" and 59999 ms reads "<1m".
    // Minutes are not padded, so 7 h 5 min reads "7h 5m".
    const qint64 totalMinutes = remaining.count() / 60000;
    const qint64 hours = totalMinutes / 60;
    const qint64 minutes = totalMinutes % 60;
    if (hours < 1)
        return totalMinutes < 1 ? QStringLiteral("<1m") : QString::number(minutes) + QLatin1Char('m');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m');
}

QString fundingReferenceLabel(double value, const l10n::AppLocalizations &texts)
{
    return value == 0 ? QStringLiteral("0%") : texts.derivFundingBase();
}

PanelValueRange fundingAxisRange(const plot::Series &funding, plot::IndexRange visible)
{
    // m is at least 0.01, so very small rates give -0.01..0.012, while a largest rate of 0.02
    // gives -0.0232..0.0232.
    const double m = basisAxisRange(funding, visible);
    return {std::min(-m, kFundingAxisFloor), std::max(m, kFundingAxisCeiling)};
}

std::pair<plot::Series, plot::Series> splitFundingSeries(const plot::Series &funding)
{
    plot::Series positive(funding.size(), plot::kAbsent);
    plot::Series negative(funding.size(), plot::kAbsent);
    for (size_t i = 0; i < funding.size(); ++i) {
        // NaN fails both comparisons and leaves the entry absent in both halves. For 0.01, 0,
        // -0.02 the positive half holds the first two and the negative half the last.
        if (funding[i] >= 0)
            positive[i] = funding[i];
        else if (funding[i] < 0)
            negative[i] = funding[i];
    }
    return {std::move(positive), std::move(negative)};
}

FundingPanelTexts fundingPanelTexts(const FundingReadout &readout, const l10n::AppLocalizations &texts)
{
    static const QString prefix = QStringLiteral("FR: ");
    FundingPanelTexts out;
    if (!readout.value) {
        out.title = prefix + texts.derivNoData();
        return out;
    }
    const double v = *readout.value;
    // An interval of 0 or less would break the divisions below, so it counts as one hour.
    const int hours = std::max(readout.intervalHours, 1);
    // Simple, not compounded: 0.01 % every 8 hours is 3 payments a day, or 10.95 % a year.
    const double annual = v * 24.0 / hours * 365.0;
    out.title = prefix + derivSigned(v, 4) + QLatin1Char('%') + QStringLiteral(" · ")
        + texts.derivFundingAnnual(derivSigned(annual, 2) + QLatin1Char('%'));

    QStringList parts;
    if (v > 0)
        parts << texts.derivFundingPositive();
    else if (v < 0)
        parts << texts.derivFundingNegative();
    else
        parts << texts.derivFundingNeutral();
    // Rates are compared on an 8-hour basis whatever the interval: 0.01 % paid hourly counts as
    // 0.08 and is high, the same rate paid every 8 hours is not. The absolute value lets negative
    // rates qualify too.
    const double per8h = std::fabs(v * 8.0 / hours);
    if (per8h >= 0.1)
        parts << texts.derivFundingExtreme();
    else if (per8h >= 0.05)
        parts << texts.derivFundingHigh();
    // The next payment belongs to the present, so it is shown only at the last candle, and only if
    // the stored quote is for the symbol on the chart; a quote left from another symbol is
    // ignored.
    if (readout.readoutIsLast && readout.premiumIndex && readout.premiumIndex->symbol == readout.payloadSymbol) {
        const qint64 remaining = readout.premiumIndex->nextFundingTime - readout.nowMs;
        // A funding time that has been reached or passed adds no countdown.
        if (remaining >= 1) {
            // The quote is a fraction while the readout value is already a percentage.
            const double rate = readout.premiumIndex->lastFundingRate * 100.0;
            const QString rateText = (rate >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(rate, 4) + QLatin1Char('%');
            parts << texts.derivFundingNext(rateText, formatFundingCountdown(std::chrono::milliseconds(remaining)));
        }
    }
    out.condition = QStringLiteral("━ ") + parts.join(QStringLiteral(" · "));
    // Once there is a value, Muted is left for a rate of exactly zero.
    out.tone = v > 0 ? FundingTone::Rising : v < 0 || std::isnan(v) ? FundingTone::Falling : FundingTone::Muted;
    return out;
}

} // namespace chart
