/*
 * Decides two things for a scanner section: what its body holds, from the view, the loading flag
 * and the held reply, and which colour a direction code gets.
 */
#include "signals/intelligence/scanner_view_body.h"

#include "core/json_coercion.h"
#include "settings/color_preferences.h"
#include "widget_kit/charts/breakout_markers.h"

namespace sig {

ScannerBodyContent scannerBodyContent(IntelligenceView view, bool loading, const std::optional<ScannerIntelligenceReply> &data)
{
    if (view == IntelligenceView::recentBreakouts)
        return ScannerBodyContent::nothing;
    if ((loading && !data) || (data && data->view != viewKey(view)))
        return ScannerBodyContent::spinner;
    // Tested after the view check, so a "building" reply held from another section shows the
    // spinner, not this section's preparing notice.
    if (data && data->status == QLatin1String("building"))
        return ScannerBodyContent::building;
    return ScannerBodyContent::section;
}

QColor scannerDirectionColor(const QString &code)
{
    const QString upper = code.trimmed().toUpper();
    if (upper == QLatin1String("BULLISH"))
        return widget_kit::conventionUpColor();
    if (upper == QLatin1String("BEARISH"))
        return widget_kit::conventionDownColor();
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x94, 0xA3, 0xB8));
}

} // namespace sig
