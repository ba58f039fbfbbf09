// The dashboard's manual refresh, the account checks that the start load and every refresh run,
// and the small stored toggles of the frame (pins, announcement bars, side navigation).
#include "dashboard/dashboard_page_state.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "dashboard/dashboard_api.h"
#include "dashboard/my_coins_api.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/preference_scope.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <vector>

namespace dashboard {

namespace refreshing {

// These three spell the same keys that readStoredPreferences reads. If one side changes alone, a
// toggle is stored where the next load does not look.
constexpr char kAnnouncementsVisibleKey[] = "dashboard_announcements_visible";
constexpr char kMobileAnnouncementsVisibleKey[] = "dashboard_mobile_announcements_visible";
constexpr char kNavigationExpandedKey[] = "dashboard_navigation_expanded";
constexpr int kCoinPromptMs = 8000;
constexpr int kTablesErrorMs = 4000;

// The timer lives in the coroutine's frame, so it exists until the wait is over. The caller must
// check its mount ticket afterwards, since the page can go during the gap.
QCoro::Task<void> pause(std::chrono::milliseconds gap)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(gap);
    // Awaiting the timer itself: a wait on its private timeout signal binds a null reference.
    co_await timer;
}

QString failureText(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace refreshing

// Being selected is not enough, because access can change while a section stays selected; the
// refresh then skips it.
bool DashboardPageState::isSectionActiveAndAllowed(const QString &id) const
{
    return m_selectedSection == id && isSectionAllowed(id);
}

// The returned function may be kept longer than the page: the QPointer turns null when the page is
// destroyed, and the answer is then false.
std::function<bool()> DashboardPageState::visibilityQuery()
{
    QPointer<DashboardPageState> self(this);
    return [self] { return self && self->mounted() && !self->dashboardHidden(); };
}

// Works in stages with a gap between them: it raises the tick counter of the selected section,
// then runs the account checks, then loads the overview or trends data. Each wait is followed by a
// ticket check before members are touched again.
QCoro::Task<void> DashboardPageState::refreshDashboard()
{
    using namespace widget_kit::section;
    if (!m_mount.isMounted())
        co_return;
    // An empty result ends this call at once. Otherwise the scope stays in the coroutine's frame
    // across the gaps and both awaitAll calls, and goes with it on whichever co_return is reached.
    std::optional<ui::BusyScope> busy = tryBeginDashboardBusy();
    if (!busy)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // Evaluated at each call, not once. If the user moves from the candlestick section to Market
    // Pulse during the first gap, the first stage has raised the candles tick and the second
    // raises the pulse tick too.
    const auto active = [this](const char *id) { return isSectionActiveAndAllowed(widget_kit::sectionId(id)); };

    update([&] {
        if (active(kPriceCandlestick))
            ++m_ticks[size_t(Tick::priceCandlesTick)];
        if (active(kStrategySignals))
            ++m_ticks[size_t(Tick::strategySignalsTick)];
    });
    co_await refreshing::pause(kRefreshStageGap);
    if (!mounted)
        co_return;

    update([&] {
        // One section holds two views with separate counters, so the tick is picked from the view
        // that is open now.
        if (active(kMarketConfirmation))
            ++m_ticks[size_t(m_marketConfirmationView == QLatin1String(widget_kit::view::kSources) ? Tick::sourceAgreementTick
                                                                                        : Tick::marketConfirmationTick)];
        if (active(kMarketPulse))
            ++m_ticks[size_t(m_marketPulseView == QLatin1String(widget_kit::view::kMacd) ? Tick::signalHistoryTick : Tick::marketPulseTick)];
        if (active(kTrendTracker))
            ++m_ticks[size_t(Tick::trendTrackerTick)];
        if (active(kMacdShadowBooks) && canSeeShadowBookSections())
            ++m_ticks[size_t(Tick::shadowBooksTick)];
        if (active(kLeverageFlush) && canSeeShadowBookSections())
            ++m_ticks[size_t(Tick::leverageFlushTick)];
    });
    co_await refreshing::pause(kRefreshStageGap);
    if (!mounted)
        co_return;

    if (active(kPriceOiAnalysis))
        update([this] { ++m_ticks[size_t(Tick::priceOiTick)]; });
    co_await refreshing::pause(kRefreshStageGap);
    if (!mounted)
        co_return;

    if (active(kScannerIntelligence)) {
        const Tick tick = m_scannerView == QLatin1String(widget_kit::view::kSignals)    ? Tick::scannerSignalsTick
                          : m_scannerView == QLatin1String(widget_kit::view::kInsights) ? Tick::scannerAnalysisTick
                                                                            : Tick::scannerIntelligenceTick;
        update([this, tick] { ++m_ticks[size_t(tick)]; });
    }

    // QCoro tasks start when they are created, so the three checks run side by side. They are
    // awaited before the loads because refreshAccountFlags may change the admin and subadmin
    // flags, and the access tests below should see the new values.
    std::vector<QCoro::Task<void>> checks;
    checks.push_back(runHook(m_hooks.loadGenericTables));
    checks.push_back(runHook(m_hooks.refreshAccountFlags));
    checks.push_back(runHook(m_hooks.checkCoinConfiguration));
    co_await ui::awaitAll(std::move(checks));
    if (!mounted)
        co_return;

    const bool trendsInfo = active(kTrendsInfo);
    std::vector<QCoro::Task<void>> loads;
    // At most one load is added here, since a single section is selected and trends info has one
    // view open; for other sections the list stays empty.
    if (m_selectedSection == QLatin1String(kOverview))
        loads.push_back(loadMarketBrief(true));
    if (trendsInfo && m_trendsInfoView == QLatin1String(widget_kit::view::kPnl) && passesSubadminTradeGate())
        loads.push_back(runHook(m_hooks.loadDailyPnlReport));
    if (trendsInfo && m_trendsInfoView == QLatin1String(widget_kit::view::kOpenTrades) && canSeeOpenTrades())
        loads.push_back(runHook(m_hooks.loadOpenTrades));
    co_await ui::awaitAll(std::move(loads));
}

// Fills only the hooks that are still empty, so a hook set before this call stays in place.
void DashboardPageState::installAccountChecks()
{
    QPointer<DashboardPageState> self(this);
    const auto bind = [self](QCoro::Task<void> (DashboardPageState::*check)()) {
        // self and check live in the closure, not in the coroutine's frame. They are read before
        // the wait; a line added after it that uses them would need the hook to still exist.
        return [self, check]() -> QCoro::Task<void> {
            if (self)
                co_await (self.data()->*check)();
        };
    };
    if (!m_hooks.loadGenericTables)
        m_hooks.loadGenericTables = bind(&DashboardPageState::loadGenericTables);
    if (!m_hooks.refreshAccountFlags)
        m_hooks.refreshAccountFlags = bind(&DashboardPageState::refreshAccountFlags);
    if (!m_hooks.checkCoinConfiguration)
        m_hooks.checkCoinConfiguration = bind(&DashboardPageState::checkCoinConfiguration);
}

QCoro::Task<void> DashboardPageState::checkCoinConfiguration()
{
    if (!m_services.session.hasToken())
        co_return;
    QPointer<DashboardPageState> self(this);
    const ui::Generation::Ticket mounted = m_mount.ticket();
    try {
        const json::Array coins = co_await fetchUserCoins(m_services.backend);
        // The prompt needs an answer with an empty list. A failed fetch goes to the catch below
        // instead, so a network error is not taken for an account without coins.
        if (!mounted || !coins.empty() || m_coinPromptDone)
            co_return;
        // Set before the messenger is looked up, so the attempt counts even when there is none to
        // show the prompt.
        m_coinPromptDone = true;
        ui::Messenger *messenger = m_view ? ui::messengerOf(m_view) : ui::appMessengerKey().get();
        if (!messenger)
            co_return;
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        messenger->hideCurrent();
        ui::SnackBar bar;
        bar.text = l.noCoinsConfiguredYet();
        bar.durationMs = refreshing::kCoinPromptMs;
        // The button can be pressed after the page is gone or before a hook is set, so both are
        // tested at the press.
        bar.action = ui::SnackBarAction{l.myCoins(), [self] {
                                            if (self && self->m_hooks.openMyCoins)
                                                self->m_hooks.openMyCoins();
                                        }};
        messenger->show(std::move(bar));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error checking coin configuration: ") + refreshing::failureText(e);
    }
}

// The flags change only after a successful reply to a page that is still mounted; on an error the
// session keeps its earlier values.
QCoro::Task<void> DashboardPageState::refreshAccountFlags()
{
    if (!m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    try {
        const json::Object data = co_await fetchDashboardData(m_services.backend);
        if (!mounted)
            co_return;
        // Only the JSON value true sets a flag; any other value or a missing key clears it.
        const auto isTrue = [&data](const char *key) {
            const json::Value *value = json::find(data, QString::fromLatin1(key));
            // The pointer is tested first because a missing key gives null, then the type, then
            // the value. The number 1 or the text "true" therefore gives false.
            return value && value->is_bool() && value->as_bool();
        };
        m_services.session.setIsAdmin(isTrue("is_admin"));
        m_services.session.setIsSubadmin(isTrue("is_subadmin"));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error fetching dashboard data: ") + refreshing::failureText(e);
    }
}

QCoro::Task<void> DashboardPageState::loadGenericTables()
{
    if (!m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // Kept outside the try so that the message is built after the catch block has ended; an
    // exception from reading the reply arrives here just like one from the request.
    std::exception_ptr failure;
    try {
        const json::Array reply = co_await fetchGenericTables(m_services.backend);
        GenericTables tables = readGenericTables(reply);
        if (!mounted)
            co_return;
        update([this, &tables] {
            m_genericTables = std::move(tables);
            m_tablesLoading = false;
        });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted)
        co_return;
    // The loading state ends on failure too, while the tables from an earlier load stay on the
    // page.
    update([this] { m_tablesLoading = false; });
    ui::Messenger *messenger = m_view ? ui::messengerOf(m_view) : ui::appMessengerKey().get();
    if (messenger) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        messenger->showText(l.errorLoadingTables() + QStringLiteral(": ") + api::localizedErrorMessage(l, failure),
                            refreshing::kTablesErrorMs);
    }
}

void DashboardPageState::togglePinnedSection(const QString &id)
{
    // The change is made on a copy, which then serves both the page and the store. removeAll also
    // drops repeated entries, and a newly pinned section goes to the end.
    QStringList pinned = m_pinnedSections;
    if (pinned.contains(id))
        pinned.removeAll(id);
    else
        pinned.append(id);
    update([this, &pinned] { m_pinnedSections = pinned; });
    try {
        platform::preferences().setStringList(userScopedPrefKey(QString::fromLatin1(pref::kPinnedWidgets)), pinned);
    } catch (const std::exception &) {
        // The page keeps the new list.
    }
}

void DashboardPageState::setShowTotalPnl(bool shown)
{
    update([this, shown] { m_showTotalPnl = shown; });
    try {
        // This is the per-user key, which readStoredPreferences prefers to the device-wide one of
        // the same name.
        platform::preferences().setBool(userScopedPrefKey(QStringLiteral("dashboard_show_total_pnl")), shown);
    } catch (const std::exception &) {
        // The card keeps the new state; the next start reads the old one.
    }
}

void DashboardPageState::toggleAnnouncementBar(bool mobile)
{
    // Carried out of the update so that the stored value is the one this call has just set.
    bool value = false;
    update([this, mobile, &value] {
        bool &flag = mobile ? m_mobileAnnouncementsVisible : m_announcementsVisible;
        flag = !flag;
        value = flag;
    });
    platform::preferences().setBool(
        userScopedPrefKey(QString::fromLatin1(mobile ? refreshing::kMobileAnnouncementsVisibleKey
                                                     : refreshing::kAnnouncementsVisibleKey)),
        value);
}

void DashboardPageState::toggleNavigationExpanded()
{
    update([this] { m_navigationExpanded = !m_navigationExpanded; });
    // Read after update() has flipped it, so the new state is stored.
    platform::preferences().setBool(userScopedPrefKey(QString::fromLatin1(refreshing::kNavigationExpandedKey)),
                                    m_navigationExpanded);
}

} // namespace dashboard
