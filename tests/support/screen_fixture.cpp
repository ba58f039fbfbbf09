/*
 * Sets up and tears down the surroundings of a screen test in a fixed order: platform doubles,
 * fake backend, session and client, then the window. The ScreenOptions decide whether session and
 * client belong to a full application context or to a small OwnSession, and the fixture's
 * references hide the difference from tests. Doubles and endpoint overrides are global to the
 * process, so two fixtures must not live at the same time.
 */
#include "support/screen_fixture.h"

#include "support/fake_exchange.h"

#include "core/endpoints.h"
#include "shell/app_context.h"
#include "shell/app_root.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace testsupport {

// The client asks for the token through the lambda on demand, so a later signIn() takes effect
// without rebuilding it. The session is declared first so that it outlives the client.
struct ScreenFixture::OwnSession {
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
};

namespace {

platform::TestDoubles installFixtureDoubles(const ScreenOptions &options, const QTemporaryDir &dir)
{
    // Clears doubles left installed earlier before new ones go in. A named preferencesFile then
    // wins over preferencesOnDisk.
    platform::uninstallAll();
    if (!options.preferencesFile.isEmpty())
        return platform::installTestDoubles(options.preferencesFile);
    return platform::installTestDoubles(options.preferencesOnDisk ? dir.filePath(QStringLiteral("preferences.json"))
                                                                  : QString());
}

// Returns a value only so that it can run in the constructor's initializer list, ahead of the
// session and context. A failed start throws and ends the construction.
bool startFixtureBackend(FakeBackend &backend)
{
    if (!backend.start())
        throw std::runtime_error("The fake backend cannot listen on loopback");
    endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
    return true;
}

ScreenOptions optionsOf(ScreenContext context, QSize windowSize)
{
    ScreenOptions options;
    options.context = context;
    options.windowSize = windowSize;
    return options;
}

} // namespace

void pointExchangesAt(const FakeExchange &exchange)
{
    // The four REST services share one base address, so the fake tells them apart by path; only
    // the stream has its own. The overrides last until the fixture's destructor clears them.
    for (endpoints::Service service : {endpoints::Service::FuturesRest, endpoints::Service::SpotRest,
                                       endpoints::Service::Bybit, endpoints::Service::Okx})
        endpoints::setTestOverride(service, exchange.baseUrl());
    endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
}

ScreenOptions sessionScreen(QSize windowSize, bool preferencesOnDisk, bool flushLayout)
{
    ScreenOptions options;
    options.context = ScreenContext::Session;
    options.windowSize = windowSize;
    options.preferencesOnDisk = preferencesOnDisk;
    options.showWindow = false;
    options.flushLayout = flushLayout;
    return options;
}

ScreenFixture::ScreenFixture(Context contextKind, QSize windowSize) : ScreenFixture(optionsOf(contextKind, windowSize)) {}

// Members are initialized in the order the class declares them, not the order written here, so
// moving a declaration can break this. `doubles` needs `dir`, and the references need whichever of
// m_own and context was made. Context::None also gets an OwnSession, so session and client are
// valid in every mode.
ScreenFixture::ScreenFixture(const ScreenOptions &options)
    : doubles(installFixtureDoubles(options, dir)),
      m_backendUp(startFixtureBackend(backend)),
      m_own(options.context == Context::Build ? nullptr : std::make_unique<OwnSession>()),
      context(options.context == Context::Build ? std::make_unique<shell::AppContext>() : nullptr),
      session(context ? context->session : m_own->session),
      client(context ? context->backend : m_own->client),
      window(std::make_unique<QWidget>())
{
    window->resize(options.windowSize);
    auto *layout = new QVBoxLayout(window.get());
    if (options.flushLayout)
        layout->setContentsMargins(0, 0, 0, 0);
    if (options.showWindow)
        window->show();
}

ScreenFixture::~ScreenFixture()
{
    // After these resets the session and client references dangle. The backend and the temporary
    // folder go last, as ordinary members.
    window.reset();   // the screens first: they hold the context's objects
    context.reset();
    m_own.reset();
    api::clearHooks();
    endpoints::clearTestOverrides();
    platform::uninstallAll();
}

// Needs Context::Build, since the other modes leave `context` null. The window owns the root, so
// the returned reference ends with it.
shell::AppRoot &ScreenFixture::showRoot()
{
    auto *root = new shell::AppRoot(*context, window.get());
    window->layout()->addWidget(root);
    return *root;
}

void ScreenFixture::signIn(const auth::SessionProfile &profile, const QString &token)
{
    session.setProfile(profile);
    session.setToken(token);
}

void ScreenFixture::signIn(const QString &token, const QString &email, const QString &timezone)
{
    auth::SessionProfile profile;
    profile.email = email;
    // An empty time zone keeps the profile's default instead of overwriting it.
    if (!timezone.isEmpty())
        profile.timezone = timezone;
    signIn(profile, token);
}

} // namespace testsupport
