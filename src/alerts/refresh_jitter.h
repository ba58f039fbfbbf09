#pragma once
// Spreads the periods of periodic refreshes so that many clients do not reach the backend at the
// same moment: a period becomes P x (1 + (2r - 1) x f) with r uniform in [0, 1) and f = 0.2, so
// 30 s lies in [24 s, 36 s) and 60 s in [48 s, 72 s). Each caller draws once when it schedules its
// timer and keeps that period for the timer's life. One instance (with one generator) serves the
// whole run; the application context owns it.
#include <chrono>
#include <functional>

namespace alerts {

class RefreshJitter {
public:
    // A uniformly distributed number in [0, 1).
    using UnitRandom = std::function<double()>;

    static constexpr double kDefaultFraction = 0.2;

    // Draws from a Mersenne twister seeded from the device's random source.
    RefreshJitter();
    // Draws from `random` (tests give a fixed sequence).
    explicit RefreshJitter(UnitRandom random);

    // A period that is not positive comes back unchanged; any other comes back spread, rounded to
    // the nearest microsecond (halves away from zero) and at least 1 µs. A fraction outside
    // [0, 0.9] is brought into that range.
    std::chrono::microseconds operator()(std::chrono::microseconds period, double fraction = kDefaultFraction);

private:
    UnitRandom m_random;
};

// The spread of one draw `r` (tests and callers that hold their own draw).
std::chrono::microseconds jitteredPeriod(std::chrono::microseconds period, double r, double fraction);

} // namespace alerts
