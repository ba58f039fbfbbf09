#pragma once
// Today's PnL on the dashboard: today's, the last 7 days' and the last 30 days' results of the
// simulated trades from the dashboard's 30-day report, with the amounts maskable. It has no loads
// of its own; the dashboard owns the report and the mask flag (TradesTab).
#include "trades/pnl/daily_pnl_report_screen.h"
#include "trades/pnl/pnl_amounts.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"


class QLabel;
class QPushButton;
class QToolButton;

namespace ui { class BusyRing; class Card; class PaintedText; }

namespace trades {

inline constexpr char kMaskedAmount[] = "****";

class TodaysPnlCard : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kSection[] = "todays_pnl_section";
    static constexpr char kViewReport[] = "todays_pnl_view_report";
    static constexpr char kCard[] = "todays_pnl_card";
    static constexpr char kLoading[] = "todays_pnl_loading";
    static constexpr char kEye[] = "todays_pnl_eye";
    static constexpr char kValue[] = "todays_pnl_value";
    static constexpr char kLine[] = "todays_pnl_line";
    static constexpr char kSevenDayValue[] = "todays_pnl_7d_value";
    static constexpr char kSevenDayRoi[] = "todays_pnl_7d_roi";
    static constexpr char kThirtyDayValue[] = "todays_pnl_30d_value";
    static constexpr char kThirtyDayRoi[] = "todays_pnl_30d_roi";

    // The report opens over the dashboard body with `report`'s session and client; without a
    // client the card offers no report.
    TodaysPnlCard(widget_kit::TradesTab &tab, PnlReportServices report, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}

    void toggleShowTotalPnl();

protected:
    void retranslate() override;
    void restyle() override { refresh(); }

private:
    void refresh();
    void openDailyPnlReport();

    widget_kit::TradesTab &m_tab;
    PnlReportServices m_report;
    QLabel *m_title = nullptr;
    QPushButton *m_viewReport = nullptr;
    ui::BusyRing *m_loading = nullptr;
    ui::Card *m_card = nullptr;
    QLabel *m_cardLabel = nullptr;
    QToolButton *m_eye = nullptr;
    QLabel *m_chevron = nullptr;
    ui::PaintedText *m_value = nullptr;
    QLabel *m_line = nullptr;
    QLabel *m_sevenLabel = nullptr;
    ui::PaintedText *m_sevenValue = nullptr;
    ui::PaintedText *m_sevenRoi = nullptr;
    QLabel *m_thirtyLabel = nullptr;
    ui::PaintedText *m_thirtyValue = nullptr;
    ui::PaintedText *m_thirtyRoi = nullptr;
    QWidget *m_guide = nullptr;
};

} // namespace trades
