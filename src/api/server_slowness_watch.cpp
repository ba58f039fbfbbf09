/*
 * Runs a repeating timer whose ticks await the supplied probe and then either end the watch or let
 * it go on. The start time doubles as the running flag, and a run counter lets a probe that
 * outlives its run be recognised and ignored.
 */
#include "api/server_slowness_watch.h"

#include "ui/async.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace api {

ServerSlownessWatch::ServerSlownessWatch(Probe probe, std::function<void()> onUnhealthy, Settings settings,
                                         QObject *parent)
    : QObject(parent), m_probe(std::move(probe)), m_onUnhealthy(std::move(onUnhealthy)), m_settings(std::move(settings))
{
}

ServerSlownessWatch::~ServerSlownessWatch() = default;

qint64 ServerSlownessWatch::now() const
{
    return m_settings.clock ? m_settings.clock() : QDateTime::currentMSecsSinceEpoch();
}

void ServerSlownessWatch::startServerSlownessWatch()
{
    if (m_startedAt)
        return;
    m_startedAt = now();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_settings.interval);
    connect(m_timer, &QTimer::timeout, this,
            [this] { ui::startDetached(this, checkServerSlowness(), "Server slowness check failed: "); });
    m_timer->start();
}

void ServerSlownessWatch::stopServerSlownessWatch()
{
    delete m_timer;
    m_timer = nullptr;
    m_startedAt.reset();
    ++m_run;
}

QCoro::Task<void> ServerSlownessWatch::checkServerSlowness()
{
    if (m_busy || !m_startedAt)
        co_return;
    m_busy = true;
    const quint64 run = m_run;
    QPointer<ServerSlownessWatch> self(this);
    bool healthy = false;
    try {
        healthy = co_await m_probe();
    } catch (const std::exception &) {
        healthy = false;  // a failed probe counts as unhealthy
    }
    if (!self)
        co_return;
    // Cleared before the stale check; otherwise a probe from a stopped run would block every later
    // one.
    m_busy = false;
    if (run != m_run || !m_startedAt)
        co_return;  // stopped meanwhile
    if (healthy) {
        stopServerSlownessWatch();
        co_return;
    }
    // With the defaults, an unhealthy answer at 25 seconds keeps watching and one at 30 seconds or
    // later reports.
    if (now() - *m_startedAt >= m_settings.window.count()) {
        // Stopped first, so the callback may start a new watch.
        stopServerSlownessWatch();
        if (m_onUnhealthy)
            m_onUnhealthy();
    }
}

} // namespace api
