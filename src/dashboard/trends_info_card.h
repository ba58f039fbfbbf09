#pragma once
// The Trends Info section: the records view, whose drop-down lists the backend's analysis tables
// and opens the chosen one over the dashboard body, and, for users who may see simulated trades,
// view tabs for the open trades and (past the trade gate) today's PnL. The tabs follow the trade
// gates, never the widget access policy.
#include "ui/screen.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace ui {
class CompactDropdown;
class SegmentedChoice;
}

namespace widget_kit {
class HostedWidget;
class WidgetKinds;
} // namespace widget_kit

namespace widget_kit { class TradesTab; }
namespace settings { class WidgetGuideButton; }

namespace dashboard {

class DashboardPageState;

// Opens a backend table as the dashboard's detail page, titled by its column label (its name
// as the fallback), embedded with Back and Open full screen. Nothing for an empty id.
void openGenericTable(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, const QWidget *context, const QString &id);

class TrendsInfoCard : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTabs[] = "trends-info-workspace-tabs";
    static constexpr char kTableSelector[] = "trends-info-table-selector";
    static constexpr char kRecords[] = "trends-info-records";
    static constexpr char kTablesLoading[] = "trends-info-tables-loading";

    // `openTable` defaults to openGenericTable.
    TrendsInfoCard(DashboardPageState &state, const widget_kit::WidgetKinds &kinds,
                   std::function<void(const QString &tableId)> openTable = {}, QWidget *parent = nullptr);
    ~TrendsInfoCard() override;

    void refresh();
    ui::SegmentedChoice *tabs() const { return m_tabs; }
    ui::CompactDropdown *tableSelector() const { return m_selector; }
    // The view shown now: "records", "open_trades" or "pnl".
    const QString &shownView() const { return m_shownView; }

protected:
    void retranslate() override;

private:
    void showView(const QString &view);

    DashboardPageState &m_state;
    const widget_kit::WidgetKinds &m_kinds;
    std::function<void(const QString &)> m_openTable;
    QVBoxLayout *m_column;
    ui::SegmentedChoice *m_tabs = nullptr;
    QString m_tabsSignature;
    QWidget *m_view = nullptr;
    QString m_shownView;
    QLabel *m_title = nullptr;
    settings::WidgetGuideButton *m_guide = nullptr;
    QProgressBar *m_progress = nullptr;
    ui::CompactDropdown *m_selector = nullptr;
    QWidget *m_selectorField = nullptr;
    QString m_tablesSignature;
    widget_kit::HostedWidget *m_hosted = nullptr;
    // The page state as the trade views see it.
    std::unique_ptr<widget_kit::TradesTab> m_tradesTab;
};

} // namespace dashboard
