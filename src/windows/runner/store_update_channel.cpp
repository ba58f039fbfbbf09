#include "windows/runner/store_update_channel.h"

#include "windows/runner/utils.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// One "check": filled in by its worker, which then sets `finished`; answered on the window's thread.
struct StoreUpdateRequest {
    std::unique_ptr<PendingMethodResult> result;  // the window's thread only
    bool ok = false;
    bool available = false;
    std::string installedVersion;
    std::string latestVersion;
    std::string error;
    std::atomic<bool> finished = false;
};

// A refused post (a full queue) is tried again after 10, 20, 40 and 80 ms; a result that still does
// not get through waits for the window's next message.
constexpr int kPostAttempts = 5;

void runStoreUpdateCheck(sys::WindowHandle window, const std::shared_ptr<StoreUpdateRequest> &request);

// The channel object: serves its method calls while it exists, and answers every call it took.
class StoreUpdateChannel {
public:
    StoreUpdateChannel(QvMessengerRef messenger, sys::WindowHandle window) : m_messenger(messenger), m_window(window)
    {
        QvMessengerSetMethodHandler(m_messenger, kStoreUpdateChannelName, &StoreUpdateChannel::OnMethodCall, this);
    }
    ~StoreUpdateChannel()
    {
        QvMessengerSetMethodHandler(m_messenger, kStoreUpdateChannelName, nullptr, nullptr);
        // The engine goes after the channel: a check still running is answered now or never.
        for (const std::shared_ptr<StoreUpdateRequest> &request : std::exchange(m_pending, {})) {
            if (request->finished.load(std::memory_order_acquire))
                answer(*request);
            else
                request->result->Error(kStoreUnavailable, kCheckFailed);
            request->result.reset();
        }
    }

    void AnswerFinished()
    {
        // Taken out first: an answer may reach code that calls the channel again.
        std::vector<std::shared_ptr<StoreUpdateRequest>> finished;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if ((*it)->finished.load(std::memory_order_acquire)) {
                finished.push_back(std::move(*it));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        for (const std::shared_ptr<StoreUpdateRequest> &request : finished) {
            answer(*request);
            request->result.reset();  // freed on this thread, not on the worker's
        }
    }

private:
    static void OnMethodCall(const char *method, const char *, QvMethodResponseRef response, void *self)
    {
        static_cast<StoreUpdateChannel *>(self)->Handle(method ? method : "",
                                                        std::make_unique<PendingMethodResult>(response));
    }

    void Handle(const std::string &method, std::unique_ptr<PendingMethodResult> result)
    {
        if (method != "check") {
            result->NotImplemented();
            return;
        }
        auto request = std::make_shared<StoreUpdateRequest>();
        request->result = std::move(result);
        m_pending.push_back(request);
        const sys::WindowHandle window = m_window;
        if (!sys::StartDetachedThread([window, request] { runStoreUpdateCheck(window, request); })) {
            // No worker: answer now rather than leave the caller waiting.
            m_pending.pop_back();
            request->result->Error(kStoreUnavailable, kCheckFailed);
            request->result.reset();
        }
    }

    static void answer(StoreUpdateRequest &request)
    {
        if (request.ok) {
            request.result->Success(std::string("{\"available\":") + (request.available ? "true" : "false") +
                                    ",\"installedVersion\":" + jsonString(request.installedVersion) +
                                    ",\"latestVersion\":" + jsonString(request.latestVersion) + "}");
        } else {
            request.result->Error(kStoreUnavailable, request.error);
        }
    }

    QvMessengerRef m_messenger;
    sys::WindowHandle m_window;
    std::vector<std::shared_ptr<StoreUpdateRequest>> m_pending;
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

// The worker thread's body: asks the store, then wakes the window's thread, which answers.
void runStoreUpdateCheck(sys::WindowHandle window, const std::shared_ptr<StoreUpdateRequest> &shared)
{
    StoreUpdateRequest *request = shared.get();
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
    request->finished.store(true, std::memory_order_release);
    for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10 << (attempt - 1)));
        if (sys::PostWindowMessage(window, WM_STORE_UPDATE_RESULT, 0, 0))
            return;
    }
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

bool DeliverStoreUpdateResult(unsigned message)
{
    if (channelHolder())
        channelHolder()->AnswerFinished();
    return message == WM_STORE_UPDATE_RESULT;
}

std::string FormatPackageVersion(const sys::PackageVersion &v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
           std::to_string(v.revision);
}
