#pragma once
// The short names of the chart's indicator ids, as the toolbar and the sign-in message show them.
#include <QString>

namespace l10n {
class AppLocalizations;
}

namespace chart {

// "StochRSI", "L/S", "Taker Flow" (localized), the volume column label...; any other id in upper
// case ("ma" gives "MA").
QString indicatorDisplayName(const QString &id, const l10n::AppLocalizations &texts);

} // namespace chart
