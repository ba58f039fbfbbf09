#pragma once
// A periodic timer over the injectable one-shot timer: it re-arms itself before each tick, so a
// test's clock drives it like any other wait.
#include "core/one_shot_timer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace timing {

class RepeatingTimer {
public:
    explicit RepeatingTimer(const TimerFactory &factory)
        : m_timer(factory ? factory() : makeQtOneShotTimer())
    {
    }

    void start(std::chrono::milliseconds period, std::function<void()> tick)
    {
        m_period = period;
        m_tick = std::move(tick);
        arm();
    }
    void cancel()
    {
        m_tick = nullptr;
        m_timer->cancel();
    }
    bool isActive() const { return m_timer->isActive(); }
    std::chrono::milliseconds period() const { return m_period; }

private:
    void arm()
    {
        m_timer->start(m_period, [this] {
            if (!m_tick)
                return;
            arm();
            // The tick may cancel the timer (or end its owner): take a copy first.
            auto tick = m_tick;
            tick();
        });
    }

    std::unique_ptr<OneShotTimer> m_timer;
    std::chrono::milliseconds m_period{0};
    std::function<void()> m_tick;
};

} // namespace timing
