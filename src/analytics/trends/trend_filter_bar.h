#pragma once
// The filter bar of Trend Tracker's coins view: symbol, direction, sort, changed within and
// window in a ui::CollapsibleFilterBar (inline from 600 px; folded, the symbol and window stay as
// quick fields). Controls show the effective values (a stored choice the reply does not offer
// reads as the first choice) while the summary names the stored window. Symbol, direction and
// changed within act on the device; sort and window reload, each only when it changed. An empty
// choice list of the reply falls back to the default choices.
#include "analytics/trends/trend_tracker_types.h"

#include <QWidget>

namespace l10n { class AppLocalizations; }
namespace ui { class CollapsibleFilterBar; class CompactDropdown; class QuickPickDropdown; class SegmentedChoice; }

namespace analytics {

class TrendTrackerState;

inline constexpr int kTrendFilterBreakpoint = 600;

QString trendSortLabel(const l10n::AppLocalizations &l, const QString &code);
// The choices the bar offers: the reply's, or the defaults when the reply has none or lists none.
QList<int> trendBarWindowChoices(const TrendTrackerReply *reply);
QStringList trendBarSortChoices(const TrendTrackerReply *reply);
int effectiveTrendWindow(const TrendTrackerReply *reply, int windowHours);
QString effectiveTrendSort(const TrendTrackerReply *reply, const QString &sort);
QString effectiveTrendDirection(const QString &direction);
// "<symbol or All> · <direction or All directions> · <stored window>h".
QString trendFilterSummary(const l10n::AppLocalizations &l, const TrendTrackerReply *reply, const TrendFilters &filters,
                           int windowHours);

class TrendFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr char kBar[] = "trend-tracker-filter-bar";
    static constexpr char kWindow[] = "trend-tracker-window";

    explicit TrendFilterBar(TrendTrackerState &state, QWidget *parent = nullptr);
    // Shows the state's choices in the current language.
    void refresh();
    ui::CollapsibleFilterBar *bar() const { return m_bar; }
    ui::QuickPickDropdown *symbolPicker() const { return m_symbol; }
    ui::CompactDropdown *directionDropdown() const { return m_direction; }
    ui::CompactDropdown *sortDropdown() const { return m_sort; }
    ui::CompactDropdown *changedDropdown() const { return m_changed; }
    ui::SegmentedChoice *windowChoice() const { return m_window; }

private:
    TrendTrackerState &m_state;
    ui::CollapsibleFilterBar *m_bar;
    ui::QuickPickDropdown *m_symbol;
    ui::CompactDropdown *m_direction;
    ui::CompactDropdown *m_sort;
    ui::CompactDropdown *m_changed;
    ui::SegmentedChoice *m_window;
    QString m_quickKey;
};

} // namespace analytics
