/*
 * Declares one factory per service, each giving the caller sole ownership through a pointer to the
 * service interface, so the concrete classes stay in their own source files;
 * installRealImplementations chooses which to call.
 */
#pragma once
// Factories of the real platform implementations on this desktop.
#include "platform/services.h"

namespace platform {
std::unique_ptr<SecureStore> makeKeychainSecureStore();
std::unique_ptr<WindowManager> makeDesktopWindowManager();
std::unique_ptr<Notifications> makeDesktopNotifications();
std::unique_ptr<AudioPlayer> makeDesktopAudioPlayer();
std::unique_ptr<FileDialogs> makeDesktopFileDialogs();
std::unique_ptr<Launcher> makeDesktopLauncher();
std::unique_ptr<Clipboard> makeDesktopClipboard();
std::unique_ptr<BrowserSignIn> makeDesktopBrowserSignIn();
std::unique_ptr<SystemInfo> makeDesktopSystemInfo();
} // namespace platform
