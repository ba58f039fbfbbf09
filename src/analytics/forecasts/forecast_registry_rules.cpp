#include "analytics/forecasts/forecast_registry_rules.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "widget_kit/candle_times.h"

#include <cmath>

namespace analytics {
namespace {

using L = l10n::AppLocalizations;
// Shared by the horizon counts and by event lines without minutes, so both show a gap alike.
const QString kRegistryDash = QStringLiteral("—");

} // namespace

QString shortVersion(const json::Value *value)
{
    return json::textOf(value).value_or(QString()).left(8);
}

namespace registry_read_parts {

qint64 registryCount(const json::Object &reply, const char *key)
{
    const json::Object &counts = mapAt(reply, "counts");
    const ForecastFigure value = readForecastFigure(json::find(counts, QString::fromLatin1(key)));
    if (!value.finite)
        return 0;
    const double number = std::trunc(value.number);
    // The bound sits below the qint64 maximum of about 9.22e18, because casting a double outside
    // the range is undefined. So 12.9 reads 12, -0.5 reads 0 and 1e19 reads 0.
    return std::fabs(number) < 9e18 ? qint64(number) : 0;
}

// Returns pointers into `object`, in array order, so they hold only while the reply lives
// unchanged; the reader copies what it needs before returning. Elements that are not objects are
// skipped, and a missing or non-array member gives an empty list, so callers can loop without a
// check.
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
    const ForecastFigure value = readForecastFigure(json::find(entry, QStringLiteral("horizon_minutes")));
    if (!value.finite)
        return std::nullopt;
    const double number = value.number;
    // A fraction is refused rather than truncated, since 60.5 names no horizon: 60 and 60.0 give
    // 60, 60.5 gives nothing. The limit of 1e9 keeps the cast inside int; zero and negative whole
    // numbers pass.
    if (number != std::trunc(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return int(number);
}

// Unlike registryObjects this drops no element: whatever its type, it is added as compact text, so
// the list is as long as the array.
QStringList registryTexts(const json::Object &object, const char *key)
{
    QStringList out;
    if (const json::Value *list = json::find(object, QString::fromLatin1(key)); list && list->is_array())
        for (const json::Value &item : list->as_array())
            out << json::compactText(item);
    return out;
}

ForecastRegistryHorizon readRegistryHorizon(const json::Object &h)
{
    ForecastRegistryHorizon read;
    read.minutes = registryHorizonMinutes(h);
    read.quality = json::memberString(h, "quality");
    read.variant = json::memberString(h, "variant");
    read.driftStatus = json::memberString(h, "drift_status");
    // An exact, case-sensitive match. Badge colour and failing checks go by this flag, not by
    // `quality`.
    read.promising = read.quality == u"PROMISING";
    read.brierSkill = formatFixed3(readForecastFigure(json::find(h, QStringLiteral("brier_skill"))));
    read.maeSkill = formatFixed3(readForecastFigure(json::find(h, QStringLiteral("mae_skill"))));
    read.trainCount = json::memberTextOr(h, "train_effective_n", kRegistryDash);
    read.calibrationCount = json::memberTextOr(h, "calibration_effective_n", kRegistryDash);
    read.heldOutCount = json::memberTextOr(h, "held_out_n", kRegistryDash);
    read.inputs = registryTexts(h, "inputs");
    read.driftedFeatures = registryTexts(h, "drifted_features");
    // Null counts as absent here. An engaged optional therefore means the member was sent, not
    // that its text is non-empty.
    if (const json::Value *kept = json::find(h, QStringLiteral("retained_from")); kept && !kept->is_null())
        read.retainedFrom = shortVersion(kept);
    if (const json::Value *failures = json::find(h, QStringLiteral("failures")); failures && failures->is_array())
        for (const json::Value &code : failures->as_array())
            read.failures << json::textOf(&code).value_or(QString());
    const json::Value *established = json::find(h, QStringLiteral("advantage_established"));
    // Absent, null or another type is an unknown answer and must not read as a negative one. The
    // checks run in this order because get_bool needs a value already known to be a bool.
    read.advantageNotEstablished = established && established->is_bool() && !established->get_bool();
    return read;
}

} // namespace registry_read_parts

ForecastRegistryReply readForecastRegistryReply(const json::Object &reply)
{
    using namespace registry_read_parts;
    ForecastRegistryReply read;
    read.promising = registryCount(reply, "promising");
    read.drift = registryCount(reply, "drift");
    read.horizons = registryCount(reply, "horizons");
    for (const json::Object *e : registryObjects(reply, "data")) {
        ForecastRegistryEntry entry;
        entry.symbol = json::memberString(*e, "symbol");
        entry.activeVersion = shortVersion(json::find(*e, QStringLiteral("active_version")));
        entry.trainedAt = json::memberString(*e, "trained_at");
        for (const json::Object *h : registryObjects(*e, "horizons"))
            entry.horizons.append(readRegistryHorizon(*h));
        for (const json::Object *v : registryObjects(*e, "versions")) {
            ForecastRegistryVersion version;
            version.version = shortVersion(json::find(*v, QStringLiteral("version")));
            version.trainedAt = json::memberString(*v, "trained_at");
            const json::Value *active = json::find(*v, QStringLiteral("active"));
            version.active = active && active->is_bool() && active->get_bool();
            // The key is copied by pointer and length, so it needs no terminator. A member "60":
            // "PROMISING" becomes the pair ("60", "PROMISING"), which registryVersionLine prints
            // after "60m ".
            for (const auto &q : mapAt(*v, "quality"))
                version.qualities.append({QString::fromUtf8(q.key().data(), qsizetype(q.key().size())),
                                          json::textOf(&q.value()).value_or(QString())});
            entry.versions.append(std::move(version));
        }
        // Filled by position: the order must match ForecastRegistryEvent. Its first two members
        // are both QString, so swapping them would still compile.
        for (const json::Object *ev : registryObjects(*e, "events"))
            entry.events.append({json::memberString(*ev, "created_at"), json::memberString(*ev, "event_type"),
                                 registryHorizonMinutes(*ev)});
        read.entries.append(std::move(entry));
    }
    return read;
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
    // Also positional: promising, drift, warning, secondary. The first two follow the user's
    // market colours for rising and falling.
    return {forecastRisingColor(scheme, colors), forecastFallingColor(scheme, colors), cautionColor(colors),
            mutedTextColor(colors)};
}

// A shift is a caution, while input or performance drift takes the stronger drift colour. OK, too
// little data and unknown codes share the muted colour, so a passing drift check is not painted as
// good news.
QColor driftStatusColor(const QString &code, const RegistryColors &colors)
{
    if (code == u"INPUT_SHIFT")
        return colors.warning;
    if (code == u"INPUT_DRIFT" || code == u"PERFORMANCE_DRIFT")
        return colors.drift;
    return colors.secondary;
}

QColor registryBadgeColor(const ForecastRegistryHorizon &horizon, const RegistryColors &colors)
{
    // Promising outranks drift: a promising horizon in PERFORMANCE_DRIFT keeps the promising
    // colour, and its drift shows only where driftStatusColor is used.
    if (horizon.promising)
        return colors.promising;
    return driftStatusColor(horizon.driftStatus, colors);
}

QStringList registryFailingChecks(const ForecastRegistryHorizon &horizon, const L &t)
{
    QStringList labels;
    for (const QString &code : horizon.failures)
        labels << qualityCheckLabel(code, t);
    // Must follow the loop, as it depends on no label having been added. With no failures, not
    // promising and the advantage exactly false, the result is one label; with one failure sent,
    // it is that failure alone.
    if (labels.isEmpty() && !horizon.promising && horizon.advantageNotEstablished)
        labels << qualityCheckLabel(QStringLiteral("ADVANTAGE_INTERVAL"), t);
    return labels;
}

QString registryVersionLine(const ForecastRegistryVersion &version, const L &t, const QString &timeZone)
{
    QString line = version.version + QStringLiteral("  ") + widget_kit::dateTimeText(version.trainedAt, timeZone);
    if (version.active)
        line += QStringLiteral("  ●");
    QStringList qualities;
    for (const auto &[minutes, code] : version.qualities)
        qualities << minutes + QStringLiteral("m ") + modelQualityText(code, t);
    return line + QStringLiteral("  ") + qualities.join(QStringLiteral(" · "));
}

QString registryEventLine(const ForecastRegistryEvent &event, const L &t, const QString &timeZone)
{
    // Tests whether minutes are set, not whether they are nonzero; an event without a horizon gets
    // the dash in that place.
    return widget_kit::dateTimeText(event.createdAt, timeZone) + QStringLiteral("  ")
        + (event.minutes ? horizonLabel(*event.minutes) : kRegistryDash) + QLatin1Char(' ') + registryEventText(event.eventType, t);
}

} // namespace analytics
