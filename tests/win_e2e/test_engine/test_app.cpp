// A test application library for the Windows runner's end-to-end runs: it is loaded from data\app.so
// like the real one and records what reaches it through the start structure: its arguments, the
// plug-ins registered with the engine, and the answers of the store update channel.
//   --refuse-start      the entry point reports that the application did not start
//   --close-when-done   once every answer is in, the application closes its main window
#include "engine/app_abi.h"

#include "record.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct AppState {
    QvAppStartInfo info{};
    std::vector<std::string> args;
    DWORD thread = 0;
    int pendingReplies = 0;
    bool closeWhenDone = false;
};
AppState g_app;

const char *kindName(int kind)
{
    switch (kind) {
    case QV_METHOD_SUCCESS: return "success";
    case QV_METHOD_ERROR: return "error";
    case QV_METHOD_NOT_IMPLEMENTED: return "not-implemented";
    default: return "unknown";
    }
}

void onReply(int kind, const char *result, const char *message, const char *, void *userData)
{
    const std::string call = static_cast<const char *>(userData);
    std::string line = "app: reply to " + call + ": " + kindName(kind);
    if (kind == QV_METHOD_SUCCESS)
        line += " " + std::string(result ? result : "");
    else if (kind == QV_METHOD_ERROR)
        line += " " + std::string(result ? result : "") + " (" + std::string(message ? message : "") + ")";
    line += GetCurrentThreadId() == g_app.thread ? ", on the application's thread" : ", on another thread";
    testrecord::line(line);
    if (--g_app.pendingReplies > 0)
        return;
    testrecord::line("app: every reply is in");
    if (g_app.closeWhenDone) {
        testrecord::line("app: closing the main window");
        // The stand-in engine's view is its child window inside the runner's main window.
        PostMessageW(GetAncestor(static_cast<HWND>(g_app.info.view), GA_ROOT), WM_CLOSE, 0, 0);
    }
}

void call(const char *method, const char *label)
{
    ++g_app.pendingReplies;
    g_app.info.invoke_method(g_app.info.engine, "app/store_update", method, "null", onReply,
                             const_cast<char *>(label));
}

// Runs from the message loop, once the runner has finished creating its window.
void CALLBACK afterStart(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    testrecord::line(std::string("app: plugins ") + g_app.info.registered_plugins(g_app.info.engine));
    call("check", "check 1");
    call("check", "check 2");
    call("checkNow", "checkNow");
}

} // namespace

extern "C" __declspec(dllexport) int quorvane_app_main(const QvAppStartInfo *info)
{
    if (!info || info->struct_size < sizeof(QvAppStartInfo))
        return 2;
    g_app.info = *info;
    g_app.thread = GetCurrentThreadId();
    testrecord::line("app: started with " + std::to_string(info->argc) + " arguments");
    bool refuse = false;
    for (int i = 0; i < info->argc; ++i) {
        const std::string arg = info->argv[i] ? info->argv[i] : "";
        g_app.args.push_back(arg);
        testrecord::line("app: argument [" + arg + "]");
        refuse = refuse || arg == "--refuse-start";
        g_app.closeWhenDone = g_app.closeWhenDone || arg == "--close-when-done";
    }
    if (refuse)
        return 1;
    if (!SetTimer(nullptr, 0, 0, afterStart))
        return 3;
    info->root_ready(info->engine);
    return 0;
}
