/*
 * Scales a refresh period by a random factor around 1, with one shared generator supplying the
 * draws and a pure function doing the arithmetic.
 */
#include "alerts/refresh_jitter.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace alerts {

namespace {

RefreshJitter::UnitRandom makeTwisterSource()
{
    // std::function needs a copyable callable, so the engine sits behind a shared_ptr; copies
    // continue one sequence.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

} // namespace

RefreshJitter::RefreshJitter() : m_random(makeTwisterSource()) {}

RefreshJitter::RefreshJitter(UnitRandom random) : m_random(random ? std::move(random) : makeTwisterSource()) {}

std::chrono::microseconds RefreshJitter::operator()(std::chrono::microseconds period, double fraction)
{
    // Returning here uses up no draw.
    if (period.count() <= 0)
        return period;
    return jitteredPeriod(period, m_random(), fraction);
}

std::chrono::microseconds jitteredPeriod(std::chrono::microseconds period, double r, double fraction)
{
    if (period.count() <= 0)
        return period;
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 0.9) : 0.0;
    // With f = 0.2, r = 0.25 turns 30 s into 27 s; a non-finite r counts as 0.5, leaving the
    // period unchanged.
    const double unit = std::isfinite(r) ? std::clamp(r, 0.0, std::nextafter(1.0, 0.0)) : 0.5;
    const double spread = double(period.count()) * (1.0 + (2.0 * unit - 1.0) * f);
    // std::llround rounds halves away from zero.
    return std::chrono::microseconds(std::max<long long>(1, std::llround(spread)));
}

} // namespace alerts
