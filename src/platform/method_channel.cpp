#include "platform/method_channel.h"

#include "ui/future.h"

#include <memory>

namespace platform {
namespace {
MethodInvoker &invoker()
{
    static MethodInvoker i;
    return i;
}

// The completer of one call, held by the reply callback alone: an invoker that drops the callback
// without calling it answers "not implemented". Otherwise the call would wait for ever, and its
// frame and its awaiters' frames, which hold one another, would never be freed.
struct PendingReply {
    ui::Completer<MethodResult> done;
    ~PendingReply() { done.complete(MethodNotImplemented{}); }
};
} // namespace

void MethodChannel::setInvoker(MethodInvoker i) { invoker() = std::move(i); }

QCoro::Task<MethodResult> MethodChannel::invoke(QString method, json::Value args) const
{
    if (!invoker())
        co_return MethodNotImplemented{};
    auto pending = std::make_shared<PendingReply>();
    const ui::Future<MethodResult> answered = pending->done.future();
    invoker()(m_name, method, args, [pending](MethodResult r) { pending->done.complete(std::move(r)); });
    pending.reset();
    co_return co_await answered;
}

} // namespace platform
