#pragma once
// The frame of the small row charts (a plot over row indices, drawn through plot/): the axis titles
// over the row index (time labels only at multiples of the label step, a price axis on the right
// that maps -h .. +h onto a price range), the hovered row from the plot's hit test, the dashed hover
// line with its time label, the readout box of styled lines and its measured height, and the frame:
// the wheel/trackpad/pinch viewport on the chart's transform around the plot, the pointer handlers
// (paging), the readout over the plot and the ring while older rows load.
#include "plot/axis.h"
#include "plot/hit_test.h"
#include "plot/pointer_event.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace plot { class PlotView; class ViewTransform; class Layer; class CoordinateMap; }
namespace ui { class BusyRing; }

namespace widget_kit {

inline constexpr double kChartLeftAxis = 40;
inline constexpr double kChartRightAxis = 48;
inline constexpr double kChartBottomAxis = 28;
inline constexpr double kChartRotatedBottomAxis = 68;
inline constexpr double kChartHoverThreshold = 10;
inline constexpr int kChartReadoutShownLines = 8;
inline constexpr int kChartRingSize = 14;
inline constexpr char kChartHoverLineLayer[] = "chart-hover-line";

struct ChartAxisOptions {
    std::optional<double> leftInterval;
    std::optional<double> halfRange;
    std::optional<double> lowestPrice, highestPrice;
    bool rotated = false;
    // The room of each axis before layoutScaled (the bottom one turned: kChartRotatedBottomAxis).
    double leftReserve = kChartLeftAxis, rightReserve = kChartRightAxis, bottomReserve = kChartBottomAxis;
    // The left labels: whole numbers, formatAmount, or this text of the value.
    std::function<QString(double)> leftText;
    bool leftLabelsAtEnds = false;        // the left axis labels its lowest and highest values too
    bool bottomLabelsInsidePlot = false;  // the bottom labels are kept inside the plot's width
    std::optional<double> bottomLabelGap;  // else 8 (6 turned)
};

// The row a bottom-axis value labels: round(v) when it lies in the rows and is a multiple of the step.
std::optional<int> chartAxisRow(double value, int rowCount, int step);
// The price the right axis shows for the left value v.
double chartAxisPrice(double value, double halfRange, double lowest, double highest);
// Whether the right price axis shows.
bool chartPriceAxisShown(const ChartAxisOptions &options);
// The text of row i under the bottom axis (asked only for rows at multiples of the step).
using RowTimeText = std::function<QString(int)>;
// Left axis (whole numbers or formatAmount), the price axis on the right when it shows, and the row
// times under the plot (kept empty with `rotated`: see buildRotatedTimeLabels).
plot::AxisSet buildRowAxes(int rowCount, int step, bool wholeNumbers, const RowTimeText &timeText,
                           const ChartAxisOptions &options, bool compact);
// The time labels under the plot turned a quarter turn clockwise (the axis engine lays out
// level labels only): with the rotated flag the bottom axis keeps its room and draws nothing,
// and this layer draws each label reading downwards from the gap under the plot, keyed with
// `keyPrefix` and its row.
struct ChartRotatedLabel {
    QString key;
    QString text;
    QPointF anchor;  // the label's start: on the row's x, the gap under the plot
};
inline constexpr char kChartRotatedTimeLabelsLayer[] = "chart-rotated-time-labels";
std::shared_ptr<const plot::Layer> buildRotatedTimeLabels(int rowCount, int step, const RowTimeText &timeText,
                                                          const QString &keyPrefix, bool compact);
// The labels that layer draws under a coordinate map (none for another layer).
std::vector<ChartRotatedLabel> chartRotatedLabels(const plot::Layer &layer, const plot::CoordinateMap &map);
// The hovered row of a hit: the first touched point's x rounded and clamped to the rows.
std::optional<int> chartHoverIndex(const plot::HitResult &hit, int rowCount);
// The dashed hover line at a row with the row's time (as it is to show) at its bottom.
std::shared_ptr<const plot::Layer> chartHoverLine(double index, const QString &timeText, bool compact);
// The label step: max(1, ceil(count / 4)).
int chartLabelStep(int count);

// A readout line: styled spans.
struct ReadoutSpan {
    QString text;
    std::optional<QColor> color;
    int weight = QFont::Normal;
};
using ReadoutLine = std::vector<ReadoutSpan>;
using ReadoutLines = std::vector<ReadoutLine>;
QString readoutPlainText(const ReadoutLine &line);
QString readoutHtml(const ReadoutLine &line);
QFont chartReadoutFont(bool compact, int weight = QFont::Normal);
double chartReadoutLineHeight(bool compact);

// The tallest row of readout lines, every line laid out at max(width - 12, 1), rounded up.
double measureReadoutHeight(int rowCount, const std::function<ReadoutLines(int)> &lines, double width,
                                bool compact);

// The readout box: the first 8 lines, each one rich text; fixed: wrapped, else one line elided.
class ChartReadout : public QWidget {
    Q_OBJECT
public:
    explicit ChartReadout(const QString &key, bool fixed, QWidget *parent = nullptr);
    void setLines(const ReadoutLines &lines);
    void setMinimumContentHeight(double height);
    void setBackground(const QColor &color);
    int shownLineCount() const;
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_fixed = false;
    QColor m_background;
    QVBoxLayout *m_column = nullptr;
    std::vector<QLabel *> m_labels;
};

// The frame around one chart.
struct ChartFrameParams {
    plot::ViewTransform *transform = nullptr;
    std::function<double()> maxScale;
    std::function<void(const plot::PointerEvent &)> pointerDown;
    std::function<void(const plot::PointerEvent &, double)> pointerMove;
    std::function<void(const plot::PointerEvent &)> pointerUp;
    // Every pointer event with its hit (hover rule, tooltip).
    std::function<void(const plot::PointerEvent &, const plot::HitResult &)> onPointer;
    QString panelKey;
    // Off: the plot stands in the frame as it is (no zoom, no drag pan; a scroll of the owner's
    // drives the transform), its pointer events reaching only `onPointer`.
    bool zoomable = true;
    // The corner of the ring, 4 px in from both edges.
    Qt::Corner ringCorner = Qt::TopRightCorner;
};

class ChartFrame : public QWidget {
    Q_OBJECT
public:
    explicit ChartFrame(ChartFrameParams params, QWidget *parent = nullptr);
    plot::PlotView *plot() const { return m_plot; }
    void setInsets(double left, double right);
    // A readout over the plot (taken over), placed at `offset` from the frame's top left.
    void setOverlayReadout(ChartReadout *readout, QPoint offset);
    ChartReadout *overlayReadout() const { return qobject_cast<ChartReadout *>(m_readout); }
    // Any reading box over the plot (taken over; it should let the pointer through) at its size
    // hint, no wider than the frame allows, `offset` from the top left, or from the top right
    // with Qt::AlignRight.
    void setOverlayWidget(QWidget *box, QPoint offset, Qt::Alignment alignment = Qt::AlignLeft);
    // Sets the frame's geometry and lays out the plot in it at once (a hidden widget's layout
    // waits for the show), for an owner that reads the plot's size right after.
    void placeAt(const QRect &geometry);
    // Places the reading box and the ring again (after the box's content changed).
    void placeOverlays() { place(); }
    void setLoadingOlder(bool loading);
    ui::BusyRing *ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    ChartFrameParams m_params;
    plot::PlotView *m_plot = nullptr;
    QWidget *m_viewport = nullptr;
    QWidget *m_readout = nullptr;
    QPoint m_readoutOffset;
    Qt::Alignment m_readoutAlignment = Qt::AlignLeft;
    ui::BusyRing *m_ring = nullptr;
    double m_left = 0, m_right = 0;
};

// The horizontal grid lines of the small bar charts: the theme's outline colour at 45 %, 2 px wide,
// at the value axis's steps.
inline constexpr double kChartGridLineOpacity = 0.45;
inline constexpr double kChartGridLineWidth = 2;
std::shared_ptr<const plot::Layer> buildChartGridLine(const QString &name);

} // namespace widget_kit
