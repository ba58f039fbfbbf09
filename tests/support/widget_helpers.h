#pragma once
// Widget test helpers: require controls by key, click, type and save screenshots. Waiting is
// QTRY_VERIFY / QTRY_COMPARE.
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWidget>

#include <QEventLoop>

#include "ui/future.h"
#include "ui/theme.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace testsupport {

// Thrown by require() after it has recorded the failure; the test main catches it, so the test
// function ends there instead of dereferencing a missing widget.
struct MissingWidget {};

namespace detail {
QWidget *findKeyed(QWidget *root, const QString &key, const QMetaObject &type);
[[noreturn]] void failMissing(QWidget *root, const QString &key, const char *type);
} // namespace detail

// The widget of type T named `key` at or below `root` (in any top-level window when root is null),
// or null. Only for asserting that something is absent; everything else uses require().
template<typename T = QWidget>
T *findOrNull(QWidget *root, const QString &key)
{
    return static_cast<T *>(detail::findKeyed(root, key, T::staticMetaObject));
}

// The widget of type T named `key`; when there is none the test fails naming the key (and the
// type), and the test function stops.
template<typename T = QWidget>
T *require(QWidget *root, const QString &key)
{
    if (T *found = findOrNull<T>(root, key))
        return found;
    detail::failMissing(root, key, T::staticMetaObject.className());
}

// True when the widget named `key` exists and is visible: `QTRY_VERIFY(isShown(window, key))`.
bool isShown(QWidget *root, const QString &key);
// The visible top-level window named `key` (a dialog opened over the application), else null.
QWidget *shownTopLevel(const QString &key);
// Makes the widget's window the active one again and waits for it. The offscreen platform can
// deliver a queued deactivation of the test window at any later turn of the event loop; checks of
// keyboard focus and window shortcuts call this first, as a user's window is active when they type.
bool activateWindowOf(QWidget *widget);

void click(QWidget *w);
void typeText(QWidget *w, const QString &text);
// The mouse wheel turned `notches` notches (positive: away from the user, which scrolls up) over
// `w` at `pos` (its middle when null), as the window system delivers it: a spontaneous event to
// the widget under the pointer, which Qt passes on to its parents while they ignore it.
void wheel(QWidget *w, int notches, QPoint pos = QPoint());
// Lets the event loop run (for `ms` more milliseconds): only where a test shows that nothing
// happens, never as a wait for something that should.
void pump(int ms = 0);

// A tooltip as the user reads it: the text of its rich form (the escaped plain text of
// ui::plainToolTip reads as typed), or the text itself.
QString shownToolTip(const QString &toolTip);

// The check or refusal shown under an input (a FormField's, or one with a ui::fieldErrorLine): the
// input's accessible description, which the error line shows too; "<not shown: …>" when no label
// of the window shows that text.
QString fieldErrorOf(QWidget *input);

// Saves a PNG of `w` as <build>/screenshots/<name>.png and returns its path.
QString saveScreenshot(QWidget *w, const QString &name);
// Saves <name>.png, then the same screen in Malay as <name>_ms.png (the catalogue switched, the
// screen's texts followed), and switches the catalogue back.
void saveScreenshotAndMalay(QWidget *w, const QString &name);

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

// The plain light and dark themes at text scale 1, in `mode`; cards bordered in the light one when
// `lightCardBorder` holds.
void useBasicTheme(ui::ThemeMode mode = ui::ThemeMode::Light, bool lightCardBorder = true);

} // namespace testsupport
