#include "analytics/forecasts/forecast_formats.h"

#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/theme.h"

#include <cmath>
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

double number(const QJsonValue &v) { return v.toDouble(); }

} // namespace

bool isFiniteNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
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

QString formatFixed3(const QJsonValue &value)
{
    return isFiniteNumber(value) ? numtext::fixed(number(value), 3) : kDash;
}

QString formatPercent1(const QJsonValue &value)
{
    return isFiniteNumber(value) ? numtext::fixed(number(value) * 100, 1) + QLatin1Char('%') : kDash;
}

QString formatForecastPrice(const QJsonValue &value)
{
    if (!isFiniteNumber(value))
        return kDash;
    const double v = number(value);
    return std::abs(v) < 1 ? numtext::precision(v, 4) : numtext::fixed(v, 3);
}

QString formatForecastTime(const QJsonValue &value, const QTimeZone &zone)
{
    if (!isFiniteNumber(value) || number(value) <= 0)
        return kDash;
    const double ms = std::trunc(number(value));
    if (ms > double(zoned::kMaxEpochMs))
        return kDash;
    try {
        return zoned::zonedDateTimeText(zone, qint64(ms));
    } catch (const std::invalid_argument &) {
        return kDash;
    }
}

QColor forecastRisingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    const bool dark = colors.brightness == ui::Brightness::Dark;
    return dark ? scheme.upColor(QColor(0x66, 0xBB, 0x6A), QColor(0xE5, 0x73, 0x73))
                : scheme.upColor(QColor(0x2E, 0x7D, 0x32), QColor(0xC6, 0x28, 0x28));
}

QColor forecastFallingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    const bool dark = colors.brightness == ui::Brightness::Dark;
    return dark ? scheme.downColor(QColor(0x66, 0xBB, 0x6A), QColor(0xE5, 0x73, 0x73))
                : scheme.downColor(QColor(0x2E, 0x7D, 0x32), QColor(0xC6, 0x28, 0x28));
}

QColor mutedTextColor(const ui::ColorScheme &colors)
{
    return colors.onSurfaceVariant;
}

QColor cautionColor(const ui::ColorScheme &colors)
{
    const bool dark = colors.brightness == ui::Brightness::Dark;
    return settings::chartRoleColor(settings::ChartColor::Caution,
                                    dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xFF, 0x6F, 0x00));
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

QString dominantDirection(const QJsonObject &record)
{
    if (record.value(u"status").toString() != u"SHADOW" || !record.value(u"probabilities").isObject())
        return {};
    const QJsonObject p = record.value(u"probabilities").toObject();
    static const char *const keys[] = {"UP", "DOWN", "SIDEWAYS"};
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const QJsonValue v = p.value(QLatin1String(keys[i]));
        if (!isFiniteNumber(v) || v.toDouble() < 0 || v.toDouble() > 1)
            return {};
        values[i] = v.toDouble();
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

bool hasPublishedPriceEstimate(const QJsonObject &record, int horizonMinutes)
{
    if (record.value(u"status").toString() != u"SHADOW")
        return false;
    const QJsonValue source = record.value(u"source_at_ms");
    const QJsonValue target = record.value(u"target_at_ms");
    if (!isFiniteNumber(source) || source.toDouble() <= 0)
        return false;
    if (!isFiniteNumber(target) || target.toDouble() > double(zoned::kMaxEpochMs))
        return false;
    if (target.toDouble() - source.toDouble() != double(horizonMinutes) * 60000.0)
        return false;
    const QJsonValue reference = record.value(u"reference_price");
    if (!isFiniteNumber(reference) || reference.toDouble() <= 0)
        return false;
    const QJsonValue median = mapAt(record, QStringLiteral("price_range")).value(u"median");
    return isFiniteNumber(median) && median.toDouble() > 0;
}

int rollingWindowDays(const QList<QJsonObject> &records, const QJsonObject &reply)
{
    for (const QJsonObject &record : records) {
        const QJsonValue days = mapAt(record, QStringLiteral("forward_policy_validation")).value(u"window_days");
        if (isFiniteNumber(days) && days.toDouble() > 0)
            return int(std::trunc(std::min(days.toDouble(), 1e9)));
    }
    const QJsonValue days = reply.value(u"validation_window_days");
    if (isFiniteNumber(days) && days.toDouble() > 0)
        return int(std::trunc(std::min(days.toDouble(), 1e9)));
    return 14;
}

QJsonObject mapAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return v.isObject() ? v.toObject() : QJsonObject();
}

} // namespace analytics
