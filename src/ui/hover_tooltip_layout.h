#pragma once
// Where a hover card goes beside the pointer inside a chart area: centred on the pointer and
// above it, `margin` away, never closer than `margin` to the area's edges; below the pointer
// when there is no room above. The charts of the dashboard's widgets place their hover cards
// with it.
#include <QPointF>
#include <QSizeF>

namespace ui {

struct HoverTooltipLayout {
    static constexpr double kDefaultMargin = 8;

    QPointF anchor;  // the pointer, in the area's coordinates
    double margin = kDefaultMargin;

    // The card's top-left corner in an area of `area` for a card of `card`. An area smaller than
    // the card and both margins puts the card at (margin, margin).
    QPointF position(const QSizeF &area, const QSizeF &card) const;
    // A new placement is needed exactly when the anchor moved.
    bool needsRelayout(const HoverTooltipLayout &previous) const { return previous.anchor != anchor; }
};

} // namespace ui
