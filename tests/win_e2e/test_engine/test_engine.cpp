// A small Win32 engine behind the engine's C interface, for running the Windows runner where the UI
// toolkit is not available: it loads the application library of the project and starts it, gives
// it a child window as its view, draws frames into that view, serves the platform channels and the
// plug-in registrars, and writes what it observes to the test record.
#include "engine/engine.h"

#include "record.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Loads an application library, calls its entry point with a table of callbacks, and from then on
// works through messages posted to one child window. Frame requests and method replies both go
// through that window's queue, so drawing and reply callbacks run on the thread that owns the
// view. The order of calls is to create the engine, then the view controller, which takes the
// engine over and starts the application, and finally to destroy the controller. No frame is drawn
// until the application has reported its root as ready. The record lines written on the way are
// what the probe compares, so their wording matters.
struct QvPluginRegistrar {
    QvEngine *engine;
    std::string name;
};

struct QvMessenger {
    struct Handler {
        QvMethodCallHandler fn;
        void *userData;
    };
    std::map<std::string, Handler> handlers;
};

// One pending call. Whoever holds it must finish it exactly once, by a success, error or
// not-implemented answer or by a release, because each of these ends in its deletion.
struct QvMethodResponse {
    QvMethodReplyCallback reply;
    void *userData;
    HWND deliverTo;  // the engine's view: replies reach the application on its thread
    DWORD engineThread;
};

struct QvView {
    HWND window = nullptr;
};

struct QvEngine {
    HMODULE library = nullptr;
    QvAppEntryPoint entry = nullptr;
    std::string assetsPath;
    std::vector<std::string> args;
    // Points into the strings of args, so args must not change once this is filled.
    std::vector<const char *> argv;
    QvMessenger messenger;
    std::vector<std::unique_ptr<QvPluginRegistrar>> registrars;
    std::vector<std::string> registered;
    // Backing storage for the pointer that registeredPlugins returns.
    std::string registeredList;
    // One-shot callbacks with their user data, kept until a frame is drawn.
    std::vector<std::pair<void (*)(void *), void *>> nextFrame;
    QvView view;
    DWORD thread = GetCurrentThreadId();
    bool rootReady = false;
    bool frameScheduled = false;
    int frames = 0;
    bool shown = false;
};

struct QvViewController {
    QvEngine *engine = nullptr;
};

namespace {

const wchar_t kViewClass[] = L"QUORVANE_TEST_ENGINE_VIEW";
constexpr UINT kDrawFrameMessage = WM_APP + 1;
constexpr UINT kDeliverReplyMessage = WM_APP + 2;

// An answer on its way through the message queue. The strings are copies, so the sender's buffers
// may go as soon as the call returns.
struct Reply {
    QvMethodResponse *response;
    int kind;
    std::string result;
    std::string message;
    std::string details;
    bool hasDetails;
};

QvAppEntryPoint g_testEntry = nullptr;

// Posts at most one draw message at a time: requests made while one is pending merge into it. A
// request before the root is ready or without a view is dropped, but callbacks in nextFrame stay
// queued. If posting fails the flag stays false, so a later request tries again.
void scheduleFrame(QvEngine *engine)
{
    if (engine->frameScheduled || !engine->rootReady || !engine->view.window)
        return;
    engine->frameScheduled = PostMessageW(engine->view.window, kDrawFrameMessage, 0, 0) != FALSE;
}

// Draws one frame of the view (a plain background with the program's name) and runs the callbacks
// that waited for it.
void drawFrame(QvEngine *engine)
{
    // Cleared before anything else, so that a callback run below can schedule the next frame.
    engine->frameScheduled = false;
    const HWND view = engine->view.window;
    RECT client{};
    GetClientRect(view, &client);
    const HDC dc = GetDC(view);
    const HDC memory = CreateCompatibleDC(dc);
    // An empty client area still gets a surface of 1 x 1, since each side is raised to at least 1.
    const HBITMAP surface =
        CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    const HGDIOBJ old = SelectObject(memory, surface);
    const HBRUSH background = CreateSolidBrush(RGB(0x12, 0x17, 0x1f));
    FillRect(memory, &client, background);
    DeleteObject(background);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(0xe6, 0xea, 0xf0));
    DrawTextW(memory, L"Quorvane", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A hidden view gets no pixels, yet the frame counts and its callbacks run. That lets a runner
    // wait for the first frame before it shows its window.
    if (IsWindowVisible(view))
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC first, because GDI does not delete an object that is
    // still selected.
    SelectObject(memory, old);
    DeleteObject(surface);
    DeleteDC(memory);
    ReleaseDC(view, dc);

    // Recorded for the first frame only. A view with no other window above it counts as hidden;
    // the probe expects "hidden" here and the "top-level shown" line after it.
    if (++engine->frames == 1) {
        const HWND top = GetAncestor(view, GA_ROOT);
        testrecord::line(std::string("engine: frame 1, top-level ") +
                         (top && top != view && IsWindowVisible(top) ? "visible" : "hidden"));
    }
    // The list is taken out before the loop, so a callback that registers another one adds it to
    // the following frame instead of changing the vector being walked.
    auto callbacks = std::move(engine->nextFrame);
    engine->nextFrame.clear();
    for (auto &cb : callbacks)
        cb.first(cb.second);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null for messages that arrive before WM_NCCREATE has stored the pointer, hence the checks in
    // the cases below.
    auto *engine = reinterpret_cast<QvEngine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams));
        // Goes on to DefWindowProcW, whose nonzero result lets the creation continue.
        break;
    case kDrawFrameMessage:
        if (engine)
            drawFrame(engine);
        return 0;
    case kDeliverReplyMessage: {
        // The message carries ownership: the Reply is freed on leaving this case and the response
        // is deleted by hand after the callback has used its userData.
        std::unique_ptr<Reply> reply(reinterpret_cast<Reply *>(lparam));
        if (reply->response->reply)
            reply->response->reply(reply->kind, reply->result.c_str(), reply->message.c_str(),
                                   reply->hasDetails ? reply->details.c_str() : nullptr, reply->response->userData);
        delete reply->response;
        return 0;
    }
    case WM_SIZE:
        if (engine)
            scheduleFrame(engine);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint pair marks the window as valid; without it Windows would keep sending
        // WM_PAINT. The drawing itself is left to the scheduled frame.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        if (engine)
            scheduleFrame(engine);
        return 0;
    }
    case WM_DESTROY: {
        // Replies still queued for the application are dropped with the view.
        MSG pending;
        while (PeekMessageW(&pending, window, kDeliverReplyMessage, kDeliverReplyMessage, PM_REMOVE)) {
            std::unique_ptr<Reply> reply(reinterpret_cast<Reply *>(pending.lParam));
            delete reply->response;
        }
        // The view can be destroyed by its parent before the controller goes. The null handle then
        // stops further frames and a second DestroyWindow.
        if (engine)
            engine->view.window = nullptr;
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool registerViewClass()
{
    // Runs once per process; later calls get the stored result, a failure included.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = viewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

void deliver(QvMethodResponse *response, int kind, std::string result, std::string message, std::string details,
             bool hasDetails)
{
    // The reply is still delivered; the probe fails a run whose record holds this line.
    if (GetCurrentThreadId() != response->engineThread)
        testrecord::line("engine: a reply was sent from another thread");
    // Posted even from the engine's own thread, so the reply callback does not run inside the
    // handler's call.
    auto *reply = new Reply{response, kind, std::move(result), std::move(message), std::move(details), hasDetails};
    // Without a window to take the message nobody else would free the two objects. The application
    // then gets no answer.
    if (!response->deliverTo ||
        !PostMessageW(response->deliverTo, kDeliverReplyMessage, 0, reinterpret_cast<LPARAM>(reply))) {
        delete reply;
        delete response;
    }
}

// Hands a call from the application to the channel's handler, which receives the response and with
// it the duty to finish it. A channel without a handler is answered as not implemented through the
// same queue.
void invokeMethod(void *enginePtr, const char *channel, const char *method, const char *args,
                  QvMethodReplyCallback reply, void *userData)
{
    auto *engine = static_cast<QvEngine *>(enginePtr);
    auto *response = new QvMethodResponse{reply, userData, engine->view.window, engine->thread};
    auto it = engine->messenger.handlers.find(channel ? channel : "");
    if (it == engine->messenger.handlers.end()) {
        QvMethodResponseNotImplemented(response);
        return;
    }
    it->second.fn(method ? method : "", args ? args : "null", response, it->second.userData);
}

// Joins the names with commas in order of registration, so "a" and "b" give "a,b". The pointer is
// valid until the next call or the end of the engine.
const char *registeredPlugins(void *enginePtr)
{
    auto *engine = static_cast<QvEngine *>(enginePtr);
    engine->registeredList.clear();
    for (const std::string &name : engine->registered) {
        if (!engine->registeredList.empty())
            engine->registeredList += ',';
        engine->registeredList += name;
    }
    return engine->registeredList.c_str();
}

// Opens the gate in scheduleFrame and asks for the first frame, which also serves callbacks
// registered earlier.
void rootReady(void *enginePtr)
{
    auto *engine = static_cast<QvEngine *>(enginePtr);
    engine->rootReady = true;
    scheduleFrame(engine);
}

// Gives "error 126: " and the system's text for code 126, or just "error 126" when the system has
// no text for it.
std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string out = "error " + std::to_string(code);
    if (n && buffer) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), nullptr, 0, nullptr, nullptr);
        std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), text.data(), bytes, nullptr, nullptr);
        // System messages end in a line break, which would split the record line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        out += ": " + text;
    }
    if (buffer)
        LocalFree(buffer);
    return out;
}

QvEngine *finishEngine(std::unique_ptr<QvEngine> engine, const QvEngineProject *project)
{
    engine->assetsPath = project->assets_path ? project->assets_path : "";
    for (int i = 0; i < project->entrypoint_argc; ++i)
        engine->args.emplace_back(project->entrypoint_argv[i] ? project->entrypoint_argv[i] : "");
    // A separate loop, because growing args may move its strings, and pointers taken earlier would
    // then dangle.
    for (const std::string &a : engine->args)
        engine->argv.push_back(a.c_str());
    return engine.release();
}

} // namespace

// Only the engine's interface leaves the library.
#define QV_ENGINE_EXPORT __declspec(dllexport)

extern "C" {

QV_ENGINE_EXPORT QvEngineRef QvEngineCreate(const QvEngineProject *project)
{
    if (!project || !project->app_library_path) {
        std::fprintf(stderr, "Engine: no application library given\n");
        return nullptr;
    }
    auto engine = std::make_unique<QvEngine>();
    // With a test entry point no library is loaded, though the project must still name one.
    if (g_testEntry) {
        engine->entry = g_testEntry;
        return finishEngine(std::move(engine), project);
    }
    std::wstring path = testrecord::toWide(project->app_library_path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // The altered search path makes Windows look for the library's own dependencies in its folder
    // instead of the program's.
    engine->library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!engine->library) {
        const std::string why = systemMessage(GetLastError());
        std::fprintf(stderr, "Engine: cannot load the application library %s: %s\n", project->app_library_path,
                     why.c_str());
        testrecord::line("engine: cannot load the application library (" + why + ")");
        return nullptr;
    }
    engine->entry = reinterpret_cast<QvAppEntryPoint>(
        reinterpret_cast<void *>(GetProcAddress(engine->library, QV_APP_ENTRY_POINT_NAME)));
    if (!engine->entry) {
        std::fprintf(stderr, "Engine: the application library has no entry point %s\n", QV_APP_ENTRY_POINT_NAME);
        testrecord::line("engine: the application library has no entry point");
        return nullptr;
    }
    return finishEngine(std::move(engine), project);
}

QV_ENGINE_EXPORT void QvEngineSetTestEntryPoint(QvAppEntryPoint entry) { g_testEntry = entry; }

// Ends the registrars, the messenger and all strings handed out. A living view must be destroyed
// first, as its window data points to the engine.
QV_ENGINE_EXPORT void QvEngineDestroy(QvEngineRef engine)
{
    // The library stays loaded: the application's objects may still run static destructors.
    delete engine;
}

// Takes ownership of the engine: on every failure past the null check the engine is destroyed
// here, so the caller must not destroy it again.
QV_ENGINE_EXPORT QvViewControllerRef QvViewControllerCreate(int width, int height, QvEngineRef engine)
{
    if (!engine)
        return nullptr;
    if (!registerViewClass()) {
        QvEngineDestroy(engine);
        return nullptr;
    }
    // A child window without a parent yet: the runner embeds it in its main window.
    engine->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                          height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), engine);
    if (!engine->view.window) {
        QvEngineDestroy(engine);
        return nullptr;
    }

    // The struct lives only for the entry call, while the paths and arguments it points to live as
    // long as the engine. The argument array has no closing null pointer, so argc is its only
    // bound.
    QvAppStartInfo info{};
    info.struct_size = sizeof(QvAppStartInfo);
    info.view = engine->view.window;
    info.assets_path = engine->assetsPath.c_str();
    info.argc = int(engine->argv.size());
    info.argv = engine->argv.data();
    info.engine = engine;
    info.invoke_method = invokeMethod;
    info.registered_plugins = registeredPlugins;
    info.root_ready = rootReady;
    const int rc = engine->entry(&info);
    if (rc != 0) {
        std::fprintf(stderr, "Engine: the application did not start (code %d)\n", rc);
        testrecord::line("engine: the application did not start");
        // The window goes first, because its WM_DESTROY handling still writes to the engine.
        DestroyWindow(engine->view.window);
        QvEngineDestroy(engine);
        return nullptr;
    }
    auto *controller = new QvViewController;
    controller->engine = engine;
    return controller;
}

QV_ENGINE_EXPORT void QvViewControllerDestroy(QvViewControllerRef controller)
{
    if (!controller)
        return;
    if (controller->engine->view.window)
        DestroyWindow(controller->engine->view.window);
    QvEngineDestroy(controller->engine);
    delete controller;
    // Written after everything is freed; the probe expects it to be the last line of the record.
    testrecord::line("engine: shut down");
}

QV_ENGINE_EXPORT QvEngineRef QvViewControllerGetEngine(QvViewControllerRef c) { return c ? c->engine : nullptr; }

QV_ENGINE_EXPORT QvViewRef QvViewControllerGetView(QvViewControllerRef c)
{
    return c && c->engine->view.window ? &c->engine->view : nullptr;
}

QV_ENGINE_EXPORT void QvViewControllerForceRedraw(QvViewControllerRef c)
{
    if (c)
        scheduleFrame(c->engine);
}

QV_ENGINE_EXPORT bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef c, QvNativeWindow,
                                                               unsigned int message, uintptr_t wparam, intptr_t,
                                                               intptr_t *)
{
    // A nonzero wparam means the window is being shown. Only the first time is recorded, and the
    // false result leaves the message to the caller.
    if (c && message == WM_SHOWWINDOW && wparam && !c->engine->shown) {
        c->engine->shown = true;
        testrecord::line("engine: top-level shown");
    }
    return false;
}

QV_ENGINE_EXPORT QvNativeWindow QvViewGetNativeWindow(QvViewRef view) { return view ? view->window : nullptr; }

QV_ENGINE_EXPORT QvMessengerRef QvEngineGetMessenger(QvEngineRef engine)
{
    return engine ? &engine->messenger : nullptr;
}

QV_ENGINE_EXPORT QvPluginRegistrarRef QvEngineGetPluginRegistrar(QvEngineRef engine, const char *name)
{
    if (!engine || !name)
        return nullptr;
    // Held by pointer, so registrars handed out earlier stay valid when the vector grows. Asking
    // twice for one name makes two registrars.
    engine->registrars.push_back(std::make_unique<QvPluginRegistrar>(QvPluginRegistrar{engine, name}));
    return engine->registrars.back().get();
}

QV_ENGINE_EXPORT void QvPluginRegistrarMarkRegistered(QvPluginRegistrarRef registrar)
{
    if (!registrar || !registrar->engine)
        return;
    auto &names = registrar->engine->registered;
    // A repeated name is ignored and keeps its first place, which matters because the probe
    // compares the whole list in order.
    if (std::find(names.begin(), names.end(), registrar->name) == names.end())
        names.push_back(registrar->name);
}

QV_ENGINE_EXPORT const char *QvPluginRegistrarGetName(QvPluginRegistrarRef registrar)
{
    return registrar ? registrar->name.c_str() : "";
}

QV_ENGINE_EXPORT void QvEngineSetNextFrameCallback(QvEngineRef engine, void (*callback)(void *), void *userData)
{
    if (!engine || !callback)
        return;
    // Stored before the request, so the callback is kept even if no frame can be scheduled yet.
    engine->nextFrame.emplace_back(callback, userData);
    scheduleFrame(engine);
}

QV_ENGINE_EXPORT void QvEngineReloadSystemFonts(QvEngineRef) {}

QV_ENGINE_EXPORT unsigned int QvGetDpiForMonitor(QvMonitor monitor)
{
    // Per-monitor DPI where the system offers it, else the system's DPI.
    using GetDpi = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        // A missing function, a null monitor or a failed call all lead to the system DPI below,
        // and to 96 if that is not positive.
        const bool ok = get && monitor && SUCCEEDED(get(static_cast<HMONITOR>(monitor), 0 /* effective */, &x, &y));
        FreeLibrary(shcore);
        if (ok && x)
            return x;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? unsigned(dpi) : 96;
}

QV_ENGINE_EXPORT void QvEngineResyncOutputStreams(void) {}

QV_ENGINE_EXPORT void QvMessengerSetMethodHandler(QvMessengerRef messenger, const char *channel,
                                                  QvMethodCallHandler handler, void *userData)
{
    if (!messenger || !channel)
        return;
    // A second handler for a channel replaces the first, and a null handler removes the entry.
    if (handler)
        messenger->handlers[channel] = {handler, userData};
    else
        messenger->handlers.erase(channel);
}

QV_ENGINE_EXPORT void QvMethodResponseSuccess(QvMethodResponseRef r, const char *result)
{
    if (r)
        deliver(r, QV_METHOD_SUCCESS, result ? result : "null", "", "", false);
}

// The flag keeps absent details apart from empty ones: the application receives a null pointer for
// the former.
QV_ENGINE_EXPORT void QvMethodResponseError(QvMethodResponseRef r, const char *code, const char *message,
                                            const char *details)
{
    if (r)
        deliver(r, QV_METHOD_ERROR, code ? code : "", message ? message : "", details ? details : "",
                details != nullptr);
}

QV_ENGINE_EXPORT void QvMethodResponseNotImplemented(QvMethodResponseRef r)
{
    if (r)
        deliver(r, QV_METHOD_NOT_IMPLEMENTED, "", "", "", false);
}

// Drops the call without an answer: the reply callback does not run.
QV_ENGINE_EXPORT void QvMethodResponseRelease(QvMethodResponseRef r) { delete r; }

} // extern "C"
