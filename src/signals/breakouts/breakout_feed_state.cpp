/*
 * Keeps the breakout feed's filters in step with the page, the stored settings and the server.
 * start() fills the filters from the page and the preferences and runs the first load; later
 * changes come through setView() or the select methods. Each load copies the filters into a query,
 * and its reply goes through acceptReply(), which may change the coin and load again. Filters are
 * always set before listeners or page callbacks run, so code called back sees the new values.
 */
#include "signals/breakouts/breakout_feed_state.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "signals/signals_api.h"
#include "ui/async.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"

#include <QDebug>

#include <stdexcept>

namespace sig {

// The api and the session are kept by reference and must outlive this object. Nothing is loaded
// before start().
BreakoutFeedState::BreakoutFeedState(SignalsApi &api, auth::SessionState &session, BreakoutFeedView view, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session), m_view(std::move(view))
{
}

BreakoutFeedState::~BreakoutFeedState()
{
    dispose();
}

void BreakoutFeedState::dispose()
{
    m_life.dispose();
}

void BreakoutFeedState::setView(BreakoutFeedView view)
{
    // Compared before m_view is replaced; afterwards the old tick would be gone.
    const bool tick = view.refreshTick != m_view.refreshTick;
    m_view = std::move(view);
    notifyListeners();
    // Before start() the new view is just kept, and start() reads it from m_view.
    if (!m_life.isMounted() || !m_life.started())
        return;
    // The page's coin and minimum timeframe win over the feed's own; each change is saved and
    // loaded once, and a new tick loads as well (both: two loads, the newer applies).
    const QString symbol = m_view.symbol.isEmpty() ? kAllFilter : m_view.symbol;
    // Compared with the filter and not with the previous view. When the page hands back a coin it
    // was just told through onSymbolChanged, the filter already holds it and no second load
    // starts.
    const bool newSymbol = symbol != m_filters.symbol;
    if (newSymbol)
        m_filters.symbol = symbol;
    // A missing or empty timeframe leaves the current one in place, whereas an empty coin means
    // "ALL".
    const bool newTimeframe = m_view.timeframe && !m_view.timeframe->isEmpty() && *m_view.timeframe != m_filters.timeframe;
    if (newTimeframe)
        m_filters.timeframe = *m_view.timeframe;
    if (newSymbol || newTimeframe)
        saveAndLoad();
    if (tick)
        ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
}

void BreakoutFeedState::start()
{
    if (!m_life.start())
        return;
    m_filters.symbol = m_view.symbol.isEmpty() ? kAllFilter : m_view.symbol;
    if (m_view.timeframe && !m_view.timeframe->isEmpty())
        m_filters.timeframe = *m_view.timeframe;
    // Must come before the load, which copies the filters into its query when it starts.
    loadBreakoutFeedPreferences();
    notifyListeners();
    ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
}

void BreakoutFeedState::loadBreakoutFeedPreferences()
{
    // The stored coin is never read: the coin is the page's.
    const platform::PreferenceStore &prefs = platform::preferences();
    enum class Type { Int, Text, Bool };
    // A setting that was never stored gives no value and leaves the filter as it is; one of the
    // wrong type throws and ends the reading. If the status were stored as a bool, window,
    // direction and timeframe would already be applied, and status and legend would stay
    // unchanged.
    const auto read = [&prefs, this](const char *name, Type type) -> std::optional<json::Value> {
        std::optional<json::Value> value = prefs.value(widget_kit::userScopedPrefKey(m_session, QString::fromLatin1(name)));
        if (!value)
            return value;
        // A JSON integer may be held as signed or unsigned, so both pass. A floating-point value
        // doesn't, even a whole one such as 24.0.
        const bool fits = type == Type::Int    ? value->is_int64() || value->is_uint64()
                          : type == Type::Text ? value->is_string()
                                               : value->is_bool();
        if (!fits)
            throw std::runtime_error(std::string(name) + " holds a value of another type");
        return value;
    };
    try {
        if (const auto window = read(breakout_pref::kWindow, Type::Int))
            m_filters.windowHours = int(json::coerceInt(*window).value_or(24));
        if (const auto direction = read(breakout_pref::kDirection, Type::Text))
            m_filters.direction = json::textOf(&*direction).value_or(kAllFilter);
        // With a timeframe from the page the stored one isn't even read, so a wrong type there
        // can't stop the status and legend from being read.
        if (!(m_view.timeframe && !m_view.timeframe->isEmpty()))
            if (const auto timeframe = read(breakout_pref::kTimeframe, Type::Text))
                m_filters.timeframe = json::textOf(&*timeframe).value_or(QStringLiteral("15m"));
        if (const auto status = read(breakout_pref::kStatus, Type::Text))
            m_filters.status = json::textOf(&*status).value_or(kAllFilter);
        if (const auto legend = read(breakout_pref::kLegend, Type::Bool))
            m_showLegend = legend->as_bool();
    } catch (const std::exception &error) {
        // What was read before the failure stays; the rest keeps its defaults.
        qDebug().noquote() << QStringLiteral("Error loading Breakout Feed preferences: ") + QString::fromUtf8(error.what());
    }
}

// When setWhileMounted() returns false, neither the listeners nor the page hear of it.
void BreakoutFeedState::setBreakoutFeedLoading(bool loading)
{
    if (!m_life.setWhileMounted(m_loading, loading))
        return;
    notifyListeners();
    if (m_view.onLoadingChanged)
        m_view.onLoadingChanged(loading);
}

QCoro::Task<void> BreakoutFeedState::loadBreakoutFeed()
{
    // Loads overlap on every filter change: only the newest applies its reply and ends the busy flag.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    // Tied to this load's ticket and moved into whichever path finishes the load, so the flag
    // isn't dropped when this function returns its task.
    ui::BusyScope busy(ticket, [this](bool on) { setBreakoutFeedLoading(on); });
    // Without a session token no request is made, and the last reply and error stay as they are.
    if (m_session.token().isEmpty())
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    ScannerBreakoutsQuery query;
    query.windowHours = m_filters.windowHours;
    query.symbol = m_filters.symbol;
    query.direction = m_filters.direction;
    query.minTimeframe = m_filters.timeframe;
    query.lifecycleStatus = m_filters.status;
    query.timezone = m_session.timezone();
    // The query is captured by value, so a filter changed during the request affects only the next
    // load.
    return ui::runLoad(
        std::move(busy), ticket, "Error fetching breakout feed: ", [this, query] { return m_api.fetchScannerBreakouts(query); },
        [this](json::Object reply) { acceptReply(readBreakoutFeedReply(reply)); },
        [this](const std::exception &failure) {
            // The last good reply and its symbols are kept, so they stay available beside the
            // error.
            m_error = QString::fromUtf8(failure.what());
            notifyListeners();
        });
}

void BreakoutFeedState::acceptReply(BreakoutFeedReply reply)
{
    // Copied first, because the reply is moved away below and the list is still needed.
    const QStringList available = reply.availableSymbols;
    // With "AAA" chosen and a reply that lists only "BBB", the reply is still shown, the filter
    // becomes "ALL" and a second load follows. "ALL" is exempt from the test, so that load's reply
    // can't trigger another reset.
    const bool reset = m_filters.symbol != kAllFilter && !available.contains(m_filters.symbol);
    m_reply = std::move(reply);
    m_symbols = available;
    m_error.reset();
    if (reset)
        m_filters.symbol = kAllFilter;
    // Raised before the notification, so listeners that compare revisions see the new one.
    ++m_replyRevision;
    notifyListeners();
    if (reset) {
        // The load started here owns the busy flag from now on.
        if (m_view.onSymbolChanged)
            m_view.onSymbolChanged(kAllFilter);
        saveBreakoutFeedPreferences();
        ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
    }
}

// Unlike acceptReply(), it doesn't check the chosen coin against the reply, so it never saves
// settings or starts a load.
void BreakoutFeedState::applyReply(BreakoutFeedReply reply)
{
    m_symbols = reply.availableSymbols;
    m_reply = std::move(reply);
    m_error.reset();
    ++m_replyRevision;
    notifyListeners();
}

void BreakoutFeedState::saveBreakoutFeedPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
    // Has to build keys just as loadBreakoutFeedPreferences() does, or the saved settings wouldn't
    // be found again.
    auto key = [this](const char *name) { return widget_kit::userScopedPrefKey(m_session, QString::fromLatin1(name)); };
    prefs.setInt(key(breakout_pref::kWindow), m_filters.windowHours);
    prefs.setString(key(breakout_pref::kSymbol), m_filters.symbol);
    prefs.setString(key(breakout_pref::kDirection), m_filters.direction);
    prefs.setString(key(breakout_pref::kTimeframe), m_filters.timeframe);
    prefs.setString(key(breakout_pref::kStatus), m_filters.status);
    prefs.setBool(key(breakout_pref::kLegend), m_showLegend);
}

void BreakoutFeedState::saveAndLoad()
{
    saveBreakoutFeedPreferences();
    ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
}

void BreakoutFeedState::selectBreakoutSymbol(const std::optional<QString> &symbol)
{
    if (!symbol || *symbol == m_filters.symbol)
        return;
    // Set before the callbacks: if the page answers with setView() at once, the coin is no longer
    // new there and is loaded once.
    m_filters.symbol = *symbol;
    notifyListeners();
    if (m_view.onSymbolChanged)
        m_view.onSymbolChanged(*symbol);
    // "ALL" is a filter value and not a coin, so it leaves the linked coin alone.
    if (m_view.linkedCoin && *symbol != kAllFilter)
        m_view.linkedCoin->setLinkedCoin(*symbol);
    saveAndLoad();
}

void BreakoutFeedState::selectBreakoutTimeframe(const std::optional<QString> &timeframe)
{
    if (!timeframe || *timeframe == m_filters.timeframe)
        return;
    m_filters.timeframe = *timeframe;
    notifyListeners();
    // The page has to learn of the choice because its own timeframe wins: one still holding the
    // old value would put it back at the next setView().
    if (m_view.onTimeframeChanged)
        m_view.onTimeframeChanged(*timeframe);
    saveAndLoad();
}

// Direction and status have no page callback, as setView() never touches them. No value, or the
// current one, changes nothing and starts no load.
void BreakoutFeedState::selectBreakoutDirection(const std::optional<QString> &direction)
{
    if (!direction || *direction == m_filters.direction)
        return;
    m_filters.direction = *direction;
    notifyListeners();
    saveAndLoad();
}

void BreakoutFeedState::selectBreakoutStatus(const std::optional<QString> &status)
{
    if (!status || *status == m_filters.status)
        return;
    m_filters.status = *status;
    notifyListeners();
    saveAndLoad();
}

// Has no test for an unchanged value, so choosing the current window again saves and reloads.
void BreakoutFeedState::selectBreakoutWindow(int hours)
{
    m_filters.windowHours = hours;
    notifyListeners();
    saveAndLoad();
}

} // namespace sig
