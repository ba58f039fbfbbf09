#pragma once
// The forecast model registry (its request is in forecast_api.h, its records in
// forecast_registry_types.h): the failing checks of a horizon, the lines of versions and events and
// its drift and event texts.
#include "analytics/forecasts/forecast_registry_types.h"

#include <QColor>
#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }
namespace settings { class MarketColorScheme; }
namespace ui { struct ColorScheme; }

namespace analytics {

// Unknown event codes read as the code itself.
QString registryEventText(const QString &code, const l10n::AppLocalizations &t);
// Unknown codes, and none, read "Not checked yet".
QString driftStatusText(const QString &code, const l10n::AppLocalizations &t);

struct RegistryColors {
    QColor promising;
    QColor drift;
    QColor warning;
    QColor secondary;
};
RegistryColors registryColors(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors);
QColor driftStatusColor(const QString &code, const RegistryColors &colors);
// The colour of a symbol card's horizon badge.
QColor registryBadgeColor(const ForecastRegistryHorizon &horizon, const RegistryColors &colors);

// The failing-check labels of a horizon: its `failures`, or the advantage interval alone when the
// horizon is not PROMISING, `advantage_established` is exactly false and nothing else fails.
QStringList registryFailingChecks(const ForecastRegistryHorizon &horizon, const l10n::AppLocalizations &t);
// "3f9a1c2e  2025-06-01 20:00  ●  60m Promising research evidence · 240m …", the time in the
// user's zone `timeZone`.
QString registryVersionLine(const ForecastRegistryVersion &version, const l10n::AppLocalizations &t, const QString &timeZone);
// "2025-06-01 20:00  4h Became PROMISING", the time in the user's zone `timeZone`.
QString registryEventLine(const ForecastRegistryEvent &event, const l10n::AppLocalizations &t, const QString &timeZone);

} // namespace analytics
