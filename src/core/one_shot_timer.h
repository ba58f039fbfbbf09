#pragma once
// A one-shot timer behind an interface, so that objects that wait can be driven by a test's clock.
#include <chrono>
#include <functional>
#include <memory>

namespace timing {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Replaces any pending wait: `fired` runs once after `delay` unless cancelled first.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fired) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// A timer on the Qt event loop of the calling thread.
std::unique_ptr<OneShotTimer> makeQtOneShotTimer();

// Makes the one-shot timers of an object that waits (empty: timers on the Qt event loop).
using TimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

} // namespace timing
