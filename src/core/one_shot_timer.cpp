/*
 * Implements the one-shot timer interface over a single-shot QTimer, with at most one callback
 * connected at a time.
 */
#include "core/one_shot_timer.h"

#include <QTimer>

namespace timing {
namespace {

class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> fired) override
    {
        // Drops the earlier callback first; otherwise a restart would leave both connected, and
        // one timeout would run both.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, [fired = std::move(fired)]() { fired(); });
        m_timer.start(delay);
    }
    void cancel() override
    {
        m_timer.stop();
        m_timer.disconnect();
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<OneShotTimer> makeQtOneShotTimer() { return std::make_unique<QtOneShotTimer>(); }

} // namespace timing
