#include "platform/test_doubles.h"

#include <QTimeZone>

namespace platform {

bool FakeSystemInfo::isKnownTimeZone(const QString &name) const
{
    return !name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
}

TestDoubles installTestDoubles(const QString &preferencesFile)
{
    uninstallAll();
    TestDoubles d{};
    std::unique_ptr<PreferenceStore> prefs;
    if (preferencesFile.isEmpty())
        prefs = std::make_unique<MemoryPreferenceStore>();
    else
        prefs = std::make_unique<JsonFilePreferenceStore>(preferencesFile);
    d.preferences = prefs.get();
    install(std::move(prefs));
    auto make = [](auto ptr, auto *&out) {
        out = ptr.get();
        install(std::move(ptr));
    };
    make(std::make_unique<MemorySecureStore>(), d.secureStore);
    make(std::make_unique<FakeWindowManager>(), d.windowManager);
    make(std::make_unique<FakeNotifications>(), d.notifications);
    make(std::make_unique<FakeAudioPlayer>(), d.audio);
    make(std::make_unique<FakeFileDialogs>(), d.fileDialogs);
    make(std::make_unique<FakeLauncher>(), d.launcher);
    make(std::make_unique<FakeClipboard>(), d.clipboard);
    make(std::make_unique<FakeBrowserSignIn>(), d.browserSignIn);
    make(std::make_unique<FakeSystemInfo>(), d.systemInfo);
    return d;
}

} // namespace platform
