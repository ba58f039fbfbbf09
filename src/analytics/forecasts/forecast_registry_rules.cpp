#include "analytics/forecasts/forecast_registry_rules.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "widget_kit/candle_times.h"

#include <cmath>

namespace analytics {
namespace {

using L = l10n::AppLocalizations;
const QString kRegistryDash = QStringLiteral("—");

} // namespace

QString shortVersion(const json::Value *value)
{
    return json::textOf(value).value_or(QString()).left(8);
}

qint64 registryCount(const json::Object &reply, const char *key)
{
    const json::Object &counts = mapAt(reply, "counts");
    const json::Value *value = json::find(counts, QString::fromLatin1(key));
    if (!isFiniteNumber(value))
        return 0;
    const double number = std::trunc(numberOf(*value));
    return std::fabs(number) < 9e18 ? qint64(number) : 0;
}

QList<const json::Object *> registryObjects(const json::Object &object, const char *key)
{
    QList<const json::Object *> out;
    const json::Value *list = json::find(object, QString::fromLatin1(key));
    if (!list || !list->is_array())
        return out;
    for (const json::Value &item : list->as_array())
        if (item.is_object())
            out.append(&item.as_object());
    return out;
}

std::optional<int> registryHorizonMinutes(const json::Object &entry)
{
    const json::Value *value = json::find(entry, QStringLiteral("horizon_minutes"));
    if (!isFiniteNumber(value))
        return std::nullopt;
    const double number = numberOf(*value);
    if (number != std::trunc(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return int(number);
}

QString registryEventText(const QString &code, const L &t)
{
    if (code == u"PROMISING_GAINED")
        return t.registryEventPromisingGained();
    if (code == u"PROMISING_LOST")
        return t.registryEventPromisingLost();
    if (code == u"DRIFT_DETECTED")
        return t.registryEventDriftDetected();
    if (code == u"DRIFT_CLEARED")
        return t.registryEventDriftCleared();
    return code;
}

QString driftStatusText(const QString &code, const L &t)
{
    if (code == u"OK")
        return t.driftStatusOk();
    if (code == u"INPUT_SHIFT")
        return t.driftStatusInputShift();
    if (code == u"INPUT_DRIFT")
        return t.driftStatusInputDrift();
    if (code == u"PERFORMANCE_DRIFT")
        return t.driftStatusPerformanceDrift();
    if (code == u"INSUFFICIENT_DATA")
        return t.driftStatusInsufficientData();
    return t.driftStatusNotChecked();
}

RegistryColors registryColors(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors)
{
    return {forecastRisingColor(scheme, colors), forecastFallingColor(scheme, colors), cautionColor(colors),
            mutedTextColor(colors)};
}

QColor driftStatusColor(const QString &code, const RegistryColors &colors)
{
    if (code == u"INPUT_SHIFT")
        return colors.warning;
    if (code == u"INPUT_DRIFT" || code == u"PERFORMANCE_DRIFT")
        return colors.drift;
    return colors.secondary;
}

QColor registryBadgeColor(const json::Object &horizon, const RegistryColors &colors)
{
    if (textIs(horizon, "quality", "PROMISING"))
        return colors.promising;
    return driftStatusColor(json::memberString(horizon, "drift_status"), colors);
}

QStringList registryFailingChecks(const json::Object &horizon, const L &t)
{
    QStringList labels;
    if (const json::Value *failures = json::find(horizon, QStringLiteral("failures")); failures && failures->is_array())
        for (const json::Value &code : failures->as_array())
            labels << qualityCheckLabel(json::textOf(&code).value_or(QString()), t);
    if (labels.isEmpty() && !textIs(horizon, "quality", "PROMISING")) {
        const json::Value *established = json::find(horizon, QStringLiteral("advantage_established"));
        if (established && established->is_bool() && !established->get_bool())
            labels << qualityCheckLabel(QStringLiteral("ADVANTAGE_INTERVAL"), t);
    }
    return labels;
}

QString registryVersionLine(const json::Object &version, const L &t, const QString &timeZone)
{
    QString line = shortVersion(json::find(version, QStringLiteral("version"))) + QStringLiteral("  ")
        + widget_kit::dateTimeText(json::memberString(version, "trained_at"), timeZone);
    const json::Value *active = json::find(version, QStringLiteral("active"));
    if (active && active->is_bool() && active->get_bool())
        line += QStringLiteral("  ●");
    QStringList qualities;
    for (const auto &entry : mapAt(version, "quality"))
        qualities << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())) + QStringLiteral("m ")
                + modelQualityText(json::textOf(&entry.value()).value_or(QString()), t);
    return line + QStringLiteral("  ") + qualities.join(QStringLiteral(" · "));
}

QString registryEventLine(const json::Object &event, const L &t, const QString &timeZone)
{
    const std::optional<int> minutes = registryHorizonMinutes(event);
    return widget_kit::dateTimeText(json::memberString(event, "created_at"), timeZone) + QStringLiteral("  ")
        + (minutes ? horizonLabel(*minutes) : kRegistryDash) + QLatin1Char(' ') + registryEventText(json::memberString(event, "event_type"), t);
}

} // namespace analytics
