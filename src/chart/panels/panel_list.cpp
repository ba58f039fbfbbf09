/*
 * Picks the panel ids worth building; at offset 400 with a viewport 200 high, slots that touch the
 * span from 300 to 700 are kept.
 */
#include "chart/panels/panel_list.h"

namespace chart {

QSet<QString> visiblePanelIds(const std::vector<PanelSlot> &panelSlots, std::optional<PanelScrollMetrics> metrics)
{
    QSet<QString> out;
    for (const PanelSlot &slot : panelSlots) {
        if (metrics) {
            const double p = metrics->offset, v = metrics->viewportHeight;
            if (!(slot.top + slot.height >= p - v / 2 && slot.top <= p + v + v / 2))
                continue;
        }
        out.insert(slot.id);
    }
    return out;
}

} // namespace chart
