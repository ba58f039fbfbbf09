#pragma once
// The Recent Alerts page: every alert message of the workspace's recent announcements over a
// window of 30 minutes, 6 hours or 24 hours, narrowed locally to one symbol (which follows, and
// sets, the coin linked across the dashboard) and paged 50 rows at a time. It loads when it opens,
// when the window changes and on refresh; replies of superseded loads are dropped.
#include "dashboard/alert_notice_types.h"
#include "ui/generation.h"
#include "ui/notifier.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/pair_symbols.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui {
class LinkedCoinScope;
class QuickPickDropdown;
class SegmentedChoice;
} // namespace ui

namespace widget_kit { class WidgetKinds; }

namespace dashboard {

class DashboardRouter;
class LinkedCoinStore;

inline constexpr int kRecentAlertsPageSize = 50;


// The window choices in minutes; an initial window that is not one of them gives 30.
const QList<int> &recentAlertWindows();
int recentAlertsInitialWindow(int minutes);

class RecentAlertsState : public ui::Notifier {
    Q_OBJECT
public:
    RecentAlertsState(auth::SessionState &session, api::ApiClient &client, LinkedCoinStore *linkedCoins,
                      int initialWindowMinutes, QObject *parent = nullptr);

    int windowMinutes() const { return m_windowMinutes; }
    const QString &symbol() const { return m_symbol; }
    int page() const { return m_page; }
    const QList<AlertNotice> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    int requestSerial() const { return int(m_requests.value()); }

    // The distinct non-empty row symbols in ascending order.
    QStringList recentAlertSymbols() const;
    // All rows for "ALL", else those whose trimmed symbol equals the chosen one.
    QList<AlertNotice> filteredRecentAlerts() const;
    // The filter the symbol pick shows: the chosen symbol when the rows carry it, else "ALL".
    QString shownSymbol() const;
    int pageCount() const;
    int shownPage() const;
    QList<AlertNotice> pageRows() const;

    QCoro::Task<void> loadRecentAlerts();
    QCoro::Task<void> changeWindow(int minutes);
    void changeSymbol(const QString &symbol);
    void goToPage(int page);
    void dispose() { m_mount.unmount(); }

private:
    auth::SessionState &m_session;
    api::ApiClient &m_client;
    LinkedCoinStore *m_linkedCoins;
    int m_windowMinutes;
    QString m_symbol = QString::fromLatin1(widget_kit::kAllSymbols);
    int m_page = 1;
    QList<AlertNotice> m_rows;
    bool m_loading = true;
    ui::Mount m_mount;  // dispose() ends it
    std::optional<QString> m_error;
    ui::Generation m_requests;  // only the newest load applies its reply
};

// What the Recent Alerts kind is made of.
struct RecentAlertsServices {
    auth::SessionState &session;
    api::ApiClient &client;
    LinkedCoinStore *linkedCoins = nullptr;
    DashboardRouter *router = nullptr;
};

struct RecentAlertsSetup {
    auth::SessionState &session;
    api::ApiClient &client;
    LinkedCoinStore *linkedCoins = nullptr;
    DashboardRouter *router = nullptr;  // the rows' chart buttons; none without it
    int initialWindowMinutes = 30;
};

class RecentAlertsPage : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "recent-alerts-page";
    static constexpr char kTitle[] = "recent-alerts-title";
    static constexpr char kRefresh[] = "recent-alerts-refresh";
    static constexpr char kSymbolPrefix[] = "recent-alerts-symbol:";
    static constexpr char kWindow[] = "recent-alerts-window";
    static constexpr char kLoading[] = "recent-alerts-loading";
    static constexpr char kError[] = "recent-alerts-error";
    static constexpr char kEmpty[] = "recent-alerts-empty";
    static constexpr char kList[] = "recent-alerts-list";
    static constexpr char kPagination[] = "recent-alerts-pagination";
    static constexpr char kCount[] = "recent-alerts-count";
    static constexpr char kPrevious[] = "recent-alerts-previous";
    static constexpr char kNext[] = "recent-alerts-next";
    static constexpr char kPage[] = "recent-alerts-page-number";

    RecentAlertsPage(RecentAlertsSetup setup, const widget_kit::HostedWidgetParams &params = {}, QWidget *parent = nullptr);
    ~RecentAlertsPage() override;

    RecentAlertsState &state() const { return *m_state; }
    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override { m_params = params; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void refresh();
    void rebuildSymbolPick();
    void rebuildContent();

    RecentAlertsSetup m_setup;
    widget_kit::HostedWidgetParams m_params;
    RecentAlertsState *m_state;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_filterRow = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    QString m_symbolPickKey;
    ui::LinkedCoinScope *m_linkScope = nullptr;
    ui::SegmentedChoice *m_window = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
    QString m_contentSignature;
};

// Registers Recent Alerts (`kind::kRecentAlerts`; the view state is the initial window in
// minutes, 30 without one) as the registry's real widget.
void registerRecentAlertsKinds(widget_kit::WidgetKinds &kinds, RecentAlertsServices services);

} // namespace dashboard
