#pragma once
// The time source of the market-data objects: milliseconds since the epoch, replaceable in tests.
#include <QDateTime>

#include <functional>

namespace market {

using Clock = std::function<qint64()>;

inline qint64 systemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace market
