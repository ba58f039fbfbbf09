/*
 * Restores the stored choices, loads the analysis for them and keeps it fresh with a ticker. Every
 * full load passes through load(), which lets one run at a time; its reply goes to acceptReply(),
 * which settles the coin, and then to applyReply(), which replaces the held record. The end of a
 * load, good or bad, arms the next refresh through setInFlight(), so the cycle sustains itself
 * once the choices are read. Changes from the card update the field, notify and save first, and
 * only then load.
 */
#include "analytics/price_oi/price_oi_state.h"

#include "analytics/price_oi/price_oi_api.h"
#include "analytics/price_oi/price_oi_types.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/candle_ticker.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/widget_preference_keys.h"

#include <QDateTime>

#include <exception>

namespace analytics {

namespace price_oi_state_parts {

constexpr char kLoadFailure[] = "Error loading Price/OI analysis: ";
constexpr char kPreferencesFailure[] = "Error loading Price/OI preferences: ";

// Turns the empty string, which here means no coin chosen, into none for the calls that take an
// optional coin.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace price_oi_state_parts

using namespace price_oi_state_parts;

PriceOiWidgetState::PriceOiWidgetState(PriceOiServices services, QObject *parent)
    : ui::Notifier(parent),
      m_services(std::move(services)),
      m_timeframe(QString::fromLatin1(kPriceOiDefaultTimeframe)),
      m_windowHours(kPriceOiDefaultWindowHours),
      m_view(QString::fromLatin1(kPriceOiViewSummary)),
      m_summarySide(QString::fromLatin1(kPriceOiSideBullish))
{
}

PriceOiWidgetState::~PriceOiWidgetState()
{
    dispose();
}

void PriceOiWidgetState::dispose()
{
    // An explicit dispose() may come before the destructor's own call; the guard lets the teardown
    // below run once.
    if (!m_life.dispose())
        return;
    widget_kit::endTicker(m_ticker);
    if (m_services.activity)
        disconnect(m_services.activity, nullptr, this, nullptr);
}

// ---- Start and the host -----------------------------------------------------------------------

void PriceOiWidgetState::start(Host host)
{
    if (!m_life.start())
        return;
    m_host = std::move(host);
    // Read before connecting, so that onActivityChanged() compares against the state at the start
    // and reacts only to real transitions.
    m_wasPaused = m_services.activity && m_services.activity->paused();
    if (m_services.activity)
        connect(m_services.activity, &ui::Notifier::changed, this, &PriceOiWidgetState::onActivityChanged);
    // Loading is reported before the preferences are read, so the card shows it from the start and
    // not only once the first request goes out.
    setLoadingAndNotifyHost(true);
    ui::startDetached(this, loadPriceOiPreferences(), kPreferencesFailure);
}

void PriceOiWidgetState::updateHost(Host host)
{
    // Taken before the host is overwritten, or the comparison below would find no difference. A
    // new tick that arrives before the choices are ready is left to the start-up load.
    const int previousTick = m_host.refreshTick;
    m_host = std::move(host);
    if (m_life.started() && m_life.isMounted() && m_ready && m_host.refreshTick != previousTick)
        requestLoad();
}

void PriceOiWidgetState::onActivityChanged()
{
    // The ticker stops while paused and ticks 0.6 s after the return; that tick is a plain
    // silent load, not a candle refresh.
    if (!m_services.activity)
        return;
    const bool paused = m_services.activity->paused();
    // The signal may come without a change of the paused state, which must not re-mark the armed
    // tick.
    if (paused == m_wasPaused)
        return;
    m_wasPaused = paused;
    // Going into a pause forgets a pending follow-up; coming back marks the next tick as the
    // resume load, due 600 ms from now.
    armedAs(paused ? TickKind::Candle : TickKind::Resume, kPriceOiResumeDelay);
    // A load that ended while paused armed nothing: the ticker may not exist yet.
    if (!paused && !m_ticker && m_ready && m_life.isMounted()) {
        // Scheduling creates the ticker but marks its tick as Candle, so the resume mark has to be
        // set again after it.
        schedulePriceOiRefresh();
        if (m_ticker) {
            m_ticker->tickAfter(kPriceOiResumeDelay);
            armedAs(TickKind::Resume, kPriceOiResumeDelay);
        }
    }
}

qint64 PriceOiWidgetState::nowMs() const
{
    return m_services.clock ? m_services.clock() : QDateTime::currentMSecsSinceEpoch();
}

// Records what the next tick is for and when it is due; it starts no timer. Each caller sets the
// ticker itself, and takeTickKind() reads the pair when a tick arrives.
void PriceOiWidgetState::armedAs(TickKind kind, std::chrono::milliseconds delay)
{
    m_armedKind = kind;
    m_armedDueMs = nowMs() + delay.count();
}

PriceOiWidgetState::TickKind PriceOiWidgetState::takeTickKind()
{
    // A resume or follow-up tick that was skipped (the card hidden) leaves its kind behind; the
    // ticker then goes back to the candles, whose next tick comes at least 1 s after the skipped
    // one, so a tick that late is a candle tick.
    const TickKind kind = m_armedKind;
    // A resume tick due at 10000 ms counts as such up to 10999; from 11000 on it is a candle tick.
    const bool onTime = nowMs() < m_armedDueMs + kPriceOiSkippedTickAfter.count();
    // The kind is used up by one tick, so a follow-up or resume cannot repeat.
    m_armedKind = TickKind::Candle;
    return kind != TickKind::Candle && onTime ? kind : TickKind::Candle;
}

// ---- Preferences ------------------------------------------------------------------------------

QCoro::Task<void> PriceOiWidgetState::loadPriceOiPreferences()
{
    widget_kit::SymbolState::StartUp steps;
    steps.restore = [this] { restoreChoices(); };
    steps.restoreFailure = kPreferencesFailure;
    // A failed restore still has to make the card ready, since no refresh is armed before that. It
    // then works with whatever values the fields hold, at first the constructor's defaults.
    steps.restoreFailed = [this] {
        if (!m_ready) {
            m_ready = true;
            notifyListeners();
        }
    };
    steps.linkedCoin = m_host.linkedCoin;
    // Reads m_symbol when called, not now: restoreChoices() may have replaced it by then.
    steps.shownCoin = [this] { return nonEmpty(m_symbol); };
    steps.showLinkedCoin = [this](const QString &coin) {
        m_symbol = coin;
        notifyListeners();
    };
    steps.load = [this] { return loadPriceOiAnalysis(); };
    return m_life.runStartUp(std::move(steps));
}

void PriceOiWidgetState::restoreChoices()
{
    const auth::SessionState *session = m_services.session;
    platform::PreferenceStore &prefs = platform::preferences();
    const std::optional<qint64> window = prefs.getInt(widget_kit::userScopedPrefKey(session, price_oi_pref::kWindowHours));
    const std::optional<QString> view = prefs.getString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiView));
    // Read before the flag is stored below, so restoredPriceOiView() gets false on the first run
    // and true on later ones.
    const bool introduced = prefs.getBool(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiSummaryIntroduced)).value_or(false);
    if (!introduced)
        prefs.setBool(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiSummaryIntroduced), true);
    // With nothing stored the symbol stays empty and the first request goes out without a coin;
    // the reply then names one.
    m_symbol = prefs.getString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiSymbol)).value_or(QString());
    m_timeframe = prefs.getString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiTimeframe))
                      .value_or(QString::fromLatin1(kPriceOiDefaultTimeframe));
    m_windowHours = restoredPriceOiWindow(window);
    m_view = restoredPriceOiView(view, introduced);
    m_showLegend = prefs.getBool(widget_kit::userScopedPrefKey(session, price_oi_pref::kShowLegend)).value_or(true);
    // Raised after all the choices are in place, so listeners told below never see a ready state
    // with half of them restored.
    m_ready = true;
    notifyListeners();
}

// Writes all five stored choices whichever one changed. The summary side is not among them.
void PriceOiWidgetState::savePriceOiPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    prefs.setString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiSymbol), m_symbol);
    prefs.setString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiTimeframe), m_timeframe);
    prefs.setInt(widget_kit::userScopedPrefKey(session, price_oi_pref::kWindowHours), m_windowHours);
    prefs.setString(widget_kit::userScopedPrefKey(session, widget_kit::pref::kPriceOiView), m_view);
    prefs.setBool(widget_kit::userScopedPrefKey(session, price_oi_pref::kShowLegend), m_showLegend);
}

// ---- Loading ----------------------------------------------------------------------------------

void PriceOiWidgetState::setLoadingAndNotifyHost(bool loading)
{
    // Listeners hear only of an actual change, while the host report below is passed on each time.
    if (m_life.setWhileMounted(m_loading, loading))
        notifyListeners();
    m_life.reportLoading(m_host, loading);
}

void PriceOiWidgetState::requestLoad(bool keepHistory, bool silent)
{
    ui::startDetached(this, loadPriceOiAnalysis(keepHistory, silent), kLoadFailure);
}

QCoro::Task<void> PriceOiWidgetState::loadPriceOiAnalysis(bool keepHistory, bool silent)
{
    return load(keepHistory, silent, false);
}

void PriceOiWidgetState::changeLoad()
{
    // The generation must advance before load() takes its ticket: a running request then holds an
    // outdated one, and the new request a current one.
    m_life.nextLoad();
    ui::startDetached(this, load(false, false, true), kLoadFailure);
}

void PriceOiWidgetState::setInFlight(bool inFlight, bool silent)
{
    m_inFlight = inFlight;
    if (!silent)
        setLoadingAndNotifyHost(inFlight);
    // Runs for silent and failed loads as well; without it a single failure would end the
    // automatic refresh.
    if (!inFlight)
        schedulePriceOiRefresh();
}

QCoro::Task<void> PriceOiWidgetState::load(bool keepHistory, bool silent, bool fromChange)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    if (!mount)
        co_return;
    if (m_inFlight) {
        // A change made during a load runs once more when it ends; other loads are dropped.
        if (fromChange)
            m_reloadMarked = true;
        co_return;
    }
    // This load reads the current choices below, so an earlier mark is already served.
    m_reloadMarked = false;
    // Lives in the coroutine's frame, so the reply handler can set it by reference while this load
    // is suspended.
    bool reload = false;
    {
        // The inner block ends the busy state before the reload further down; still in flight,
        // that reload would be dropped by the check above. Without a token or client nothing is
        // fetched, but the end of the block still arms the next refresh.
        ui::BusyScope busy(mount, [this, silent](bool on) { setInFlight(on, silent); });
        const QString token = m_services.session ? m_services.session->token() : QString();
        if (!token.isEmpty() && m_services.client) {
            // A snapshot: choices changed while the request runs do not alter what acceptReply()
            // is told was asked.
            PriceOiQuery query;
            query.windowHours = m_windowHours;
            query.symbol = m_symbol;
            query.timeframe = m_timeframe;
            query.timezone = m_services.session->timezone();
            api::ApiClient *client = m_services.client;
            // A reply for an earlier choice is not applied: the change marked its own load.
            auto loading = ui::runLoad(
                std::move(busy), m_life.loadTicket(), kLoadFailure, [client, query] { return fetchPriceOiAnalysis(*client, query); },
                [this, query, keepHistory, &reload](json::Object reply) {
                    acceptReply(readPriceOiAnalysis(std::move(reply)), query, keepHistory, reload);
                });
            co_await std::move(loading);
        }
    }
    // The state may have been disposed of during the wait, so the members are left alone unless
    // the ticket still holds.
    if (!mount)
        co_return;
    if (reload || m_reloadMarked) {
        m_reloadMarked = false;
        co_await load(false, false, false);
    }
}

void PriceOiWidgetState::acceptReply(PriceOiAnalysisRecord reply, const PriceOiQuery &asked, bool keepHistory, bool &reload)
{
    // When the linked-coin check hands back another coin, this reply is not applied: the symbol
    // changes and load() runs once more with it.
    const std::optional<QString> back =
        m_life.settleLinkedCoin(nonEmpty(asked.symbol), reply.symbol);
    if (back) {
        m_symbol = *back;
        reload = true;
        return;
    }
    m_replyQuery = asked;
    // Older pages must match what the server answered with. If the request named no coin and the
    // reply did, pages are asked for the reply's coin; the window stays as asked.
    m_replyQuery.symbol = reply.symbol.value_or(asked.symbol);
    m_replyQuery.timeframe = reply.timeframe.value_or(asked.timeframe);
    applyReply(std::move(reply), keepHistory);
    savePriceOiPreferences();
}

void PriceOiWidgetState::applyReply(PriceOiAnalysisRecord reply, bool keepHistory)
{
    // The fields are read before the record is moved away below.
    m_symbol = reply.symbol.value_or(QString());
    m_timeframe = reply.timeframe.value_or(QString::fromLatin1(kPriceOiDefaultTimeframe));
    m_hasMoreHistory = reply.hasMoreHistory;
    // Each full reply gets a new record, even with the history kept, so an older page still under
    // way for the previous one is dropped when it arrives.
    m_analysis = std::make_shared<const PriceOiAnalysisRecord>(std::move(reply));
    if (!keepHistory) {
        // A fresh view starts at the newest rows with nothing selected, since the old index may
        // point at another row. A refresh with the history kept leaves selection, drag and
        // following untouched.
        m_selectedRowIndex.reset();
        resetDragState();
        m_followLatest = true;
    }
    notifyListeners();
}

// ---- Refresh ----------------------------------------------------------------------------------

void PriceOiWidgetState::schedulePriceOiRefresh(bool followUp)
{
    if (!m_life.isMounted() || !m_ready) {
        if (m_ticker)
            m_ticker->stop();
        return;
    }
    // While paused the ticker has cancelled its timer and arms again (with the resume tick) when
    // the application comes back; stopping it here would leave it stopped after the return.
    if (m_services.activity && m_services.activity->paused())
        return;
    // Clears any earlier follow-up or resume mark. The zero delay does not matter, as the due time
    // is not considered for a candle tick.
    armedAs(TickKind::Candle, std::chrono::milliseconds(0));
    QPointer<PriceOiWidgetState> self(this);
    const auto onTick = [self] {
        if (!self || !self->m_ready)
            return;
        // Taken before the load starts, because the end of that load arms the ticker again and
        // marks it Candle.
        const TickKind kind = self->takeTickKind();
        if (kind == TickKind::Resume)
            ui::startDetached(self.data(), self->loadPriceOiAnalysis(true, true), kLoadFailure);
        else
            ui::startDetached(self.data(), self->refreshTick(kind == TickKind::FollowUp), kLoadFailure);
    };
    widget_kit::armCandleTicker(m_ticker, m_tickerTimeframe, m_timeframe, kPriceOiRefreshGrace,
                                widget_kit::pausingTickerSetup(m_services, m_host, kPriceOiResumeDelay, onTick), this);
    // Comes after the candle arming, which would otherwise overwrite both the shorter wait and the
    // mark.
    if (followUp) {
        m_ticker->tickAfter(kPriceOiFollowUpDelay);
        armedAs(TickKind::FollowUp, kPriceOiFollowUpDelay);
    }
}

// Awaits the load, whose end has already armed the next candle tick, and then may replace that
// with the one follow-up. A follow-up returns early, which keeps the chain at one. The check looks
// at the held analysis, so after a failed load it judges the previous reply.
QCoro::Task<void> PriceOiWidgetState::refreshTick(bool followUp)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    co_await loadPriceOiAnalysis(true, true);
    if (!mount || followUp)
        co_return;
    if (m_analysis && needsPriceOiFollowUp(m_analysis->sections))
        schedulePriceOiRefresh(true);
}

// ---- Changes made from the card ---------------------------------------------------------------

void PriceOiWidgetState::selectPriceOiSymbol(const QString &symbol)
{
    if (symbol.isEmpty() || symbol == m_symbol)
        return;
    m_symbol = symbol;
    notifyListeners();
    // By the time the linked source is told, m_symbol already holds the new coin, so a listener
    // reading it back finds the two in agreement.
    if (m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(symbol);
    savePriceOiPreferences();
    changeLoad();
}

void PriceOiWidgetState::selectPriceOiTimeframe(const QString &timeframe)
{
    if (timeframe.isEmpty() || timeframe == m_timeframe)
        return;
    // The ticker keeps its old timeframe until the load ends and schedulePriceOiRefresh() arms it
    // with this one.
    m_timeframe = timeframe;
    notifyListeners();
    savePriceOiPreferences();
    changeLoad();
}

void PriceOiWidgetState::selectPriceOiWindow(int hours)
{
    if (hours == m_windowHours)
        return;
    // Unlike the coin and the timeframe, the window is not overwritten by the reply.
    m_windowHours = hours;
    notifyListeners();
    savePriceOiPreferences();
    changeLoad();
}

void PriceOiWidgetState::selectPriceOiView(const QString &view)
{
    // Changes only what is shown of the held analysis, so no load is started.
    m_view = view;
    notifyListeners();
    savePriceOiPreferences();
}

void PriceOiWidgetState::togglePriceOiLegend()
{
    m_showLegend = !m_showLegend;
    notifyListeners();
    savePriceOiPreferences();
}

void PriceOiWidgetState::selectSummarySide(const QString &side)
{
    if (side == m_summarySide)
        return;
    // Kept for this instance only: it is not saved, and a new state starts on the bullish side.
    m_summarySide = side;
    notifyListeners();
}

void PriceOiWidgetState::openPriceOiRankedSymbol(const QString &symbol)
{
    // Compared before the assignment below, which would make the two equal.
    const bool changed = symbol != m_symbol;
    m_symbol = symbol;
    m_view = QString::fromLatin1(kPriceOiViewOverview);
    notifyListeners();
    if (m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(symbol);
    savePriceOiPreferences();
    // A new coin outdates a running load and is queued behind it. For the same coin this is a
    // plain reload, dropped if one is already running.
    if (changed)
        changeLoad();
    else
        requestLoad();
}

QString PriceOiWidgetState::timeZone() const { return m_services.session ? m_services.session->timezone() : QString(); }

} // namespace analytics
