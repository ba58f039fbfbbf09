#include "windows/runner/store_update_channel.h"

#include "windows/runner/utils.h"

#include <mutex>
#include <utility>

namespace {

const char kStoreUnavailable[] = "store_unavailable";
const char kCheckFailed[] = "Microsoft Store check failed";

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The channel object: serves its method calls while it exists.
class StoreUpdateChannel {
public:
    StoreUpdateChannel(QvMessengerRef messenger, sys::WindowHandle window) : m_messenger(messenger), m_window(window)
    {
        QvMessengerSetMethodHandler(m_messenger, kStoreUpdateChannelName, &StoreUpdateChannel::OnMethodCall, this);
    }
    ~StoreUpdateChannel() { QvMessengerSetMethodHandler(m_messenger, kStoreUpdateChannelName, nullptr, nullptr); }

private:
    static void OnMethodCall(const char *method, const char *, QvMethodResponseRef response, void *self)
    {
        HandleStoreUpdateCall(method ? method : "", std::make_unique<PendingMethodResult>(response),
                              static_cast<StoreUpdateChannel *>(self)->m_window);
    }

    QvMessengerRef m_messenger;
    sys::WindowHandle m_window;
};

// Checks run one at a time: each worker enters the multi-threaded apartment, asks the store and
// leaves it again, and two workers entering and leaving at once gain nothing over waiting.
std::mutex &storeCheckMutex()
{
    static std::mutex m;
    return m;
}

// Touched on the main thread only.
std::unique_ptr<StoreUpdateChannel> &channelHolder()
{
    static std::unique_ptr<StoreUpdateChannel> holder;
    return holder;
}

} // namespace

PendingMethodResult::~PendingMethodResult()
{
    if (m_response)
        QvMethodResponseRelease(m_response);
}

void PendingMethodResult::Success(const std::string &resultJson)
{
    if (auto *r = std::exchange(m_response, nullptr))
        QvMethodResponseSuccess(r, resultJson.c_str());
}

void PendingMethodResult::Error(const std::string &code, const std::string &message)
{
    if (auto *r = std::exchange(m_response, nullptr))
        QvMethodResponseError(r, code.c_str(), message.c_str(), nullptr);
}

void PendingMethodResult::NotImplemented()
{
    if (auto *r = std::exchange(m_response, nullptr))
        QvMethodResponseNotImplemented(r);
}

void RegisterStoreUpdateChannel(QvMessengerRef messenger, sys::WindowHandle window)
{
    // The old channel goes first, so that its removal cannot take the new handler with it.
    channelHolder().reset();
    channelHolder() = std::make_unique<StoreUpdateChannel>(messenger, window);
}

void ResetStoreUpdateChannel() { channelHolder().reset(); }

bool HasStoreUpdateChannel() { return channelHolder() != nullptr; }

void HandleStoreUpdateCall(const std::string &method, std::unique_ptr<PendingMethodResult> result,
                           sys::WindowHandle window)
{
    if (method != "check") {
        result->NotImplemented();
        return;
    }
    auto request = std::make_unique<StoreUpdateRequest>();
    request->result = std::move(result);
    StoreUpdateRequest *handedOver = request.release();
    const bool started = sys::StartDetachedThread(
        [window, handedOver] { RunStoreUpdateCheck(window, std::unique_ptr<StoreUpdateRequest>(handedOver)); });
    if (!started) {
        // No worker: answer now rather than leave the caller waiting.
        std::unique_ptr<StoreUpdateRequest> back(handedOver);
        back->result->Error(kStoreUnavailable, kCheckFailed);
    }
}

void RunStoreUpdateCheck(sys::WindowHandle window, std::unique_ptr<StoreUpdateRequest> request)
{
    std::unique_lock oneAtATime(storeCheckMutex());
    const bool runtimeReady = sys::InitializeRuntimeMultiThreaded();
    if (!runtimeReady) {
        request->error = kCheckFailed;
    } else {
        try {
            sys::PackageRuntime &runtime = sys::packageRuntime();
            const sys::PackageId current = runtime.CurrentPackageId();
            request->installedVersion = FormatPackageVersion(current.version);
            const std::unique_ptr<sys::StoreContext> context = runtime.DefaultStoreContext();
            context->InitializeWithWindow(window);
            const std::vector<sys::PackageId> updates = context->AppAndOptionalStorePackageUpdates();
            for (const sys::PackageId &update : updates) {
                if (update.familyName == current.familyName) {
                    request->available = true;
                    request->latestVersion = FormatPackageVersion(update.version);
                }
            }
            request->ok = true;
        } catch (const sys::RuntimeError &e) {
            request->error = WideToUtf8(e.message());
        } catch (...) {
            request->error = kCheckFailed;
        }
        sys::UninitializeRuntime();
    }
    oneAtATime.unlock();
    StoreUpdateRequest *posted = request.get();
    if (sys::PostWindowMessage(window, WM_STORE_UPDATE_RESULT, 0, reinterpret_cast<sys::LParam>(posted)))
        (void)request.release();  // the message owns it now
}

bool DeliverStoreUpdateResult(unsigned message, sys::LParam lparam)
{
    if (message != WM_STORE_UPDATE_RESULT)
        return false;
    std::unique_ptr<StoreUpdateRequest> request(reinterpret_cast<StoreUpdateRequest *>(lparam));
    if (!request)
        return true;
    if (channelHolder()) {
        if (request->ok) {
            request->result->Success(std::string("{\"available\":") + (request->available ? "true" : "false") +
                                     ",\"installedVersion\":" + jsonString(request->installedVersion) +
                                     ",\"latestVersion\":" + jsonString(request->latestVersion) + "}");
        } else {
            request->result->Error(kStoreUnavailable, request->error);
        }
    }
    return true;
}

std::string FormatPackageVersion(const sys::PackageVersion &v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
           std::to_string(v.revision);
}
