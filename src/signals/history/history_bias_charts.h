#pragma once
// The Signal Timeline chart (the confidence score on 0 .. 100, its line and the area below coloured
// by each row's trend, switching sharply halfway between rows of different trend, with a readout
// over the plot's top left) and the Market Breadth chart (bullish, neutral and bearish counts
// stacked per row, a tooltip of the counts on hover) of VIRE Dozazo Rizevazo.
#include "plot/plot_model.h"
#include "signals/history/history_axes.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"
#include "signals/history/macd_profile_insights.h"
#include "signals/history/signal_history_types.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }
namespace widget_kit { class BarTooltip; struct BarSegment; }

namespace sig {

class SignalHistoryState;

struct GradientStops {
    std::vector<QColor> colors;
    std::vector<double> stops;
};
GradientStops trendGradientStops(const QStringList &trends, const std::function<QColor(MacdDirectionBias)> &biasColor);
// The confidence scores of the rows (0 for a row without one).
std::vector<double> timelineScores(const HistoryBiasRows &rows);
// The model of the rows; `scores`, when given, stand for the rows' own (a frame of a data transition).
plot::PlotModelPtr buildTimelineModel(const HistoryBiasRows &rows, bool compact,
                                      const std::vector<double> *scores = nullptr, const QString &timeZone = QString());
widget_kit::ReadoutLines timelineReadoutLines(const l10n::AppLocalizations &l, const HistoryBiasRow &row);

// What both charts of the held reply's rows share: the state, the frame with its data transition,
// the rows and what they were built for.
class HistoryRowsChart : public QWidget {
public:
    widget_kit::ChartFrame *frame() const { return m_frame; }
    widget_kit::DataTransition *transition() const { return m_transition; }

protected:
    HistoryRowsChart(SignalHistoryState &state, QWidget *parent);
    // Takes the rows of the held reply again when the reply, the compact layout or the theme's
    // brightness changed (and the frame's insets for the layout); nothing when none did, else
    // whether the reply is a new one.
    std::optional<bool> takeRows();

    SignalHistoryState &m_state;
    widget_kit::DataTransition *m_transition = nullptr;
    const void *m_builtFor = nullptr;
    bool m_compact = false;
    widget_kit::ChartFrame *m_frame = nullptr;
    std::shared_ptr<const HistoryBiasRows> m_held;
    const HistoryBiasRows &rows() const;
    QString m_builtKey;
};

class SignalTimelineChart : public HistoryRowsChart {
    Q_OBJECT
public:
    static constexpr char kReadoutKey[] = "timeline-readout";
    explicit SignalTimelineChart(SignalHistoryState &state, QWidget *parent = nullptr);
    void refresh();
    widget_kit::ChartReadout *readout() const { return m_readout; }

private:
    widget_kit::ChartReadout *m_readout = nullptr;
};

inline constexpr double kBreadthMaxScale = 8;
// max(3, 14 - n / 18).
double breadthBarWidth(int rowCount);
// The bullish, neutral and bearish counts per row, bottom first.
std::vector<widget_kit::BarSegment> breadthSegments(const HistoryBiasRows &rows, const QColor &neutral);
// The largest total, at least 1.
double breadthLargestTotal(const HistoryBiasRows &rows);
// The model of the rows; `counts` (bullish, neutral, bearish), when given, stand for the rows' own.
plot::PlotModelPtr buildBreadthModel(const HistoryBiasRows &rows, bool compact,
                                     const widget_kit::SeriesSet *counts = nullptr, const QString &timeZone = QString());
// The tooltip text of row r, its time in the user's time zone.
QString breadthTooltip(const l10n::AppLocalizations &l, const HistoryBiasRow &row, const QString &timeZone = QString());
// Whether a pixel lies over row r's bar widened by 4 px on every side.
bool breadthBarHit(const plot::CoordinateMap &map, const HistoryBiasRows &rows, int r, const QPointF &pixel);

inline constexpr char kBreadthTooltipKey[] = "market-breadth-tooltip";

class MarketBreadthChart : public HistoryRowsChart {
    Q_OBJECT
public:
    explicit MarketBreadthChart(SignalHistoryState &state, QWidget *parent = nullptr);
    void refresh();
    const QString &tooltipText() const { return m_tip; }
    widget_kit::BarTooltip *tooltip() const { return m_tooltip; }

private:
    widget_kit::BarTooltip *m_tooltip = nullptr;
    QString m_tip;
};

} // namespace sig
