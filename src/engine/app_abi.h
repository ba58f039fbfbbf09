#pragma once
// What passes between the engine and the application library at start: a plain C structure.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The answer to a platform-channel call.
enum QvMethodReplyKind { QV_METHOD_SUCCESS = 0, QV_METHOD_ERROR = 1, QV_METHOD_NOT_IMPLEMENTED = 2 };

// Success: `result` holds the JSON result. Error: `result` holds the code, `message` the message and
// `details` JSON details (or null). Called on the application's thread.
typedef void (*QvMethodReplyCallback)(int kind, const char *result, const char *message, const char *details,
                                      void *user_data);

typedef struct QvAppStartInfo {
    size_t struct_size;
    void *view;              // the QWidget that the application fills with its root
    const char *assets_path;
    int argc;                // entry-point arguments (UTF-8), without the program name
    const char *const *argv;
    void *engine;            // opaque, passed back to the functions below
    // Invokes `method` on `channel` with JSON arguments; the reply arrives later through `reply`.
    void (*invoke_method)(void *engine, const char *channel, const char *method, const char *arguments_json,
                          QvMethodReplyCallback reply, void *user_data);
    // The plug-ins registered so far, as a comma-separated list of names.
    const char *(*registered_plugins)(void *engine);
    // The application has built its root: the engine draws its first frame.
    void (*root_ready)(void *engine);
} QvAppStartInfo;

// The application library's one exported entry point. Returns 0 when the application was started.
typedef int (*QvAppEntryPoint)(const QvAppStartInfo *info);
#define QV_APP_ENTRY_POINT_NAME "quorvane_app_main"

#ifdef __cplusplus
}
#endif
