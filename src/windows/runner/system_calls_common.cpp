// The parts of the system layer that are the same on every platform.
#include "windows/runner/system_calls.h"

#include <mutex>
#include <system_error>
#include <thread>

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

bool StartDetachedThread(std::function<void()> body)
{
    if (threadStarter())
        return threadStarter()(std::move(body));
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

} // namespace sys
