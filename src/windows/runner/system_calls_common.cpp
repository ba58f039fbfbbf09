// The parts of the system layer that are the same on every platform.
#include "windows/runner/system_calls.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sys {
namespace {

std::mutex &seamMutex()
{
    static std::mutex m;
    return m;
}
PackageRuntime *&runtimeOverride()
{
    static PackageRuntime *r = nullptr;
    return r;
}
std::function<bool(std::function<void()>)> &threadStarter()
{
    static std::function<bool(std::function<void()>)> s;
    return s;
}

std::function<bool(unsigned)> &postRefusal()
{
    static std::function<bool(unsigned)> r;
    return r;
}

} // namespace

PackageRuntime &packageRuntime()
{
    std::lock_guard lock(seamMutex());
    return runtimeOverride() ? *runtimeOverride() : systemPackageRuntime();
}

void setPackageRuntimeForTesting(PackageRuntime *runtime)
{
    std::lock_guard lock(seamMutex());
    runtimeOverride() = runtime;
}

void setThreadStarterForTesting(std::function<bool(std::function<void()>)> starter)
{
    threadStarter() = std::move(starter);
}

void setPostRefusalForTesting(std::function<bool(unsigned message)> refuse)
{
    std::lock_guard lock(seamMutex());
    postRefusal() = std::move(refuse);
}

bool PostRefusedForTesting(unsigned message)
{
    std::lock_guard lock(seamMutex());
    return postRefusal() && postRefusal()(message);
}

#ifdef _WIN32
namespace {
DWORD WINAPI runDetachedBody(void *argument)
{
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(argument));
    (*body)();
    return 0;
}
} // namespace
#endif

bool StartDetachedThread(std::function<void()> body)
{
    if (threadStarter())
        return threadStarter()(std::move(body));
#ifdef _WIN32
    // A thread of the system's own, started running: under Wine a std::thread of the MinGW threads
    // library, started beside another, was seen (about once in a hundred runs under load) never to
    // run its body at all, and the store check it carried then never answered.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const HANDLE thread = CreateThread(nullptr, 0, runDetachedBody, owned.get(), 0, nullptr);
    if (!thread)
        return false;
    owned.release();
    CloseHandle(thread);
    return true;
#else
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
#endif
}

} // namespace sys
