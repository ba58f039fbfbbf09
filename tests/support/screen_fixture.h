#pragma once
// The fixture of every screen test: platform doubles, the fake backend (the backend base points at
// it), a session and the backend client bound to it, an application context when asked for and a
// sized window, torn down in the reverse order. A family's rig derives from it and adds only its
// own services, seed data and helpers.
#include "support/fake_backend.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "platform/test_doubles.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace shell {
class AppContext;
class AppRoot;
}

namespace testsupport {

// Build: a whole application context of its own; Session: only a session and the client bound to
// it (a widget tested on its own services); None: the test runs start-up, which makes a context.
enum class ScreenContext { Build, Session, None };

struct ScreenOptions {
    ScreenContext context = ScreenContext::Build;
    QSize windowSize = QSize(1280, 720);
    // Preferences in a file of a temporary folder (a test that reloads them), else in memory.
    bool preferencesOnDisk = false;
    // Or preferences in this file (a test that opens a second store on it).
    QString preferencesFile;
    // Shown at once; else the rig shows the window once its screen is in it.
    bool showWindow = true;
    // The window's layout without margins (else the style's own).
    bool flushLayout = true;
};

// A widget tested on its own services: a session and its client, no context, the window not yet shown.
ScreenOptions sessionScreen(QSize windowSize, bool preferencesOnDisk = true, bool flushLayout = true);

class FakeExchange;

// Points the exchange services (futures and spot REST, the futures stream, the other venues) at `exchange`.
void pointExchangesAt(const FakeExchange &exchange);

class ScreenFixture {
public:
    using Context = ScreenContext;

    explicit ScreenFixture(Context context = Context::Build, QSize windowSize = QSize(1280, 720));
    explicit ScreenFixture(const ScreenOptions &options);
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    // Puts the application's root, on this fixture's context, into the window.
    shell::AppRoot &showRoot();

    // A signed-in user: the profile first (what follows the session reads it), then the token.
    void signIn(const auth::SessionProfile &profile, const QString &token);
    // The same for a profile with only an e-mail address and a time zone.
    void signIn(const QString &token, const QString &email, const QString &timezone = {});

    QTemporaryDir dir;
    platform::TestDoubles doubles;
    FakeBackend backend;

private:
    struct OwnSession;
    bool m_backendUp;
    std::unique_ptr<OwnSession> m_own;

public:
    std::unique_ptr<shell::AppContext> context;
    // The context's session and client, or the fixture's own when it builds no context.
    auth::SessionState &session;
    api::ApiClient &client;
    std::unique_ptr<QWidget> window;
};

} // namespace testsupport
