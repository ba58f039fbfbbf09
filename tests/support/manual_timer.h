#pragma once
// A one-shot timer on a clock the test moves by hand.
#include "core/one_shot_timer.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class ManualTimer : public timing::OneShotTimer {
public:
    // `now` is the test's clock in milliseconds; advanceTo() moves it.
    explicit ManualTimer(qint64 *now) : m_now(now) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fired) override
    {
        m_deadline = *m_now + delay.count();
        m_fired = std::move(fired);
    }
    void cancel() override { m_fired = nullptr; }
    bool isActive() const override { return bool(m_fired); }
    qint64 deadline() const { return m_deadline; }
    // Moves the clock to `t` and fires the pending wait when it is due.
    void advanceTo(qint64 t)
    {
        *m_now = t;
        if (m_fired && t >= m_deadline) {
            auto f = std::move(m_fired);
            m_fired = nullptr;
            f();
        }
    }

private:
    qint64 *m_now;
    qint64 m_deadline = 0;
    std::function<void()> m_fired;
};

} // namespace testsupport

namespace testsupport {

// A clock the test moves by hand, with any number of one-shot timers on it: advance() fires
// every wait that falls due, in the order of their deadlines.
class ManualClock {
public:
    qint64 now = 0;

    std::unique_ptr<timing::OneShotTimer> makeTimer()
    {
        auto timer = std::make_unique<Timer>(this);
        return timer;
    }
    // Moves the clock forward by `ms`, firing what falls due on the way.
    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *t : m_timers) {
                if (t->m_fired && t->m_deadline <= end && (!next || t->m_deadline < next->m_deadline))
                    next = t;
            }
            if (!next)
                break;
            now = std::max(now, next->m_deadline);
            auto f = std::move(next->m_fired);
            next->m_fired = nullptr;
            f();
        }
        now = end;
    }
    int pending() const
    {
        int n = 0;
        for (const Timer *t : m_timers)
            n += t->m_fired ? 1 : 0;
        return n;
    }

private:
    class Timer : public timing::OneShotTimer {
    public:
        explicit Timer(ManualClock *clock) : m_clock(clock) { m_clock->m_timers.push_back(this); }
        ~Timer() override { std::erase(m_clock->m_timers, this); }
        void start(std::chrono::milliseconds delay, std::function<void()> fired) override
        {
            m_deadline = m_clock->now + delay.count();
            m_fired = std::move(fired);
        }
        void cancel() override { m_fired = nullptr; }
        bool isActive() const override { return bool(m_fired); }
        ManualClock *m_clock;
        qint64 m_deadline = 0;
        std::function<void()> m_fired;
    };
    friend class Timer;
    std::vector<Timer *> m_timers;
};

} // namespace testsupport
