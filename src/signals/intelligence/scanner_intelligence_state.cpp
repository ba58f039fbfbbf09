/*
 * Keeps the section choices, the last reply and the loading flags behind the scanner page, and
 * turns each change of choice into a notification, a saved record and, where the request depends
 * on it, a load. Once start() has run, the saved choices are restored, the first load follows, and
 * a refresh ticker then repeats load(true). A load takes a ticket from m_life, fetches and reads a
 * reply, and passes it to acceptReply, which settles coin and timeframe before storing it. The
 * coin is also exchanged with the host's shared symbol source and linked coin, so own choices are
 * written before those are told. Replacing or blanking the held reply raises m_dataRevision.
 */
#include "signals/intelligence/scanner_intelligence_state.h"

#include "auth/session_state.h"
#include "core/background_pool.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "signals/scanner/scanner_widget_helpers.h"
#include "signals/scanner/scanner_window_rules.h"
#include "signals/signals_api.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/shared_load.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/widget_preference_keys.h"

#include <QCoro/QCoroFuture>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

namespace sig {

namespace intelligence_state_parts {

// A future that is already complete, for the section load() serves without a request; its false
// means that no reply was applied.
ui::Future<bool> doneFuture()
{
    ui::Completer<bool> completer;
    completer.complete(false);
    return completer.future();
}

// From this many rotation and replay readings on, a reply is read on the worker pool: reading
// tens of thousands of rotation readings takes milliseconds the UI thread does not spend.
inline constexpr size_t kWorkerReadRows = 2000;

// A missing key and a value that is not an array both count as 0 rows, so an odd reply stays on
// the short path.
size_t listSize(const json::Object &reply, std::string_view key)
{
    const json::Value *value = reply.if_contains(key);
    return value && value->is_array() ? value->get_array().size() : 0;
}

// The worker's result travels as a shared pointer, so taking it out of the QFuture copies a
// pointer and not the whole record.
std::shared_ptr<ScannerIntelligenceReply> readReplyShared(json::Object reply)
{
    return std::make_shared<ScannerIntelligenceReply>(readScannerIntelligenceReply(std::move(reply)));
}

// The reply fetched and read into its record, on the worker pool when it is large; the record
// comes back moved, never copied.
QCoro::Task<ScannerIntelligenceReply> fetchAndRead(SignalsApi &api, ScannerIntelligenceQuery query)
{
    json::Object reply = co_await api.fetchScannerIntelligence(std::move(query));
    // The two lists count together: 1,200 rotation and 799 replay readings make 1,999 and are read
    // right here, while one more reading makes 2,000 and goes to the pool.
    if (listSize(reply, "rotation") + listSize(reply, "replay") < kWorkerReadRows)
        co_return readScannerIntelligenceReply(std::move(reply));
    // GCC 12: keep the future in a named local, never a lambda inside co_await.
    QFuture<std::shared_ptr<ScannerIntelligenceReply>> reading =
        QtConcurrent::run(core::backgroundPool(), &readReplyShared, std::move(reply));
    std::shared_ptr<ScannerIntelligenceReply> read = co_await reading;
    co_return std::move(*read);
}

} // namespace intelligence_state_parts

using namespace intelligence_state_parts;

// Construction only stores the references, so the API and the session must outlive this object.
// Nothing is restored or loaded before start().
ScannerIntelligenceState::ScannerIntelligenceState(SignalsApi &api, auth::SessionState &session, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session)
{
}

ScannerIntelligenceState::~ScannerIntelligenceState()
{
    dispose();
}

// The life ends before the ticker goes, so work still waiting finds the state disposed. Clearing
// the pointer makes the deletion harmless when the destructor runs this again after an explicit
// call.
void ScannerIntelligenceState::dispose()
{
    m_life.dispose();
    delete m_ticker;
    m_ticker = nullptr;
}

void ScannerIntelligenceState::listenTo(widget_kit::SharedSymbolSource *shared)
{
    m_life.follow(shared, [this] { syncScannerIntelligenceSymbol(); });
}

// Stores the host's new values; a changed shared source is followed and its coin taken over at
// once. Before start() storing is enough, because start() subscribes to whatever source the host
// holds by then.
void ScannerIntelligenceState::setHost(Host host)
{
    // Compared before the move below, which overwrites the old host.
    const bool newShared = host.sharedSymbol != m_host.sharedSymbol;
    m_host = std::move(host);
    if (!m_life.started() || !newShared || !m_life.isMounted())
        return;
    listenTo(m_host.sharedSymbol.data());
    syncScannerIntelligenceSymbol();
}

// Takes effect once; a later call returns without touching the lifecycle already stored. The
// lifecycle must be in place before the restore begins, since restoreChoices() asks it which
// sections the user may see.
void ScannerIntelligenceState::start(Lifecycle lifecycle)
{
    if (!m_life.start())
        return;
    m_lifecycle = std::move(lifecycle);
    listenTo(m_host.sharedSymbol.data());
    ui::startDetached(this, restoreScannerIntelligencePreferences(), "Error restoring Scanner Intelligence: ");
}

// Hands the start-up steps to m_life as callbacks that read m_prefs when they are called, so they
// see the restored choices and not the defaults present while this list is built.
QCoro::Task<void> ScannerIntelligenceState::restoreScannerIntelligencePreferences()
{
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = m_host.sharedSymbol;
    steps.restore = [this] { restoreChoices(); };
    steps.restoreFailure = "Error restoring Scanner Intelligence: ";
    // Only the coin section follows the linked coin.
    steps.linkedCoin = m_host.linkedCoin;
    steps.followLinkedCoin = [this] { return m_prefs.view == IntelligenceView::replay; };
    steps.shownCoin = [this] { return m_prefs.symbol; };
    steps.showLinkedCoin = [this](const QString &coin) {
        m_prefs.symbol = coin;
        notifyListeners();
    };
    steps.load = [this] { return firstLoad(); };
    return m_life.runStartUp(std::move(steps));
}

void ScannerIntelligenceState::restoreChoices()
{
    // An unreadable record keeps every default; a section the user may not see is rotation.
    const bool canSee = !m_lifecycle.canSeeShadowBookSections || m_lifecycle.canSeeShadowBookSections();
    m_prefs = readScannerIntelligencePreferences(
        platform::preferences().getString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences)), canSee);
    // The saved section can be the breakout feed, and no selectView() call follows to mark it as
    // opened.
    if (m_prefs.view == IntelligenceView::recentBreakouts)
        m_breakoutFeedOpened = true;
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    const bool coinSection = m_prefs.view == IntelligenceView::replay;
    // The replay section offers its coin to the shared source, the other sections offer the
    // rotation filter, which may be "ALL".
    seedSharedSymbol(shared, coinSection ? m_prefs.symbol : std::optional<QString>(m_prefs.rotationSymbolFilter));
    // After the seeding the shared source wins: what it holds replaces the saved filter and coin,
    // and a value it lacks leaves the saved one standing.
    if (shared) {
        shared->rememberSharedSymbol(m_prefs.symbol);
        if (shared->symbol())
            m_prefs.rotationSymbolFilter = *shared->symbol();
        if (shared->lastConcreteSymbol())
            m_prefs.symbol = shared->lastConcreteSymbol();
    }
    // Until this is set, syncScannerIntelligenceSymbol() ignores the shared source, so a change
    // signalled during the restore cannot save half-restored choices over the record.
    m_preferencesRestored = true;
    // A timeframe that does not fit the saved window is dropped, so the first request goes out
    // with an empty one and acceptReply() takes over the timeframe the reply names.
    if (m_prefs.timeframe && !timeframeFitsWindow(*m_prefs.timeframe, m_prefs.windowHours))
        m_prefs.timeframe.reset();
    notifyListeners();
}

// The ticker starts after the first load has ended, whether or not that load brought data. The
// ticket is taken before the wait, so a state disposed meanwhile starts no ticker, and neither
// does a session without a token.
QCoro::Task<void> ScannerIntelligenceState::firstLoad()
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    const ui::Future<bool> first = load(false);
    co_await first;
    if (mount && !m_session.token().isEmpty())
        startRefreshTicker();
}

// The old ticker is deleted first, so a repeated call leaves one running and not two.
void ScannerIntelligenceState::startRefreshTicker()
{
    delete m_ticker;
    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::jitteredEachArming(std::chrono::milliseconds(kRefreshPeriodMs));
    QPointer<ScannerIntelligenceState> self(this);
    setup.onTick = [self] {
        if (self)
            self->load(true);
    };
    setup.activity = m_lifecycle.activity;
    setup.stopWhilePaused = true;
    setup.resumeDelay = std::chrono::milliseconds(kResumeDelayMs);
    setup.dashboardVisible = m_lifecycle.dashboardVisible;
    setup.widget = m_lifecycle.widget;
    setup.jitter = m_lifecycle.jitter;
    setup.timers = m_lifecycle.timers;
    setup.clock = m_lifecycle.clock;
    m_ticker = new widget_kit::RefreshTicker(std::move(setup), this);
}

// Takes the shared source's coin into the own choices. With BTC held and ETH arriving, the
// rotation section just changes its filter and saves, while the replay section also drops its
// readings and loads ETH.
void ScannerIntelligenceState::syncScannerIntelligenceSymbol()
{
    if (!m_life.isMounted() || !m_preferencesRestored)
        return;
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    if (!shared)
        return;
    // A source without a value keeps the own one, so an empty source clears nothing.
    const QString filter = shared->symbol().value_or(m_prefs.rotationSymbolFilter);
    const std::optional<QString> coin = shared->lastConcreteSymbol() ? shared->lastConcreteSymbol() : m_prefs.symbol;
    // This also ends the echo of an own choice: selectCoin() writes the coin here before telling
    // the source, so the call coming back finds nothing changed and starts no second load.
    if (filter == m_prefs.rotationSymbolFilter && coin == m_prefs.symbol)
        return;
    const bool reload = coin != m_prefs.symbol && m_prefs.view == IntelligenceView::replay;
    m_prefs.rotationSymbolFilter = filter;
    m_prefs.symbol = coin;
    // The readings of the former coin go before listeners are told, otherwise they would show
    // under the new coin's name until the reply arrives. The hover pick goes with them.
    if (reload) {
        if (m_data) {
            clearReplayData(*m_data);
            ++m_dataRevision;
        }
        m_replayHoverIndex.reset();
        m_replayHoverPoint.reset();
    }
    notifyListeners();
    savePreferences();
    if (reload)
        load(false);
}

// These filters are not part of the request, so changing one needs a notification but no load.
ScannerRowFilters ScannerIntelligenceState::rowFilters() const
{
    ScannerRowFilters filters;
    filters.rotationSymbolFilter = m_prefs.rotationSymbolFilter;
    filters.directionFilter = m_prefs.directionFilter;
    filters.eventFilter = m_prefs.eventFilter;
    filters.minimumConfidence = m_prefs.minimumConfidence;
    filters.leaderSort = m_prefs.leaderSort;
    filters.leaderLimit = m_prefs.leaderLimit;
    return filters;
}

// Starts or joins a load for the current choices. The breakout feed has no request here: its
// refresh is a raised counter that listeners can compare. For the other sections, a call whose
// symbol, timeframe, window and view match the running load shares that load's future.
ui::Future<bool> ScannerIntelligenceState::load(bool background)
{
    if (m_prefs.view == IntelligenceView::recentBreakouts) {
        if (m_life.isMounted()) {
            m_loading = false;
            ++m_breakoutFeedRefreshCount;
            notifyListeners();
        }
        return doneFuture();
    }
    const QString key = scannerRequestKey(m_prefs.symbol, m_prefs.timeframe, m_prefs.windowHours, m_prefs.view);
    if (m_inFlight && m_inFlight->running() && key == m_inFlightKey)
        return m_inFlight->join({});
    // Key and load are replaced together. A load for other choices may still be running; the new
    // one takes a newer ticket in loadSection(), which outdates it.
    m_inFlightKey = key;
    m_inFlight = std::make_unique<ui::SharedLoad<bool>>();
    return m_inFlight->join([this, background] { return loadSection(background); });
}

void ScannerIntelligenceState::setLoadingReport(bool loading)
{
    if (m_host.onLoadingChanged)
        m_host.onLoadingChanged(loading);
}

// Runs one request from ticket to reply. The result is true when acceptReply() stored the reply,
// and false without a valid ticket or token, after a failure, or when the reply led back to the
// former coin.
QCoro::Task<bool> ScannerIntelligenceState::loadSection(bool background)
{
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    if (!ticket)
        co_return false;
    // The choices are noted before the wait because the user can change them meanwhile;
    // acceptReply() compares the reply with what was asked and not with what is selected by then.
    SectionRequest asked;
    asked.symbol = m_prefs.symbol;
    asked.view = m_prefs.view;
    asked.background = background;
    asked.rotationNearEnd = isRotationNearEnd();
    // The report goes out at the end even when the state is gone by then (the host guards it).
    const std::function<void(bool)> report = background ? std::function<void(bool)>() : m_host.onLoadingChanged;
    m_errorText.reset();
    // A newer load or the disposal owns the flags from then on.
    ui::BusyScope busy(ticket, [this, background](bool on) {
        // A background load shows as refreshing when data is already held. Without data it counts
        // as loading like a foreground one, since there is nothing to keep on screen.
        if (on && (!background || !m_data))
            m_loading = true;
        else if (on)
            m_refreshing = true;
        else
            m_loading = m_refreshing = false;
        notifyListeners();
    });
    if (report)
        report(true);
    // The accept callback writes this through a reference, which holds because the coroutine frame
    // stays alive across the co_await below.
    bool applied = false;
    if (!m_session.token().isEmpty()) {
        ScannerIntelligenceQuery query;
        query.windowHours = m_prefs.windowHours;
        // These two sections ask for "ALL" whatever coin is selected; asked.symbol keeps the
        // selected coin for the comparisons in acceptReply().
        const bool allCoins = asked.view == IntelligenceView::confluence || asked.view == IntelligenceView::outcomes;
        query.symbol = allCoins ? QStringLiteral("ALL") : asked.symbol.value_or(QString());
        query.timeframe = m_prefs.timeframe.value_or(QString());
        query.view = viewKey(asked.view);
        query.timezone = m_session.timezone();
        auto loading = ui::runLoad(
            std::move(busy), ticket, "Unable to load Scanner Intelligence: ",
            [this, query] { return fetchAndRead(m_api, query); },
            [this, asked, &applied](ScannerIntelligenceReply reply) { applied = acceptReply(std::move(reply), asked); },
            [this](const std::exception &failure) {
                m_errorText = QString::fromUtf8(failure.what());
                notifyListeners();
            });
        co_await std::move(loading);
    } else {
        // Without a token no load takes over the busy scope, so it is released here and the
        // loading flag does not stay up.
        busy.release();
    }
    if (report)
        report(false);
    co_return applied;
}

// Settles coin and timeframe against the reply, then stores it. It returns false when the reply is
// discarded for a return to the former coin; a reply stored but followed by another load for a
// better timeframe still returns true.
bool ScannerIntelligenceState::acceptReply(ScannerIntelligenceReply reply, const SectionRequest &asked)
{
    const std::optional<QString> replySymbol = reply.symbol;
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    const std::optional<QString> restore =
        m_life.settleLinkedCoin(asked.symbol, replySymbol, [this, shared](const QString &linked) {
            m_prefs.rotationSymbolFilter = linked;
            if (shared)
                shared->selectSharedSymbol(linked);
        });
    if (restore) {
        // The linked coin was asked for but the reply covers another: back to the coin before.
        m_prefs.symbol = restore;
        load(false);
        return false;
    }
    // In the replay section a coin set by the shared source stands. Asked for ETH and answered
    // with BTC, the replay part is blanked, so BTC readings do not appear under ETH.
    if (shared && shared->lastConcreteSymbol() && replySymbol != asked.symbol && asked.view == IntelligenceView::replay)
        blankReplayOfOtherCoin(reply);
    // Copied out now, because the reply is moved into m_data before the list is needed.
    const QStringList available = reply.availableTimeframes;
    // The reply's coin is adopted when the selection has not changed since the request and no
    // shared coin stands against it. With no coin asked and BTC answered, BTC becomes the
    // selection; "ALL" is not taken as a coin.
    if (replySymbol && *replySymbol != QLatin1String("ALL") && m_prefs.symbol == asked.symbol
        && !(shared && shared->lastConcreteSymbol()))
        m_prefs.symbol = replySymbol;
    m_prefs.timeframe = reply.timeframe;
    m_data = std::move(reply);
    ++m_dataRevision;
    // The pick is an index into the former readings and would point at another reading, or past
    // the end, in the new ones.
    m_replayHoverIndex.reset();
    m_replayHoverPoint.reset();
    m_lastLoadedAt = QDateTime::currentDateTime();
    notifyListeners();
    if (shared)
        shared->rememberSharedSymbol(m_prefs.symbol);
    // The adopted timeframe may not fit the window. It is then replaced, saved and loaded again,
    // and the scroll is left to that next reply.
    if (ensureTimeframeFitsWindow(available)) {
        savePreferences();
        load(false);
    } else {
        // A foreground load moves to the newest end. A background one does so if the view was near
        // the end when it began, so a reader further back is not pulled away every refresh.
        if (asked.view == IntelligenceView::rotation && (!asked.background || asked.rotationNearEnd))
            scrollRotationToEnd();
        savePreferences();
    }
    return true;
}

// Returns true when it changed the timeframe, which tells acceptReply() to load again. No
// timeframe, a fitting one, or no suitable one in the list leaves the choice alone.
bool ScannerIntelligenceState::ensureTimeframeFitsWindow(const QStringList &available)
{
    if (!m_prefs.timeframe || timeframeFitsWindow(*m_prefs.timeframe, m_prefs.windowHours))
        return false;
    const std::optional<QString> largest = largestTimeframeForWindow(available, m_prefs.windowHours);
    if (!largest || largest == m_prefs.timeframe)
        return false;
    m_prefs.timeframe = largest;
    notifyListeners();
    return true;
}

void ScannerIntelligenceState::savePreferences()
{
    platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                      writeScannerIntelligencePreferences(m_prefs));
}

// Replaces the choices as a whole and notifies; it neither saves nor loads, so a caller needing
// either must do it.
void ScannerIntelligenceState::applyPreferences(const ScannerIntelligencePreferences &prefs)
{
    m_prefs = prefs;
    if (m_prefs.view == IntelligenceView::recentBreakouts)
        m_breakoutFeedOpened = true;
    notifyListeners();
}

// Each section has its own request, so a change of section loads. The breakout feed is left out,
// since load() would merely raise its refresh counter.
void ScannerIntelligenceState::selectView(IntelligenceView view)
{
    if (view == m_prefs.view)
        return;
    m_prefs.view = view;
    if (view == IntelligenceView::recentBreakouts)
        m_breakoutFeedOpened = true;
    notifyListeners();
    if (view == IntelligenceView::rotation)
        scrollRotationToEnd();
    if (view != IntelligenceView::recentBreakouts)
        load(false);
    savePreferences();
}

void ScannerIntelligenceState::selectWindowHours(int hours)
{
    if (hours == m_prefs.windowHours)
        return;
    m_prefs.windowHours = hours;
    notifyListeners();
    // Done before the load, so the request already carries a timeframe that fits the new window.
    // Without held data the list is empty.
    ensureTimeframeFitsWindow(m_data ? m_data->availableTimeframes : QStringList());
    savePreferences();
    load(false);
}

void ScannerIntelligenceState::selectTimeframe(const std::optional<QString> &timeframe)
{
    if (timeframe == m_prefs.timeframe)
        return;
    m_prefs.timeframe = timeframe;
    notifyListeners();
    savePreferences();
    load(false);
}

// This choice lives outside m_prefs, so it is not saved.
void ScannerIntelligenceState::setLeaderSide(const QString &side)
{
    if (side == m_leaderSide)
        return;
    m_leaderSide = side;
    notifyListeners();
}

void ScannerIntelligenceState::toggleLegend()
{
    m_prefs.showLegend = !m_prefs.showLegend;
    notifyListeners();
    savePreferences();
}

// Applies a picked coin. In a market-wide section it sets the row filter, no coin meaning "ALL",
// and needs no load; in a coin section it sets the requested coin, drops the old readings and
// loads.
void ScannerIntelligenceState::selectCoin(const std::optional<QString> &coin)
{
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    const bool coinSection = !isMarketWideView(m_prefs.view);
    // Picking the shown coin again loads nothing, but the shared source is still told, as it may
    // hold another value.
    if (coinSection && coin == m_prefs.symbol) {
        if (shared)
            shared->selectSharedSymbol(coin);
        return;
    }
    if (!coinSection) {
        m_prefs.rotationSymbolFilter = coin.value_or(QStringLiteral("ALL"));
        // "ALL" filters rows but is no coin, so the coin last chosen stays ready for the replay
        // section.
        if (coin && *coin != QLatin1String("ALL"))
            m_prefs.symbol = coin;
    } else {
        m_prefs.symbol = coin;
        if (coin)
            m_prefs.rotationSymbolFilter = *coin;
        if (m_data) {
            clearReplayData(*m_data);
            ++m_dataRevision;
        }
    }
    notifyListeners();
    if (shared)
        shared->selectSharedSymbol(coin);
    savePreferences();
    if (coinSection)
        load(false);
    // The linked coin takes real coins; "ALL" or an empty choice leaves it as it was.
    if (coin && m_host.linkedCoin && *coin != QLatin1String("ALL"))
        m_host.linkedCoin->setLinkedCoin(*coin);
}

ScannerLeaderboardSettings ScannerIntelligenceState::leaderboardSettings() const
{
    return {m_prefs.directionFilter, m_prefs.eventFilter, m_prefs.minimumConfidence, m_prefs.leaderSort, m_prefs.leaderLimit};
}

// The five values are written before a single notification, so listeners do not see a mix of old
// and new settings. The held rows are enough, so nothing is loaded.
void ScannerIntelligenceState::applyLeaderboardSettings(const ScannerLeaderboardSettings &settings)
{
    m_prefs.directionFilter = settings.direction;
    m_prefs.eventFilter = settings.event;
    m_prefs.minimumConfidence = settings.minimumConfidence;
    m_prefs.leaderSort = settings.sort;
    m_prefs.leaderLimit = settings.size;
    notifyListeners();
    savePreferences();
}

// Opens the leaders section narrowed to one event. Direction and confidence are reset and the
// limit raised to 9,999, so earlier leaderboard settings do not hide rows of that stage.
void ScannerIntelligenceState::openFunnelStage(const QString &event)
{
    m_prefs.eventFilter = event;
    m_prefs.directionFilter = QStringLiteral("ALL");
    m_prefs.minimumConfidence = 0;
    m_prefs.leaderLimit = 9999;
    m_prefs.view = IntelligenceView::leaders;
    notifyListeners();
    load(false);
    savePreferences();
}

// Sort order, row limit and the symbol filter do not count as active filters here.
bool ScannerIntelligenceState::rowFiltersActive() const
{
    return m_prefs.directionFilter != QLatin1String("ALL") || m_prefs.eventFilter != QLatin1String("ALL")
           || m_prefs.minimumConfidence > 0;
}

// Jumps to the replay of a coin and loads even if that coin is already selected. Without an event
// the current event filter stays.
void ScannerIntelligenceState::openInReplay(const QString &symbol, const std::optional<QString> &event)
{
    m_prefs.symbol = symbol;
    m_prefs.rotationSymbolFilter = symbol;
    if (m_data) {
        clearReplayData(*m_data);
        ++m_dataRevision;
    }
    m_prefs.view = IntelligenceView::replay;
    if (event)
        m_prefs.eventFilter = *event;
    notifyListeners();
    // Coin, filter and section are set by now, so a callback from the shared source finds its
    // values already in place and adds no load of its own.
    if (widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data())
        shared->selectSharedSymbol(symbol);
    if (m_host.linkedCoin && symbol != QLatin1String("ALL"))
        m_host.linkedCoin->setLinkedCoin(symbol);
    savePreferences();
    load(false);
}

void ScannerIntelligenceState::openTimeframeInReplay(const QString &symbol, const std::optional<QString> &timeframe)
{
    // Set first, because openInReplay() saves and loads with whatever timeframe is held at that
    // moment. An empty one is sent as an empty string.
    m_prefs.timeframe = timeframe;
    openInReplay(symbol);
}

void ScannerIntelligenceState::setConfluenceDirectionFilter(const QString &direction)
{
    if (direction == m_confluenceDirectionFilter)
        return;
    m_confluenceDirectionFilter = direction;
    notifyListeners();
}

// Binds the rotation section's scroll bar and brings back the remembered offset; a null bar just
// detaches, and the offset is kept for the next one.
void ScannerIntelligenceState::attachRotationScroll(QScrollBar *bar)
{
    if (m_rotationScroll == bar)
        return;
    if (m_rotationScroll)
        disconnect(m_rotationScroll, nullptr, this, nullptr);
    m_rotationScroll = bar;
    if (!bar)
        return;
    // The value is set before connecting because a bar clamps it to its range. With a range still
    // at 0 to 99, an offset of 400 becomes 99, and a connection made earlier would have stored
    // that 99.
    bar->setValue(m_rotationOffset);
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { m_rotationOffset = value; });
}

// Without a bar the view counts as being at the end, so the first rotation reply scrolls there.
bool ScannerIntelligenceState::isRotationNearEnd() const
{
    return !m_rotationScroll || m_rotationScroll->maximum() - m_rotationScroll->value() <= kRotationNearEndPx;
}

// Waits for the next frame, because the bar's maximum grows once the new content is laid out.
// State and bar can both be gone by then, hence the checks inside.
void ScannerIntelligenceState::scrollRotationToEnd()
{
    QPointer<ScannerIntelligenceState> self(this);
    ui::afterFrame(this, [self] {
        if (self && self->m_life.isMounted() && self->m_rotationScroll)
            self->m_rotationScroll->setValue(self->m_rotationScroll->maximum());
    });
}

// Stores a reply directly, without settling the coin, saving choices or loading again as
// acceptReply() may.
void ScannerIntelligenceState::applyReplyForTest(ScannerIntelligenceReply reply)
{
    m_prefs.timeframe = reply.timeframe;
    m_data = std::move(reply);
    ++m_dataRevision;
    m_replayHoverIndex.reset();
    m_replayHoverPoint.reset();
    m_lastLoadedAt = QDateTime::currentDateTime();
    m_loading = false;
    notifyListeners();
}

// Reports whether the pick changed and does not notify, so the caller decides about repainting.
// Index and point are compared together: the same reading at another point counts as a change.
bool ScannerIntelligenceState::setReplayPick(int index, const QPointF &point)
{
    if (m_replayHoverIndex == index && m_replayHoverPoint == point)
        return false;
    m_replayHoverIndex = index;
    m_replayHoverPoint = point;
    return true;
}

// Notifies on a real change, so listeners can switch to the capture look and back.
void ScannerIntelligenceState::setCapturingImage(bool capturing)
{
    if (m_capturingImage == capturing)
        return;
    m_capturingImage = capturing;
    notifyListeners();
}

} // namespace sig
