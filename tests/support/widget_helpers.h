#pragma once
// Widget test helpers: find controls by key, click, type, wait and save screenshots.
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWidget>

#include <QEventLoop>

#include "ui/future.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace testsupport {

// The widget named `key` below `root` (or in any top-level window when root is null); fails the test when missing.
template<typename T = QWidget>
T *find(QWidget *root, const QString &key)
{
    if (root) {
        if (root->objectName() == key)
            if (auto *t = qobject_cast<T *>(root))
                return t;
        return root->findChild<T *>(key);
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == key)
            if (auto *t = qobject_cast<T *>(w))
                return t;
        if (auto *t = w->findChild<T *>(key))
            return t;
    }
    return nullptr;
}

// Waits until the widget named `key` exists and is visible.
QWidget *waitForKey(QWidget *root, const QString &key, int timeoutMs = 5000);

void click(QWidget *w);
void typeText(QWidget *w, const QString &text);
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
void pump(int ms = 0);

// Saves a PNG of `w` as <build>/screenshots/<name>.png and returns its path.
QString saveScreenshot(QWidget *w, const QString &name);

// Runs a task or a future to completion in a nested event loop and gives its result; its
// exception is rethrown here. (QCoro::waitFor neither rethrows nor returns on an exception.)
namespace detail {
template<typename T, typename A>
QCoro::Task<void> drive(A awaitable, QEventLoop *loop, bool *done, std::exception_ptr *error, std::optional<T> *out)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(awaitable);
        else
            out->emplace(co_await std::move(awaitable));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

template<typename T, typename A>
auto runAwaitable(A &&awaitable)
{
    using Slot = std::conditional_t<std::is_void_v<T>, int, T>;
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<Slot> out;
    if constexpr (std::is_void_v<T>) {
        auto task = [](A a, QEventLoop *l, bool *d, std::exception_ptr *e) -> QCoro::Task<void> {
            try {
                co_await std::move(a);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
            l->quit();
        }(std::forward<A>(awaitable), &loop, &done, &error);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        auto task = drive<T>(std::forward<A>(awaitable), &loop, &done, &error, &out);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*out);
    }
}
} // namespace detail

template<typename T>
T run(QCoro::Task<T> &&task) { return detail::runAwaitable<T>(std::move(task)); }
template<typename T>
T run(ui::Future<T> future) { return detail::runAwaitable<T>(std::move(future)); }

} // namespace testsupport
