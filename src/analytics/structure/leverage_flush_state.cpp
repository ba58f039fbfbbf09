/*
 * Keeps the panel's last reply, error and loading flag up to date and notifies listeners when they
 * change. Visible loads come from the first show, the dashboard's tick and the refresh button;
 * silent ones come from a ticker that exists only while the application is not paused. All of them
 * go through load(), where a ticket lets only the newest one write its result.
 */
#include "analytics/structure/leverage_flush_state.h"

#include "analytics/structure/leverage_flush_api.h"
#include "auth/session_state.h"
#include "settings/app_activity_state.h"
#include "ui/async.h"
#include "widget_kit/refresh_ticker.h"

#include <chrono>

namespace analytics {

LeverageFlushState::LeverageFlushState(LeverageFlushServices services, QWidget *view, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services)), m_view(view)
{
}

LeverageFlushState::~LeverageFlushState() = default;

// The fallback is static because a reference is returned; a local string would be gone by then.
const QString &LeverageFlushState::timeZone() const
{
    static const QString utc = QStringLiteral("UTC");
    return m_services.session ? m_services.session->timezone() : utc;
}

void LeverageFlushState::start()
{
    if (m_started)
        return;
    m_started = true;
    reload(false);
    if (m_services.activity)
        connect(m_services.activity, &ui::Notifier::changed, this, &LeverageFlushState::onActivityChanged);
    schedule();
}

// Before start() the tick is only stored, since the first load is still to come.
void LeverageFlushState::setRefreshTick(int tick)
{
    if (tick == m_refreshTick)
        return;
    m_refreshTick = tick;
    if (m_started)
        reload(false);
}

void LeverageFlushState::reload(bool silent)
{
    ui::startDetached(this, load(silent), "Unable to load BTC leverage flush: ");
}

void LeverageFlushState::schedule()
{
    delete m_ticker;
    m_ticker = nullptr;
    if (m_services.activity && m_services.activity->paused())
        return;
    widget_kit::RefreshTickerSetup setup;
    // A new ticker per arming: its period is drawn once, so every resume draws anew.
    setup.schedule = widget_kit::RefreshSchedule::jitteredOnce(std::chrono::milliseconds(kLeverageFlushPeriodMs));
    setup.onTick = [this] { reload(true); };
    setup.activity = m_services.activity;
    setup.dashboardVisible = m_services.dashboardVisible;
    setup.widget = m_view;
    setup.jitter = m_services.jitter;
    setup.timers = m_services.timers;
    setup.clock = m_services.clock;
    m_ticker = new widget_kit::RefreshTicker(std::move(setup), this);
}

// A null ticker means "not armed". An activity change that leaves the application running keeps
// the existing ticker and so its drawn period.
void LeverageFlushState::onActivityChanged()
{
    if (m_services.activity->paused()) {
        delete m_ticker;
        m_ticker = nullptr;
    } else if (!m_ticker) {
        schedule();
    }
}

QCoro::Task<void> LeverageFlushState::load(bool silent)
{
    if (!m_services.session || !m_services.session->hasToken() || !m_services.client)
        co_return;
    // A later load makes this one stale: its reply then changes nothing, not even `loading`.
    const ui::Generation::Ticket ticket = m_loads.next();
    // Loading is true from construction, so the first load sends no notification here; the panel
    // already shows its ring.
    if (!silent && !m_loading) {
        m_loading = true;
        notifyListeners();
    }
    try {
        json::Object reply = co_await fetchLeverageFlush(*m_services.client);
        if (!ticket.isCurrent())
            co_return;
        // Read inside the try, so a failure here is handled like a failed request and the earlier
        // data stays.
        m_data = readLeverageFlushReply(reply);
        m_error = nullptr;
        m_loading = false;
    } catch (...) {
        if (!ticket.isCurrent())
            co_return;
        // A failed silent refresh is dropped when there are figures to show; without any, it is
        // recorded.
        if (!(silent && m_data))
            m_error = std::current_exception();
        // Cleared by silent loads too, because one may have overtaken a visible load, which then
        // returns without touching the flag.
        m_loading = false;
    }
    notifyListeners();
}

} // namespace analytics
