#pragma once
// The daily PnL report ("PnL analysis"): the results of the closed simulated trades over a preset
// range (7, 30, 90 or 180 days) or a custom one, with the totals and the closed trades. Embedded
// over the dashboard body it has a header row with back and open-full-screen; as a page it has
// an app bar. Every opening starts at 30 days; the latest load decides, and a failed reload keeps
// the report on screen without a message.
#include "trades/pnl/pnl_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class BusyRing; class PaintedText; }

namespace trades {

class ClosedTradesModel;
class PnlCalendarCard;

inline constexpr std::array<int, 4> kPnlRangePresets = {7, 30, 90, 180};
inline constexpr int kPnlDefaultRangeDays = 30;
inline constexpr int kPnlCustomRangeBackDays = 365;

struct PnlReportServices {
    auth::SessionState *session = nullptr;
    api::ApiClient *client = nullptr;
    // Opens the closed trades of one day (YYYY-MM-DD) as a page of its own; `title` is the
    // browser's title in the language in force.
    std::function<void(QWidget *from, const QString &dateKey, const QString &title)> openDayTrades;
};

class DailyPnlReportScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "pnl_report";
    static constexpr char kList[] = "pnl_report_list";
    static constexpr char kRangePrefix[] = "pnl_range_";
    static constexpr char kRangeCustom[] = "pnl_range_custom";
    static constexpr char kBack[] = "pnl_report_back";
    static constexpr char kFullScreen[] = "pnl_report_full_screen";
    static constexpr char kLoading[] = "pnl_report_loading";
    static constexpr char kProgress[] = "pnl_report_progress";
    static constexpr char kErrorText[] = "pnl_report_error";
    static constexpr char kRetry[] = "pnl_report_retry";
    static constexpr char kTotalValue[] = "pnl_total_value";
    static constexpr char kTotalRoi[] = "pnl_total_roi";
    static constexpr char kClosedTrades[] = "pnl_closed_trades";
    static constexpr char kNoClosed[] = "pnl_no_closed_trades";
    static constexpr char kDownload[] = "pnl_report_download";

    // `embedded`: inside the dashboard body, with `onBack` and `onOpenFullScreen` when given.
    DailyPnlReportScreen(PnlReportServices services, bool embedded, std::function<void()> onBack = {},
                         std::function<void()> onOpenFullScreen = {}, QWidget *parent = nullptr);
    ~DailyPnlReportScreen() override;

    std::optional<int> rangeDays() const { return m_rangeDays; }
    std::optional<std::pair<QDate, QDate>> customRange() const { return m_customRange; }
    const std::optional<DailyPnlReport> &report() const { return m_report; }
    bool isLoading() const { return m_loading; }
    QDate visibleMonth() const { return m_visibleMonth; }
    void setVisibleMonth(const QDate &month);

    QCoro::Task<void> loadPnlReport();
    // Shows a report as a successful load does (the reply read by readDailyPnlReportReply): its
    // month in the calendar, its totals and trades.
    void applyPnlReport(DailyPnlReport report);
    void selectPresetRange(int days);
    QCoro::Task<void> pickCustomRange();
    bool isExporting() const { return m_exporting; }
    // Saves the report on screen as "xlsx" or "csv" where the user chooses.
    QCoro::Task<void> exportPnlReport(QString format);
    QCoro::Task<void> openDownloadMenu();

protected:
    void retranslate() override;
    void restyle() override;

private:
    QDate today() const;
    void rebuild();
    void fillTotals();

    PnlReportServices m_services;
    bool m_embedded;
    std::function<void()> m_onBack;
    std::function<void()> m_onOpenFullScreen;
    ui::Generation m_requests;
    std::optional<int> m_rangeDays = kPnlDefaultRangeDays;
    std::optional<std::pair<QDate, QDate>> m_customRange;
    std::optional<DailyPnlReport> m_report;
    bool m_tradesStale = false;  // a new report whose trades the list does not hold yet
    bool m_loading = true;
    bool m_exporting = false;
    std::optional<QString> m_loadError;
    QDate m_visibleMonth;

    QLabel *m_title = nullptr;
    QList<QToolButton *> m_presetChips;
    QToolButton *m_customChip = nullptr;
    QPushButton *m_download = nullptr;
    ui::BusyRing *m_downloadRing = nullptr;
    QStackedWidget *m_states = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QWidget *m_content = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_totalLabel = nullptr;
    ui::PaintedText *m_totalValue = nullptr;
    ui::PaintedText *m_totalRoi = nullptr;
    QList<QLabel *> m_statLabels;
    QList<QLabel *> m_statValues;
    PnlCalendarCard *m_calendar = nullptr;
    QLabel *m_closedHeading = nullptr;
    QLabel *m_noClosed = nullptr;
    QListView *m_closedList = nullptr;
    ClosedTradesModel *m_closedModel = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace trades
