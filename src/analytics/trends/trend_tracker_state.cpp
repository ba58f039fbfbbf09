/*
 * Holds the tracker's reply, the user's choices and the sparkline hover, and notifies listeners
 * when they change. start restores the choices, then arms the refresh timer and runs the first
 * load. Loads from the timer, a host tick, a retry or a new window or sort all end in loadReply,
 * where a ticket marks the newest one. The other choices work on the held reply, so they notify
 * without a request. m_life decides whether the state has started and is still mounted, and late
 * callbacks check it before acting.
 */
#include "analytics/trends/trend_tracker_state.h"

#include "analytics/trends/trend_tracker_api.h"
#include "auth/session_state.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/widget_preference_keys.h"

#include <QDebug>

#include <exception>

namespace analytics {

namespace trend_state_parts {

constexpr char kLoadFailure[] = "Error fetching trend tracker: ";
constexpr char kPreferencesFailure[] = "Error loading Trend Tracker preferences: ";

} // namespace trend_state_parts

using namespace trend_state_parts;

TrendTrackerState::TrendTrackerState(TrendTrackerServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services))
{
}

TrendTrackerState::~TrendTrackerState()
{
    dispose();
}

void TrendTrackerState::dispose()
{
    // The rest runs for the first disposal only, so the destructor may call this again after an
    // explicit dispose.
    if (!m_life.dispose())
        return;
    m_ticker.reset();
    // After an explicit dispose the object may live on, and Qt drops connections by itself only on
    // destruction.
    if (m_services.activity)
        disconnect(m_services.activity, nullptr, this, nullptr);
}

// ---- Start and the host -----------------------------------------------------------------------

void TrendTrackerState::start(Host host)
{
    // A repeated start changes nothing, not even the host; updateHost is the way to replace that.
    if (!m_life.start())
        return;
    m_host = std::move(host);
    // Taken before the listener is connected, so that the first notification is compared with the
    // real state and isn't mistaken for a pause or a resume.
    m_wasPaused = m_services.activity && m_services.activity->paused();
    // m_host has to be set by now, because the loading reports and the ticker set-up reached from
    // here read it.
    ui::startDetached(this, loadTrendTrackerPreferences(), kPreferencesFailure);
    if (m_services.activity)
        connect(m_services.activity, &ui::Notifier::changed, this, &TrendTrackerState::onActivityChanged);
}

void TrendTrackerState::updateHost(Host host)
{
    // Read before the host is replaced, or the comparison below would always find equal ticks.
    // Going from 3 to 4 loads once; 3 to 3 only swaps the host. Before the start a new tick is
    // merely stored, as the first load is still to come.
    const int previousTick = m_host.refreshTick;
    m_host = std::move(host);
    if (m_life.started() && m_life.isMounted() && m_host.refreshTick != previousTick)
        requestLoad();
}

// ---- Preferences ------------------------------------------------------------------------------

QCoro::Task<void> TrendTrackerState::loadTrendTrackerPreferences()
{
    // The steps are handed over as closures and m_life runs them. A failure while restoring is
    // reported under its own prefix.
    widget_kit::SymbolState::StartUp steps;
    steps.restore = [this] { restoreChoices(); };
    steps.restoreFailure = kPreferencesFailure;
    steps.load = [this] { return firstLoad(); };
    return m_life.runStartUp(std::move(steps));
}

void TrendTrackerState::restoreChoices()
{
    const auth::SessionState *session = m_services.session;
    platform::PreferenceStore &prefs = platform::preferences();
    namespace p = widget_kit::pref;
    // All nine values are read before a member is assigned, so a read that throws leaves the
    // defaults whole instead of a mixture. The keys depend on the session, which keeps the choices
    // apart per user.
    const auto window = prefs.getInt(widget_kit::userScopedPrefKey(session, p::kTrendTrackerWindow));
    const auto sort = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerSort));
    const auto status = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerStatus));
    const auto lifecycle = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerLifecycle));
    const auto changed = prefs.getInt(widget_kit::userScopedPrefKey(session, p::kTrendTrackerChangedWithin));
    const auto symbol = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerSymbol));
    const auto direction = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerDirection));
    const auto legend = prefs.getBool(widget_kit::userScopedPrefKey(session, p::kTrendTrackerShowLegend));
    const auto view = prefs.getString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerView));
    const QString all = QString::fromLatin1(kTrendAll);
    // Window, changed-within limit and view pass through helpers that settle the value to use. The
    // other choices are taken as stored, and only a missing one gets its default.
    m_windowHours = restoredTrendWindow(window);
    m_sort = sort.value_or(QString::fromLatin1(kTrendDefaultSort));
    m_filters.status = status.value_or(all);
    m_filters.lifecycle = lifecycle.value_or(all);
    m_filters.changedWithinMinutes = restoredTrendChangedWithin(changed);
    m_filters.symbol = symbol.value_or(all);
    m_filters.direction = direction.value_or(all);
    m_showLegend = legend.value_or(true);
    m_view = restoredTrendView(view);
}

QCoro::Task<void> TrendTrackerState::firstLoad()
{
    // Read or not, the choices stand: the timer and the first load follow.
    m_preferencesRead = true;
    // Listeners see the restored choices before the request begins.
    notifyListeners();
    // The timer is armed before the load is awaited, so a slow first reply doesn't hold back the
    // refresh.
    startTrendTrackerRefresh();
    co_await loadTrendTracker();
}

// Writes the whole set whichever choice changed. Each key has its counterpart in restoreChoices,
// and a new choice must be added in both places.
void TrendTrackerState::saveTrendTrackerPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    namespace p = widget_kit::pref;
    prefs.setInt(widget_kit::userScopedPrefKey(session, p::kTrendTrackerWindow), m_windowHours);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerSort), m_sort);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerStatus), m_filters.status);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerLifecycle), m_filters.lifecycle);
    prefs.setInt(widget_kit::userScopedPrefKey(session, p::kTrendTrackerChangedWithin), m_filters.changedWithinMinutes);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerSymbol), m_filters.symbol);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerDirection), m_filters.direction);
    prefs.setBool(widget_kit::userScopedPrefKey(session, p::kTrendTrackerShowLegend), m_showLegend);
    prefs.setString(widget_kit::userScopedPrefKey(session, p::kTrendTrackerView), m_view);
}

// ---- Loading ----------------------------------------------------------------------------------

void TrendTrackerState::setTrendTrackerLoading(bool loading)
{
    // Stops when the state is no longer mounted or the flag already has this value, so listeners
    // and host hear of each change once.
    if (!m_life.setWhileMounted(m_loading, loading))
        return;
    notifyListeners();
    m_life.reportLoading(m_host, loading);
}

void TrendTrackerState::requestLoad(bool silent)
{
    ui::startDetached(this, loadTrendTracker(silent), kLoadFailure);
}

QCoro::Task<void> TrendTrackerState::loadTrendTracker(bool silent)
{
    // A non-silent call goes on even while another load runs; its newer ticket then outdates the
    // older one.
    if (!m_life.isMounted() || (silent && m_loading))
        co_return;
    co_await loadReply(silent);
}

QCoro::Task<void> TrendTrackerState::loadReply(bool silent)
{
    // This is an ordinary function that returns a task, so the ticket is drawn and the choices are
    // read at the moment of the call, not when the request is sent.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    // For a silent load the callback does nothing, so a background refresh never shows the loading
    // state.
    ui::BusyScope busy(ticket, [this, silent](bool on) {
        if (!silent)
            setTrendTrackerLoading(on);
    });
    api::ApiClient *client = m_services.client;
    const QString token = m_services.session ? m_services.session->token() : QString();
    // A missing session also gives an empty token, which is why the session can be used below
    // without another null check. The busy scope is handed on so that loading still comes to an
    // end.
    if (token.isEmpty() || !client)
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    TrendTrackerQuery query;
    query.windowHours = m_windowHours;
    query.sort = m_sort;
    query.timezone = m_services.session->timezone();
    // The request captures the client pointer and a copy of the query, so a choice changed
    // meanwhile doesn't alter it.
    return ui::runLoad(
        std::move(busy), ticket, kLoadFailure, [client, query] { return fetchTrendTracker(*client, query); },
        [this, silent](json::Object reply) {
            // A new shared object replaces the old one instead of being written into it. Whoever
            // still holds the former reply, such as the hover's `owner`, keeps valid rows.
            m_reply = std::make_shared<const TrendTrackerReply>(readTrendTrackerReply(reply));
            m_error.reset();
            // The reply and the end of its loading reach the widget as one change, so the coins
            // are built once (the busy scope then finds the flag already clear).
            if (!silent && m_life.setWhileMounted(m_loading, false))
                m_life.reportLoading(m_host, false);
            notifyListeners();
        },
        [this, silent](const std::exception &failure) {
            // A refresh that fails keeps the reply it had without a word.
            if (!silent || !m_reply) {
                // Set for every non-silent failure, and for a silent one only while there is no
                // reply to show. The held reply isn't touched, so error and older data can exist
                // side by side.
                m_error = QString::fromUtf8(failure.what());
                notifyListeners();
            }
        });
}

// ---- Refresh ----------------------------------------------------------------------------------

void TrendTrackerState::startTrendTrackerRefresh()
{
    // The old ticker goes first, so two timers never run at once and none is left when the state
    // is unmounted.
    m_ticker.reset();
    if (!m_life.isMounted())
        return;
    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::jitteredOnce(std::chrono::duration_cast<std::chrono::milliseconds>(kTrendRefreshPeriod));
    // The tick and the deferred call below may come after the state is gone, so both go through a
    // guarded pointer.
    QPointer<TrendTrackerState> self(this);
    setup.onTick = [self] {
        if (!self || !self->m_life.isMounted())
            return;
        self->requestLoad(true);
        if (self->m_resumePending) {
            // The load after a pause: then a timer with a period of its own.
            self->m_resumePending = false;
            // Arming anew destroys the ticker whose callback is running at this moment, so it is
            // put off until after the frame and the state is checked again there.
            ui::afterFrame(self.data(), [self] {
                if (self && self->m_life.isMounted())
                    self->startTrendTrackerRefresh();
            });
        }
    };
    setup.activity = m_services.activity;
    setup.stopWhilePaused = true;
    setup.resumeDelay = kTrendResumeDelay;
    // The visibility check and the widget are copied from the host now; a host set later reaches
    // the ticker when it is next armed.
    setup.dashboardVisible = m_host.dashboardVisible;
    setup.widget = m_host.widget;
    setup.jitter = m_services.jitter;
    setup.timers = m_services.timers;
    setup.clock = m_services.clock;
    m_ticker = std::make_unique<widget_kit::RefreshTicker>(std::move(setup), this);
}

void TrendTrackerState::onActivityChanged()
{
    const bool paused = m_services.activity && m_services.activity->paused();
    // The activity object may notify without a change of its paused flag, and only a real switch
    // counts. Going from paused to running sets m_resumePending, and the next tick loads, clears
    // it and arms a new timer.
    if (paused == m_wasPaused)
        return;
    m_wasPaused = paused;
    // A pause drops a pending resume (the ticker stops); a resume waits for its tick.
    m_resumePending = !paused;
}

// ---- Changes made from the widget -------------------------------------------------------------

void TrendTrackerState::selectWindow(int hours)
{
    if (hours == m_windowHours)
        return;
    // Must be stored before requestLoad, which reads it for the query. That load isn't silent, so
    // the user sees it running.
    m_windowHours = hours;
    notifyListeners();
    saveTrendTrackerPreferences();
    requestLoad();
}

void TrendTrackerState::selectSort(const QString &sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    notifyListeners();
    saveTrendTrackerPreferences();
    requestLoad();
}

void TrendTrackerState::selectView(const QString &view)
{
    if (view == m_view)
        return;
    m_view = view;
    notifyListeners();
    saveTrendTrackerPreferences();
}

void TrendTrackerState::toggleLegend()
{
    m_showLegend = !m_showLegend;
    notifyListeners();
    saveTrendTrackerPreferences();
}

void TrendTrackerState::setFilters(const TrendFilters &filters)
{
    // Nothing is compared here: setting equal filters also notifies and saves.
    m_filters = filters;
    notifyListeners();
    saveTrendTrackerPreferences();
}

void TrendTrackerState::selectSummarySide(const QString &side)
{
    if (side == m_summarySide)
        return;
    // The side isn't among the saved preferences, so a new state starts on the bullish side again.
    m_summarySide = side;
    notifyListeners();
}

void TrendTrackerState::openRankingCoin(const QString &symbol)
{
    if (symbol.isEmpty())
        return;
    // View and filters are all changed before the single notification, so listeners never see the
    // coins view with the old filters.
    m_view = QString::fromLatin1(kTrendViewCoins);
    m_filters = TrendFilters{};
    m_filters.symbol = symbol;
    notifyListeners();
    // The symbol filter is already set. Should the linked coin lead back to changeTrendSymbol with
    // the same symbol, its equality check ends the round.
    if (m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(symbol);
    saveTrendTrackerPreferences();
}

void TrendTrackerState::changeTrendSymbol(const QString &symbol)
{
    if (symbol.isEmpty() || symbol == m_filters.symbol)
        return;
    m_filters.symbol = symbol;
    notifyListeners();
    // Choosing "ALL" widens the filter but leaves the linked coin as it was, since it names no
    // coin.
    if (m_host.linkedCoin && symbol != QLatin1String(kTrendAll))
        m_host.linkedCoin->setLinkedCoin(symbol);
    saveTrendTrackerPreferences();
}

void TrendTrackerState::changeTrendDirection(const QString &direction)
{
    // An empty direction is ignored; the value for no restriction is kTrendAll, not an empty
    // string.
    if (direction.isEmpty() || direction == m_filters.direction)
        return;
    m_filters.direction = direction;
    notifyListeners();
    saveTrendTrackerPreferences();
}

void TrendTrackerState::changeChangedWithin(int minutes)
{
    if (minutes == m_filters.changedWithinMinutes)
        return;
    m_filters.changedWithinMinutes = minutes;
    notifyListeners();
    saveTrendTrackerPreferences();
}

// ---- The sparkline hover ----------------------------------------------------------------------

void TrendTrackerState::setHover(SparklineHover hover)
{
    if (!m_life.isMounted())
        return;
    // Moving the pointer within one point, say from index 4 to 4, is dropped, and the stored
    // position stays that of the first event. Moving to index 5 replaces the hover and emits. With
    // no row held, the new hover is taken without comparison.
    if (m_hover.row && hover.symbol == m_hover.symbol && hover.index == m_hover.index)
        return;
    m_hover = std::move(hover);
    Q_EMIT hoverChanged();
}

void TrendTrackerState::clearHover()
{
    // With nothing held there is no signal, so repeated clearing causes no repaint.
    if (!m_life.isMounted() || (!m_hover.row && !m_hover.position))
        return;
    // Resetting the whole record also gives up `owner`, and with it the hover's share of an older
    // reply.
    m_hover = SparklineHover{};
    Q_EMIT hoverChanged();
}

void TrendTrackerState::clearHoverOf(const QString &symbol)
{
    // When the pointer goes from one row to the next, the old row's leave may arrive after the new
    // row's enter. The symbol check keeps that late leave from removing the new hover.
    if (m_hover.row && m_hover.symbol == symbol)
        clearHover();
}

} // namespace analytics

namespace analytics {

void TrendTrackerState::applySavedAlertSettings(TrendReply withSettings)
{
    // The shared pointer is exchanged, as the reply itself is const. No load ticket is drawn, so a
    // load already under way still applies its own reply afterwards.
    m_reply = std::move(withSettings);
    notifyListeners();
}

} // namespace analytics
