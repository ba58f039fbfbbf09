#pragma once
// The runner's own platform channel "app/store_update": its one method "check" asks the store, on a
// worker thread, whether a newer version of the installed package is offered.
#include "engine/engine.h"
#include "windows/runner/system_calls.h"

#include <string>

inline constexpr char kStoreUpdateChannelName[] = "app/store_update";
inline constexpr unsigned WM_STORE_UPDATE_RESULT = sys::kWmApp + 0x53;

// The pending reply to one call: exactly one answer, or none when it is freed unanswered.
class PendingMethodResult {
public:
    explicit PendingMethodResult(QvMethodResponseRef response) : m_response(response) {}
    ~PendingMethodResult();
    PendingMethodResult(const PendingMethodResult &) = delete;
    PendingMethodResult &operator=(const PendingMethodResult &) = delete;

    void Success(const std::string &resultJson);
    void Error(const std::string &code, const std::string &message);
    void NotImplemented();

private:
    QvMethodResponseRef m_response;
};

// Creates the channel on `messenger`, replacing any earlier one; calls answer to `window`.
// Every "check" is answered on the window's thread: when its worker's message reaches the window,
// else with the next message the window handles, else (with an error if it is still running) when
// the channel goes.
void RegisterStoreUpdateChannel(QvMessengerRef messenger, sys::WindowHandle window);
void ResetStoreUpdateChannel();
bool HasStoreUpdateChannel();

// Called with every message of the window: answers the checks that have finished. True when
// `message` was the workers' own, which needs nothing more.
bool DeliverStoreUpdateResult(unsigned message);

// Major.Minor.Build.Revision in decimal.
std::string FormatPackageVersion(const sys::PackageVersion &version);
