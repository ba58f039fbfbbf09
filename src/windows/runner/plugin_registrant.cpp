/*
 * Keeps the runner's plug-ins in one table of names and registration functions and applies it to
 * an engine. RegisterAllPlugins() walks the table and hands each function the registrar obtained
 * under that name, which the function marks as registered.
 */
#include "windows/runner/plugin_registrant.h"

// On this platform each plug-in's implementation lives in the application's platform layer; the
// registration tells the application which of them the runner offers.
extern "C" {
void AudioPlaybackPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void FileSelectorPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void SecureStoragePluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void TimeZonePluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void ScreenInfoPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void UrlLauncherPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void SharePluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void WindowManagerPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
void BringToFrontPluginRegisterWithRegistrar(QvPluginRegistrarRef r) { QvPluginRegistrarMarkRegistered(r); }
}

const std::vector<PluginRegistration> &RunnerPlugins()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order of the rows is the order of registration. A plug-in with a function above
    // but no row here is not registered by RegisterAllPlugins().
    static const std::vector<PluginRegistration> plugins = {
        {"audio_playback", AudioPlaybackPluginRegisterWithRegistrar},
        {"file_selector", FileSelectorPluginRegisterWithRegistrar},
        {"secure_storage", SecureStoragePluginRegisterWithRegistrar},
        {"time_zone", TimeZonePluginRegisterWithRegistrar},
        {"screen_info", ScreenInfoPluginRegisterWithRegistrar},
        {"url_launcher", UrlLauncherPluginRegisterWithRegistrar},
        {"share", SharePluginRegisterWithRegistrar},
        {"window_manager", WindowManagerPluginRegisterWithRegistrar},
        {"bring_to_front", BringToFrontPluginRegisterWithRegistrar},
    };
    return plugins;
}

void RegisterAllPlugins(QvEngineRef engine)
{
    // HostWindow::OnCreate() has checked the engine for null before it gets here.
    for (const PluginRegistration &plugin : RunnerPlugins())
        plugin.registerWithRegistrar(QvEngineGetPluginRegistrar(engine, plugin.name));
}
