/*
 * Turns the codes, figures and directions of forecast records into display texts and colours. Code
 * texts come from static tables that pair a code with a pointer to a localisation getter; the
 * getter runs on the object passed in, so the tables hold no translated text. Number formats test
 * for a finite value before using it and fall back to a dash. Colours are derived from the schemes
 * given as arguments. The constant tables are the only data kept between calls, so the functions
 * need no particular call order.
 */
#include "analytics/forecasts/forecast_formats.h"

#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/app_localizations.h"
#include "settings/market_colors.h"
#include "ui/theme.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace analytics {

namespace {

using Text = QString (l10n::AppLocalizations::*)() const;

struct CodeText {
    const char *code;
    Text text;
};

// Scans from the top, so the first equal row wins. N is deduced from the array, so a new row needs
// no count changed. A code without a row, the empty one included, gets the text of `otherwise`.
template <size_t N>
QString lookup(const CodeText (&table)[N], const QString &code, const l10n::AppLocalizations &t, Text otherwise)
{
    for (const CodeText &row : table) {
        if (code == QLatin1String(row.code))
            return (t.*row.text)();
    }
    return (t.*otherwise)();
}

const QString kDash = QStringLiteral("—");

} // namespace

QString forecastStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
    // MODEL_INVALID and MODEL_INCOMPATIBLE share one getter, so the shown text does not tell them
    // apart.
    static const CodeText table[] = {
        {"SHADOW", &L::forecastStatusShadow},
        {"DISABLED", &L::forecastStatusDisabled},
        {"STALE_DATA", &L::forecastStatusStaleData},
        {"MODEL_MISSING", &L::forecastStatusModelMissing},
        {"V2_MODEL_PENDING", &L::forecastStatusV2ModelPending},
        {"OUT_OF_DISTRIBUTION", &L::forecastStatusOutOfDistribution},
        {"MODEL_EXPIRED", &L::forecastStatusModelExpired},
        {"UNCALIBRATED", &L::forecastStatusUncalibrated},
        {"LEVEL_ALREADY_REACHED", &L::forecastStatusLevelAlreadyReached},
        {"INSUFFICIENT_ANALOGUES", &L::forecastStatusInsufficientAnalogues},
        {"MODEL_INVALID", &L::forecastStatusModelInvalid},
        {"MODEL_INCOMPATIBLE", &L::forecastStatusModelInvalid},
        {"INSUFFICIENT_HISTORY", &L::forecastStatusInsufficientHistory},
    };
    return lookup(table, code, t, &L::forecastStatusNotReady);
}

QString modelQualityText(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
    static const CodeText table[] = {
        {"PROMISING", &L::forecastQualityPromising},
        {"NO_EDGE", &L::forecastQualityNoEdge},
    };
    // An unknown code reads as lacking evidence rather than as a result, with the same fallback
    // text as reliabilityStatusText.
    return lookup(table, code, t, &L::forecastInsufficientEvidence);
}

QString reliabilityStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
    static const CodeText table[] = {
        {"PAPER_MONITORING_SUPPORTED", &L::forecastReliabilityPaperMonitoring},
        {"POLICY_SUPPORTED_VERSION_PENDING", &L::forecastReliabilityPolicyPending},
        {"MEASURED_IMPROVEMENT", &L::forecastReliabilityMeasuredImprovement},
        {"RESEARCH_CHECKS_FAILED", &L::forecastReliabilityChecksFailed},
        {"NO_DEMONSTRATED_IMPROVEMENT", &L::forecastReliabilityNoImprovement},
        {"RECENT_UNDERPERFORMANCE", &L::forecastReliabilityRecentUnderperformance},
        {"INCOMPLETE_EVIDENCE", &L::forecastReliabilityIncompleteEvidence},
        {"UNFAMILIAR_CONDITIONS", &L::forecastReliabilityUnfamiliarConditions},
        {"PROBABILITY_BAND_UNSUPPORTED", &L::forecastReliabilityBandUnsupported},
        {"OBSERVATIONAL_PAPER_IMPROVEMENT", &L::forecastReliabilityPaperSubset},
    };
    return lookup(table, code, t, &L::forecastInsufficientEvidence);
}

QString qualityCheckLabel(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
    static const CodeText table[] = {
        {"HELDOUT_SAMPLES", &L::forecastCheckHeldoutSamples},
        {"FOLD_SAMPLES", &L::forecastCheckFoldSamples},
        {"WALK_FORWARD_SKILL", &L::forecastCheckWalkForwardSkill},
        {"HELDOUT_BRIER_SKILL", &L::forecastCheckHeldoutBrierSkill},
        {"HELDOUT_MAE_SKILL", &L::forecastCheckHeldoutMaeSkill},
        {"FOLD_STABILITY", &L::forecastCheckFoldStability},
        {"INTERVAL_COVERAGE", &L::forecastCheckIntervalCoverage},
        {"HELDOUT_OOD", &L::forecastCheckHeldoutOod},
        {"CALIBRATION_ERROR", &L::forecastCheckCalibrationError},
        {"ADVANTAGE_INTERVAL", &L::forecastCheckAdvantageInterval},
        {"TRAINING_SAMPLES", &L::forecastCheckTrainingSamples},
        {"CALIBRATION_SAMPLES", &L::forecastCheckCalibrationSamples},
        {"HELDOUT_INTERVAL_CONFIDENCE", &L::forecastCheckIntervalConfidence},
        {"HELDOUT_BRIER_INTERVAL", &L::forecastCheckBrierInterval},
        {"HELDOUT_MAE_INTERVAL", &L::forecastCheckMaeInterval},
    };
    // Not done through lookup(), whose fallback has to be a localisation getter; here the fallback
    // is the code itself.
    for (const CodeText &row : table) {
        if (code == QLatin1String(row.code))
            return (t.*row.text)();
    }
    return code;
}

QString candidateModelText(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
    static const CodeText table[] = {
        {"benchmark", &L::forecastModelBenchmark},
        {"boosted_stumps", &L::forecastModelBoostedStumps},
        {"context_boost", &L::forecastModelContextBoost},
        {"weekly_context_boost", &L::forecastModelContextBoost},
        {"market_boost", &L::forecastModelMarketBoost},
        {"scanner_boost", &L::forecastModelScannerBoost},
        {"flow_boost", &L::forecastModelFlowBoost},
        {"derivatives_boost", &L::forecastModelDerivativesBoost},
        {"pooled_linear", &L::forecastModelPooledLinear},
        {"pooled_boost", &L::forecastModelPooledBoost},
        {"quadratic", &L::forecastModelQuadratic},
        {"linear", &L::forecastModelLinear},
        {"robust_linear", &L::forecastModelRobustLinear},
    };
    // Has its own loop as well, because the dash is a constant and not a getter.
    // "weekly_context_boost" deliberately ends at the same text as "context_boost".
    for (const CodeText &row : table) {
        if (code == QLatin1String(row.code))
            return (t.*row.text)();
    }
    return kDash;
}

QString horizonLabel(int minutes)
{
    // The remainder taken non-negative: -1440 is "-1d", like 1440 is "1d".
    const auto divides = [minutes](int unit) { return ((minutes % unit) + unit) % unit == 0; };
    // The larger unit is tested first, since a multiple of 1440 is also one of 60: 1440 would
    // otherwise read "24h". 1500 leaves 60 after a day but nothing after hours, so it is "25h"; 90
    // fits neither and is "90m".
    if (divides(1440))
        return QString::number(minutes / 1440) + QLatin1Char('d');
    if (divides(60))
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

QString formatAsSent(const ForecastFigure &figure)
{
    using Kind = ForecastFigure::Kind;
    if (figure.kind == Kind::Absent || figure.kind == Kind::Null)
        return kDash;
    // An empty text that was really sent as text is shown empty; for the other kinds an empty text
    // means there is nothing to show.
    return figure.text.isEmpty() && figure.kind != Kind::Text ? kDash : figure.text;
}

QString formatFixed3(const ForecastFigure &figure)
{
    return figure.finite ? numtext::finiteFixed(figure.number, 3) : kDash;
}

QString formatFixed3(double number)
{
    // A plain double carries no finite flag, so NaN and the infinities are tested for here.
    return std::isfinite(number) ? numtext::finiteFixed(number, 3) : kDash;
}

QString formatPercent1(const ForecastFigure &figure)
{
    // Scaled before rounding, so the one decimal belongs to the percentage: 0.1234 becomes 12.34
    // and then "12.3%".
    return figure.finite ? numtext::finiteFixed(figure.number * 100, 1, QStringLiteral("%")) : kDash;
}

QString formatForecastPrice(const ForecastFigure &figure)
{
    if (!figure.finite)
        return kDash;
    const double v = figure.number;
    // Small prices need significant digits: 0.00012345 with 3 decimals would show as "0.000". The
    // magnitude is compared, so negative values follow the same rule, and exactly 1 takes the 3
    // decimals.
    return std::abs(v) < 1 ? numtext::precision(v, 4) : numtext::fixed(v, 3);
}

namespace {

QString forecastTimeText(bool finite, double number, const QTimeZone &zone)
{
    if (!finite || number <= 0)
        return kDash;
    const double ms = std::trunc(number);
    // Compared as double before the cast below, because converting a double outside the range of
    // qint64 is undefined.
    if (ms > double(zoned::kMaxEpochMs))
        return kDash;
    // An invalid_argument from the conversion becomes a dash, so it does not escape into the code
    // that is building the view. Other exceptions pass through.
    try {
        return zoned::zonedDateTimeText(zone, qint64(ms));
    } catch (const std::invalid_argument &) {
        return kDash;
    }
}

} // namespace

QString formatForecastTime(const ForecastFigure &figure, const QTimeZone &zone)
{
    return forecastTimeText(figure.finite, figure.number, zone);
}

// Which colour means rising is decided by the market scheme; the display's scheme contributes just
// its brightness. forecastFallingColor works the same way.
QColor forecastRisingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    return settings::panelUpColor(scheme, colors.brightness == ui::Brightness::Dark);
}

QColor forecastFallingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    return settings::panelDownColor(scheme, colors.brightness == ui::Brightness::Dark);
}

QColor mutedTextColor(const ui::ColorScheme &colors)
{
    return colors.onSurfaceVariant;
}

// Takes no market scheme: unlike rising and falling, caution depends on brightness alone.
QColor cautionColor(const ui::ColorScheme &colors)
{
    return settings::panelCautionColor(colors.brightness == ui::Brightness::Dark);
}

QColor forecastDirectionColor(const QString &direction, const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    // Upper-cased once, so "Long" and "long" both match "LONG". An empty direction matches nothing
    // and ends muted.
    const QString d = direction.toUpper();
    if (d == u"UP" || d == u"LONG")
        return forecastRisingColor(scheme, colors);
    if (d == u"DOWN" || d == u"SHORT")
        return forecastFallingColor(scheme, colors);
    if (d == u"MIXED")
        return cautionColor(colors);
    return mutedTextColor(colors);
}

bool hasPublishedPriceEstimate(const ForecastRecord &record, int horizonMinutes)
{
    // Must come first: the sections are optional and are dereferenced right below.
    if (!record.shadow || !record.sections)
        return false;
    const ForecastRecordSections &f = *record.sections;
    if (!f.sourceAtMs.finite || f.sourceAtMs.number <= 0)
        return false;
    // The source needs no upper limit of its own: with a horizon of 0 or more, the exact distance
    // tested next puts it no later than the target.
    if (!f.targetAtMs.finite || f.targetAtMs.number > double(zoned::kMaxEpochMs))
        return false;
    // Exact equality is meant: whole millisecond times far below 2^53 subtract without rounding. A
    // horizon of 60 demands a distance of 3600000, and one millisecond more or less is rejected.
    // The product is taken in double because int would overflow from 35792 minutes on.
    if (f.targetAtMs.number - f.sourceAtMs.number != double(horizonMinutes) * 60000.0)
        return false;
    if (!f.referencePrice.finite || f.referencePrice.number <= 0)
        return false;
    return f.priceMedian.finite && f.priceMedian.number > 0;
}

int rollingWindowDays(const QList<ForecastRecord> &records, const ForecastFigure &replyWindowDays)
{
    // Capped at 1e9 before the cast, as a larger double may not fit an int. Fractions are cut: 7.9
    // counts as 7.
    const auto positiveDays = [](const ForecastFigure &days) -> std::optional<int> {
        if (days.finite && days.number > 0)
            return int(std::trunc(std::min(days.number, 1e9)));
        return std::nullopt;
    };
    // The first record with a positive window decides and later ones are not consulted. Records
    // without sections or without a positive number are passed over.
    for (const ForecastRecord &record : records) {
        if (const auto days = record.sections ? positiveDays(record.sections->policyWindowDays) : std::nullopt)
            return *days;
    }
    if (const auto days = positiveDays(replyWindowDays))
        return *days;
    return 14;
}

} // namespace analytics
