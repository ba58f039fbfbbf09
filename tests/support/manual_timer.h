#pragma once
// A one-shot timer on a clock the test moves by hand.
#include "core/one_shot_timer.h"

#include <QtGlobal>

#include <functional>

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
