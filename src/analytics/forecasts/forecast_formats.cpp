#include "analytics/forecasts/forecast_formats.h"

#include "core/number_text.h"
#include "core/json_coercion.h"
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

bool isFiniteNumber(const json::Value *value)
{
    if (!value)
        return false;
    switch (value->kind()) {
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return true;
    case boost::json::kind::double_: return std::isfinite(value->get_double());
    default: return false;
    }
}

double numberOf(const json::Value &value)
{
    return value.to_number<double>();
}

bool textIs(const json::Object &object, const char *key, const char *code)
{
    const json::Value *v = object.if_contains(key);
    return v && v->is_string() && v->get_string() == code;
}

QString forecastStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    using L = l10n::AppLocalizations;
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
    if (divides(1440))
        return QString::number(minutes / 1440) + QLatin1Char('d');
    if (divides(60))
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

bool isExactlyTrue(const json::Value *value) { return value && value->is_bool() && value->get_bool(); }

QString formatAsSent(const json::Value *value)
{
    if (!value || value->is_null())
        return kDash;
    const QString text = json::compactText(value);
    return text.isEmpty() && !value->is_string() ? kDash : text;
}

QString formatFixed3(const json::Value *value)
{
    return isFiniteNumber(value) ? numtext::finiteFixed(numberOf(*value), 3) : kDash;
}

QString formatPercent1(const json::Value *value)
{
    // The product is tested too: a finite probability of 1e307 is no percentage to show.
    return isFiniteNumber(value) ? numtext::finiteFixed(numberOf(*value) * 100, 1, QStringLiteral("%")) : kDash;
}

QString formatAsSent(const ForecastFigure &figure)
{
    using Kind = ForecastFigure::Kind;
    if (figure.kind == Kind::Absent || figure.kind == Kind::Null)
        return kDash;
    return figure.text.isEmpty() && figure.kind != Kind::Text ? kDash : figure.text;
}

QString formatFixed3(const ForecastFigure &figure)
{
    return figure.finite ? numtext::finiteFixed(figure.number, 3) : kDash;
}

QString formatPercent1(const ForecastFigure &figure)
{
    return figure.finite ? numtext::finiteFixed(figure.number * 100, 1, QStringLiteral("%")) : kDash;
}

QString formatForecastPrice(const json::Value *value)
{
    if (!isFiniteNumber(value))
        return kDash;
    const double v = numberOf(*value);
    return std::abs(v) < 1 ? numtext::precision(v, 4) : numtext::fixed(v, 3);
}

QString formatForecastPrice(const ForecastFigure &figure)
{
    if (!figure.finite)
        return kDash;
    const double v = figure.number;
    return std::abs(v) < 1 ? numtext::precision(v, 4) : numtext::fixed(v, 3);
}

namespace {

QString forecastTimeText(bool finite, double number, const QTimeZone &zone)
{
    if (!finite || number <= 0)
        return kDash;
    const double ms = std::trunc(number);
    if (ms > double(zoned::kMaxEpochMs))
        return kDash;
    try {
        return zoned::zonedDateTimeText(zone, qint64(ms));
    } catch (const std::invalid_argument &) {
        return kDash;
    }
}

} // namespace

QString formatForecastTime(const json::Value *value, const QTimeZone &zone)
{
    const bool finite = isFiniteNumber(value);
    return forecastTimeText(finite, finite ? numberOf(*value) : 0, zone);
}

QString formatForecastTime(const ForecastFigure &figure, const QTimeZone &zone)
{
    return forecastTimeText(figure.finite, figure.number, zone);
}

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

QColor cautionColor(const ui::ColorScheme &colors)
{
    return settings::panelCautionColor(colors.brightness == ui::Brightness::Dark);
}

QColor forecastDirectionColor(const QString &direction, const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    const QString d = direction.toUpper();
    if (d == u"UP" || d == u"LONG")
        return forecastRisingColor(scheme, colors);
    if (d == u"DOWN" || d == u"SHORT")
        return forecastFallingColor(scheme, colors);
    if (d == u"MIXED")
        return cautionColor(colors);
    return mutedTextColor(colors);
}

QString dominantDirection(const json::Object &record)
{
    if (!textIs(record, "status", "SHADOW"))
        return {};
    const json::Value *probabilities = record.if_contains("probabilities");
    if (!probabilities || !probabilities->is_object())
        return {};
    const json::Object &p = probabilities->get_object();
    static const char *const keys[] = {"UP", "DOWN", "SIDEWAYS"};
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const json::Value *v = p.if_contains(keys[i]);
        if (!isFiniteNumber(v) || numberOf(*v) < 0 || numberOf(*v) > 1)
            return {};
        values[i] = numberOf(*v);
    }
    const double m = std::max({values[0], values[1], values[2]});
    QString winner;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (values[i] == m) {
            ++count;
            winner = QLatin1String(keys[i]);
        }
    }
    return count == 1 ? winner : QStringLiteral("MIXED");
}

bool hasPublishedPriceEstimate(const json::Object &record, int horizonMinutes)
{
    if (!textIs(record, "status", "SHADOW"))
        return false;
    const json::Value *source = record.if_contains("source_at_ms");
    const json::Value *target = record.if_contains("target_at_ms");
    if (!isFiniteNumber(source) || numberOf(*source) <= 0)
        return false;
    if (!isFiniteNumber(target) || numberOf(*target) > double(zoned::kMaxEpochMs))
        return false;
    if (numberOf(*target) - numberOf(*source) != double(horizonMinutes) * 60000.0)
        return false;
    const json::Value *reference = record.if_contains("reference_price");
    if (!isFiniteNumber(reference) || numberOf(*reference) <= 0)
        return false;
    const json::Value *median = mapAt(record, "price_range").if_contains("median");
    return isFiniteNumber(median) && numberOf(*median) > 0;
}

int rollingWindowDays(const QList<ForecastRecord> &records, const json::Object &reply)
{
    const auto positiveDays = [](const json::Value *days) -> std::optional<int> {
        if (isFiniteNumber(days) && numberOf(*days) > 0)
            return int(std::trunc(std::min(numberOf(*days), 1e9)));
        return std::nullopt;
    };
    for (const ForecastRecord &record : records) {
        if (const auto days = positiveDays(mapAt(record.object(), "forward_policy_validation").if_contains("window_days")))
            return *days;
    }
    if (const auto days = positiveDays(reply.if_contains("validation_window_days")))
        return *days;
    return 14;
}

const json::Object &mapAt(const json::Object &object, const char *key)
{
    static const json::Object empty;
    const json::Value *v = object.if_contains(key);
    return v && v->is_object() ? v->get_object() : empty;
}

} // namespace analytics
