#pragma once
// The engine's C interface: the runner creates an engine from a project, a view controller with its
// view, and talks to the application through the messenger and the plug-in registrars.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "engine/app_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvEngine *QvEngineRef;
typedef struct QvViewController *QvViewControllerRef;
typedef struct QvView *QvViewRef;
typedef struct QvMessenger *QvMessengerRef;
typedef struct QvPluginRegistrar *QvPluginRegistrarRef;
typedef struct QvMethodResponse *QvMethodResponseRef;
typedef void *QvNativeWindow;  // a QWidget on this platform
typedef void *QvMonitor;       // a QScreen on this platform

typedef struct QvEngineProject {
    size_t struct_size;
    const char *assets_path;
    const char *icu_data_path;
    const char *app_library_path;
    int entrypoint_argc;
    const char *const *entrypoint_argv;
} QvEngineProject;

// Loads the application library of the project; null (with the reason printed) when that fails.
QvEngineRef QvEngineCreate(const QvEngineProject *project);
// Tests: engines created from now on start `entry`, an application linked into the process, instead
// of loading the project's library; null restores loading.
void QvEngineSetTestEntryPoint(QvAppEntryPoint entry);
void QvEngineDestroy(QvEngineRef engine);

// Creates the view and starts the application in it; takes ownership of `engine`.
// Null when the application could not be started.
QvViewControllerRef QvViewControllerCreate(int width, int height, QvEngineRef engine);
void QvViewControllerDestroy(QvViewControllerRef controller);
QvEngineRef QvViewControllerGetEngine(QvViewControllerRef controller);
QvViewRef QvViewControllerGetView(QvViewControllerRef controller);
void QvViewControllerForceRedraw(QvViewControllerRef controller);
// Offers a top-level window message; true when the engine handled it (then *result is its answer).
bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef controller, QvNativeWindow window,
                                              unsigned int message, uintptr_t wparam, intptr_t lparam,
                                              intptr_t *result);
QvNativeWindow QvViewGetNativeWindow(QvViewRef view);

QvMessengerRef QvEngineGetMessenger(QvEngineRef engine);
QvPluginRegistrarRef QvEngineGetPluginRegistrar(QvEngineRef engine, const char *plugin_name);
// One-shot: called after the next frame has been drawn.
void QvEngineSetNextFrameCallback(QvEngineRef engine, void (*callback)(void *), void *user_data);
void QvEngineReloadSystemFonts(QvEngineRef engine);
unsigned int QvGetDpiForMonitor(QvMonitor monitor);
void QvEngineResyncOutputStreams(void);

// Platform channels served by the runner. Arguments, results and details are JSON texts.
typedef void (*QvMethodCallHandler)(const char *method, const char *arguments_json, QvMethodResponseRef response,
                                    void *user_data);
void QvMessengerSetMethodHandler(QvMessengerRef messenger, const char *channel, QvMethodCallHandler handler,
                                 void *user_data);
// Exactly one of these answers a call; each frees the response.
void QvMethodResponseSuccess(QvMethodResponseRef response, const char *result_json);
void QvMethodResponseError(QvMethodResponseRef response, const char *code, const char *message,
                           const char *details_json);
void QvMethodResponseNotImplemented(QvMethodResponseRef response);
// Frees a response without answering: the caller gets no reply.
void QvMethodResponseRelease(QvMethodResponseRef response);

// A plug-in's registration function calls this with the registrar it was given.
void QvPluginRegistrarMarkRegistered(QvPluginRegistrarRef registrar);
const char *QvPluginRegistrarGetName(QvPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
