/*
 * Loads the recorded setups of the chosen window and keeps the last reply for the view, which
 * redraws on each notification. A load drops the old rows first, so neither rows nor a failure
 * means loading; it ends in applySmcSetupsReply or the failed flag.
 */
#include "signals/smc/smc_setup_list_state.h"

#include "signals/signals_api.h"

namespace sig {

SmcSetupListState::SmcSetupListState(SignalsApi &api, TimezoneSource timezone, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_timezone(std::move(timezone))
{
}

SmcSetupListState::~SmcSetupListState()
{
    *m_alive = false;
}

std::vector<SmcSetup> SmcSetupListState::setupsOf(const QString &direction) const
{
    std::vector<SmcSetup> out;
    if (!m_setups)
        return out;
    for (const SmcSetup &setup : *m_setups) {
        if (setup.direction == direction)
            out.push_back(setup);
    }
    return out;
}

QCoro::Task<void> SmcSetupListState::load()
{
    if (m_api.bearerToken().isEmpty())
        co_return;
    m_setups.reset();
    m_failed = false;
    notifyListeners();
    // The coroutine holds its own reference to the flag, so after the await it can tell that the
    // state was destroyed without touching any member.
    const std::shared_ptr<bool> alive = m_alive;
    const QString zone = m_timezone ? m_timezone() : QString();
    try {
        json::Object reply = co_await m_api.fetchSmcSetups(zone, m_windowDays);
        if (!*alive)
            co_return;
        applySmcSetupsReply(readSmcSetupListReply(reply));
        co_return;
    } catch (...) {
    }
    if (!*alive)
        co_return;
    m_failed = true;
    notifyListeners();
}

QCoro::Task<void> SmcSetupListState::chooseWindow(int days)
{
    // Listeners learn the new window here, because load returns without notifying when there is no
    // token.
    m_windowDays = days;
    notifyListeners();
    co_await load();
}

void SmcSetupListState::setSide(const QString &side)
{
    if (m_side == side)
        return;
    m_side = side;
    notifyListeners();
}

void SmcSetupListState::applySmcSetupsReply(SmcSetupList reply)
{
    m_companyScope = reply.companyScope;
    m_timeframe = reply.timeframe;
    m_setups = std::move(reply.setups);
    notifyListeners();
}

} // namespace sig
