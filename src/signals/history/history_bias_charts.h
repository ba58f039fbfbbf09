#pragma once
// The Signal Timeline chart (the confidence score on 0 .. 100, its line and the area below coloured
// by each row's trend, switching sharply halfway between rows of different trend, with a readout
// over the plot's top left) and the Market Breadth chart (bullish, neutral and bearish counts
// stacked per row, a tooltip of the counts on hover) of VIRE Dozazo Rizevazo.
#include "core/json.h"
#include "plot/plot_model.h"
#include "signals/history/history_chart_frame.h"
#include "signals/history/macd_profile_insights.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

class SignalHistoryState;

struct GradientStops {
    std::vector<QColor> colors;
    std::vector<double> stops;
};
GradientStops trendGradientStops(const QStringList &trends, const std::function<QColor(MacdDirectionBias)> &biasColor);
plot::PlotModelPtr buildTimelineModel(const QList<const json::Object *> &rows, bool compact);
ReadoutLines timelineReadoutLines(const l10n::AppLocalizations &l, const json::Object &row);

class SignalTimelineChart : public QWidget {
    Q_OBJECT
public:
    static constexpr char kReadoutKey[] = "timeline-readout";
    explicit SignalTimelineChart(SignalHistoryState &state, QWidget *parent = nullptr);
    void refresh();
    HistoryChartFrame *frame() const { return m_frame; }
    HistoryReadout *readout() const { return m_readout; }

private:
    SignalHistoryState &m_state;
    HistoryChartFrame *m_frame = nullptr;
    HistoryReadout *m_readout = nullptr;
    QList<const json::Object *> m_rows;
    QString m_builtKey;
};

inline constexpr double kBreadthMaxScale = 8;
// max(3, 14 - n / 18).
double breadthBarWidth(int rowCount);
// The largest total, at least 1.
double breadthLargestTotal(const QList<const json::Object *> &rows);
plot::PlotModelPtr buildBreadthModel(const QList<const json::Object *> &rows, bool compact);
// The tooltip text of row r.
QString breadthTooltip(const l10n::AppLocalizations &l, const json::Object &row);
// Whether a pixel lies over row r's bar widened by 4 px on every side.
bool breadthBarHit(const plot::CoordinateMap &map, const QList<const json::Object *> &rows, int r, const QPointF &pixel);

// The counts of the bar under the pointer: a box of centred lines over the plot, above the bar
// and kept inside the chart; it takes no input.
class BreadthTooltip : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "market-breadth-tooltip";
    explicit BreadthTooltip(QWidget *parent);
    // Shows `text` above the point `barTop` (the top of the bar, in the parent's pixels).
    void showAt(const QString &text, const QPointF &barTop, bool compact);
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    QString m_text;
    bool m_compact = false;
};

class MarketBreadthChart : public QWidget {
    Q_OBJECT
public:
    explicit MarketBreadthChart(SignalHistoryState &state, QWidget *parent = nullptr);
    void refresh();
    HistoryChartFrame *frame() const { return m_frame; }
    const QString &tooltipText() const { return m_tip; }
    BreadthTooltip *tooltip() const { return m_tooltip; }

private:
    SignalHistoryState &m_state;
    HistoryChartFrame *m_frame = nullptr;
    BreadthTooltip *m_tooltip = nullptr;
    QList<const json::Object *> m_rows;
    QString m_builtKey;
    QString m_tip;
};

} // namespace sig
