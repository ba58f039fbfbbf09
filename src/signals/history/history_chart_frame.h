#pragma once
// What the three charts of VIRE Dozazo Rizevazo share: the axis titles over the row index (time
// labels only at multiples of the label step, a price axis on the right that maps -h .. +h onto the
// visible price range), the hovered row from the plot's hit test, the dashed hover line with its
// time label, the readout box of styled lines, the measured height of the MACD readout, and the
// frame: the wheel/trackpad/pinch viewport on the mode's transform around the plot, the pointer
// handlers of the paging, the readout over the plot and the ring while older rows load.
#include "core/json.h"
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

namespace sig {

inline constexpr double kHistoryLeftAxis = 40;
inline constexpr double kHistoryRightAxis = 48;
inline constexpr double kHistoryBottomAxis = 28;
inline constexpr double kHistoryRotatedBottomAxis = 68;
inline constexpr double kHistoryHoverThreshold = 10;
inline constexpr int kHistoryReadoutShownLines = 8;
inline constexpr int kHistoryRingSize = 14;
inline constexpr char kBreadthTimeLabelPrefix[] = "market-breadth-time-label-";
inline constexpr char kHoverLineLayer[] = "history-hover-line";

struct HistoryAxisOptions {
    std::optional<double> leftInterval;
    std::optional<double> halfRange;
    std::optional<double> lowestPrice, highestPrice;
    bool rotated = false;
};

// The row a bottom-axis value labels: round(v) when it lies in the rows and is a multiple of the step.
std::optional<int> historyAxisRow(double value, int rowCount, int step);
// The price the right axis shows for the left value v.
double historyAxisPrice(double value, double halfRange, double lowest, double highest);
// Whether the right price axis shows.
bool historyPriceAxisShown(const HistoryAxisOptions &options);
plot::AxisSet buildHistoryAxisTitles(const QList<const json::Object *> &rows, int step, bool wholeNumbers,
                                     const HistoryAxisOptions &options, bool compact);
// The time labels under the plot turned a quarter turn clockwise (the axis engine lays out
// level labels only): with the rotated flag the bottom axis keeps its room and draws nothing,
// and this layer draws each label reading downwards from the gap under the plot, keyed with
// kBreadthTimeLabelPrefix and its row.
struct HistoryRotatedLabel {
    QString key;
    QString text;
    QPointF anchor;  // the label's start: on the row's x, the gap under the plot
};
inline constexpr char kRotatedTimeLabelsLayer[] = "history-rotated-time-labels";
std::shared_ptr<const plot::Layer> buildHistoryRotatedTimeLabels(const QList<const json::Object *> &rows, int step,
                                                                 bool compact);
// The labels that layer draws under a coordinate map (none for another layer).
std::vector<HistoryRotatedLabel> historyRotatedLabels(const plot::Layer &layer, const plot::CoordinateMap &map);
// The hovered row of a hit: the first touched point's x rounded and clamped to the rows.
std::optional<int> historyHoverIndex(const plot::HitResult &hit, int rowCount);
// The dashed hover line at a row with the row's short time at its bottom.
std::shared_ptr<const plot::Layer> historyHoverLine(double index, const QString &timestamp, bool compact);
// The label step: max(1, ceil(count / 4)).
int historyLabelStep(int count);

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
QFont historyReadoutFont(bool compact, int weight = QFont::Normal);
double historyReadoutLineHeight(bool compact);

// The tallest row of readout lines, every line laid out at max(width - 12, 1), rounded up.
double measureMacdReadoutHeight(int rowCount, const std::function<ReadoutLines(int)> &lines, double width,
                                bool compact);

// The readout box: the first 8 lines, each one rich text; fixed: wrapped, else one line elided.
class HistoryReadout : public QWidget {
    Q_OBJECT
public:
    explicit HistoryReadout(const QString &key, bool fixed, QWidget *parent = nullptr);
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
struct HistoryFrameParams {
    plot::ViewTransform *transform = nullptr;
    std::function<double()> maxScale;
    std::function<void(const plot::PointerEvent &)> pointerDown;
    std::function<void(const plot::PointerEvent &, double)> pointerMove;
    std::function<void(const plot::PointerEvent &)> pointerUp;
    // Every pointer event with its hit (hover rule, tooltip).
    std::function<void(const plot::PointerEvent &, const plot::HitResult &)> onPointer;
    QString panelKey;
};

class HistoryChartFrame : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChartFrame(HistoryFrameParams params, QWidget *parent = nullptr);
    plot::PlotView *plot() const { return m_plot; }
    void setInsets(double left, double right);
    // A readout over the plot (taken over), placed at `offset`.
    void setOverlayReadout(HistoryReadout *readout, QPoint offset);
    HistoryReadout *overlayReadout() const { return m_readout; }
    void setLoadingOlder(bool loading);
    ui::BusyRing *ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    HistoryFrameParams m_params;
    plot::PlotView *m_plot = nullptr;
    QWidget *m_viewport = nullptr;
    HistoryReadout *m_readout = nullptr;
    QPoint m_readoutOffset;
    ui::BusyRing *m_ring = nullptr;
    double m_left = 0, m_right = 0;
};

} // namespace sig
