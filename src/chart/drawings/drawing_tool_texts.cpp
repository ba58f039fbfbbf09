/*
 * Maps a DrawingTool to what the user sees for it: a localised name, a localised usage hint and an
 * icon name, and tells whether a tool belongs to the position and range group. The functions keep
 * no state and do not call one another; the two that return translated text read it from the
 * catalogue the caller passes in, so a change of language shows only when they are called again. A
 * new tool needs an entry in the label and icon switches, while the hint switch has a fallback.
 */
#include "chart/drawings/drawing_tool_texts.h"

#include "l10n/app_localizations.h"

#include <algorithm>

namespace drawings {

QString drawingToolLabel(const l10n::AppLocalizations &t, DrawingTool tool)
{
    // There is no default case, so compilers that check switches over enums can warn when a new
    // tool has no label.
    switch (tool) {
    case DrawingTool::Cursor: return t.drawingToolCursor();
    case DrawingTool::Cross: return t.drawingToolCross();
    case DrawingTool::Text: return t.drawingToolText();
    case DrawingTool::Pen: return t.drawingToolPen();
    case DrawingTool::TrendLine: return t.drawingToolTrendLine();
    case DrawingTool::Horizontal: return t.drawingToolHorizontal();
    case DrawingTool::Channel: return t.drawingToolChannel();
    case DrawingTool::Triangle: return t.drawingToolTriangle();
    case DrawingTool::Fibonacci: return t.drawingToolFibonacci();
    case DrawingTool::LongPosition: return t.drawingToolLongPosition();
    case DrawingTool::ShortPosition: return t.drawingToolShortPosition();
    case DrawingTool::DatePriceRange: return t.drawingToolDatePriceRange();
    case DrawingTool::PriceRange: return t.drawingToolPriceRange();
    case DrawingTool::DateRange: return t.drawingToolDateRange();
    case DrawingTool::AngleRuler: return t.drawingToolAngleRuler();
    case DrawingTool::Measure: return t.drawingToolMeasure();
    }
    // Reached only for a value no case names; the caller then gets a null QString.
    return {};
}

QString drawingToolHint(const l10n::AppLocalizations &t, DrawingTool tool)
{
    switch (tool) {
    case DrawingTool::LongPosition: return t.drawingHintLongPosition();
    case DrawingTool::ShortPosition: return t.drawingHintShortPosition();
    case DrawingTool::DatePriceRange: return t.drawingHintDatePriceRange();
    case DrawingTool::PriceRange: return t.drawingHintPriceRange();
    case DrawingTool::DateRange: return t.drawingHintDateRange();
    case DrawingTool::AngleRuler: return t.drawingHintAngleRuler();
    case DrawingTool::Channel: return t.drawingHintChannel();
    case DrawingTool::Triangle: return t.drawingHintTriangle();
    case DrawingTool::Pen: return t.drawingHintPen();
    case DrawingTool::Measure: return t.drawingHintMeasure();
    // Text and Horizontal share the hint for tools placed with a single point.
    case DrawingTool::Text:
    case DrawingTool::Horizontal: return t.drawingHintPlaceOnce();
    // TrendLine and Fibonacci land here, but so do Cursor and Cross, and so would a new tool,
    // without a compiler warning from -Wswitch.
    default: return t.drawingHintStartEnd();
    }
}

QString drawingToolIconName(DrawingTool tool)
{
    switch (tool) {
    case DrawingTool::Cursor: return QStringLiteral("near_me_outlined");
    case DrawingTool::Cross: return QStringLiteral("add");
    case DrawingTool::Text: return QStringLiteral("text_fields");
    case DrawingTool::Pen: return QStringLiteral("gesture");
    case DrawingTool::TrendLine: return QStringLiteral("north_east");
    case DrawingTool::Horizontal: return QStringLiteral("horizontal_rule");
    case DrawingTool::Channel: return QStringLiteral("view_week_outlined");
    case DrawingTool::Triangle: return QStringLiteral("change_history");
    case DrawingTool::Fibonacci: return QStringLiteral("stacked_line_chart");
    case DrawingTool::LongPosition: return QStringLiteral("trending_up");
    case DrawingTool::ShortPosition: return QStringLiteral("trending_down");
    case DrawingTool::DatePriceRange: return QStringLiteral("select_all");
    case DrawingTool::PriceRange: return QStringLiteral("height");
    case DrawingTool::DateRange: return QStringLiteral("width_normal");
    case DrawingTool::AngleRuler: return QStringLiteral("square_foot");
    case DrawingTool::Measure: return QStringLiteral("straighten");
    }
    // As with the labels, an unlisted value yields a null name.
    return {};
}

bool isPositionRangeTool(DrawingTool tool)
{
    // Membership rests on kPositionRangeTools alone: a tool not found there makes the search
    // return end(), hence false.
    return std::find(kPositionRangeTools.begin(), kPositionRangeTools.end(), tool) != kPositionRangeTools.end();
}

} // namespace drawings
