#pragma once
// The MACD Profiles chart of VIRE Dozazo Rizevazo: one histogram line per profile with dots at its
// turning points, the price scaled into -h .. +h over the visible rows, signal events and
// divergences as dashed lines with their symbols, strategy trades as shaded spans with entry and
// exit lines, the hover line, and above it the readout of the hovered (or latest) row, whose height
// is measured over every row only when the data, profiles, width, toggles, text scale or locale change.
// A new reply of the same rows and profiles moves the profile and price lines to its values over
// 150 ms; everything else takes the new data at once.
#include "plot/plot_model.h"
#include "signals/history/history_axes.h"
#include "signals/history/signal_history_types.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"
#include "signals/history/macd_profile_insights.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

class SignalHistoryState;

struct MacdTransition {
    int row = 0;
    bool directionChanged = false;
    bool acceleration = false;
    std::optional<MacdCrossoverDirection> crossover;
    bool operator==(const MacdTransition &) const = default;
};

// Turning points of one profile over the rows; throws std::invalid_argument for unequal lengths.
std::vector<MacdTransition> detectMacdTransitions(const std::vector<std::optional<double>> &histogram,
                                                  const std::vector<std::optional<QString>> &direction);

// The visible rows of n under the state's first and last.
plot::IndexRange macdVisibleRange(int n, int visibleFirst, int visibleLast);
// h: 1.2 x the largest absolute histogram of the rows' profiles over rows first..last, or 1.
double macdHalfRange(const MacdHistoryRows &rows, int first, int last);

// Where a time key falls among the row keys (the first row whose key is not less); -1 for an empty key.
int placeTimeKey(const QStringList &rowKeys, const QString &key);

enum class MacdTradeShade { profit, loss, open };
struct MacdTradeMark {
    double from = 0, to = 0;
    MacdTradeShade shade = MacdTradeShade::open;
    std::optional<int> entryLine;  // the entry row when the first row is not after the entry
    QString entryLabel;
    std::optional<double> exitLine;
    QString exitLabel;
};
std::vector<MacdTradeMark> placeMacdTrades(const std::vector<MacdTrade> &trades, const QStringList &rowKeys);

// What a build reads of one reply whatever the visible rows and toggles are (row keys, prices,
// every profile's samples and turning points): made once per reply, off the UI thread, and shared
// by the builds of that reply, so that a scroll or zoom does not read the JSON rows again.
struct MacdReplyForm;
std::shared_ptr<const MacdReplyForm> prepareMacdReply(std::shared_ptr<const MacdHistoryRows> history, const QStringList &profiles);

struct MacdChartInput {
    // The held reply's rows (the state's record of them).
    std::shared_ptr<const MacdHistoryRows> history;
    // Used when made of these rows and these profiles; otherwise the build reads the rows itself.
    std::shared_ptr<const MacdReplyForm> form;
    QStringList profiles;
    bool showPrice = true, showEvents = true, showTrades = true;
    int visibleFirst = 0, visibleLast = -1;
    std::optional<int> hoverIndex;
    QString timeZone;  // the user's, in which the row times show
};

// Everything the chart draws for one build.
struct MacdChartData {
    std::shared_ptr<const MacdHistoryRows> history;  // the rows drawn (none before a reply)
    int rowCount() const { return history ? int(history->rows.size()) : 0; }
    QStringList rowKeys;
    QStringList profiles;
    double halfRange = 1;
    std::optional<double> lowest, highest;
    std::vector<std::optional<double>> prices;  // per row
    std::vector<std::map<int, MacdTransition>> transitions;  // per profile
    plot::PlotModelPtr model;
    widget_kit::ChartAxisOptions axes;
};
MacdChartData buildMacdChartData(const MacdChartInput &input, bool compact);

// The values the lines of a model of buildMacdChartData are drawn at: each profile's line, then the
// scaled price line when it is drawn.
widget_kit::SeriesSet macdDrawnValues(const plot::PlotModel &model);
// `model` with its lines drawn at `values` (of the form macdDrawnValues gives; a frame of a move).
// Every other layer is kept, the profiles' points the hit test reads among them; `model` itself
// when the values do not fit it.
plot::PlotModelPtr macdMovedModel(const plot::PlotModelPtr &model, const widget_kit::SeriesSet &values);

// The readout lines of row r.
widget_kit::ReadoutLines macdReadoutLines(const l10n::AppLocalizations &l, const MacdChartData &data, const MacdChartInput &input,
                              int r);

class MacdProfileChart : public QWidget {
    Q_OBJECT
public:
    static constexpr char kReadoutKey[] = "macd-readout";
    explicit MacdProfileChart(SignalHistoryState &state, QWidget *parent = nullptr);
    ~MacdProfileChart() override;
    // Builds again from the state.
    void refresh();
    widget_kit::ChartFrame *frame() const { return m_frame; }
    widget_kit::ChartReadout *readout() const { return m_readout; }
    // The move of the lines to a new reply's values (tests set its animation's time).
    widget_kit::DataTransition *transition() const { return m_transition; }
    const MacdChartData &data() const { return m_data; }
    double readoutHeight() const { return m_readoutHeight; }
    int readoutMeasureCount() const { return m_measures; }
    // The readout's height is measured off the UI thread; true once the latest measurement applied.
    bool readoutMeasured() const { return !m_readoutKey.isEmpty() && m_measuredKey == m_readoutKey; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshReadout();
    void refreshOverlay();
    MacdChartInput input() const;
    void prepareForm(const MacdChartInput &in);

    SignalHistoryState &m_state;
    widget_kit::ChartFrame *m_frame = nullptr;
    widget_kit::ChartReadout *m_readout = nullptr;
    MacdChartData m_data;
    MacdChartInput m_input;
    widget_kit::DataTransition *m_transition = nullptr;
    const void *m_builtFor = nullptr;  // the reply of the latest build
    bool m_shownOnScreen = false;      // the latest build was on screen and has stayed so
    QString m_builtKey;
    QString m_readoutKey;
    double m_readoutHeight = 0;
    int m_measures = 0;
    QString m_measuredKey;
    std::shared_ptr<const MacdReplyForm> m_form;
    QString m_formKey;  // the reply and profiles the form was or is being made of
};

} // namespace sig
