#pragma once
// Async written one way.
// - A task that nobody awaits (started by a timer, a signal or a click) goes through
//   startDetached(context, task, "Fixed English prefix: "): what escapes it is printed, and its
//   continuation runs only while the context object lives.
// - A wait for a signal with a time limit is QCoro's `co_await qCoro(obj, &Class::signal, limit)`,
//   which gives an empty optional on time-out; endsWithin() waits for a task that way.
// - A reply that may have gone stale is checked with a Generation ticket (ui/generation.h) taken
//   before the await.
// - A plain call is awaited directly (`co_await f(args)`); a named local only where the GCC 12
//   trap bites (a lambda inside the co_await expression).
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {

inline void printTaskFailure(const char *prefix, const char *what)
{
    qDebug().noquote() << QString::fromUtf8(prefix) + QString::fromUtf8(what);
}

template<typename T, typename Then>
QCoro::Task<void> runDetached(QPointer<QObject> context, bool bound, QCoro::Task<T> task, const char *prefix, Then then)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (!bound || context)
                then();
        } else {
            T value = co_await std::move(task);
            if (!bound || context)
                then(std::move(value));
        }
    } catch (const std::exception &e) {
        printTaskFailure(prefix, e.what());
    } catch (...) {
        printTaskFailure(prefix, "unknown failure");
    }
}

// The signal endsWithin() waits for.
class TaskEnd : public Notifier {
public:
    void fire() { notifyListeners(); }
};

inline QCoro::Task<void> runToEnd(QPointer<TaskEnd> end, std::shared_ptr<bool> ended, QCoro::Task<void> task,
                                  const char *prefix)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        printTaskFailure(prefix, e.what());
    } catch (...) {
        printTaskFailure(prefix, "unknown failure");
    }
    *ended = true;
    if (end)
        end->fire();
}

} // namespace detail

// A continuation that does nothing.
struct NoContinuation {
    template<typename... Args>
    void operator()(Args &&...) const {}
};

// Runs `task` to its end without anyone awaiting it (a task starts at once, so it is already
// running). A failure that escapes it is printed as `failurePrefix` followed by its text (the
// prefix is a fixed English text such as "Sign-out failed: "). `then` gets the result only while
// `context` still exists; once the context is gone the continuation is dropped (a null context
// binds to nothing: `then` always runs).
template<typename T, typename Then = NoContinuation>
void startDetached(QObject *context, QCoro::Task<T> task, const char *failurePrefix, Then then = {})
{
    detail::runDetached<T, Then>(QPointer<QObject>(context), context != nullptr, std::move(task), failurePrefix,
                                 std::move(then));
}

// Starts `task` detached (failures printed with `failurePrefix`) and waits at most `limit` for it:
// true when it ended in time, whatever its outcome; false when the limit came first (it then goes
// on alone).
inline QCoro::Task<bool> endsWithin(QCoro::Task<void> task, std::chrono::milliseconds limit, const char *failurePrefix)
{
    detail::TaskEnd end;
    auto ended = std::make_shared<bool>(false);
    detail::runToEnd(QPointer<detail::TaskEnd>(&end), ended, std::move(task), failurePrefix);
    if (*ended)
        co_return true;
    const auto signalled = co_await qCoro(&end, &Notifier::changed, limit);
    co_return signalled.has_value();
}

} // namespace ui
