#pragma once
// The Trend lanes of Scanner Signal Insights: one lane per timeframe under the Early, Intraday
// and Higher headings in a scrolling list, each lane a plot::PlotView of the signed confidence
// over the reply's time slots, zoomed and panned on its own through the lane's controller of the
// state. The hover card lies over the list (positions in this widget's coordinates); a scroll of
// the list clears it.
#include "core/json.h"
#include "plot/plot_model.h"
#include "signals/insights/scanner_insights_types.h"

#include <QWidget>

#include <vector>

class QScrollArea;

namespace plot { class PlotView; }

namespace sig {

class LaneHoverCard;
class ScannerSignalAnalysisState;

inline constexpr int kLaneHeight = 132;
inline constexpr int kLaneLabelWidth = 36;
inline constexpr int kLaneLabelFontPx = 10;
inline constexpr int kLaneTitleFontPx = 10;
inline constexpr int kLaneTitleRoom = 19;
inline constexpr int kLaneTitleGap = 8;
inline constexpr double kLaneDotRadius = 2.3;
// The 2 px segments are two hairlines this far either side of the segment.
inline constexpr double kLaneSegmentHalfSpread = 0.5;
inline constexpr double kLaneHitDistance = 10;
inline constexpr double kLaneZeroLineOpacity = 0.75;
inline constexpr double kLaneGridOpacity = 0.22;
inline constexpr int kLaneGroupInsetLeft = 38;
inline constexpr int kLaneGroupInsetTop = 7;
inline constexpr int kLaneGroupInsetBottom = 3;

// The plot model of one lane over `columns` time slots (no widget needed: the benchmark and the
// tests build it alone).
plot::PlotModelPtr buildTrendLaneModel(const TrendLane &lane, const QStringList &columns, bool compact,
                                       const QString &timeZone = QString());
// The hover target of a pointer at `pixel` over a lane under `map`: the nearest point within 10 px.
struct LaneHit {
    int point = -1;
    QPointF pixel;
};
LaneHit laneHitAt(const TrendLane &lane, const plot::CoordinateMap &map, const QPointF &pixel);

class TrendLanesView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-insights-lanes";
    static constexpr char kGroupKeyPrefix[] = "scanner-insights-group:";

    // The lanes of the reply's rows; the view keeps the reply, whose rows the hover points at.
    TrendLanesView(ScannerSignalAnalysisState &state, ScannerAnalysisReply reply, QWidget *parent = nullptr);

    const TrendLanesModel &model() const { return m_model; }
    const ScannerAnalysisReply &reply() const { return m_reply; }
    // Shows another reply in the lanes already built when it has the same lanes (groups and
    // timeframes, in order): each plot takes its new model. False, and nothing changed, otherwise.
    bool refill(ScannerAnalysisReply reply);
    QScrollArea *scrollArea() const { return m_scroll; }
    // The lane plots, in list order.
    const std::vector<plot::PlotView *> &lanePlots() const { return m_plots; }
    LaneHoverCard *hoverCard() const { return m_card; }
    // Places the hover card after a change of the state's hover.
    void updateHover();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLane(const TrendLane &lane, size_t group, size_t index);

    ScannerSignalAnalysisState &m_state;
    ScannerAnalysisReply m_reply;
    TrendLanesModel m_model;
    QScrollArea *m_scroll = nullptr;
    std::vector<plot::PlotView *> m_plots;
    LaneHoverCard *m_card = nullptr;
};

} // namespace sig
