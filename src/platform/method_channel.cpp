#include "platform/method_channel.h"

#include "ui/future.h"

namespace platform {
namespace {
MethodInvoker &invoker()
{
    static MethodInvoker i;
    return i;
}
} // namespace

void MethodChannel::setInvoker(MethodInvoker i) { invoker() = std::move(i); }

QCoro::Task<MethodResult> MethodChannel::invoke(QString method, json::Value args) const
{
    if (!invoker())
        co_return MethodNotImplemented{};
    ui::Completer<MethodResult> done;
    invoker()(m_name, method, args, [done](MethodResult r) mutable { done.complete(std::move(r)); });
    co_return co_await done.future();
}

} // namespace platform
