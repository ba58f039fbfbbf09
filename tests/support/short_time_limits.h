#pragma once
// While it lives, every HTTP request that starts gets a fraction of its total time limit (builds
// with test hooks): for a test that waits for a request to time out. The limit's rule is the same;
// only the wait is shorter. Keep it to the request that is meant to time out: a request started
// meanwhile on a busy machine could run out of its shortened limit too.
#include "core/http_time_scale.h"

namespace testsupport {

class ShortTimeLimits {
public:
    explicit ShortTimeLimits(double scale = 0.05) : m_before(net::testTimeLimitScale()) { net::setTestTimeLimitScale(scale); }
    ~ShortTimeLimits() { net::setTestTimeLimitScale(m_before); }
    ShortTimeLimits(const ShortTimeLimits &) = delete;
    ShortTimeLimits &operator=(const ShortTimeLimits &) = delete;

private:
    double m_before;
};

} // namespace testsupport
