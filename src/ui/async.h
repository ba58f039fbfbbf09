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
// - Tasks that run side by side are awaited together with awaitAll().
// - A single-flight flag (`busy`, `loading`, `refreshing`) is held by a BusyScope made before the
//   first await, so it is cleared on every way out.
// - A state object's load is runLoad(): its busy flag, its ticket and its failure report in one place.
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

// The text of a caught failure: its what(), or "unknown error" for one that is no std::exception.
inline QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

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

// Awaits tasks that already run side by side (a task starts at once), each to its end; the first
// failure passes on once all of them have ended, so none is left running unobserved.
inline QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    std::exception_ptr failure;
    for (QCoro::Task<void> &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Holds a single-flight flag while it lives: the flag is set when the scope is made (before the
// first await) and cleared when it ends, whichever way the task leaves. A task can outlive the
// object holding the flag, so the flag is cleared only while that object is still there (or, with
// a ticket, only while the run it belongs to is current: a stop or a new start already reset it).
class BusyScope {
public:
    // `flag` belongs to `owner`.
    BusyScope(const QObject *owner, bool &flag)
        : BusyScope(owner, [&flag](bool on) { flag = on; })
    {
    }
    // A flag whose change notifies: `set(true)` now and `set(false)` at the end, while `owner` lives.
    BusyScope(const QObject *owner, std::function<void(bool)> set)
        : m_set(std::move(set)), m_alive([owner = QPointer<QObject>(const_cast<QObject *>(owner))] { return !owner.isNull(); })
    {
        m_set(true);
    }
    // `flag` belongs to the run of `run`.
    BusyScope(Generation::Ticket run, bool &flag)
        : BusyScope(std::move(run), [&flag](bool on) { flag = on; })
    {
    }
    // A flag whose change notifies, belonging to the run of `run` (a newer load that holds it now,
    // or the dispose of its owner, leaves it as it is).
    BusyScope(Generation::Ticket run, std::function<void(bool)> set)
        : m_set(std::move(set)), m_alive([run = std::move(run)] { return run.isCurrent(); })
    {
        m_set(true);
    }
    // `flag` outlives every task that holds it.
    explicit BusyScope(bool &flag) : m_set([&flag](bool on) { flag = on; })
    {
        m_set(true);
    }
    BusyScope(BusyScope &&other) noexcept
        : m_set(std::exchange(other.m_set, nullptr)), m_alive(std::exchange(other.m_alive, nullptr))
    {
    }
    BusyScope &operator=(BusyScope &&) = delete;
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    ~BusyScope() { release(); }

    // Clears the flag now instead of at the end (once).
    void release()
    {
        auto set = std::exchange(m_set, nullptr);
        if (set && (!m_alive || m_alive()))
            set(false);
    }

    // Nothing while `flag` is set; otherwise a scope that holds it.
    static std::optional<BusyScope> tryHold(const QObject *owner, bool &flag)
    {
        if (flag)
            return std::nullopt;
        return std::optional<BusyScope>(std::in_place, owner, flag);
    }

private:
    std::function<void(bool)> m_set;
    std::function<bool()> m_alive;  // empty: always there
};

// What a load does with a failure besides printing it: nothing.
struct NoFailureHandler {
    void operator()(const std::exception &) const {}
};

// One load of a state object, written once. `busy` is held until the load ends (released before
// whoever awaits the load goes on); `fetch()` (a call giving a task) is started only while `ticket`
// is current, and its result goes to `apply` only while the ticket still is (the owner was not
// disposed, destroyed or asked again meanwhile). A failure of the fetch or of `apply` is printed as
// `failurePrefix` followed by its text (a fixed English text such as "Error loading market
// history: ") and then, while the ticket is current, handed to `failed`, which shows or records what
// the feature does on a failure (inside the handler: std::current_exception() is that failure).
template<typename Fetch, typename Apply, typename Failed = NoFailureHandler>
QCoro::Task<void> runLoad(BusyScope busy, Generation::Ticket ticket, const char *failurePrefix, Fetch fetch, Apply apply,
                          Failed failed = {})
{
    if (ticket) {
        try {
            auto loading = fetch();
            using Result = typename decltype(loading)::value_type;
            if constexpr (std::is_void_v<Result>) {
                co_await std::move(loading);
                if (ticket)
                    apply();
            } else {
                Result result = co_await std::move(loading);
                if (ticket)
                    apply(std::move(result));
            }
        } catch (const std::exception &e) {
            detail::printTaskFailure(failurePrefix, e.what());
            if (ticket)
                failed(e);
        } catch (...) {
            detail::printTaskFailure(failurePrefix, "unknown failure");
        }
    }
    // Not left to the frame's end: an awaiting coroutine resumes before this frame is destroyed.
    busy.release();
}

} // namespace ui
