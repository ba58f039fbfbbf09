#pragma once
// A completer and the awaitable it hands out. Any number of coroutines may await one
// future, before or after it completes; waiters resume from the event loop, never inside complete().
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ui {

namespace detail {
inline void resumeLater(std::coroutine_handle<> h)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [h]() { h.resume(); }, Qt::QueuedConnection);
    else
        h.resume();
}
} // namespace detail

template<typename T>
class Future {
public:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error != nullptr; }
    };

    Future() = default;
    explicit Future(std::shared_ptr<State> s) : m_state(std::move(s)) {}

    bool isReady() const { return m_state && m_state->done(); }
    // The value of a completed future (throws its error).
    T result() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return *m_state->value;
    }

    bool await_ready() const noexcept { return isReady(); }
    void await_suspend(std::coroutine_handle<> h) const { m_state->waiters.push_back(h); }
    T await_resume() const { return result(); }

private:
    std::shared_ptr<State> m_state;
};

template<typename T>
class Completer {
public:
    using State = typename Future<T>::State;

    Completer() : m_state(std::make_shared<State>()) {}

    Future<T> future() const { return Future<T>(m_state); }
    bool isCompleted() const { return m_state->done(); }

    // The first completion wins; later ones are ignored and return false.
    bool complete(T value)
    {
        if (m_state->done())
            return false;
        m_state->value = std::move(value);
        wake();
        return true;
    }
    bool fail(std::exception_ptr error)
    {
        if (m_state->done())
            return false;
        m_state->error = std::move(error);
        wake();
        return true;
    }

private:
    void wake()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters)
            detail::resumeLater(h);
    }
    std::shared_ptr<State> m_state;
};

using Done = std::monostate;

} // namespace ui
