#pragma once
// The runner's own platform channel "app/store_update": its one method "check" asks the store, on a
// worker thread, whether a newer version of the installed package is offered.
#include "engine/engine.h"
#include "windows/runner/system_calls.h"

#include <memory>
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

struct StoreUpdateRequest {
    std::unique_ptr<PendingMethodResult> result;
    bool ok = false;
    bool available = false;
    std::string installedVersion;
    std::string latestVersion;
    std::string error;
};

// Creates the channel on `messenger`, replacing any earlier one; calls answer to `window`.
void RegisterStoreUpdateChannel(QvMessengerRef messenger, sys::WindowHandle window);
void ResetStoreUpdateChannel();
bool HasStoreUpdateChannel();

void HandleStoreUpdateCall(const std::string &method, std::unique_ptr<PendingMethodResult> result,
                           sys::WindowHandle window);
// The worker thread's body: asks the store and posts the request back to `window`.
void RunStoreUpdateCheck(sys::WindowHandle window, std::unique_ptr<StoreUpdateRequest> request);
// True when `message` carried a store result, which has then been answered and freed.
bool DeliverStoreUpdateResult(unsigned message, sys::LParam lparam);

// Major.Minor.Build.Revision in decimal.
std::string FormatPackageVersion(const sys::PackageVersion &version);
