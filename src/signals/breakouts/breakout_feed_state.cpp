#include "signals/breakouts/breakout_feed_state.h"

#include "auth/session_state.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "signals/signals_api.h"
#include "ui/async.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"

#include <QDebug>

namespace sig {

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
    m_mount.unmount();
    m_loads.next();
}

void BreakoutFeedState::setView(BreakoutFeedView view)
{
    const bool reload = view.refreshTick != m_view.refreshTick;
    m_view = std::move(view);
    notifyListeners();
    if (reload && m_mount.isMounted())
        ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
}

void BreakoutFeedState::start()
{
    m_filters.symbol = m_view.symbol.isEmpty() ? kAllFilter : m_view.symbol;
    if (m_view.timeframe && !m_view.timeframe->isEmpty())
        m_filters.timeframe = *m_view.timeframe;
    notifyListeners();
    ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
}

void BreakoutFeedState::setBreakoutFeedLoading(bool loading)
{
    if (!m_mount.isMounted() || m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
    if (m_view.onLoadingChanged)
        m_view.onLoadingChanged(loading);
}

QCoro::Task<void> BreakoutFeedState::loadBreakoutFeed()
{
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount)
        co_return;
    // Loads overlap on every filter change: only the newest applies its reply and ends the busy flag.
    const ui::Generation::Ticket ticket = m_loads.next();
    setBreakoutFeedLoading(true);
    if (m_session.token().isEmpty()) {
        setBreakoutFeedLoading(false);
        co_return;
    }
    ScannerBreakoutsQuery query;
    query.windowHours = m_filters.windowHours;
    query.symbol = m_filters.symbol;
    query.direction = m_filters.direction;
    query.minTimeframe = m_filters.timeframe;
    query.lifecycleStatus = m_filters.status;
    query.timezone = m_session.timezone();
    std::exception_ptr failure;
    json::Object reply;
    try {
        auto reading = m_api.fetchScannerBreakouts(std::move(query));
        reply = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mount || !ticket)
        co_return;
    if (failure) {
        const QString text = ui::failureText(failure);
        qDebug().noquote() << QStringLiteral("Error fetching breakout feed: ") + text;
        m_error = text;
        notifyListeners();
        setBreakoutFeedLoading(false);
        co_return;
    }
    const QStringList available = breakoutAvailableSymbols(reply);
    const bool reset = m_filters.symbol != kAllFilter && !available.contains(m_filters.symbol);
    m_reply = std::move(reply);
    m_symbols = available;
    m_error.reset();
    if (reset)
        m_filters.symbol = kAllFilter;
    ++m_replyRevision;
    notifyListeners();
    if (reset) {
        if (m_view.onSymbolChanged)
            m_view.onSymbolChanged(kAllFilter);
        saveBreakoutFeedPreferences();
        ui::startDetached(this, loadBreakoutFeed(), "Error loading the breakout feed: ");
    }
    // A load started just above owns the flag now.
    if (ticket)
        setBreakoutFeedLoading(false);
}

void BreakoutFeedState::applyReply(json::Object reply)
{
    m_symbols = breakoutAvailableSymbols(reply);
    m_reply = std::move(reply);
    m_error.reset();
    ++m_replyRevision;
    notifyListeners();
}

void BreakoutFeedState::saveBreakoutFeedPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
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
    m_filters.symbol = *symbol;
    notifyListeners();
    if (m_view.onSymbolChanged)
        m_view.onSymbolChanged(*symbol);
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
    if (m_view.onTimeframeChanged)
        m_view.onTimeframeChanged(*timeframe);
    saveAndLoad();
}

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

void BreakoutFeedState::selectBreakoutWindow(int hours)
{
    m_filters.windowHours = hours;
    notifyListeners();
    saveAndLoad();
}

} // namespace sig
