/*
 * Keeps what the dashboard remembers while it is open: the section and its views, the shared
 * symbols, the refresh ticks and an optional detail page. start() connects the listeners, creates
 * two timers, restores the symbols and launches the start load. Changes go through update(), which
 * notifies listeners once per call. selectSection() joins the parts: it checks access, records and
 * saves the choice, then loads data or raises a tick. Coroutines take a ticket from m_mount and
 * test it after a wait, because dispose() may have run meanwhile; from then on update() does
 * nothing.
 */
#include "dashboard/dashboard_page_state.h"

#include "auth/session_state.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/my_chart_phone_preference.h"
#include "dashboard/role_gates.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "settings/company_site_settings.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/preference_scope.h"

#include <QDebug>
#include <QWidget>

#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace dashboard {

namespace {

// The router's handler: reaches the state only while it exists.
QCoro::Task<void> showSymbolInLiveDashboard(QPointer<DashboardPageState> state, QString pair,
                                            std::optional<QString> timeframe)
{
    // The router may call its handler after the state has been destroyed; the request is then
    // dropped without an error.
    if (state)
        co_await state->showSymbolInMyChart(std::move(pair), std::move(timeframe));
}

} // namespace

// The tick's numeric value is the index, so the names must stay in the order of the enum: value 0
// gives "strategySignalsTick". A Tick added without a name here would leave a null pointer at the
// end of the array. There is no bounds check, so the value must be below kTickCount.
const char *tickName(Tick tick)
{
    static constexpr const char *names[kTickCount] = {
        "strategySignalsTick", "priceCandlesTick",    "marketConfirmationTick", "sourceAgreementTick",
        "scannerIntelligenceTick", "scannerAnalysisTick", "scannerSignalsTick", "priceOiTick",
        "trendTrackerTick",    "marketPulseTick",     "signalHistoryTick",      "shadowBooksTick",
        "leverageFlushTick",
    };
    return names[size_t(tick)];
}

// Sets defaults only; nothing is connected, loaded or timed until start(). The overview is open
// first, and each section group already has a remembered section, so none of those fields is ever
// empty at the beginning.
DashboardPageState::DashboardPageState(DashboardServices services, DashboardHooks hooks, timing::TimerFactory timers,
                                       QObject *parent)
    : ui::Notifier(parent),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_timers(std::move(timers)),
      m_selectedSection(widget_kit::sectionId(widget_kit::section::kOverview)),
      m_lastExploreSection(widget_kit::sectionId(widget_kit::section::kMarketPulse)),
      m_lastAnalyzeSection(widget_kit::sectionId(widget_kit::section::kPriceCandlestick)),
      m_lastInternalSection(widget_kit::sectionId(widget_kit::section::kMacdShadowBooks)),
      m_marketConfirmationView(widget_kit::sectionId(widget_kit::view::kConfirmation)),
      m_marketPulseView(widget_kit::sectionId(widget_kit::view::kPulse)),
      m_scannerView(widget_kit::sectionId(widget_kit::view::kIntelligence)),
      m_trendsInfoView(widget_kit::sectionId(widget_kit::view::kRecords)),
      m_marketBriefTimeframe(QStringLiteral("1h"))
{
    m_routerAlive = &m_services.router;
}

// Harmless after an explicit dispose(), which returns at once when called a second time.
DashboardPageState::~DashboardPageState() { dispose(); }

// Runs the change and then notifies, so several fields set in one lambda reach listeners together.
// The change runs before this returns, which is why callers can capture their locals by reference.
// An empty function is allowed and only notifies, as the site settings listener does. After
// dispose() neither the change nor the notification happens.
void DashboardPageState::update(const std::function<void()> &change)
{
    if (!m_mount.isMounted())
        return;
    if (change)
        change();
    notifyListeners();
}

// Built from the session on each call and not cached, so a key always belongs to the session as it
// is at that moment.
QString DashboardPageState::userScopedPrefKey(const QString &key) const
{
    return widget_kit::userScopedPrefKey(m_services.session, key);
}

// Tries the hook, then the view's window, then the application navigator's window. With none of
// them the width is the largest int, so the dashboard counts as wide and the phone-only step in
// selectSection() is not taken.
int DashboardPageState::windowWidth() const
{
    if (m_hooks.windowWidth)
        return m_hooks.windowWidth();
    if (m_view)
        return m_view->window()->width();
    if (ui::Navigator *navigator = ui::appNavigatorKey().get())
        return navigator->window()->width();
    return std::numeric_limits<int>::max();
}

// ---- Gates --------------------------------------------------------------------------------------

bool DashboardPageState::canSeeShadowBookSections() const { return dashboard::canSeeShadowBookSections(m_services.session); }
bool DashboardPageState::passesSubadminTradeGate() const { return dashboard::passesSubadminTradeGate(m_services.session); }
bool DashboardPageState::canSeeOpenTrades() const
{
    return dashboard::canSeeOpenTrades(m_services.session, m_services.widgetAccess);
}
QStringList DashboardPageState::availableInternalSections() const
{
    return dashboard::availableInternalSections(m_services.session);
}
// Both conditions matter: a locked section that is missing from the section order is not reported
// as shown.
bool DashboardPageState::isSectionShownLocked(const QString &id) const
{
    return m_sectionOrder.contains(id) && m_services.widgetAccess.isSectionLocked(id);
}

bool DashboardPageState::isSectionAllowed(const QString &id) const
{
    return dashboard::isSectionAllowed(id, m_sectionOrder, m_services.session, m_services.widgetAccess);
}

// Pseudo sections pass without any access check. For the others the section is tested first and
// the view only when one is given, so an empty view asks about the section alone.
bool DashboardPageState::mayShow(const QString &section, const QString &view) const
{
    if (widget_kit::isPseudoSection(section))
        return true;
    if (!isSectionAllowed(section))
        return false;
    return view.isEmpty() || isSectionOpenToUser(section, view, m_services.session, m_services.widgetAccess);
}

// A widget has no rule of its own here: it may be shown exactly when the section and view that
// house it may be.
bool DashboardPageState::mayShowWidget(const QString &widgetId) const
{
    const widget_kit::SectionView where = widget_kit::sectionViewOfWidget(widgetId);
    return mayShow(where.section, where.view);
}

// Always the overview; no access rule is consulted.
QString DashboardPageState::firstAllowedSection() { return widget_kit::sectionId(widget_kit::section::kOverview); }

// ---- Start and dispose --------------------------------------------------------------------------

void DashboardPageState::start(bool showFirstLoginTips)
{
    // A second call would connect the listeners twice and replace the running timers, and a call
    // after dispose() would revive a closed dashboard, so both return here.
    if (m_started || !m_mount.isMounted())
        return;
    m_started = true;
    // A change of the site settings or of the access rules rebuilds the page.
    m_siteSettingsListener = connect(&m_services.siteSettings, &ui::Notifier::changed, this, [this] { update({}); });
    m_widgetAccessListener = connect(&m_services.widgetAccess, &ui::Notifier::changed, this, [this] { onWidgetAccessChanged(); });

    widget_kit::RefreshTickerSetup access;
    access.schedule = widget_kit::RefreshSchedule::fixed(kAccessRefreshPeriod);
    // The tick passes force as true, which goes straight through to the access policy's refresh.
    access.onTick = [this] {
        ui::startDetached(this, refreshWidgetAccess(true), "Unable to refresh the dashboard access rules: ");
    };
    access.timers = m_timers;
    m_accessRefreshTimer = std::make_unique<widget_kit::RefreshTicker>(std::move(access));

    m_services.linkedCoins.ensureLinkedCoinLoaded();

    // One draw for the timer's life.
    widget_kit::RefreshTickerSetup brief;
    brief.schedule = widget_kit::RefreshSchedule::jitteredOnce(kMarketBriefRefreshPeriod);
    brief.onTick = [this] { onMarketBriefTick(); };
    brief.jitter = &m_services.refreshJitter;
    brief.timers = m_timers;
    m_marketBriefTimer = std::make_unique<widget_kit::RefreshTicker>(std::move(brief));

    loadPinnedSections();

    // The symbol listeners are connected before their restores, so a change signalled by a restore
    // is saved too. For the confirmation symbol this means that a value taken from the second key
    // would be written under the first.
    m_confirmationListener = connect(&m_confirmationSymbolSelection, &ui::Notifier::changed, this, [this] {
        persistSymbol(m_confirmationSymbolSelection, pref::kConfirmationSymbolSelection,
                      "Unable to save shared confirmation symbol: ");
    });
    m_pulseListener = connect(&m_pulseSymbolSelection, &ui::Notifier::changed, this, [this] {
        persistSymbol(m_pulseSymbolSelection, pref::kMarketPulseSymbolSelection,
                      "Unable to save shared Market Pulse symbol: ");
    });
    m_pulseSymbolSelection.restoreSharedSymbol(userScopedPrefKey(QString::fromLatin1(pref::kMarketPulseSymbolSelection)));
    m_confirmationSymbolSelection.restoreSharedSymbol(
        userScopedPrefKey(QString::fromLatin1(pref::kConfirmationSymbolSelection)),
        userScopedPrefKey(QString::fromLatin1(pref::kMultiSourceSymbol)));

    m_scannerListener = connect(&m_scannerSymbolSelection, &ui::Notifier::changed, this, [this] {
        persistSymbol(m_scannerSymbolSelection, pref::kScannerSymbolSelection, "Unable to save shared scanner symbol: ");
    });
    m_scannerSymbolSelection.restoreSharedScannerSymbol(
        userScopedPrefKey(QString::fromLatin1(pref::kScannerSymbolSelection)));

    // With the first-login tips due, the coin prompt counts as already done. This has to be set
    // before the start load, because a QCoro task begins running as soon as it is called.
    m_coinPromptDone = showFirstLoginTips;

    ui::startDetached(this, runDashboardStartLoad(), "Unable to load the dashboard: ");
    // Started alongside the load and not after it: nothing here makes the agreement check wait for
    // the load to finish.
    ui::startDetached(this, runHook(m_hooks.checkAgreementRequired), "Unable to check the user agreement: ");
}

// Unmounting comes first, so anything triggered by the later steps finds the state closed:
// update() and persistSymbol() both return early. The timers are tested for null because dispose()
// also runs for a state that was never started.
void DashboardPageState::dispose()
{
    if (!m_mount.isMounted())
        return;
    m_mount.unmount();
    disconnect(m_widgetAccessListener);
    if (m_accessRefreshTimer)
        m_accessRefreshTimer->stop();
    disconnect(m_siteSettingsListener);
    if (m_marketBriefTimer)
        m_marketBriefTimer->stop();
    if (m_routerAlive)
        m_services.router.detachDashboard(this);
    // Each listener is disconnected before its selection is marked disposed, so no last signal can
    // reach persistSymbol().
    disconnect(m_confirmationListener);
    m_confirmationSymbolSelection.markDisposed();
    disconnect(m_pulseListener);
    m_pulseSymbolSelection.markDisposed();
    disconnect(m_scannerListener);
    m_scannerSymbolSelection.markDisposed();
}

bool DashboardPageState::accessRefreshTimerActive() const { return m_accessRefreshTimer && m_accessRefreshTimer->isActive(); }
bool DashboardPageState::marketBriefTimerActive() const { return m_marketBriefTimer && m_marketBriefTimer->isActive(); }
// Zero means that start() has not created the timer yet. A stopped timer still reports its period,
// so use marketBriefTimerActive() to learn whether it runs.
std::chrono::milliseconds DashboardPageState::marketBriefPeriod() const
{
    return m_marketBriefTimer ? m_marketBriefTimer->period() : std::chrono::milliseconds(0);
}

// Without a token the timer is stopped, and nothing in this function starts it again. With a
// token, a tick that finds another section open or the app in the background is merely skipped,
// and the next one tries again.
void DashboardPageState::onMarketBriefTick()
{
    if (!m_mount.isMounted())
        return;
    if (!m_services.session.hasToken()) {
        m_marketBriefTimer->stop();
        return;
    }
    if (m_selectedSection == QLatin1String(widget_kit::section::kOverview) && m_services.activity.foreground())
        ui::startDetached(this, loadMarketBrief(true), "Unable to load the Market Brief: ");
}

// A scanner selection with detail is saved as its whole stored text, the other kinds as the bare
// symbol. When such a selection has no symbol nothing is written, so the previously saved one
// stays. Failures are only logged: this runs inside signal handlers, and Qt does not support
// exceptions leaving them.
void DashboardPageState::persistSymbol(widget_kit::SharedSymbolSelection &selection, const char *key, const char *failurePrefix)
{
    if (!m_mount.isMounted())
        return;
    const QString scopedKey = userScopedPrefKey(QString::fromLatin1(key));
    try {
        if (selection.kind() == widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail)
            platform::preferences().setString(scopedKey, selection.storedText());
        else if (selection.symbol())
            platform::preferences().setString(scopedKey, *selection.symbol());
    } catch (const std::exception &e) {
        qDebug().noquote() << QString::fromLatin1(failurePrefix) + QString::fromUtf8(e.what());
    }
}

// An empty hook completes at once, so callers can queue optional hooks without testing them. The
// reference is read only before the first suspension; after that the local copy is used.
QCoro::Task<void> DashboardPageState::runHook(const std::function<QCoro::Task<void>()> &hook)
{
    if (!hook)
        co_return;
    // A copy: the hooks may be replaced while the load runs.
    const std::function<QCoro::Task<void>()> run = hook;
    co_await run();
}

QCoro::Task<void> DashboardPageState::loadMarketBrief(bool silent)
{
    if (!m_hooks.loadMarketBrief)
        co_return;
    // Copied so that the callable and whatever it captured live as long as this suspended task.
    const auto run = m_hooks.loadMarketBrief;
    co_await run(silent);
}

QCoro::Task<void> DashboardPageState::runDashboardStartLoad()
{
    // No scope means that the dashboard is already busy, and this load is given up, not queued.
    // Otherwise the scope lives in the coroutine's frame, so the dashboard stays busy through
    // every wait below, early returns included.
    std::optional<ui::BusyScope> busy = tryBeginDashboardBusy();
    if (!busy)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();

    // These three hooks are awaited as one group, and the preferences are read only once all of
    // them are done.
    std::vector<QCoro::Task<void>> first;
    first.push_back(runHook(m_hooks.loadGenericTables));
    first.push_back(runHook(m_hooks.refreshAccountFlags));
    first.push_back(runHook(m_hooks.checkCoinConfiguration));
    co_await ui::awaitAll(std::move(first));
    if (!mounted)
        co_return;
    co_await loadDashboardPreferences();
    if (!mounted)
        co_return;

    // Evaluated after the preferences so that it sees the section and view in force by then. The
    // view holds one value, so at most one of the two trends loads is added: with the PnL view
    // open and the subadmin gate passed, only the daily report is queued. With any section other
    // than the overview or trends info the list stays empty.
    const bool trendsInfoActive = m_selectedSection == QLatin1String(widget_kit::section::kTrendsInfo) &&
                                  isSectionAllowed(widget_kit::sectionId(widget_kit::section::kTrendsInfo));
    std::vector<QCoro::Task<void>> loads;
    if (m_selectedSection == QLatin1String(widget_kit::section::kOverview))
        loads.push_back(loadMarketBrief(false));
    if (trendsInfoActive && m_trendsInfoView == QLatin1String(widget_kit::view::kPnl) && passesSubadminTradeGate())
        loads.push_back(runHook(m_hooks.loadDailyPnlReport));
    if (trendsInfoActive && m_trendsInfoView == QLatin1String(widget_kit::view::kOpenTrades) && canSeeOpenTrades())
        loads.push_back(runHook(m_hooks.loadOpenTrades));
    co_await ui::awaitAll(std::move(loads));
}

QCoro::Task<void> DashboardPageState::refreshWidgetAccess(bool force)
{
    co_await m_services.widgetAccess.refreshForWorkspace(m_services.backend, m_services.session, force);
}

// ---- Sections -----------------------------------------------------------------------------------

void DashboardPageState::raiseTick(Tick which)
{
    // Ticks are counters and not flags: each raise gives a new value, so nobody has to reset them.
    update([this, which] { ++m_ticks[size_t(which)]; });
}

void DashboardPageState::setBackToTopVisible(bool visible)
{
    // Repeated reports of the same value, as scrolling may produce, cause no notification.
    if (visible != m_backToTopVisible)
        update([this, visible] { m_backToTopVisible = visible; });
}

// Choosing the section that is already open skips the state change but still saves, scrolls to the
// top and refreshes its data, so it works as a reload.
QCoro::Task<void> DashboardPageState::selectSection(QString id, bool openFullScreenOnPhone)
{
    using namespace widget_kit::section;
    const bool pseudo = widget_kit::isPseudoSection(id);
    // There are two kinds of refusal. A section locked by the access policy is explained in a
    // sheet, while one refused by mayShow() below is ignored silently.
    if (!pseudo && !m_services.widgetAccess.widgetAccessAllowsSection(id)) {
        co_await showLockedSectionSheet(m_view, id, widget_kit::sectionTitle(l10n::catalogueOf(this), id),
                                        m_services.widgetAccess.lockedGroupName(id));
        co_return;
    }
    if (!mayShow(id))
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    if (id != m_selectedSection && mounted) {
        // m_sectionChosen becomes true when a section is picked before the preferences are
        // applied, and later picks never clear it. A pick made during the start load sets it; one
        // made afterwards leaves it as it was.
        update([this, &id] {
            m_selectedSection = id;
            m_sectionChosen = m_sectionChosen || !m_preferencesApplied;
            // Each group keeps its own last section. An id in none of the groups, or a pick in
            // another group, leaves the remembered one alone.
            if (widget_kit::exploreSections().contains(id))
                m_lastExploreSection = id;
            if (widget_kit::analyzeSections().contains(id))
                m_lastAnalyzeSection = id;
            if (widget_kit::internalSections().contains(id))
                m_lastInternalSection = id;
            // The button and the detail page belong to the section being left; keeping the detail
            // page would leave it set over the new section.
            m_backToTopVisible = false;
            m_detailPage.reset();
        });
    }
    saveSectionMemory();
    if (!mounted)
        co_return;
    if (m_hooks.jumpBodyToTop)
        m_hooks.jumpBodyToTop();

    // Full screen needs the caller's consent, the candlestick section and a narrow window, and
    // then the user's own preference, which is loaded just before it is read.
    if (openFullScreenOnPhone && id == QLatin1String(kPriceCandlestick) && windowWidth() < kPhoneLayoutWidth) {
        m_services.myChartPhone.loadMyChartPhonePreference();
        if (!mounted)
            co_return;
        if (m_services.myChartPhone.openFullScreen() && m_hooks.openWidgetFullScreen)
            m_hooks.openWidgetFullScreen(id);
    }

    // The last step brings the opened section up to date. The overview and trends info await a
    // load, so the caller waits with them; the sections below them only raise a tick. The
    // candlestick section has no branch and gets neither.
    if (id == QLatin1String(kOverview)) {
        co_await loadMarketBrief(true);
    } else if (id == QLatin1String(kTrendsInfo)) {
        if (canSeeOpenTrades() && m_trendsInfoView == QLatin1String(widget_kit::view::kOpenTrades))
            co_await runHook(m_hooks.loadOpenTrades);
        else if (passesSubadminTradeGate() && m_trendsInfoView == QLatin1String(widget_kit::view::kPnl))
            co_await runHook(m_hooks.loadDailyPnlReport);
    } else if (id == QLatin1String(kMarketPulse)) {
        // Where a section has several views, the current view picks the tick, so a view must be
        // set before its section is selected.
        raiseTick(m_marketPulseView == QLatin1String(widget_kit::view::kMacd) ? Tick::signalHistoryTick : Tick::marketPulseTick);
    } else if (id == QLatin1String(kTrendTracker)) {
        raiseTick(Tick::trendTrackerTick);
    } else if (id == QLatin1String(kMacdShadowBooks)) {
        // The gate is asked again so that no shadow book refresh is requested for a user who may
        // not see those sections.
        if (canSeeShadowBookSections())
            raiseTick(Tick::shadowBooksTick);
    } else if (id == QLatin1String(kLeverageFlush)) {
        if (canSeeShadowBookSections())
            raiseTick(Tick::leverageFlushTick);
    } else if (id == QLatin1String(kMarketConfirmation)) {
        raiseTick(m_marketConfirmationView == QLatin1String(widget_kit::view::kSources) ? Tick::sourceAgreementTick
                                                                            : Tick::marketConfirmationTick);
    } else if (id == QLatin1String(kScannerIntelligence)) {
        // Any view other than signals or insights falls back to the intelligence tick.
        if (m_scannerView == QLatin1String(widget_kit::view::kSignals))
            raiseTick(Tick::scannerSignalsTick);
        else if (m_scannerView == QLatin1String(widget_kit::view::kInsights))
            raiseTick(Tick::scannerAnalysisTick);
        else
            raiseTick(Tick::scannerIntelligenceTick);
    }
}

// Writes all four values each time, whichever of them changed, so the open section and the three
// group memories are stored in step.
void DashboardPageState::saveSectionMemory()
{
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kSelectedSection)), m_selectedSection);
    prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kLastExploreSection)), m_lastExploreSection);
    prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kLastAnalyzeSection)), m_lastAnalyzeSection);
    prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kLastInternalSection)), m_lastInternalSection);
}

void DashboardPageState::saveWorkspaceView(const QString &key, const QString &view)
{
    platform::preferences().setString(userScopedPrefKey(key), view);
}

// The coin and timeframe must be stored before the generation is raised, since the rebuilt chart
// reads them from there. With no timeframe or an empty one the stored value is kept: "BTCUSDT"
// alone changes the coin and leaves a saved "4h" as it is. If the chart is already open,
// selectSection() does not change the section, so the raised generation is what brings in the new
// coin.
QCoro::Task<void> DashboardPageState::showSymbolInMyChart(QString pair, std::optional<QString> timeframe)
{
    if (!mounted() || !mayShow(widget_kit::sectionId(widget_kit::section::kPriceCandlestick)))
        co_return;
    m_services.linkedCoins.setLinkedCoin(pair);
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kPriceCandlesSymbol)), pair);
    if (timeframe && !timeframe->isEmpty())
        prefs.setString(userScopedPrefKey(QString::fromLatin1(pref::kPriceCandlesTimeframe)), *timeframe);
    // Va Zerud is built again from the stored coin.
    update([this] { ++m_myChartGeneration; });
    co_await selectSection(widget_kit::sectionId(widget_kit::section::kPriceCandlestick), true);
}

std::function<QCoro::Task<void>(QString, std::optional<QString>)> DashboardPageState::myChartHandler()
{
    // A guarded pointer and not a plain this, so the returned handler may be kept longer than the
    // state.
    QPointer<DashboardPageState> self(this);
    return [self](QString pair, std::optional<QString> timeframe) {
        return showSymbolInLiveDashboard(self, std::move(pair), std::move(timeframe));
    };
}

// A blank symbol, or a scanner section missing from the section order, does nothing at all, not
// even a locked sheet.
QCoro::Task<void> DashboardPageState::openScannerInsightsFor(QString symbol)
{
    using namespace widget_kit::section;
    const QString s = symbol.trimmed();
    if (s.isEmpty() || !m_sectionOrder.contains(QLatin1String(kScannerIntelligence)))
        co_return;
    const QString scanner = widget_kit::sectionId(kScannerIntelligence);
    WidgetAccessPolicy &policy = m_services.widgetAccess;
    if (mayShow(scanner, widget_kit::sectionId(widget_kit::view::kInsights))) {
        m_services.linkedCoins.setLinkedCoin(s);
        m_scannerSymbolSelection.selectSharedSymbol(s);
        // The view is switched before the section is selected, so that selectSection() raises the
        // scanner analysis tick and not the one of the previous view.
        update([this, &s] {
            m_pendingInsightsSymbol = s;
            m_scannerView = widget_kit::sectionId(widget_kit::view::kInsights);
        });
        saveWorkspaceView(QString::fromLatin1(pref::kScannerView), widget_kit::sectionId(widget_kit::view::kInsights));
        co_await selectSection(scanner);
        co_return;
    }
    // The key names the level that is locked. If the section itself is allowed, it is the scanner
    // id, a dot and the insights id; otherwise it is the scanner id alone.
    const QString lockedKey =
        policy.widgetAccessAllowsSection(scanner) ? scanner + QLatin1Char('.') + widget_kit::sectionId(widget_kit::view::kInsights) : scanner;
    co_await showLockedSectionSheet(m_view, lockedKey, widget_kit::sectionTitle(l10n::catalogueOf(this), widget_kit::sectionId(kScannerSignalAnalysis)));
}

// The focus is stored first, so it is already in place when the view changes. It needs its own
// update(), because setMarketPulseView() returns without notifying when the MACD view is already
// open.
void DashboardPageState::showMacdInsightsFocus(const QString &first, const QString &second)
{
    update([this, &first, &second] { m_pendingMacdFocus = widget_kit::MacdInsightsFocus{first, second}; });
    setMarketPulseView(widget_kit::sectionId(widget_kit::view::kMacd));
}

void DashboardPageState::setMarketPulseView(const QString &view)
{
    // Choosing the current view again neither notifies listeners nor writes the preference.
    if (view == m_marketPulseView)
        return;
    update([this, &view] { m_marketPulseView = view; });
    saveWorkspaceView(QString::fromLatin1(pref::kMarketPulseView), view);
}

void DashboardPageState::showDetailPage(std::shared_ptr<const DashboardDetailPage> page)
{
    // Moving out of page is possible because update() runs the lambda before returning. The body
    // then jumps to the top so that the detail page does not open at the old scroll position.
    update([this, &page] { m_detailPage = std::move(page); });
    if (m_hooks.jumpBodyToTop)
        m_hooks.jumpBodyToTop();
}

void DashboardPageState::loadPinnedSections()
{
    try {
        const std::optional<QStringList> pinned =
            platform::preferences().getStringList(userScopedPrefKey(QString::fromLatin1(pref::kPinnedWidgets)));
        // A missing list changes nothing and notifies nobody, while a stored empty list does
        // replace the current one.
        if (pinned && mounted())
            update([this, &pinned] { m_pinnedSections = *pinned; });
    } catch (const std::exception &) {
        // The page keeps its empty list.
    }
}

} // namespace dashboard
