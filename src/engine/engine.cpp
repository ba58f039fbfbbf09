/*
 * Runs the application library inside a Qt widget and carries its platform-channel calls to
 * handlers set by the host. Creating an engine resolves the library's entry point and stores the
 * arguments; creating a view controller then builds the view and calls that entry point with a
 * table of callbacks. From then on the application calls back with the engine pointer:
 * invokeMethod finds the handler for a channel, and rootReady opens the way for frames. Replies
 * and frames both run later from the event loop, tied to the engine's context object, so neither
 * outlives the engine. Plug-ins must be marked as registered before the application asks for their
 * names to appear in the list.
 */
#include "engine/engine.h"
#include "engine/app_abi.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct QvPluginRegistrar {
    QvEngine *engine;
    std::string name;
};

// Holds at most one handler per channel name. It is a member of QvEngine, so a messenger reference
// is valid only as long as its engine.
struct QvMessenger {
    QvEngine *engine;
    struct Handler {
        QvMethodCallHandler fn;
        void *userData;
    };
    std::map<std::string, Handler> handlers;
};

// Allocated for one call by invokeMethod and owned by whoever holds the reference. Answering or
// releasing it gives that ownership up, so the pointer must not be used again afterwards.
struct QvMethodResponse {
    QvMethodReplyCallback reply;
    void *userData;
    QPointer<QObject> context;  // the engine's thread object; replies are delivered there
};

struct QvEngine {
    std::unique_ptr<QLibrary> library;
    QvAppEntryPoint entry = nullptr;
    std::string assetsPath;
    std::vector<std::string> args;
    // Pointers into the strings of `args`, which must not change once this is filled.
    std::vector<const char *> argv;
    QvMessenger messenger;
    std::vector<std::unique_ptr<QvPluginRegistrar>> registrars;  // every registrar handed out
    std::vector<std::string> registered;                          // plug-ins that registered, in order
    std::string registeredList;
    std::vector<std::pair<void (*)(void *), void *>> nextFrame;
    QPointer<QWidget> view;
    // Receiver for the frame timer and the queued replies. Destroying it with the engine makes Qt
    // drop those still pending, so no frame lambda runs with a dangling `this`.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool rootReady = false;
    bool frameScheduled = false;

    // Merges requests: ten calls before the event loop turns give one frame. Before rootReady a
    // request is dropped, but callbacks stay in nextFrame and run with the first frame that
    // rootReady schedules.
    void scheduleFrame()
    {
        if (frameScheduled || !rootReady)
            return;
        frameScheduled = true;
        QTimer::singleShot(0, context.get(), [this]() {
            // Cleared before the callbacks run, so that a callback which asks for another frame
            // gets a new timer.
            frameScheduled = false;
            if (view) {
                // Lays the view out and paints it once, off screen, before the window is shown.
                view->ensurePolished();
                (void)view->grab();
            }
            // The list is moved out first because a callback may add another one. The new entry
            // lands in the emptied nextFrame and waits for the next frame, and the loop's
            // iterators stay valid.
            auto callbacks = std::move(nextFrame);
            nextFrame.clear();
            for (auto &cb : callbacks)
                cb.first(cb.second);
        });
    }
};

struct QvView {
    QWidget *widget;
};

struct QvViewController {
    QvEngine *engine;
    QvView view;
    // Follows the widget's lifetime, unlike the raw pointer in `view`; it becomes null when a
    // parent window deletes the widget.
    QPointer<QWidget> widget;  // owned; a window that held it may have deleted it already
};

namespace {

// Entry in the callback table that the application uses to call a channel. The handler receives
// the response and may answer at once or keep it for later; a channel without a handler is
// answered as not implemented, so the caller still hears back. Null arguments reach the handler as
// the JSON text "null".
void invokeMethod(void *enginePtr, const char *channel, const char *method, const char *args,
                  QvMethodReplyCallback reply, void *userData)
{
    auto *engine = static_cast<QvEngine *>(enginePtr);
    auto *response = new QvMethodResponse{reply, userData, engine->context.get()};
    auto it = engine->messenger.handlers.find(channel ? channel : "");
    if (it == engine->messenger.handlers.end()) {
        QvMethodResponseNotImplemented(response);
        return;
    }
    it->second.fn(method ? method : "", args ? args : "null", response, it->second.userData);
}

void rootReady(void *enginePtr)
{
    auto *engine = static_cast<QvEngine *>(enginePtr);
    engine->rootReady = true;
    engine->scheduleFrame();
}

// Delivers a reply on the engine's thread.
void deliver(QvMethodResponse *response, int kind, std::string a, std::string b, std::string c, bool hasDetails)
{
    // The texts are moved into the closure because the caller's buffers may be gone when it runs.
    // The pointers given to the reply callback are valid only during that callback.
    auto run = [response, kind, a = std::move(a), b = std::move(b), c = std::move(c), hasDetails]() {
        if (response->reply)
            response->reply(kind, a.c_str(), b.c_str(), hasDetails ? c.c_str() : nullptr, response->userData);
        delete response;
    };
    // With the engine gone there is no thread object to deliver on, so the response is freed and
    // the caller gets no reply.
    QObject *ctx = response->context.data();
    if (!ctx) {
        delete response;
        return;
    }
    // Queued even when already on the engine's thread: a handler that answers immediately still
    // returns before the application's reply callback runs.
    QMetaObject::invokeMethod(ctx, run, Qt::QueuedConnection);
}

// A function-local static, so the override is one value for the whole process; null means that
// libraries are loaded.
QvAppEntryPoint &testEntryPoint()
{
    static QvAppEntryPoint entry = nullptr;
    return entry;
}

// Copies the project's texts, so the caller may free them once creation returns.
QvEngine *finishEngine(std::unique_ptr<QvEngine> engine, const QvEngineProject *project)
{
    engine->assetsPath = project->assets_path ? project->assets_path : "";
    for (int i = 0; i < project->entrypoint_argc; ++i)
        engine->args.emplace_back(project->entrypoint_argv[i] ? project->entrypoint_argv[i] : "");
    // A second loop on purpose: growing `args` moves its strings, and a pointer taken in the first
    // loop could be left dangling.
    for (auto &a : engine->args)
        engine->argv.push_back(a.c_str());
    engine->messenger.engine = engine.get();
    return engine.release();
}

} // namespace

extern "C" {

QvEngineRef QvEngineCreate(const QvEngineProject *project)
{
    if (!project || !project->app_library_path) {
        std::fprintf(stderr, "Engine: no application library given\n");
        return nullptr;
    }
    auto engine = std::make_unique<QvEngine>();
    // The override replaces loading altogether, yet the project must still name a library path to
    // get past the check above.
    if (testEntryPoint()) {
        engine->entry = testEntryPoint();
        return finishEngine(std::move(engine), project);
    }
    engine->library = std::make_unique<QLibrary>(QString::fromUtf8(project->app_library_path));
    if (!engine->library->load()) {
        std::fprintf(stderr, "Engine: cannot load the application library: %s\n",
                     engine->library->errorString().toLocal8Bit().constData());
        return nullptr;
    }
    engine->entry = reinterpret_cast<QvAppEntryPoint>(engine->library->resolve(QV_APP_ENTRY_POINT_NAME));
    if (!engine->entry) {
        std::fprintf(stderr, "Engine: the application library has no entry point %s\n", QV_APP_ENTRY_POINT_NAME);
        return nullptr;
    }
    return finishEngine(std::move(engine), project);
}

void QvEngineSetTestEntryPoint(QvAppEntryPoint entry) { testEntryPoint() = entry; }

void QvEngineDestroy(QvEngineRef engine)
{
    // The library stays loaded: the application's objects may still run static destructors.
    delete engine;
}

// On a null return with a valid engine, that engine has already been destroyed, so the caller must
// not destroy it again.
QvViewControllerRef QvViewControllerCreate(int width, int height, QvEngineRef engine)
{
    if (!engine)
        return nullptr;
    auto controller = std::make_unique<QvViewController>();
    controller->engine = engine;
    controller->widget = new QWidget;
    controller->widget->setObjectName(QStringLiteral("engine-view"));
    controller->widget->resize(width, height);
    auto *layout = new QVBoxLayout(controller->widget.data());
    layout->setContentsMargins(0, 0, 0, 0);
    controller->view.widget = controller->widget.data();
    // Set before the entry point runs, since the application may call root_ready from inside it
    // and the frame then needs the view.
    engine->view = controller->widget.data();

    QvAppStartInfo info{};
    info.struct_size = sizeof(QvAppStartInfo);
    info.view = controller->widget.data();
    info.assets_path = engine->assetsPath.c_str();
    info.argc = int(engine->argv.size());
    info.argv = engine->argv.data();
    info.engine = engine;
    info.invoke_method = invokeMethod;
    // Rebuilds the list on each call, for example "a,b" for two plug-ins. The returned pointer
    // belongs to the engine and holds until the next call.
    info.registered_plugins = [](void *e) -> const char * {
        auto *eng = static_cast<QvEngine *>(e);
        eng->registeredList.clear();
        for (const auto &name : eng->registered) {
            if (!eng->registeredList.empty())
                eng->registeredList += ',';
            eng->registeredList += name;
        }
        return eng->registeredList.c_str();
    };
    info.root_ready = rootReady;
    const int rc = engine->entry(&info);
    if (rc != 0) {
        std::fprintf(stderr, "Engine: the application did not start (code %d)\n", rc);
        engine->view = nullptr;
        delete controller->widget.data();
        QvEngineDestroy(engine);
        return nullptr;
    }
    return controller.release();
}

void QvViewControllerDestroy(QvViewControllerRef controller)
{
    if (!controller)
        return;
    // The view goes first, so the application's widgets under it are destroyed while the engine
    // they may call still exists. If a window has already deleted the view, the pointer is null
    // and the delete does nothing.
    delete controller->widget.data();
    QvEngineDestroy(controller->engine);
    delete controller;
}

QvEngineRef QvViewControllerGetEngine(QvViewControllerRef c) { return c ? c->engine : nullptr; }
QvViewRef QvViewControllerGetView(QvViewControllerRef c) { return c && c->widget ? &c->view : nullptr; }
void QvViewControllerForceRedraw(QvViewControllerRef c)
{
    if (c && c->engine)
        c->engine->scheduleFrame();
}

bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef, QvNativeWindow, unsigned int, uintptr_t,
                                              intptr_t, intptr_t *)
{
    // Qt delivers window events to the view itself; nothing is handled at the top level.
    return false;
}

QvNativeWindow QvViewGetNativeWindow(QvViewRef view) { return view ? view->widget : nullptr; }

QvMessengerRef QvEngineGetMessenger(QvEngineRef engine) { return engine ? &engine->messenger : nullptr; }

QvPluginRegistrarRef QvEngineGetPluginRegistrar(QvEngineRef engine, const char *name)
{
    if (!engine || !name)
        return nullptr;
    // Held through unique_ptr so that the returned pointer stays valid when the vector grows.
    // Asking twice with the same name gives two registrars; duplicates are removed when they are
    // marked as registered.
    engine->registrars.push_back(std::make_unique<QvPluginRegistrar>(QvPluginRegistrar{engine, name}));
    return engine->registrars.back().get();
}

void QvPluginRegistrarMarkRegistered(QvPluginRegistrarRef registrar)
{
    if (!registrar || !registrar->engine)
        return;
    auto &names = registrar->engine->registered;
    if (std::find(names.begin(), names.end(), registrar->name) == names.end())
        names.push_back(registrar->name);
}

const char *QvPluginRegistrarGetName(QvPluginRegistrarRef registrar) { return registrar ? registrar->name.c_str() : ""; }

void QvEngineSetNextFrameCallback(QvEngineRef engine, void (*callback)(void *), void *userData)
{
    if (!engine || !callback)
        return;
    // Stored before the frame is requested, so a callback set before the root is ready is kept
    // rather than lost.
    engine->nextFrame.emplace_back(callback, userData);
    engine->scheduleFrame();
}

void QvEngineReloadSystemFonts(QvEngineRef)
{
    // Qt picks up font changes through fontconfig; nothing is cached here.
}

unsigned int QvGetDpiForMonitor(QvMonitor monitor)
{
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen)
        return 96;
    // Scales the 96 dpi baseline by the screen's ratio: 1.25 gives 120 and 1.5 gives 144.
    return unsigned(std::lround(96.0 * screen->devicePixelRatio()));
}

void QvEngineResyncOutputStreams(void)
{
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

// A second handler for the same channel replaces the first, and a null handler removes the entry.
void QvMessengerSetMethodHandler(QvMessengerRef messenger, const char *channel, QvMethodCallHandler handler,
                                 void *userData)
{
    if (!messenger || !channel)
        return;
    if (handler)
        messenger->handlers[channel] = {handler, userData};
    else
        messenger->handlers.erase(channel);
}

void QvMethodResponseSuccess(QvMethodResponseRef r, const char *result)
{
    if (r)
        deliver(r, QV_METHOD_SUCCESS, result ? result : "null", "", "", false);
}

void QvMethodResponseError(QvMethodResponseRef r, const char *code, const char *message, const char *details)
{
    // The flag keeps null details apart from an empty text, which would otherwise both arrive as
    // "".
    if (r)
        deliver(r, QV_METHOD_ERROR, code ? code : "", message ? message : "", details ? details : "", details != nullptr);
}

void QvMethodResponseNotImplemented(QvMethodResponseRef r)
{
    if (r)
        deliver(r, QV_METHOD_NOT_IMPLEMENTED, "", "", "", false);
}

void QvMethodResponseRelease(QvMethodResponseRef r) { delete r; }

} // extern "C"
