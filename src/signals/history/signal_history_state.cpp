/*
 * Holds the choices, the loaded reply and the zoom and paging state behind the history charts, and
 * tells its listeners when they change. After start() the stored choices are restored and a first
 * load runs; later changes of symbol, timeframe, window or mode store the choices and go through
 * requestLoad. loadHistory runs one loop at a time and repeats a pass when the choices changed
 * under it, then arms the ticker for the next silent refresh. Panning or dragging a chart to its
 * edge leads to loadOlder, which merges an earlier page into the held reply. That reply is never
 * altered in place: it is replaced, so comparing pointers after a wait shows whether it is still
 * current. Coroutines test a mount ticket after each wait before they touch members.
 */
#include "signals/history/signal_history_state.h"

#include "auth/session_state.h"
#include "core/background_pool.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "plot/view_transform_math.h"
#include "settings/app_activity_state.h"
#include "signals/history/signal_history_rows.h"
#include "signals/history/signal_history_visibility.h"
#include "signals/scanner/scanner_window_rules.h"
#include "signals/signals_api.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/scale_compare.h"
#include "widget_kit/candle_ticker.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace sig {

namespace history_state_parts {

int rowCount(const HeldHistory &data) { return data ? data->rowCount() : 0; }

// The matrix scaled uniformly by `factor`, its x translation set to 0 (y and z kept).
plot::Matrix4 carriedMatrix(const plot::Matrix4 &current, double factor)
{
    // The matrix is stored column by column, so column * 4 + row addresses the upper-left 3 x 3
    // block and element 12 is the x translation. Going from scale 2 to scale 3 takes a factor of
    // 1.5.
    plot::Matrix4 next = current;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            next[column * 4 + row] *= factor;
    next[12] = 0;
    return next;
}

// An older MACD page merged over the held reply and the merged reply read, on a worker.
HeldHistory mergeAndReadMacdPage(HistoryReplyJson held, json::Object page)
{
    // Works on its arguments alone and touches no state object, so it can run on a worker while
    // the view goes on using the held reply.
    return std::make_shared<const SignalHistoryReply>(readSignalHistoryReply(mergeHeldMacdPage(std::move(held), std::move(page))));
}

} // namespace history_state_parts

using namespace history_state_parts;

// Nothing is connected or loaded here; the transforms exist from the start so that views can bind
// to them before start() is called.
SignalHistoryState::SignalHistoryState(SignalHistoryServices services, QObject *parent)
    : ui::Notifier(parent),
      m_services(std::move(services)),
      m_breadthTransform(std::make_unique<plot::ViewTransform>()),
      m_timelineTransform(std::make_unique<plot::ViewTransform>()),
      m_macdTransform(std::make_unique<plot::ViewTransform>())
{
}

SignalHistoryState::~SignalHistoryState()
{
    dispose();
}

void SignalHistoryState::dispose()
{
    // The teardown below goes on just when m_life.dispose() returns true. The destructor calls
    // this function as well, so an owner may dispose earlier.
    if (!m_life.dispose())
        return;
    widget_kit::endTicker(m_ticker);
    if (m_services.visibility)
        disconnect(m_services.visibility, nullptr, this, nullptr);
    if (m_services.activity)
        disconnect(m_services.activity, nullptr, this, nullptr);
    // The breadth transform is absent here because start() makes no connection to it.
    disconnect(m_macdTransform.get(), nullptr, this, nullptr);
    disconnect(m_timelineTransform.get(), nullptr, this, nullptr);
}

qint64 SignalHistoryState::now() const
{
    return m_services.clock ? m_services.clock() : QDateTime::currentMSecsSinceEpoch();
}

void SignalHistoryState::setPanelWidth(HistoryMode mode, std::function<std::optional<double>()> width)
{
    // A width given for the breadth mode is ignored, as that chart has neither paging nor a zoom
    // reset here.
    if (mode == HistoryMode::macd)
        m_macdWidth = std::move(width);
    else if (mode == HistoryMode::timeline)
        m_timelineWidth = std::move(width);
}

std::optional<double> SignalHistoryState::panelWidth(HistoryMode mode) const
{
    // Asked through a callback each time, so the answer follows a resized panel. Without a
    // callback there is no width, and callers must cope with that.
    const std::function<std::optional<double>()> &width = mode == HistoryMode::macd ? m_macdWidth : m_timelineWidth;
    return width ? width() : std::nullopt;
}

plot::ViewTransform &SignalHistoryState::transformOf(HistoryMode mode)
{
    switch (mode) {
    case HistoryMode::breadth: return *m_breadthTransform;
    case HistoryMode::timeline: return *m_timelineTransform;
    case HistoryMode::macd: return *m_macdTransform;
    }
    // Reached just by a value outside the enumeration; the switch covers the three modes.
    return *m_macdTransform;
}

QString SignalHistoryState::timeZone() const { return m_services.session ? m_services.session->timezone() : QString(); }

std::optional<QString> SignalHistoryState::lastUpdated() const
{
    return m_data ? m_data->lastUpdated : std::nullopt;
}

// ---- Start and outside changes ----------------------------------------------------------------

void SignalHistoryState::start(Host host)
{
    // Connections are made once; a call for which m_life.start() returns false changes nothing,
    // not even the host.
    if (!m_life.start())
        return;
    m_host = std::move(host);
    if (m_services.activity)
        connect(m_services.activity, &ui::Notifier::changed, this, &SignalHistoryState::onActivityChanged);
    if (m_services.visibility)
        connect(m_services.visibility, &ui::Notifier::changed, this, &SignalHistoryState::onSharedVisibilityChanged);
    // Set before the preferences are read, so the view shows loading from the beginning and not an
    // empty chart.
    setHistoryLoading(true);
    connect(m_macdTransform.get(), &ui::Notifier::changed, this, [this] { onTransformChanged(HistoryMode::macd); });
    connect(m_timelineTransform.get(), &ui::Notifier::changed, this, [this] { onTransformChanged(HistoryMode::timeline); });
    listenToSharedSymbol(m_host.sharedSymbol);
    syncModeNotifier();
    ui::startDetached(this, restoreHistoryPreferences(), "Error loading signal history preferences: ");
}

void SignalHistoryState::listenToSharedSymbol(widget_kit::SharedSymbolSource *source)
{
    // Following is renewed just for a different source, so repeated host updates with the same one
    // cause no reconnecting.
    if (m_life.followed() != source)
        m_life.follow(source, [this] { onSharedSymbolChanged(); });
}

void SignalHistoryState::updateHost(Host host)
{
    // Copied before the new host replaces it, because the changes below are found by comparing the
    // two.
    const Host previous = m_host;
    m_host = std::move(host);
    if (!m_life.started() || !m_life.isMounted())
        return;
    listenToSharedSymbol(m_host.sharedSymbol);
    syncModeNotifier();
    // One branch runs per update, in order of weight: a new focus request, then a refresh tick,
    // then a legend change. A focus load covers a tick that arrives with it. The first two wait
    // until the preferences are restored, since the start-up steps load by themselves.
    if (m_preferencesRestored && m_host.focusRequest && m_host.focusRequest != previous.focusRequest) {
        const SignalHistoryFocusRequest focus = *m_host.focusRequest;
        if (m_host.sharedSymbol)
            m_host.sharedSymbol->applyLinkedSymbol(focus.symbol);
        m_mode = HistoryMode::macd;
        m_symbol = focus.symbol;
        m_timeframe = focus.timeframe;
        notifyListeners();
        syncModeNotifier();
        // The window is widened before saving and loading, so the stored choices and the request
        // both carry a window that fits the requested timeframe.
        ensureWindowFitsTimeframe(focus.timeframe);
        saveHistoryPreferences();
        requestLoad();
    } else if (m_preferencesRestored && m_host.refreshTick != previous.refreshTick) {
        requestLoad();
    } else if (m_host.legendsShown != previous.legendsShown) {
        notifyListeners();
    }
}

std::optional<QString> SignalHistoryState::sharedSelectionSymbol() const
{
    if (!m_host.sharedSymbol)
        return std::nullopt;
    const std::optional<QString> &symbol = m_host.sharedSymbol->symbol();
    // An empty symbol and the entry for all symbols count as no choice, as a history belongs to
    // one coin.
    if (!symbol || symbol->isEmpty() || *symbol == QLatin1String(widget_kit::kAllSymbols))
        return std::nullopt;
    return symbol;
}

void SignalHistoryState::onSharedSymbolChanged()
{
    if (!m_life.isMounted() || !m_preferencesRestored)
        return;
    const std::optional<QString> shared = sharedSelectionSymbol();
    // The held symbol is brought into pair form before the comparison, so a coin that differs just
    // in its spelling causes no reload. Before the preferences are restored a change is ignored;
    // restoreChoices reads the shared symbol itself.
    if (!shared || widget_kit::formatPairSymbol(m_symbol) == shared)
        return;
    m_symbol = *shared;
    notifyListeners();
    saveHistoryPreferences();
    requestLoad();
}

void SignalHistoryState::onSharedVisibilityChanged()
{
    if (!m_life.isMounted() || !m_services.visibility)
        return;
    const std::optional<HistoryOverlayFlags> &flags = m_services.visibility->flags();
    // Equal flags end the exchange here. publishOverlays sets m_overlays first, so its own
    // announcement coming back finds nothing to do.
    if (!flags || *flags == m_overlays)
        return;
    m_overlays = *flags;
    notifyListeners();
}

void SignalHistoryState::syncModeNotifier()
{
    widget_kit::GuideSectionHolder *holder = m_host.modeNotifier.data();
    if (!holder || holder->value() == historyModeName(m_mode))
        return;
    // Guarded, because the holder may be destroyed before the callback runs.
    QPointer<widget_kit::GuideSectionHolder> target(holder);
    m_life.afterFrame([this, target] {
        // Reads m_mode when the callback runs, so after two quick changes the later mode is
        // published.
        if (target)
            target->setValue(historyModeName(m_mode));
    });
}

// ---- Preferences ------------------------------------------------------------------------------

QCoro::Task<void> SignalHistoryState::restoreHistoryPreferences()
{
    // A focus request (a chart's "open in history") wins over the stored choices and the linked coin.
    const std::optional<SignalHistoryFocusRequest> focus = m_host.focusRequest;
    // The steps are lambdas handed to m_life.runStartUp, which decides when they run; this
    // function itself does not wait. The focus is captured by value, so a host update in between
    // does not change what is restored.
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = m_host.sharedSymbol;
    steps.restore = [this, focus] { restoreChoices(focus); };
    steps.restoreFailure = "Error loading signal history preferences: ";
    // A failed restore still sets the flag and leaves the default choices in place. Otherwise
    // focus requests, shared symbol changes and the refresh ticker would stay switched off for
    // good.
    steps.restoreFailed = [this] {
        if (!m_preferencesRestored) {
            m_preferencesRestored = true;
            notifyListeners();
        }
    };
    steps.linkedCoin = m_host.linkedCoin;
    // With a focus request the linked coin is not followed, or it could replace the coin the
    // request asked for.
    steps.followLinkedCoin = [focus] { return !focus; };
    steps.shownCoin = [this] { return m_symbol.isEmpty() ? std::nullopt : std::optional<QString>(m_symbol); };
    steps.showLinkedCoin = [this](const QString &coin) {
        m_symbol = coin;
        notifyListeners();
    };
    steps.load = [this] { return loadHistory(); };
    return m_life.runStartUp(std::move(steps));
}

void SignalHistoryState::restoreChoices(const std::optional<SignalHistoryFocusRequest> &focus)
{
    const platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    StoredHistoryPreferences stored;
    stored.mode = restoredMode(prefs.getString(widget_kit::userScopedPrefKey(session, history_pref::kMode)));
    stored.symbol = prefs.getString(widget_kit::userScopedPrefKey(session, history_pref::kSymbol)).value_or(QString());
    stored.timeframe = prefs.getString(widget_kit::userScopedPrefKey(session, history_pref::kTimeframe)).value_or(kDefaultHistoryTimeframe);
    stored.windowHours = restoredWindowHours(prefs.getInt(widget_kit::userScopedPrefKey(session, history_pref::kWindowHours)));
    stored.showPrice = prefs.getBool(widget_kit::userScopedPrefKey(session, history_pref::kShowPrice));
    stored.showEvents = prefs.getBool(widget_kit::userScopedPrefKey(session, history_pref::kShowEvents));
    stored.showTrades = prefs.getBool(widget_kit::userScopedPrefKey(session, history_pref::kShowTrades));
    stored.showLegend = prefs.getBool(widget_kit::userScopedPrefKey(session, history_pref::kShowLegend)).value_or(true);

    // The order of precedence for the coin is the focus request, then the shared selection, then
    // the stored one. A focus also forces the MACD mode and brings its own timeframe, while the
    // window is the stored one in any case.
    m_mode = focus ? HistoryMode::macd : stored.mode;
    m_symbol = focus ? focus->symbol : sharedSelectionSymbol().value_or(stored.symbol);
    m_timeframe = focus ? focus->timeframe : stored.timeframe;
    m_windowHours = stored.windowHours;
    m_showLegend = stored.showLegend;
    // A flag that was never stored keeps its present value, which may already have come from the
    // shared visibility notifier.
    if (stored.showPrice)
        m_overlays.showPrice = *stored.showPrice;
    if (stored.showEvents)
        m_overlays.showEvents = *stored.showEvents;
    if (stored.showTrades)
        m_overlays.showTrades = *stored.showTrades;
    // Set before the listeners and the shared symbol are told, since handlers such as
    // onSharedSymbolChanged return early while it is false.
    m_preferencesRestored = true;
    notifyListeners();
    syncModeNotifier();
    // The stored window was chosen for another timeframe and may be too short for the one in the
    // request.
    if (focus)
        ensureWindowFitsTimeframe(focus->timeframe);
    if (!m_symbol.isEmpty() && m_host.sharedSymbol)
        m_host.sharedSymbol->setSharedSymbolIfUnset(m_symbol);
}

void SignalHistoryState::saveHistoryPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    prefs.setString(widget_kit::userScopedPrefKey(session, history_pref::kMode), historyModeName(m_mode));
    prefs.setString(widget_kit::userScopedPrefKey(session, history_pref::kSymbol), m_symbol);
    prefs.setString(widget_kit::userScopedPrefKey(session, history_pref::kTimeframe), m_timeframe);
    prefs.setInt(widget_kit::userScopedPrefKey(session, history_pref::kWindowHours), m_windowHours);
    prefs.setBool(widget_kit::userScopedPrefKey(session, history_pref::kShowPrice), m_overlays.showPrice);
    prefs.setBool(widget_kit::userScopedPrefKey(session, history_pref::kShowEvents), m_overlays.showEvents);
    prefs.setBool(widget_kit::userScopedPrefKey(session, history_pref::kShowTrades), m_overlays.showTrades);
    // While the host supplies legendsShown the local choice is not in use, so the stored one is
    // left as it was.
    if (!m_host.legendsShown)
        prefs.setBool(widget_kit::userScopedPrefKey(session, history_pref::kShowLegend), m_showLegend);
}

QString SignalHistoryState::historyRequestKey() const
{
    // Joins the choices that decide what a request returns. Two equal keys mean that a second
    // request would ask for the same thing.
    return sig::historyRequestKey(m_mode, m_symbol, m_timeframe, m_windowHours,
                                  m_services.session ? m_services.session->timezone() : QString());
}

// Keeps the window and changes the timeframe; ensureWindowFitsTimeframe does the reverse. True
// means the timeframe changed and the data shown no longer match, so acceptPass asks for another
// pass on it.
bool SignalHistoryState::ensureTimeframeFitsWindow(const QStringList &timeframes)
{
    if (timeframeFitsWindow(m_timeframe, m_windowHours))
        return false;
    const std::optional<QString> largest = largestTimeframeForWindow(timeframes, m_windowHours);
    if (!largest || *largest == m_timeframe)
        return false;
    m_timeframe = *largest;
    notifyListeners();
    return true;
}

void SignalHistoryState::ensureWindowFitsTimeframe(const QString &timeframe)
{
    if (timeframeFitsWindow(timeframe, m_windowHours))
        return;
    // 168 hours, seven days, is used when the timeframe has no minimum window of its own.
    m_windowHours = minimumWindowForTimeframe(timeframe).value_or(168);
    notifyListeners();
}

// ---- Loading ----------------------------------------------------------------------------------

void SignalHistoryState::setHistoryLoading(bool loading)
{
    if (!m_life.isMounted())
        return;
    // The own flag and its listeners follow at once, while the host is told after the frame, so it
    // is not changed in the middle of building one.
    if (m_loading != loading) {
        m_loading = loading;
        notifyListeners();
    }
    m_life.afterFrame([this, loading] {
        // Drops repeats: if two calls with the same value were queued, the host hears of it once.
        if (m_reportedLoading == loading)
            return;
        m_reportedLoading = loading;
        if (m_host.onLoadingChanged)
            m_host.onLoadingChanged(loading);
    });
}

void SignalHistoryState::requestLoad(bool keepView, bool silent)
{
    // keepView leaves zoom, hover and visible range alone; silent leaves the loading flag alone.
    // The ticker's refresh uses both.
    ui::startDetached(this, loadHistory(keepView, silent), "Error loading scanner signal history: ");
}

QCoro::Task<void> SignalHistoryState::loadHistory(bool keepView, bool silent)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    if (!mount)
        co_return;
    // One loop runs at a time. A call made meanwhile asks for one more pass if the choices differ
    // from those in flight; the same choices would bring the same reply, so that call is dropped.
    if (m_loadInProgress) {
        if (historyRequestKey() != m_inFlightRequestKey)
            m_reloadPending = true;
        co_return;
    }
    // The loop's flag: held over every pass, then the refresh is armed again.
    ui::BusyScope loop(mount, [this, silent](bool running) { setLoadLoop(running, silent); });
    do {
        // Cleared before the pass, so a change made during the request is noticed when it ends.
        // Clearing it afterwards would lose that change.
        m_reloadPending = false;
        // Without a token or an api there is nothing to ask. Leaving the loop still ends the busy
        // scope, which arms the next refresh.
        if (!m_services.session || m_services.session->token().isEmpty() || !m_services.api)
            break;
        // The ticket is tested ahead of m_reloadPending in the loop condition, because this object
        // may be gone once the wait is over.
        co_await loadPass(keepView);
    } while (mount && m_reloadPending);
}

void SignalHistoryState::setLoadLoop(bool running, bool silent)
{
    if (!running)
        m_inFlightRequestKey.reset();
    // Cleared before the refresh is scheduled, so a tick finds the loop free. A silent load does
    // not touch the loading flag at either end, and the view does not flicker on a refresh.
    m_loadInProgress = running;
    if (!silent)
        setHistoryLoading(running);
    if (!running)
        scheduleHistoryRefresh();
}

QCoro::Task<void> SignalHistoryState::loadPass(bool keepView)
{
    // A snapshot of the choices. acceptPass compares it with the choices at the time of the reply,
    // so it must not be read again from the members later.
    SignalHistoryQuery asked;
    asked.mode = historyModeName(m_mode);
    asked.windowHours = m_windowHours;
    asked.symbol = m_symbol;
    asked.timeframe = m_timeframe;
    asked.timezone = timeZone();
    // The loop holds the busy flags; a pass holds the request key in flight, against which a change
    // made meanwhile folds into one more pass. A failure ends the loop unless one did.
    const QString key = sig::historyRequestKey(m_mode, m_symbol, m_timeframe, m_windowHours, asked.timezone);
    // The key is present while the request runs and gone afterwards; loadHistory compares new
    // calls with it.
    ui::BusyScope inFlight(m_life.mountTicket(), [this, key](bool on) {
        m_inFlightRequestKey = on ? std::optional<QString>(key) : std::nullopt;
    });
    return ui::runLoad(
        std::move(inFlight), m_life.mountTicket(), "Error loading scanner signal history: ",
        [this, asked] { return m_services.api->fetchSignalHistory(asked); },
        [this, asked, keepView](json::Object reply) { acceptPass(readSignalHistoryReply(std::move(reply)), asked, keepView); });
}

void SignalHistoryState::acceptPass(SignalHistoryReply reply, const SignalHistoryQuery &asked, bool keepView)
{
    // A reply to choices that have since changed is thrown away unseen, and the loop asks again.
    // Showing it would put data of one coin or timeframe under the name of another.
    if (historyModeName(m_mode) != asked.mode || m_symbol != asked.symbol || m_timeframe != asked.timeframe
        || m_windowHours != asked.windowHours || timeZone() != asked.timezone) {
        m_reloadPending = true;
        return;
    }
    QPointer<widget_kit::SharedSymbolSource> shared = m_host.sharedSymbol;
    const std::optional<QString> back = m_life.settleLinkedCoin(
        asked.symbol.isEmpty() ? std::nullopt : std::optional<QString>(asked.symbol), reply.symbol,
        [shared](const QString &applied) {
            if (shared)
                shared->applyLinkedSymbol(applied);
        });
    // When a coin to return to comes back, it replaces the one asked for, this reply is not shown
    // and a further pass loads that coin.
    if (back) {
        m_symbol = *back;
        notifyListeners();
        m_reloadPending = true;
        return;
    }
    // Copied before the reply is moved away on the next line.
    const QStringList available = reply.availableTimeframes;
    applyReply(std::move(reply), keepView);
    // The reply is shown even when its timeframe is too long for the window; the further pass then
    // replaces it.
    if (ensureTimeframeFitsWindow(available))
        m_reloadPending = true;
    // Saved after applyReply, which takes symbol and timeframe from the reply, so what is stored
    // is what is shown.
    saveHistoryPreferences();
}

void SignalHistoryState::applyReply(SignalHistoryReply reply, bool keepView)
{
    // Scales and limits are read before they are reset below, because resetChartViews needs the
    // old ratio of the two.
    const double macdScale = m_macdTransform->matrix().scaleOf();
    const double macdMax = m_macd.maxScale;
    const double timelineScale = m_timelineTransform->matrix().scaleOf();
    const double timelineMax = m_timeline.maxScale;
    m_symbol = reply.symbol.value_or(QString());
    m_timeframe = reply.timeframe.value_or(kDefaultHistoryTimeframe);
    // Both charts take the same answer, whichever mode was asked for, so switching the mode starts
    // from the new reply.
    m_macd.hasMore = reply.hasMore;
    m_timeline.hasMore = reply.hasMore;
    // Held as const behind a shared pointer: a merge in progress keeps the old reply alive, and
    // the new address tells it that its page is out of date.
    m_data = std::make_shared<const SignalHistoryReply>(std::move(reply));
    if (!keepView) {
        m_macd.hoverIndex.reset();
        m_timeline.hoverIndex.reset();
        m_macd.maxScale = kHistoryDefaultMaxScale;
        m_timeline.maxScale = kHistoryDefaultMaxScale;
        // The full range until the transform reports another one. An empty reply gives 0 to -1,
        // which contains no row.
        m_macdVisibleFirst = 0;
        m_macdVisibleLast = m_data->dataLength - 1;
    }
    notifyListeners();
    if (!keepView)
        resetChartViews(macdScale, macdMax, timelineScale, timelineMax);
}

void SignalHistoryState::resetChartViews(double macdScale, double macdMax, double timelineScale, double timelineMax)
{
    auto fitted = [](double s, double m) {
        // Undoes the extra zoom range that paging granted: with a limit twice the default, a scale
        // of 6 becomes 3. The result is held between 1 and the default limit, and a value that is
        // not finite becomes 1.
        const double scale = m > 0 ? s / (m / kHistoryDefaultMaxScale) : s;
        return std::clamp(std::isfinite(scale) ? scale : 1.0, 1.0, kHistoryDefaultMaxScale);
    };
    // setMatrix reports back through onTransformChanged. The flag makes edgeRule ignore that, so
    // resetting a view does not count as the user reaching the edge. Each chart is also disarmed,
    // so its view must move away from the edge before reaching it loads again.
    m_macd.programmaticTransform = true;
    m_macdTransform->setMatrix(plot::zoomMatrixAround(panelWidth(HistoryMode::macd), fitted(macdScale, macdMax)));
    m_macd.edgeArmed = false;
    m_macd.programmaticTransform = false;
    m_timeline.programmaticTransform = true;
    m_timelineTransform->setMatrix(plot::zoomMatrixAround(panelWidth(HistoryMode::timeline), fitted(timelineScale, timelineMax)));
    m_timeline.programmaticTransform = false;
    m_timeline.edgeArmed = false;
    // Any timeline drag in progress is forgotten, since its distance was measured on the view just
    // replaced.
    m_timeline.dragPointer.reset();
    m_timeline.dragDistance = 0.0;
    m_timeline.dragTriggered = false;
}

// ---- Refresh ----------------------------------------------------------------------------------

void SignalHistoryState::scheduleHistoryRefresh(bool retrySoon)
{
    // A retry has to be armed anew by the call that wants it; an ordinary rescheduling cancels one
    // still waiting.
    m_retryArmed = false;
    // Before the preferences are restored the timeframe is not final, so a ticker set by it would
    // follow the wrong candle.
    if (!m_life.isMounted() || !m_preferencesRestored) {
        if (m_ticker)
            m_ticker->stop();
        return;
    }
    // While the application is paused the ticker holds no timer; it ticks 1.2 s after the return.
    const bool paused = m_services.activity && m_services.activity->paused();
    QPointer<SignalHistoryState> self(this);
    const auto onTick = [self] {
        if (!self)
            return;
        // Read and cleared before the refresh starts, because the load reschedules the ticker and
        // would wipe the flag. The tick carries its own copy along.
        const bool retry = self->m_retryArmed;
        self->m_retryArmed = false;
        ui::startDetached(self.data(), self->refreshTick(retry), "Error loading scanner signal history: ");
    };
    widget_kit::armCandleTicker(m_ticker, m_tickerTimeframe, m_timeframe, kHistoryRefreshGrace,
                                widget_kit::pausingTickerSetup(m_services, m_host, kHistoryResumeDelay, onTick), this);
    // The shorter delay is set after the normal arming and replaces its wait for one tick. While
    // paused no retry is armed.
    if (retrySoon && !paused) {
        m_ticker->tickAfter(kHistoryRetryDelay);
        m_retryArmed = true;
    }
}

QCoro::Task<void> SignalHistoryState::refreshTick(bool retry)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    if (!mount)
        co_return;
    // The time stamp of the data before the refresh shows afterwards whether anything new arrived.
    const std::optional<QString> before = lastUpdated();
    co_await loadHistory(true, true);
    if (!mount)
        co_return;
    // An unchanged time stamp may mean that the new candle is not ready yet, so one early retry
    // follows. The retry itself arms no other, so a quiet source is asked twice per candle at most
    // by this path, not in a tight loop.
    if (!retry && lastUpdated() == before)
        scheduleHistoryRefresh(true);
}

void SignalHistoryState::onActivityChanged()
{
    // The ticker stops while paused and ticks 1.2 s after the return; a retry does not survive it.
    if (m_services.activity && m_services.activity->paused())
        m_retryArmed = false;
}

// ---- Controls ---------------------------------------------------------------------------------

void SignalHistoryState::selectMode(HistoryMode mode)
{
    if (mode == m_mode)
        return;
    // The selectors below follow the same order: change the member, tell the listeners, store,
    // then load. Choosing the current value does nothing, and a load already running picks the
    // change up as a further pass.
    m_mode = mode;
    notifyListeners();
    syncModeNotifier();
    saveHistoryPreferences();
    requestLoad();
}

void SignalHistoryState::selectSymbol(const QString &symbol)
{
    if (symbol.isEmpty() || symbol == m_symbol)
        return;
    // Set before the shared symbol is told, so that the change coming back through
    // onSharedSymbolChanged finds the coin already in place and starts no second load.
    m_symbol = symbol;
    notifyListeners();
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->applyLinkedSymbol(symbol);
    if (m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(symbol);
    saveHistoryPreferences();
    requestLoad();
}

void SignalHistoryState::selectTimeframe(const QString &timeframe)
{
    if (timeframe.isEmpty() || timeframe == m_timeframe)
        return;
    m_timeframe = timeframe;
    notifyListeners();
    saveHistoryPreferences();
    requestLoad();
}

void SignalHistoryState::selectWindowHours(int hours)
{
    if (hours == m_windowHours)
        return;
    m_windowHours = hours;
    notifyListeners();
    // The timeframe gives way to the newly chosen window before both are stored and requested.
    // Before the first reply the list of timeframes is empty; acceptPass repeats the check with
    // the list of the reply.
    ensureTimeframeFitsWindow(m_data ? m_data->availableTimeframes : QStringList());
    saveHistoryPreferences();
    requestLoad();
}

void SignalHistoryState::publishOverlays()
{
    // The toggles change m_overlays before calling this, so listeners, the shared notifier and the
    // store all see the new flags. No load follows, as the flags are not part of the request.
    notifyListeners();
    if (m_services.visibility)
        m_services.visibility->publish(m_overlays);
    saveHistoryPreferences();
}

void SignalHistoryState::toggleShowPrice()
{
    m_overlays.showPrice = !m_overlays.showPrice;
    publishOverlays();
}

void SignalHistoryState::toggleShowEvents()
{
    m_overlays.showEvents = !m_overlays.showEvents;
    publishOverlays();
}

void SignalHistoryState::toggleShowTrades()
{
    m_overlays.showTrades = !m_overlays.showTrades;
    publishOverlays();
}

void SignalHistoryState::toggleLegend()
{
    if (m_host.onToggleLegends) {
        // Called through a copy, because the call may lead to updateHost, which replaces m_host
        // and with it the function being run.
        const std::function<void()> toggle = m_host.onToggleLegends;
        toggle();
        return;
    }
    m_showLegend = !m_showLegend;
    notifyListeners();
    saveHistoryPreferences();
}

// ---- Paging -----------------------------------------------------------------------------------

void SignalHistoryState::onTransformChanged(HistoryMode mode)
{
    if (!m_life.isMounted())
        return;
    HistoryPaging &p = paging(mode);
    const plot::Matrix4 &matrix = transformOf(mode).matrix();
    const double scale = matrix.scaleOf();
    // Separates zooming from panning; edgeRule reacts to panning alone. The last scale is stored
    // on programmatic changes too, so the next gesture is compared with the right value.
    const bool changed = ui::differsBeyondEpsilon(scale, p.lastScale);
    p.lastScale = scale;
    if (mode == HistoryMode::macd) {
        const int n = rowCount(m_data);
        // The span is at least 1, so a reply with one row or none does not yield a span of zero.
        const plot::IndexRange range = plot::visibleRangeFromTransform(n, std::max(n - 1, 1), 0, scale, matrix.translateX(),
                                                                       panelWidth(HistoryMode::macd).value_or(0.0));
        // Listeners are told when the first or last visible row changes, not on each small
        // movement within the same rows.
        if (range.first != m_macdVisibleFirst || range.last != m_macdVisibleLast) {
            m_macdVisibleFirst = range.first;
            m_macdVisibleLast = range.last;
            notifyListeners();
        }
    }
    edgeRule(mode, changed);
}

void SignalHistoryState::edgeRule(HistoryMode mode, bool scaleChanged)
{
    HistoryPaging &p = paging(mode);
    // Changes made by this class neither arm nor fire the rule.
    if (p.programmaticTransform)
        return;
    // Zooming can bring the translation near zero without any wish for older rows, so it disarms
    // the rule.
    if (scaleChanged) {
        p.edgeArmed = false;
        return;
    }
    const double tx = transformOf(mode).matrix().translateX();
    // Works in two steps: moving away from the edge arms the rule, coming back fires it once and
    // disarms it. A view that rests at the edge, with a translation of 0, therefore does not load
    // again and again.
    if (std::fabs(tx) > plot::kEdgeTolerancePx) {
        p.edgeArmed = true;
    } else if (p.edgeArmed) {
        p.edgeArmed = false;
        // Marks the drag in progress as used, so pointerMove does not start a second load for the
        // same gesture.
        if (p.dragPointer)
            p.dragTriggered = true;
        startOlder(mode);
    }
}

void SignalHistoryState::startOlder(HistoryMode mode)
{
    // The matrix is passed by value as it is now; loadOlder checks the edge against it.
    ui::startDetached(this, loadOlder(mode, transformOf(mode).matrix()),
                      mode == HistoryMode::macd ? "Error loading older MACD signal history: "
                                                : "Error loading older Signal Timeline history: ");
}

void SignalHistoryState::setHoverIndex(HistoryMode mode, std::optional<int> index)
{
    // An unchanged index is not announced, which matters because pointer movement can report the
    // same row many times.
    if (mode == HistoryMode::breadth || paging(mode).hoverIndex == index)
        return;
    paging(mode).hoverIndex = index;
    notifyListeners();
}

void SignalHistoryState::pointerDown(HistoryMode mode, const plot::PointerEvent &event)
{
    if (mode == HistoryMode::breadth || !plot::isDragPointerKind(event.device, event.buttons))
        return;
    HistoryPaging &p = paging(mode);
    // A new press takes over as the tracked drag and starts its distance and trigger afresh.
    p.dragPointer = event.id;
    p.dragDistance = 0.0;
    p.dragTriggered = false;
}

void SignalHistoryState::pointerMove(HistoryMode mode, const plot::PointerEvent &event, double dx)
{
    if (mode == HistoryMode::breadth)
        return;
    HistoryPaging &p = paging(mode);
    if (!p.dragPointer || *p.dragPointer != event.id)
        return;
    // The button was let go without a pointerUp arriving here, so the drag is dropped and its
    // distance with it.
    if (!plot::isDragPointerKind(event.device, event.buttons)) {
        p.dragPointer.reset();
        p.dragDistance = 0.0;
        p.dragTriggered = false;
        return;
    }
    p.dragDistance += dx;
    if (p.dragTriggered)
        return;
    // The second way to older rows, beside edgeRule: it judges the drag's distance and needs no
    // earlier arming, so a view that has not left the edge can still load. Disarming the rule
    // keeps one gesture from starting both.
    if (plot::shouldTriggerOlderLoad(p.dragDistance, transformOf(mode).matrix().translateX())) {
        p.dragTriggered = true;
        p.edgeArmed = false;
        startOlder(mode);
    }
}

void SignalHistoryState::pointerUp(HistoryMode mode, const plot::PointerEvent &event)
{
    if (mode == HistoryMode::breadth)
        return;
    HistoryPaging &p = paging(mode);
    // Another finger or button going up does not end the tracked drag.
    if (!p.dragPointer || *p.dragPointer != event.id)
        return;
    p.dragPointer.reset();
    p.dragDistance = 0.0;
    p.dragTriggered = false;
}

QCoro::Task<void> SignalHistoryState::loadOlder(HistoryMode mode, plot::Matrix4 matrix)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    // Paging is for the chart on show; a request left over from a mode just switched away from is
    // dropped.
    if (!mount || mode == HistoryMode::breadth || m_mode != mode)
        co_return;
    HistoryPaging &p = paging(mode);
    // One page at a time per chart, none after the source has reported the end, and none away from
    // the edge.
    if (p.loadingOlder || !p.hasMore || std::fabs(matrix.translateX()) > plot::kEdgeTolerancePx)
        co_return;
    const qint64 started = now();
    // Measured from the start of the previous attempt, so a failed or discarded page also holds
    // the next one back.
    if (p.lastOlderLoad && started - *p.lastOlderLoad < plot::kOlderLoadThrottleMs)
        co_return;
    // This copy keeps the reply alive across the waits and is compared with m_data after them.
    const HeldHistory held = m_data;
    if (!held)
        co_return;
    if (!held->oldestTimeMs)
        co_return;
    if (!m_services.session || m_services.session->token().isEmpty() || !m_services.api)
        co_return;
    p.lastOlderLoad = started;
    // Set before the first wait, so a second gesture during the request is turned away above.
    p.loadingOlder = true;
    notifyListeners();
    SignalHistoryQuery query;
    query.mode = historyModeName(mode);
    query.windowHours = m_windowHours;
    query.symbol = m_symbol;
    query.timeframe = m_timeframe;
    query.timezone = m_services.session->timezone();
    // The oldest time held is the upper limit of the page asked for, which is why a reply without
    // one cannot be paged.
    query.beforeTimeMs = *held->oldestTimeMs;
    const char *prefix = mode == HistoryMode::macd ? "Error loading older MACD signal history: "
                                                   : "Error loading older Signal Timeline history: ";
    try {
        json::Object page = co_await m_services.api->fetchSignalHistory(std::move(query));
        // This object may have been destroyed during the wait, so members are read after this test
        // and not before.
        if (!mount)
            co_return;
        HistoryPaging &q = paging(mode);
        // A newer load has replaced the reply. The page would no longer join on to it and is
        // discarded, but the busy flag must still be cleared or paging would stay blocked.
        if (m_data != held) {
            q.loadingOlder = false;
            notifyListeners();
            co_return;
        }
        // An empty page means the history has been read to its beginning. Clearing hasMore stops
        // further requests until a new load sets it again.
        if (historyRecordList(page.if_contains("data")).isEmpty()) {
            q.hasMore = false;
            q.loadingOlder = false;
            notifyListeners();
            co_return;
        }
        // Read now, because the MACD branch moves the page away to the worker.
        const bool hasMore = isJsonTrue(page.if_contains("has_more_history"));
        HeldHistory merged;
        int added = 0;
        if (mode == HistoryMode::macd) {
            // The merge copies and thins thousands of rows: a worker does it, over the held reply
            // that no one changes (a newer load replaces it instead), and reads the merged rows.
            QFuture<HeldHistory> merging =
                QtConcurrent::run(core::backgroundPool(), &mergeAndReadMacdPage, held->macdRows->held, std::move(page));
            HeldHistory done = co_await merging;
            if (!mount)
                co_return;
            // The same two tests as after the fetch, as the merge was another wait in which a
            // newer reply may have arrived.
            if (m_data != held) {
                paging(mode).loadingOlder = false;
                notifyListeners();
                co_return;
            }
            merged = std::move(done);
        } else {
            // The timeline is merged on this thread without thinning, so the number of added rows
            // is known and can shift the hover index.
            TimelineMerge timeline = mergeTimelinePage(held->reply(), page);
            added = timeline.added;
            merged = std::make_shared<const SignalHistoryReply>(readSignalHistoryReply(std::move(timeline.reply)));
        }
        // Read after the merge: the view may have been zoomed meanwhile.
        plot::ViewTransform &transform = transformOf(mode);
        const double current = transform.matrix().scaleOf();
        const int heldCount = held->rowCount();
        const int mergedCount = merged->rowCount();
        const double carried = plot::clampedZoomScale(heldCount, mergedCount, current);
        q.hasMore = hasMore;
        // The limit rises with the carried scale, so the larger row count does not cut the zoom;
        // it does not fall below the default.
        q.maxScale = std::max(carried, kHistoryDefaultMaxScale);
        // Thinning may drop or shift any MACD row, so its hover index has lost its meaning and is
        // cleared. Timeline rows just move back by the page's size: index 5 with 100 rows added
        // becomes 105.
        if (mode == HistoryMode::macd)
            q.hoverIndex.reset();
        else if (q.hoverIndex)
            *q.hoverIndex += added;
        m_data = std::move(merged);
        notifyListeners();
        // Rescales the view for the longer row list and puts its x translation at 0. The flag and
        // the disarming keep this jump to the edge from asking for the next page at once.
        if (ui::differsBeyondEpsilon(carried, current)) {
            q.programmaticTransform = true;
            transform.setMatrix(carriedMatrix(transform.matrix(), carried / current));
            q.programmaticTransform = false;
            q.edgeArmed = false;
        }
        // Cleared after the view is settled, so no other page can start while the matrix is being
        // changed.
        q.loadingOlder = false;
        notifyListeners();
    } catch (...) {
        // The text is made without touching members, as the failure may arrive after this object
        // is gone.
        const QString text = ui::failureText(std::current_exception());
        if (mount) {
            qDebug().noquote() << QString::fromLatin1(prefix) + text;
            // The held reply and hasMore stay as they were, so a later gesture can try again once
            // the throttle allows it.
            paging(mode).loadingOlder = false;
            notifyListeners();
        }
    }
}

} // namespace sig
