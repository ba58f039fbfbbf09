#pragma once
// The SMC setups drawn over the price panel: per setup the order block and the fair value gap as
// zones, the broken level (BOS) dashed, the entry, stop and target lines from the signal candle
// to the setup's end, then every label above every line: "BOS", the sweep and the outcome at the
// end. The picture is built from the placed setups (chart coordinates) and painted by one engine
// layer on the panel's transform; its label boxes are what the swing chips step around.
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/model/smc_overlay_data.h"
#include "plot/layer.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace chart {

inline constexpr char kSmcOverlayLayer[] = "smc-overlay";

struct SmcOverlayStyle {
    QColor rising, falling, gap, entry, neutral, labelFill;
};

struct SmcSetupTexts {
    QString sweep, bos, entry, stop, target, timeLimit, expired;
};

enum class SmcLabelPlace { Above, Below, Center };

struct SmcLabel {
    bool end = false;  // the outcome label: it ends at the end candle's centre
    QColor color;
    SmcLabelPlace place = SmcLabelPlace::Center;
    QString text;
    double x = 0, y = 0;
    int look = 0;  // labels of one text and colour share a look (and its painted image)
};

// One line of the overlay, or a zone (two edges and a fill between them).
struct SmcStroke {
    bool zone = false;
    double x1 = 0, x2 = 0;
    double y = 0;           // a line's price
    double low = 0, high = 0;  // a zone's bounds
    QColor color;
    double width = 0;
    std::vector<qreal> dashes;  // empty: solid
};

class SmcLabelImages;

struct SmcOverlayPicture {
    std::vector<SmcStroke> strokes;  // zones, BOS, entry, stop, target of every setup, in setup order
    std::vector<SmcLabel> labels;    // then every label, in setup order
    // One box per label, measured when the picture is built: the swing chips' obstacles, and
    // where the label is painted.
    std::vector<indicators::PriceLabelPlacement> boxes;
    double fontSize = 11;
    QColor labelFill;
    // The labels' looks painted once per pixel ratio and kept with the picture, so that a pan or
    // zoom step only places them.
    std::shared_ptr<SmcLabelImages> labelImages;
};

// The strokes and labels of the setups; `lineWidth` is the chart's marker scale times 0.75.
SmcOverlayPicture buildSmcOverlay(const std::vector<SmcPlacedSetup> &setups, const SmcOverlayStyle &style,
                                  const SmcSetupTexts &texts, double fontSize, double lineWidth);

// A label's box: the bold text at `fontSize` plus 0.8 f across and 0.24 f down.
QSizeF measureSmcLabel(const SmcLabel &label, double fontSize);
// Where the box's centre lies from the label's point, in pixels (positive y: down).
QPointF smcLabelOffset(const SmcLabel &label, const QSizeF &box, double fontSize);
// The boxes the swing chips keep clear of, one per label, in order.
const std::vector<indicators::PriceLabelPlacement> &smcLabelBoxes(const SmcOverlayPicture &picture);

plot::LayerPtr smcOverlayLayer(std::shared_ptr<const SmcOverlayPicture> picture);

} // namespace chart
