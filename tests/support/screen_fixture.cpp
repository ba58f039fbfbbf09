#include "support/screen_fixture.h"

#include "api/api_client.h"
#include "core/endpoints.h"
#include "shell/app_context.h"
#include "shell/app_root.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace testsupport {

ScreenFixture::ScreenFixture(Context contextKind, QSize windowSize)
{
    platform::uninstallAll();
    doubles = platform::installTestDoubles();
    if (!backend.start())
        throw std::runtime_error("The fake backend cannot listen on loopback");
    endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
    if (contextKind == Context::Build)
        context = std::make_unique<shell::AppContext>();
    window = std::make_unique<QWidget>();
    window->resize(windowSize);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->show();
}

ScreenFixture::~ScreenFixture()
{
    window.reset();   // the screens first: they hold the context's objects
    context.reset();
    api::clearHooks();
    endpoints::clearTestOverrides();
    platform::uninstallAll();
}

shell::AppRoot &ScreenFixture::showRoot()
{
    auto *root = new shell::AppRoot(*context, window.get());
    window->layout()->addWidget(root);
    return *root;
}

} // namespace testsupport
