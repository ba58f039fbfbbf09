/*
 * Repeats a callback on a one-shot timer, with a fixed, jittered or boundary-aligned wait.
 * armBySchedule picks the wait, armIn notes its deadline and starts the timer, and fired arms the
 * next wait before it decides whether to run the callback. A pause either cancels the timer or
 * only holds back ticks, depending on stopWhilePaused. A stop lasts until restart or tickAfter;
 * the end of a pause does not undo it.
 */
#include "widget_kit/refresh_ticker.h"

#include "settings/app_activity_state.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <random>

namespace widget_kit {

namespace {

RefreshJitter::UnitRandom makeTickerTwisterSource()
{
    // Held by a shared pointer so that copies of the returned function continue one random
    // sequence instead of repeating it.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// Integer division cuts toward zero, so -1 / 5 is 0 where the floor is -1. Times before the anchor
// need the floor.
qint64 tickerFloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr qint64 kTickerDayMs = 24 * 3600 * 1000;
// 1970-01-05, the first Monday after the epoch.
constexpr qint64 kTickerFirstMondayMs = 4 * kTickerDayMs;

} // namespace

// ---- Jitter -------------------------------------------------------------------------------------

RefreshJitter::RefreshJitter() : m_random(makeTickerTwisterSource()) {}

RefreshJitter::RefreshJitter(UnitRandom random) : m_random(random ? std::move(random) : makeTickerTwisterSource()) {}

std::chrono::microseconds RefreshJitter::operator()(std::chrono::microseconds period, double fraction)
{
    if (period.count() <= 0)
        return period;
    return jitteredPeriod(period, m_random(), fraction);
}

std::chrono::milliseconds RefreshJitter::spreadMs(std::chrono::milliseconds period, double fraction)
{
    if (period.count() <= 0)
        return period;
    // The cast drops fractions of a millisecond, so 700 microseconds become 0; the minimum of 1 ms
    // keeps the wait from vanishing.
    const auto spread = std::chrono::duration_cast<std::chrono::milliseconds>((*this)(period, fraction));
    return std::max(spread, std::chrono::milliseconds(1));
}

std::chrono::microseconds jitteredPeriod(std::chrono::microseconds period, double r, double fraction)
{
    if (period.count() <= 0)
        return period;
    // The cap of 0.9 keeps the wait at a tenth of the period or more; a fraction that is not
    // finite means no jitter.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 0.9) : 0.0;
    const double unit = std::isfinite(r) ? std::clamp(r, 0.0, std::nextafter(1.0, 0.0)) : 0.5;
    // Maps the draw to a shift between -f and +f: for 10 s and a fraction of 0.2, a draw of 0.75
    // gives 11 s and a draw of 0 gives 8 s.
    const double spread = double(period.count()) * (1.0 + (2.0 * unit - 1.0) * f);
    // std::llround rounds halves away from zero.
    return std::chrono::microseconds(std::max<long long>(1, std::llround(spread)));
}

std::chrono::milliseconds delayToTimeframeBoundary(qint64 nowMs, std::chrono::milliseconds timeframe,
                                                   std::chrono::milliseconds offset)
{
    constexpr qint64 kLeast = 1000;
    const qint64 tf = timeframe.count();
    if (tf <= 0)
        return std::chrono::milliseconds(std::max<qint64>(kLeast, offset.count()));
    // Day 0 of the epoch was a Thursday, so weeks are counted from a Monday instead. Example: now
    // 125000, timeframe 60000 and offset 5000 give anchor 5000 and target 185000, a full timeframe
    // away because now lies exactly on a boundary.
    const qint64 anchor = (tf == 7 * kTickerDayMs ? kTickerFirstMondayMs : 0) + offset.count();
    // The first boundary-plus-offset strictly after now.
    const qint64 target = anchor + (tickerFloorDiv(nowMs - anchor, tf) + 1) * tf;
    // The one-second minimum wins over the boundary: a target 200 ms away is waited for 1000 ms.
    return std::chrono::milliseconds(std::max(kLeast, std::min(target - nowMs, tf)));
}

// ---- Ticker -------------------------------------------------------------------------------------

RefreshTicker::RefreshTicker(RefreshTickerSetup setup, QObject *parent)
    : QObject(parent),
      m_setup(std::move(setup)),
      m_timer(m_setup.timers ? m_setup.timers() : timing::makeQtOneShotTimer()),
      m_owner(parent),
      m_activity(m_setup.activity),
      m_hasOwner(parent != nullptr),
      m_hasWidget(m_setup.widget != nullptr)
{
    if (m_activity)
        connect(m_activity, &ui::Notifier::changed, this, &RefreshTicker::onActivityChanged);
    m_wasPaused = paused();
    // Drawn before the first arming, which reads it, and kept for later armings.
    if (m_setup.schedule.kind == RefreshSchedule::Kind::JitteredOnce)
        m_drawnPeriod = jitter().spreadMs(m_setup.schedule.period, m_setup.schedule.fraction);
    if (!(m_setup.stopWhilePaused && paused()))
        armBySchedule(now());
}

// The timer's callback holds a bare pointer to this object.
RefreshTicker::~RefreshTicker() { m_timer->cancel(); }

void RefreshTicker::stop()
{
    // Keeps onActivityChanged from arming the timer again after a pause.
    m_stopped = true;
    m_timer->cancel();
}

void RefreshTicker::restart()
{
    // Cleared even while paused, so that the end of the pause may arm the timer.
    m_stopped = false;
    if (m_setup.stopWhilePaused && paused()) {
        m_timer->cancel();  // armed again when the application comes back
        return;
    }
    armBySchedule(now());
}

void RefreshTicker::tickAfter(std::chrono::milliseconds delay)
{
    m_stopped = false;
    // The delay is not kept over a pause; the return uses resumeDelay or the schedule.
    if (m_setup.stopWhilePaused && paused()) {
        m_timer->cancel();
        return;
    }
    armIn(delay);
}

bool RefreshTicker::isActive() const { return m_timer->isActive(); }

std::chrono::milliseconds RefreshTicker::period() const
{
    return m_setup.schedule.kind == RefreshSchedule::Kind::JitteredOnce ? m_drawnPeriod : m_setup.schedule.period;
}

void RefreshTicker::armBySchedule(qint64 from)
{
    const RefreshSchedule &s = m_setup.schedule;
    std::chrono::milliseconds delay = s.period;
    switch (s.kind) {
    case RefreshSchedule::Kind::Fixed:
        break;
    case RefreshSchedule::Kind::JitteredOnce:
        delay = m_drawnPeriod;
        break;
    case RefreshSchedule::Kind::JitteredEachArming:
        delay = jitter().spreadMs(s.period, s.fraction);
        break;
    // Example: a one-minute wait aimed at 60000 that fires at 59990 next waits 10 + 60000 ms,
    // which lands on 120000.
    case RefreshSchedule::Kind::TimeframeBoundary:
        // From the instant the last wait aimed at, so that a timer that fires a little early does
        // not tick twice for one boundary.
        delay = std::chrono::milliseconds(std::max<qint64>(0, from - now())) + delayToTimeframeBoundary(from, s.period, s.offset);
        break;
    }
    armIn(delay);
}

void RefreshTicker::armIn(std::chrono::milliseconds delay)
{
    m_delay = std::max(delay, std::chrono::milliseconds(0));
    m_deadline = now() + m_delay.count();
    m_timer->start(m_delay, [this] { fired(); });
}

void RefreshTicker::fired()
{
    if (ownerGone()) {
        m_timer->cancel();
        return;
    }
    if (m_setup.stopWhilePaused && paused())
        return;  // armed again when the application comes back
    // Armed again before the tick: the tick may stop or restart the ticker, or end its owner.
    armBySchedule(std::max(now(), m_deadline));
    // The next wait is already running, so a tick held back here is skipped and not made up for.
    if (!tickAllowed())
        return;
    // Copied because the tick may destroy this ticker along with its setup; no member may be
    // touched after the call.
    const std::function<void()> tick = m_setup.onTick;
    if (tick)
        tick();
}

bool RefreshTicker::ownerGone() const
{
    // The flags tell an owner or widget that has gone from one that was never given.
    return (m_hasOwner && !m_owner) || (m_hasWidget && !m_setup.widget);
}

bool RefreshTicker::paused() const { return m_activity && m_activity->paused(); }

bool RefreshTicker::tickAllowed() const
{
    if (paused())
        return false;
    if (m_setup.dashboardVisible && !m_setup.dashboardVisible())
        return false;
    return !m_hasWidget || (m_setup.widget && m_setup.widget->isVisible());
}

void RefreshTicker::onActivityChanged()
{
    const bool nowPaused = paused();
    // Only a real flip counts, so a repeated notice does not restart a running wait.
    if (nowPaused == m_wasPaused)
        return;
    m_wasPaused = nowPaused;
    if (nowPaused) {
        if (m_setup.stopWhilePaused)
            m_timer->cancel();
        return;
    }
    if (m_stopped)
        return;
    // Applies in both pause modes. Without it, a ticker that was not cancelled simply keeps its
    // wait.
    if (m_setup.resumeDelay)
        armIn(*m_setup.resumeDelay);
    else if (m_setup.stopWhilePaused)
        armBySchedule(now());
}

qint64 RefreshTicker::now() const
{
    return m_setup.clock ? m_setup.clock() : QDateTime::currentMSecsSinceEpoch();
}

RefreshJitter &RefreshTicker::jitter()
{
    if (m_setup.jitter)
        return *m_setup.jitter;
    // Made on first need and then kept, so later draws continue the same sequence.
    if (!m_ownJitter)
        m_ownJitter = std::make_unique<RefreshJitter>();
    return *m_ownJitter;
}

} // namespace widget_kit
