#pragma once
// Runs a pure parse of a reply body on a worker when the body is large, and hands the
// plain result back to the caller's thread. The parse must not throw.
#include "core/background_pool.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

namespace market {

template<typename R>
QCoro::Task<R> parseInBackground(QByteArray body, R (*parse)(const QByteArray &))
{
    if (body.size() < json::kBackgroundDecodeThreshold)
        co_return parse(body);
    // GCC 12: keep the future in a named local, never a lambda inside co_await.
    QFuture<R> future = QtConcurrent::run(core::backgroundPool(), parse, std::move(body));
    R out = co_await future;
    co_return out;
}

} // namespace market
