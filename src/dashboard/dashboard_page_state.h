#pragma once
// The dashboard home's state: everything the page shows rests on this object. It holds the open
// section, the section each navigation group showed last, the view of each multi-view workspace,
// the refresh tick of every analysis widget and the symbols that the widgets of one workspace
// share; it applies the role gates and the company's access policy when a section is opened, and
// remembers the user's choices per user and workspace. The page (a view) shows it and calls its
// operations; the state starts when the page is first shown and is disposed with it.
#include "core/json.h"
#include "dashboard/alert_notice_types.h"
#include "dashboard/benchmark_quote.h"
#include "dashboard/generic_table_types.h"
#include "dashboard/market_brief_types.h"
#include "widget_kit/market_confirmation_query.h"
#include "dashboard/open_trade_rows.h"
#include "ui/async.h"
#include "ui/notifier.h"
#include "widget_kit/pnl_report_types.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings {
class AppActivityState;
class CardLayoutStore;
class CompanySiteSettings;
}

namespace dashboard {

// The market confirmation filter is shared with the confirmation widget through the kit.
using widget_kit::MarketConfirmationQuery;
using widget_kit::MarketConfirmationSort;
using widget_kit::MarketConfirmationView;
using widget_kit::newMarketConfirmationQuery;

class DashboardRouter;
class LinkedCoinStore;
class MyChartPhonePreference;
class WidgetAccessPolicy;

// The dashboard frame counts a window narrower than this as compact.
inline constexpr int kDashboardCompactWidth = 700;
// Va Zerud opens full screen on windows narrower than this (the shell's compact layout).
inline constexpr int kPhoneLayoutWidth = 600;

inline constexpr std::chrono::milliseconds kAccessRefreshPeriod{60000};
inline constexpr std::chrono::milliseconds kMarketBriefRefreshPeriod{60000};

// Stored keys of the state (user-scoped unless noted).
namespace pref {
inline constexpr char kSelectedSection[] = "dashboard_selected_section";
inline constexpr char kLastExploreSection[] = "dashboard_last_explore_section";
inline constexpr char kLastAnalyzeSection[] = "dashboard_last_analyze_section";
inline constexpr char kLastInternalSection[] = "dashboard_last_internal_section";
inline constexpr char kMarketConfirmationView[] = "dashboard_market_confirmation_workspace_view";
inline constexpr char kMarketPulseView[] = "dashboard_market_pulse_workspace_view";
inline constexpr char kScannerView[] = "dashboard_scanner_workspace_view";
inline constexpr char kTrendsInfoView[] = "dashboard_trends_info_workspace_view";
inline constexpr char kPriceCandlesSymbol[] = "dashboard_price_candles_symbol";
inline constexpr char kPriceCandlesTimeframe[] = "dashboard_price_candles_timeframe";
inline constexpr char kPinnedWidgets[] = "dashboard_pinned_widgets";
inline constexpr char kScannerSymbolSelection[] = "dashboard_scanner_symbol_selection_v1";
inline constexpr char kConfirmationSymbolSelection[] = "dashboard_confirmation_symbol_selection_v1";
inline constexpr char kMultiSourceSymbol[] = "dashboard_multi_source_symbol";
inline constexpr char kMarketPulseSymbolSelection[] = "dashboard_market_pulse_symbol_selection_v1";
} // namespace pref

// The refresh tick of each analysis widget: a widget reloads when it is given a tick that differs
// from the one it had. Market Forecast has none (it always gets 0).
enum class Tick {
    strategySignalsTick,
    priceCandlesTick,
    marketConfirmationTick,
    sourceAgreementTick,
    scannerIntelligenceTick,
    scannerAnalysisTick,
    scannerSignalsTick,
    priceOiTick,
    trendTrackerTick,
    marketPulseTick,
    signalHistoryTick,
    shadowBooksTick,
    leverageFlushTick,
};
inline constexpr int kTickCount = 13;
const char *tickName(Tick tick);

// A page shown over the dashboard body (a record, a table): built embedded with a back and an
// open-full-screen action, or on a full-screen page of its own.
struct DashboardDetailPage {
    QString kind;
    std::function<QWidget *(std::function<void()> onBack, std::function<void()> onOpenFullScreen)> buildEmbedded;
    std::function<QWidget *()> buildFullScreen;
};

// The members of the application context the state works with.
struct DashboardServices {
    auth::SessionState &session;
    api::ApiClient &backend;
    WidgetAccessPolicy &widgetAccess;
    LinkedCoinStore &linkedCoins;
    DashboardRouter &router;
    MyChartPhonePreference &myChartPhone;
    settings::AppActivityState &activity;
    settings::CompanySiteSettings &siteSettings;
    widget_kit::RefreshJitter &refreshJitter;
    // Where the cards keep their list or grid layout (the strategy card's toggle); none: no toggle.
    settings::CardLayoutStore *cardLayouts = nullptr;
};

// What later parts of the dashboard supply: the loads and actions the state starts. Each does
// nothing until it is set.
struct DashboardHooks {
    std::function<QCoro::Task<void>(bool silent)> loadMarketBrief;
    std::function<QCoro::Task<void>()> loadOpenTrades;
    std::function<QCoro::Task<void>()> loadDailyPnlReport;
    std::function<QCoro::Task<void>()> loadGenericTables;
    std::function<QCoro::Task<void>()> refreshAccountFlags;
    std::function<QCoro::Task<void>()> checkCoinConfiguration;
    std::function<QCoro::Task<void>()> checkAgreementRequired;
    std::function<void(const QString &widget)> openWidgetFullScreen;
    // Jumps the body's scroll view to the top, when one is attached.
    std::function<void()> jumpBodyToTop;
    // The logical width of the window the page is in; absent: the page's window, else wide.
    std::function<int()> windowWidth;
    // Opens the My Coins page (the action of the no-coins prompt).
    std::function<void()> openMyCoins;
};

class DashboardPageState : public ui::Notifier {
    Q_OBJECT
public:
    DashboardPageState(DashboardServices services, DashboardHooks hooks = {}, timing::TimerFactory timers = {},
                       QObject *parent = nullptr);
    ~DashboardPageState() override;

    DashboardHooks &hooks() { return m_hooks; }
    const DashboardServices &services() const { return m_services; }
    // The page that shows the state: the sheets it opens sit over its window.
    void setView(QWidget *view) { m_view = view; }
    // True from creation until dispose().
    bool mounted() const { return m_mount.isMounted(); }

    // ---- Start and dispose ----
    // The first show: listeners, the two refresh timers, the linked coin, the pinned sections,
    // the shared symbols and their restores, then the start load.
    void start(bool showFirstLoginTips);
    bool started() const { return m_started; }
    // Removes the listeners, cancels the timers, detaches from the router and disposes the
    // shared symbols, in that order. Idempotent; the destructor calls it.
    void dispose();
    // The first load: tables, account flags and the coin check together, then the stored
    // preferences, then the selected section's data. Nothing while a run or a refresh is busy.
    QCoro::Task<void> runDashboardStartLoad();
    bool dashboardBusy() const { return m_dashboardBusy; }
    // Nothing while a load holds the dashboard busy; otherwise the hold, released when it goes
    // (the start load and the staged refresh take turns).
    std::optional<ui::BusyScope> tryBeginDashboardBusy() { return ui::BusyScope::tryHold(this, m_dashboardBusy); }
    // Reloads the access policy for the session's workspace (WidgetAccessPolicy::refreshForWorkspace).
    QCoro::Task<void> refreshWidgetAccess(bool force = false);
    bool accessRefreshTimerActive() const;
    bool marketBriefTimerActive() const;
    std::chrono::milliseconds marketBriefPeriod() const;

    // ---- Sections ----
    // Opens a section (the locked sheet when the policy hides it; nothing when the user may not
    // open it); re-opening the open section stores the memory again and reloads its widget.
    QCoro::Task<void> selectSection(QString id, bool openFullScreenOnPhone = false);
    // Stores the open section and the three group memories.
    void saveSectionMemory();
    // Va Zerud with a coin: the handler the page attaches to the router.
    QCoro::Task<void> showSymbolInMyChart(QString pair, std::optional<QString> timeframe);
    QCoro::Task<void> openScannerInsightsFor(QString symbol);
    void showMacdInsightsFocus(const QString &first, const QString &second);
    void setMarketPulseView(const QString &view);
    // Stores a workspace view under the user-scoped key.
    void saveWorkspaceView(const QString &key, const QString &view);
    void showDetailPage(std::shared_ptr<const DashboardDetailPage> page);
    // The router handler bound to this state.
    std::function<QCoro::Task<void>(QString, std::optional<QString>)> myChartHandler();

    // ---- Stored choices ----
    // Reads the section order, the selections, the views and the display flags, repairs the
    // order, writes back what it repaired and applies the result in one state change.
    QCoro::Task<void> loadDashboardPreferences();
    void loadPinnedSections();
    QString userScopedPrefKey(const QString &key) const;

    // ---- Gates ----
    bool canSeeShadowBookSections() const;
    bool passesSubadminTradeGate() const;
    bool canSeeOpenTrades() const;
    QStringList availableInternalSections() const;
    bool isSectionAllowed(const QString &id) const;
    // May this section, or this view of it (`view` empty: the section alone), be shown now: the
    // one check behind every way of showing one (the restored selection, a linked coin, a search
    // hit, a deep link from an alert or the ticker, a full-screen page, a view tab). "overview"
    // and "me" always; another section when isSectionAllowed holds and the roles and the policy
    // leave the view open (isSectionOpenToUser).
    bool mayShow(const QString &section, const QString &view = QString()) const;
    // A widget by its id (a full-screen page): its section and view (sectionViewOfWidget) through mayShow.
    bool mayShowWidget(const QString &widgetId) const;
    // What shows in place of a section that may not be shown: the Market Brief, the first entry of
    // the navigation, which every user may see.
    static QString firstAllowedSection();
    // A section of the order that the policy refuses but shows locked (another group sees it): it
    // stays in the navigation with a lock, and choosing it opens the lock sheet naming the group.
    bool isSectionShownLocked(const QString &id) const;

    // ---- Fields ----
    const QStringList &sectionOrder() const { return m_sectionOrder; }
    const QString &selectedSection() const { return m_selectedSection; }
    const QString &lastExploreSection() const { return m_lastExploreSection; }
    const QString &lastAnalyzeSection() const { return m_lastAnalyzeSection; }
    const QString &lastInternalSection() const { return m_lastInternalSection; }
    const QString &marketConfirmationView() const { return m_marketConfirmationView; }
    const QString &marketPulseView() const { return m_marketPulseView; }
    const QString &scannerView() const { return m_scannerView; }
    const QString &trendsInfoView() const { return m_trendsInfoView; }
    widget_kit::SharedSymbolSelection &scannerSymbolSelection() { return m_scannerSymbolSelection; }
    widget_kit::SharedSymbolSelection &confirmationSymbolSelection() { return m_confirmationSymbolSelection; }
    widget_kit::SharedSymbolSelection &pulseSymbolSelection() { return m_pulseSymbolSelection; }
    const std::optional<QString> &pendingInsightsSymbol() const { return m_pendingInsightsSymbol; }
    const std::optional<widget_kit::MacdInsightsFocus> &pendingMacdFocus() const { return m_pendingMacdFocus; }
    int tick(Tick which) const { return m_ticks[size_t(which)]; }
    const std::array<int, kTickCount> &ticks() const { return m_ticks; }
    int myChartGeneration() const { return m_myChartGeneration; }
    bool backToTopVisible() const { return m_backToTopVisible; }
    void setBackToTopVisible(bool visible);
    const std::shared_ptr<const DashboardDetailPage> &detailPage() const { return m_detailPage; }
    bool coinPromptDone() const { return m_coinPromptDone; }
    const QStringList &pinnedSections() const { return m_pinnedSections; }

    // Market Brief, open trades and Today's PnL (their loads fill them).
    int alertWindowMinutes() const { return m_alertWindowMinutes; }
    const QString &marketBriefTimeframe() const { return m_marketBriefTimeframe; }
    bool marketBriefLoading() const { return m_marketBriefLoading; }
    bool marketBriefRefreshing() const { return m_marketBriefRefreshing; }
    bool marketBriefPrefsRead() const { return m_marketBriefPrefsRead; }
    const std::optional<QString> &marketBriefError() const { return m_marketBriefError; }
    // The open-trades table's rows (as loaded, or as last sorted) and sort (the table's column
    // headers sort them).
    const QList<widget_kit::OpenTradeRow> &openTradeRows() const { return m_openTrades.rows(); }
    OpenTradeRows &openTrades() { return m_openTrades; }
    bool openTradesLoading() const { return m_openTradesLoading; }
    int openTradesPageSize() const { return m_openTradesPageSize; }
    const std::optional<widget_kit::PnlReport> &dailyReport() const { return m_dailyReport; }
    bool dailyReportLoading() const { return m_dailyReportLoading; }
    // The Market Brief's replies and the previous visit (DashboardLoaders fills them).
    const std::optional<BriefPulseReply> &pulseReply() const { return m_pulseReply; }
    const std::optional<BriefStatusReply> &statusReply() const { return m_statusReply; }
    // Raised with every coin-status reply stored.
    quint64 statusReplyGeneration() const { return m_statusReplyGeneration; }
    const AlertNotices &recentAlertRows() const { return m_recentAlertRows; }
    const AlertNotices &sinceRows() const { return m_sinceRows; }
    const std::optional<BenchmarkQuote> &benchmark() const { return m_benchmark; }
    const std::optional<QDateTime> &lastVisit() const { return m_lastVisit; }
    // Raised when a jump from the Market Brief wrote a widget's stored filters: the widgets
    // that read them start afresh.
    int widgetGeneration() const { return m_widgetGeneration; }
    // The filter the market confirmation widget starts with after a jump to a coin.
    const std::optional<MarketConfirmationQuery> &marketConfirmationQuery() const { return m_marketConfirmationQuery; }

    // Display flags read by loadDashboardPreferences.
    bool showTotalPnl() const { return m_showTotalPnl; }
    // Today's PnL masks its amounts (false) or shows them; the flag changes at once, then it is
    // stored under the user's key.
    void setShowTotalPnl(bool shown);
    bool announcementsVisible() const { return m_announcementsVisible; }
    bool mobileAnnouncementsVisible() const { return m_mobileAnnouncementsVisible; }
    bool navigationExpanded() const { return m_navigationExpanded; }
    bool strategySignalsShowLegend() const { return m_strategySignalsShowLegend; }
    bool scannerSignalsShowLegend() const { return m_scannerSignalsShowLegend; }
    bool signalHistoryShowLegend() const { return m_signalHistoryShowLegend; }

    // Runs `change` and then tells listeners once; nothing after dispose.
    void update(const std::function<void()> &change);

    // ---- Section workspaces and their cards (section_cards_state.cpp) ----
    // The last loading flag a hosted widget reported (false until it reports).
    bool loadingFlag(Tick which) const { return m_loadingFlags[size_t(which)]; }
    // A widget's loading report: nothing after dispose or when the flag already holds `loading`;
    // otherwise the flag changes through setStateOutsideBuild.
    void reportLoading(Tick which, bool loading);
    // A state change that never runs while the section page builds, lays out or paints: then it
    // waits until after the frame (and is dropped when the state was disposed meanwhile).
    void setStateOutsideBuild(std::function<void()> change);
    // A refresh button: the widget's tick goes up by one.
    void raiseWidgetTick(Tick which) { raiseTick(which); }
    // Raising the widget generation (part of the element keys of four widgets) makes them start afresh.
    void raiseWidgetGeneration();
    void setMarketConfirmationView(const QString &view);
    void setScannerView(const QString &view);
    // Stores the view and loads the open trades or the PnL report when it opens them.
    void setTrendsInfoView(const QString &view);
    // A view of a workspace section (from the search): the section opens with that view shown;
    // the locked sheet when the policy hides either.
    QCoro::Task<void> selectSectionView(QString section, QString view);
    void toggleStrategySignalsLegends();
    void toggleScannerSignalsLegends();
    void toggleSignalHistoryLegends();
    // The view states the cards keep for their full-screen copies (no rebuild when they change).
    const QVariant &strategySignalsViewState() const { return m_strategySignalsViewState; }
    void setStrategySignalsViewState(const QVariant &state) { m_strategySignalsViewState = state; }
    // The market confirmation widget's own filters, handed back when it opens full screen.
    const QVariant &marketConfirmationViewState() const { return m_marketConfirmationViewState; }
    void setMarketConfirmationViewState(const QVariant &state) { m_marketConfirmationViewState = state; }
    // The backend tables of Trends Info, filled by the table-list load.
    const GenericTables &genericTables() const { return m_genericTables; }
    bool tablesLoading() const { return m_tablesLoading; }
    void setGenericTables(GenericTables tables);
    // The access policy changed: the workspace views, the trends view and the open section fall
    // back to what may be shown (fitShownToAccess).
    void onWidgetAccessChanged();
    // ---- Frame, account checks and refresh ----
    // The manual refresh: the shown section's widget reloads in four stages 120 ms apart, then
    // the account checks, then the section's own loads. Dropped while the dashboard is busy.
    QCoro::Task<void> refreshDashboard();
    static constexpr std::chrono::milliseconds kRefreshStageGap{120};
    bool isSectionActiveAndAllowed(const QString &id) const;
    // The account checks of the start load and of every refresh; each catches its own failures.
    // installAccountChecks() makes them the hooks of the start load (where none is set).
    void installAccountChecks();
    QCoro::Task<void> checkCoinConfiguration();
    QCoro::Task<void> refreshAccountFlags();
    QCoro::Task<void> loadGenericTables();
    // Pins or unpins a section on the Home page (kept in pin order) and stores the list.
    void togglePinnedSection(const QString &id);
    // Flips the compact (mobile) or the wide announcement bar flag and stores it.
    void toggleAnnouncementBar(bool mobile);
    // Flips the side navigation's expanded flag and stores it (on this device only).
    void toggleNavigationExpanded();
    // The dashboard's visibility scope: hidden while another route covers the page or the window
    // is minimised. Without a query the dashboard counts as shown.
    void setHiddenQuery(std::function<bool()> hidden) { m_hiddenQuery = std::move(hidden); }
    bool dashboardHidden() const { return m_hiddenQuery && m_hiddenQuery(); }
    // For the refreshers that ask whether the dashboard is shown.
    std::function<bool()> visibilityQuery();

private:
    friend class DashboardLoaders;
    friend class OverviewActions;
    struct LoadedPreferences;
    LoadedPreferences readStoredPreferences(bool compact);
    void applyLoadedPreferences(const LoadedPreferences &loaded);
    // Inside a state change: a workspace view the policy hides becomes the first it allows, a
    // trends view the gates refuse becomes "records", and an open section that may not be shown
    // becomes firstAllowedSection() (its detail page closes).
    void fitShownToAccess();
    void raiseTick(Tick which);
    int windowWidth() const;
    QCoro::Task<void> runHook(const std::function<QCoro::Task<void>()> &hook);
    QCoro::Task<void> loadMarketBrief(bool silent);
    void onMarketBriefTick();
    void persistSymbol(widget_kit::SharedSymbolSelection &selection, const char *key, const char *failurePrefix);

    DashboardServices m_services;
    DashboardHooks m_hooks;
    timing::TimerFactory m_timers;
    QPointer<QWidget> m_view;
    bool m_started = false;
    // A section the user chose before the stored choices were read stays chosen when they arrive.
    bool m_sectionChosen = false;
    bool m_preferencesApplied = false;
    ui::Mount m_mount;  // dispose() ends it
    bool m_dashboardBusy = false;
    std::unique_ptr<widget_kit::RefreshTicker> m_accessRefreshTimer;
    std::unique_ptr<widget_kit::RefreshTicker> m_marketBriefTimer;
    QMetaObject::Connection m_siteSettingsListener;
    QMetaObject::Connection m_widgetAccessListener;
    QMetaObject::Connection m_confirmationListener;
    QMetaObject::Connection m_pulseListener;
    QMetaObject::Connection m_scannerListener;

    QStringList m_sectionOrder;
    QString m_selectedSection;
    QString m_lastExploreSection;
    QString m_lastAnalyzeSection;
    QString m_lastInternalSection;
    QString m_marketConfirmationView;
    QString m_marketPulseView;
    QString m_scannerView;
    QString m_trendsInfoView;
    widget_kit::SharedSymbolSelection m_scannerSymbolSelection{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};
    widget_kit::SharedSymbolSelection m_confirmationSymbolSelection;
    widget_kit::SharedSymbolSelection m_pulseSymbolSelection;
    std::optional<QString> m_pendingInsightsSymbol;
    std::optional<widget_kit::MacdInsightsFocus> m_pendingMacdFocus;
    std::array<int, kTickCount> m_ticks{};
    int m_myChartGeneration = 0;
    bool m_backToTopVisible = false;
    std::shared_ptr<const DashboardDetailPage> m_detailPage;
    bool m_coinPromptDone = false;
    QStringList m_pinnedSections;

    int m_alertWindowMinutes = 30;
    QString m_marketBriefTimeframe;
    bool m_marketBriefLoading = false;
    bool m_marketBriefRefreshing = false;
    bool m_marketBriefPrefsRead = false;
    std::optional<QString> m_marketBriefError;
    OpenTradeRows m_openTrades;
    bool m_openTradesLoading = false;
    int m_openTradesPageSize = 50;
    std::optional<widget_kit::PnlReport> m_dailyReport;
    bool m_dailyReportLoading = false;
    std::optional<BriefPulseReply> m_pulseReply;
    std::optional<BriefStatusReply> m_statusReply;
    quint64 m_statusReplyGeneration = 0;
    AlertNotices m_recentAlertRows;
    AlertNotices m_sinceRows;
    std::optional<BenchmarkQuote> m_benchmark;
    std::optional<QDateTime> m_lastVisit;
    int m_widgetGeneration = 0;
    std::optional<MarketConfirmationQuery> m_marketConfirmationQuery;

    bool m_showTotalPnl = true;
    bool m_announcementsVisible = true;
    bool m_mobileAnnouncementsVisible = false;
    bool m_navigationExpanded = false;
    bool m_strategySignalsShowLegend = true;
    bool m_scannerSignalsShowLegend = true;
    bool m_signalHistoryShowLegend = true;

    std::array<bool, kTickCount> m_loadingFlags{};
    QVariant m_strategySignalsViewState;
    QVariant m_marketConfirmationViewState;
    GenericTables m_genericTables;
    bool m_tablesLoading = true;
    // A page destroyed after the run's objects (a route deleted late) has no router to detach from.
    QPointer<QObject> m_routerAlive;
    std::function<bool()> m_hiddenQuery;
};

} // namespace dashboard
