#pragma once
// A load that several callers join: the first starts it, the others await the same result.
#include "ui/future.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace ui {

template<typename T>
class SharedLoad {
public:
    using Starter = std::function<QCoro::Task<T>()>;

    bool running() const { return m_running.has_value(); }

    Future<T> join(Starter start)
    {
        if (m_running)
            return m_running->future();
        m_running.emplace();
        Completer<T> completer = *m_running;
        Future<T> f = completer.future();
        run(std::move(start), completer, m_alive);
        return f;
    }

private:
    static QCoro::Task<> run(Starter start, Completer<T> completer, std::shared_ptr<SharedLoad *> alive)
    {
        try {
            T value = co_await start();
            if (*alive)
                (*alive)->m_running.reset();
            completer.complete(std::move(value));
        } catch (...) {
            if (*alive)
                (*alive)->m_running.reset();
            completer.fail(std::current_exception());
        }
    }

public:
    SharedLoad() : m_alive(std::make_shared<SharedLoad *>(this)) {}
    ~SharedLoad() { *m_alive = nullptr; }
    SharedLoad(const SharedLoad &) = delete;
    SharedLoad &operator=(const SharedLoad &) = delete;

private:
    std::optional<Completer<T>> m_running;
    std::shared_ptr<SharedLoad *> m_alive;
};

} // namespace ui
