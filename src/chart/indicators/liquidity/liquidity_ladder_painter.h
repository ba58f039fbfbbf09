#pragma once
// The depth ladder beside the price axis: the current order book as one horizontal bar per price
// row (bids in the bid colour, asks in the ask colour, each as long as its share of the largest
// row), quantity labels on the largest rows, and a dashed line at the book's mid price. The
// ladder layer builds a new painter from the feed's latest sample on every rebuild and paints it
// into its panel.
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "market_data/liquidity_snapshots.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;

namespace indicators {

// The room at the right of the panel that the bars leave for the labels.
inline constexpr double kLadderLabelReserve = 34;
inline constexpr double kLadderLabelMaxWidth = 44;
inline constexpr int kLadderMaxLabelMoves = 20;

struct LiquidityLadderEntry {
    qint64 row = 0;
    double depth = 0;
    bool isBid = false;
};

struct LiquidityLadderPainter {
    std::optional<market::LiquiditySnapshot> sample;  // the feed's latest sample
    LiquiditySettingsPtr settings;
    double priceMin = 0;  // price at the panel's bottom edge
    double priceMax = 0;  // price at its top edge
    QFont labelFont;      // size 10
    QColor labelColor;    // a muted text colour
    std::function<QString(double)> formatQuantity;  // formatCompactQuantity when empty
    QColor lineColor;     // the label colour at half opacity

    void paint(QPainter &painter, const QSizeF &size) const;
    // True when the sample (the same shared depth lists), the settings object or the price range
    // differs from the previous painter's.
    bool shouldRepaint(const LiquidityLadderPainter &previous) const;
    // The entries the painter draws for a panel of `size` (for tests and the layer's hit tests).
    QList<LiquidityLadderEntry> entries() const;
};

// Places a label box among the boxes placed so far (a 1 px margin around each counts as taken).
// A free box comes back unchanged; a colliding label that is not its side's largest is dropped;
// the largest moves up (asks) or down (bids) past the first box it hits, at most 20 times, and is
// then kept inside the panel even if it still collides.
std::optional<QRectF> placeLabel(const QRectF &box, const QList<QRectF> &placed, bool isLargest, bool moveUp,
                                 double panelHeight);

} // namespace indicators
