#pragma once
// The drawings that carry numbers: long and short position plans and the measuring tools
// (measure box, date and price range, price range, date range, angle ruler). The drawing painter
// calls these for each such drawing with its own canvas, panel size and inputs.
#include "chart/drawings/chart_point_mapper.h"

#include <QColor>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
namespace l10n { class AppLocalizations; }

namespace drawings {

class LabelLayouts;
class PixelCanvas;

bool isMeasuringTool(DrawingTool tool);

// The read-out of two anchors: start = first anchor, end = second.
struct RangeMeasurement {
    double priceChange = 0.0;
    std::optional<double> percentChange;  // none when the start price is 0
    qint64 barCount = 0;
    qint64 timeSpanMs = 0;
    std::optional<double> volumeSum;      // none without volumes or when any is missing

    // `volumes` null: no volume sum. A missing volume is a NaN.
    static RangeMeasurement of(const DrawingPoint &start, const DrawingPoint &end, const ChartPointMapper &mapper,
                               const std::vector<double> *volumes = nullptr);
};

QString signedAmountText(double value);
QString signedPercentText(std::optional<double> value);
QString durationText(qint64 ms, const l10n::AppLocalizations &texts);
// The screen angle of the ruler from p0 to p1 in degrees, positive when p1 lies above p0.
double screenAngleDegrees(QPointF p0, QPointF p1);

// The label of a range tool or a measure box (lines joined by "\n").
QString rangeLabelText(DrawingTool tool, const RangeMeasurement &m, double angleDegrees,
                       const l10n::AppLocalizations &texts);

struct PositionPlanTexts {
    QString target;
    QString entry;
    QString stop;
    double ratio = 0.0;
};
// Anchors entry, target, stop.
PositionPlanTexts positionPlanTexts(const ChartDrawing &plan, const l10n::AppLocalizations &texts);

// The rising and falling colours of the current market colours.
QColor planRisingColor();
QColor planFallingColor();

using FontSizeFunction = std::function<double(double)>;

class MeasuringPainter {
public:
    // Labels are laid out through `labels` (kept by the drawing painter's caller across frames);
    // with `pixels`, lines and boxes go straight into its image (the one the canvas paints on).
    MeasuringPainter(QPainter &canvas, QSizeF panel, const ChartPointMapper &mapper, const l10n::AppLocalizations &texts,
                     const std::vector<double> &candleVolumes, FontSizeFunction fontSize, LabelLayouts *labels = nullptr,
                     PixelCanvas *pixels = nullptr);

    void paintPositionPlan(const ChartDrawing &drawing, bool isSelected) const;
    void paintRangeTool(const ChartDrawing &drawing) const;
    void paintMeasure(const ChartDrawing &drawing) const;
    void paintPillLabel(const QString &text, const QColor &colour, QPointF anchor, bool above = false) const;
    void drawDoubleArrow(QPointF from, QPointF to, const QPen &pen) const;

    // Where the measure box of a drawing goes: below its rectangle, else above, inside the panel.
    QRectF measureBoxRect(const ChartDrawing &drawing) const;

private:
    // The canvas, once the shapes waiting in the pixel canvas are in (those under `bounds`).
    QPainter &canvas() const;
    QPainter &canvas(const QRectF &bounds) const;
    void fillBox(const QRectF &box, const QColor &colour) const;
    void strokeLine(QPointF from, QPointF to, const QPen &pen) const;

    QPainter &m_canvas;
    QSizeF m_panel;
    const ChartPointMapper &m_mapper;
    const l10n::AppLocalizations &m_texts;
    const std::vector<double> &m_volumes;
    FontSizeFunction m_fontSize;
    LabelLayouts *m_labels;
    PixelCanvas *m_pixels;
};

// The colour `k` of the way from `colour` to opaque black, every channel (alpha included).
QColor towardsBlack(const QColor &colour, double k);

} // namespace drawings
