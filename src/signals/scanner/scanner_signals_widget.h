#pragma once
// Scanner Signals as the dashboard hosts it: the view switch (bar chart or table), the filter bar
// (the coin and the trend emphasis; the widget's own guide and legend buttons when the host keeps
// no legend flag), the status line with the legend and the last update, and the rows as a ranked
// table or stacked bars. A progress ring stands alone only until the stored choices are read.
#include "signals/scanner/scanner_signals_services.h"
#include "signals/scanner/scanner_signals_state.h"
#include "widget_kit/hosted_frame.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;

namespace settings {
class LegendToggleButton;
class WidgetGuideButton;
class WidgetStatusHeader;
}
namespace ui {
class CollapsibleFilterBar;
class CompactDropdown;
class FlowLayout;
class QuickPickDropdown;
class SegmentedChoice;
}

namespace widget_kit { class HostedFrame; class LoadStack; }

namespace sig {

class ScannerSignalsBarChart;
class ScannerSignalsTableView;

class ScannerSignalsWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "scanner-signals";
    static constexpr char kGuideId[] = "scanner-signals";
    static constexpr char kRing[] = "scanner-signals-ring";
    static constexpr char kBody[] = "scanner-signals-body";
    static constexpr char kViewSwitch[] = "scanner-signals-view-switch";
    static constexpr char kSymbolPick[] = "scanner-signals-symbol-selector";
    static constexpr char kSort[] = "scanner-signals-sort";
    static constexpr char kOwnHeader[] = "scanner-signals-header";
    static constexpr char kLegendToggle[] = "scanner-signals-legend-toggle";
    static constexpr char kLegend[] = "scanner-signals-legend";
    static constexpr char kNoData[] = "scanner-signals-no-data";
    static constexpr char kTable[] = "scanner-signals-table";
    static constexpr char kBarChart[] = "scanner-signals-bar-chart";

    ScannerSignalsWidget(ScannerSignalsServices services, const widget_kit::HostedWidgetParams &params,
                         QWidget *parent = nullptr);
    ~ScannerSignalsWidget() override;

    // The host's new values, without a refresh of its own.
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    ScannerSignalsState &state() { return *m_state; }
    // What the content shows now (the no-data text, the table or the bars).
    QWidget *currentContent() const;
    ScannerSignalsTableView *table() const { return m_table; }
    ScannerSignalsBarChart *barChart() const { return m_bars; }
    QWidget *legend() const { return m_legendHost; }
    // Whether the legend shows: the host's flag when it keeps one, else the widget's own.
    bool legendsOn() const;
    // The rows in the sort's order (the bars) as last shown.
    const std::vector<ScannerSignalRow> &sortedRows() const { return m_sorted; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    ScannerSignalsState::Host host() const;
    QWidget *buildOwnHeader(settings::WidgetGuideButton *&guide, settings::LegendToggleButton *&toggle);
    void refreshRows();
    void refreshLegend(const ScannerTrendSums &sums);
    void publishView();

    ScannerSignalsServices m_services;
    std::unique_ptr<ScannerSignalsState> m_state;

    widget_kit::LoadStack *m_stack = nullptr;
    QWidget *m_body = nullptr;
    ui::SegmentedChoice *m_viewSwitch = nullptr;
    ui::CollapsibleFilterBar *m_filterBar = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::CompactDropdown *m_sortBox = nullptr;
    QWidget *m_inlineHeader = nullptr;
    settings::WidgetGuideButton *m_guide = nullptr;
    settings::LegendToggleButton *m_legendToggle = nullptr;
    settings::WidgetGuideButton *m_trailingGuide = nullptr;
    settings::LegendToggleButton *m_trailingToggle = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_legendHost = nullptr;
    ui::FlowLayout *m_legendFlow = nullptr;
    widget_kit::LoadStack *m_content = nullptr;
    ScannerSignalsTableView *m_table = nullptr;
    ScannerSignalsBarChart *m_bars = nullptr;

    // What the rows were last built from.
    int m_rowsRevision = -1;
    QString m_rowsSort;
    std::vector<ScannerSignalRow> m_sorted;
    QString m_specText;
    QString m_legendText;
};

} // namespace sig
