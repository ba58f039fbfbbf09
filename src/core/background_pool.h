#pragma once
// The worker pool for decoding replies and heavy pure computations. Never Qt's global pool: the
// raster paint engine waits on that one for large translucent fills, so work queued there would
// stall painting.
class QThreadPool;

namespace core {

QThreadPool *backgroundPool();

} // namespace core
