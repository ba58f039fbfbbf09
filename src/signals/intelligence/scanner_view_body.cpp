#include "signals/intelligence/scanner_view_body.h"

#include "analytics/breakout_levels/breakout_markers.h"
#include "core/json_coercion.h"
#include "settings/color_preferences.h"

namespace sig {

ScannerBodyContent scannerBodyContent(IntelligenceView view, bool loading, const std::optional<json::Object> &data)
{
    if (view == IntelligenceView::recentBreakouts)
        return ScannerBodyContent::nothing;
    if ((loading && !data) || (data && memberText(*data, "view") != viewKey(view)))
        return ScannerBodyContent::spinner;
    if (data && memberText(*data, "status") == QLatin1String("building"))
        return ScannerBodyContent::building;
    return ScannerBodyContent::section;
}

QColor scannerDirectionColor(const QString &code)
{
    const QString upper = code.trimmed().toUpper();
    if (upper == QLatin1String("BULLISH"))
        return analytics::conventionUpColor();
    if (upper == QLatin1String("BEARISH"))
        return analytics::conventionDownColor();
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x94, 0xA3, 0xB8));
}

} // namespace sig
