// The application library's exported entry point, called by the engine.
#include "engine/app_abi.h"
#include "platform/method_channel.h"
#include "shell/allocator_settings.h"
#include "shell/app_host.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Carries the caller's callback through the C interface's `void *userData`. The invoker below
// allocates one for each call and onReply() frees it.
struct ReplyContext {
    std::function<void(platform::MethodResult)> reply;
};

void onReply(int kind, const char *result, const char *message, const char *details, void *userData)
{
    // Takes ownership first, so the context is freed on every way out. The engine must therefore
    // answer a call once: a second reply with the same pointer would use freed memory.
    std::unique_ptr<ReplyContext> ctx(static_cast<ReplyContext *>(userData));
    // A kind that is neither success nor error leaves this value, so the caller gets "not
    // implemented".
    platform::MethodResult r = platform::MethodNotImplemented{};
    try {
        if (kind == QV_METHOD_SUCCESS) {
            // A null result is decoded as the JSON text `null`, so a success without a value still
            // carries a json::Value.
            r = platform::MethodSuccess{json::decode(QByteArray(result ? result : "null"))};
        } else if (kind == QV_METHOD_ERROR) {
            std::optional<json::Value> d;
            if (details)
                d = json::decode(QByteArray(details));
            // For an error, `result` holds the error code; null details stay an empty optional.
            r = platform::MethodError{QString::fromUtf8(result ? result : ""), QString::fromUtf8(message ? message : ""), d};
        }
    } catch (const std::exception &e) {
        // Text that does not decode becomes an error reply, since an exception must not leave
        // through the C caller.
        r = platform::MethodError{QStringLiteral("bad_reply"), QString::fromUtf8(e.what()), std::nullopt};
    }
    ctx->reply(std::move(r));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int quorvane_app_main(const QvAppStartInfo *info)
{
    // A smaller struct_size means a shorter structure, whose later fields must not be read; a
    // larger one is accepted.
    if (!info || info->struct_size < sizeof(QvAppStartInfo) || !info->view) {
        std::fprintf(stderr, "Application: bad start information\n");
        return 2;
    }
    shell::configureAllocator();
    shell::AppHost host;
    host.view = static_cast<QWidget *>(info->view);
    host.assetsPath = QString::fromUtf8(info->assets_path ? info->assets_path : "");
    host.arguments.clear();
    for (int i = 0; i < info->argc; ++i)
        host.arguments << QString::fromUtf8(info->argv[i]);
    // Copied into locals because the lambdas run after this function has returned and must not
    // rely on `info` still existing.
    void *engine = info->engine;
    auto registered = info->registered_plugins;
    auto rootReady = info->root_ready;
    auto invoke = info->invoke_method;
    host.registeredPlugins = [engine, registered]() {
        return QString::fromUtf8(registered(engine)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    host.rootReady = [engine, rootReady]() { rootReady(engine); };
    platform::MethodChannel::setInvoker([engine, invoke](const QString &channel, const QString &method,
                                                         const json::Value &args,
                                                         std::function<void(platform::MethodResult)> reply) {
        auto *ctx = new ReplyContext{std::move(reply)};
        // The converted strings are temporaries that live until this statement ends, so the
        // pointers are valid only during the invoke() call.
        invoke(engine, channel.toUtf8().constData(), method.toUtf8().constData(), json::encode(args).constData(),
               onReply, ctx);
    });
    // The runner registers its plug-ins right after the view exists; the application starts after that.
    QWidget *view = host.view;
    // With the view as context, the start is dropped if the view is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, view, [host = std::move(host)] { shell::startApplication(host); });
    return 0;
}
