#pragma once
// The fixture of every screen test: platform doubles, the fake backend (the backend base points at
// it), a fresh application context and a sized, shown window, torn down in the reverse order.
#include "support/fake_backend.h"

#include "platform/test_doubles.h"

#include <QSize>
#include <QWidget>

#include <memory>

namespace shell {
class AppContext;
class AppRoot;
}

namespace testsupport {

class ScreenFixture {
public:
    // Build: a context of its own; None: the test runs start-up, which makes one.
    enum class Context { Build, None };

    explicit ScreenFixture(Context context = Context::Build, QSize windowSize = QSize(1280, 720));
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    // Puts the application's root, on this fixture's context, into the window.
    shell::AppRoot &showRoot();

    platform::TestDoubles doubles;
    FakeBackend backend;
    std::unique_ptr<shell::AppContext> context;
    std::unique_ptr<QWidget> window;
};

} // namespace testsupport
