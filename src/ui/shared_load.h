#pragma once
// Loads that several callers join.
// - SharedLoad: the first caller starts the load, the others await the same result while it runs;
//   the next caller after its end starts a new one.
// - KeyedSharedLoad: one load per key, kept with its value or its failure until the key is
//   forgotten (a Refresh) or every key is (a periodic refresh): a view that switches back to a
//   key asks nothing again.
#include "ui/future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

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

// One load per key, shared by every caller of that key and kept, running or ended, until it is
// forgotten. A load still running when its key is forgotten or the store is destroyed completes
// its future all the same (its callers still get the outcome); a later join of the key starts a
// new load.
template<typename Key, typename T>
class KeyedSharedLoad {
public:
    using Starter = std::function<QCoro::Task<T>()>;

    KeyedSharedLoad() = default;
    KeyedSharedLoad(const KeyedSharedLoad &) = delete;
    KeyedSharedLoad &operator=(const KeyedSharedLoad &) = delete;

    // The load of `key`: the one kept, else a new one, started now by `start`.
    Future<T> join(const Key &key, Starter start)
    {
        if (const auto found = m_loads.find(key); found != m_loads.end())
            return found->second;
        Completer<T> completer;
        Future<T> f = completer.future();
        m_loads.emplace(key, f);
        run(std::move(start), completer);
        return f;
    }

    bool contains(const Key &key) const { return m_loads.find(key) != m_loads.end(); }
    // The load kept for `key`; an empty future (never ready) when none is.
    Future<T> value(const Key &key) const
    {
        const auto found = m_loads.find(key);
        return found == m_loads.end() ? Future<T>() : found->second;
    }
    // The next join of `key` loads again.
    void forget(const Key &key) { m_loads.erase(key); }
    // The next join of any key loads again.
    void clear() { m_loads.clear(); }

private:
    static QCoro::Task<> run(Starter start, Completer<T> completer)
    {
        try {
            T value = co_await start();
            completer.complete(std::move(value));
        } catch (...) {
            completer.fail(std::current_exception());
        }
    }

    std::map<Key, Future<T>> m_loads;
};

} // namespace ui
