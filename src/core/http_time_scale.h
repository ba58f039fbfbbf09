#pragma once
// One factor for every total time limit of the HTTP layer, so that a test of a timeout waits a
// fraction of the real limit. It is 1 unless a test sets it, and only builds with test hooks
// read it: elsewhere setting it does nothing and the shipped limits always hold.
namespace net {

void setTestTimeLimitScale(double scale);
double testTimeLimitScale();

} // namespace net
