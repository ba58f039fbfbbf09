#pragma once
// The names, usage hints and icons of the drawing tools, and the tools of the position and
// range group.
#include "chart/drawings/chart_drawing.h"

#include <QString>

#include <array>

namespace l10n {
class AppLocalizations;
}

namespace drawings {

// The tool's name in the catalogue's language ("Trend line").
QString drawingToolLabel(const l10n::AppLocalizations &texts, DrawingTool tool);
// The one-line usage hint the chart shows while the tool is active.
QString drawingToolHint(const l10n::AppLocalizations &texts, DrawingTool tool);
// The tool's icon by its Material Icons name ("near_me_outlined"; drawn through
// ui::namedMaterialIcon).
QString drawingToolIconName(DrawingTool tool);

inline constexpr std::array<DrawingTool, 6> kPositionRangeTools = {
    DrawingTool::LongPosition, DrawingTool::ShortPosition, DrawingTool::DatePriceRange,
    DrawingTool::PriceRange,   DrawingTool::DateRange,     DrawingTool::AngleRuler,
};
bool isPositionRangeTool(DrawingTool tool);

} // namespace drawings
