#pragma once
// The panel list's small pieces: which panels lie near enough to the scroll viewport to be built
// (the colour behind the panels is chartPanelsBackground, chart/model/chart_page_layout.h).
#include "chart/model/chart_page_layout.h"

#include <QColor>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace chart {

// The panel column's scroll offset (from the top of the price panel) and viewport height.
struct PanelScrollMetrics {
    double offset = 0;
    double viewportHeight = 0;
};

// Every slot without metrics (before the first layout); otherwise the slots that reach into
// half a viewport above or below the visible part: top + height >= p - v / 2 and
// top <= p + v + v / 2.
QSet<QString> visiblePanelIds(const std::vector<PanelSlot> &panelSlots, std::optional<PanelScrollMetrics> metrics);

} // namespace chart
