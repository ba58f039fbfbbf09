#pragma once
// The plug-ins' registration functions, and their registration with an engine in the fixed order.
#include "engine/engine.h"

#include <string>
#include <vector>

extern "C" {
void AudioPlaybackPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void FileSelectorPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void SecureStoragePluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void TimeZonePluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void ScreenInfoPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void UrlLauncherPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void SharePluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void WindowManagerPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
void BringToFrontPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
}

struct PluginRegistration {
    const char *name;
    void (*registerWithRegistrar)(QvPluginRegistrarRef registrar);
};
// Audio playback, file selection, secure storage, time zone, screen information, URL launching,
// sharing, window management, bring-to-front.
const std::vector<PluginRegistration> &RunnerPlugins();

void RegisterAllPlugins(QvEngineRef engine);
