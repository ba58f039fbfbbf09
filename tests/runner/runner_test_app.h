#pragma once
// A stand-in application for runner tests: it is started by the engine in place of the library,
// wires up the real application's channel glue, and reports its root when the test says so.
#include "engine/app_abi.h"

struct RunnerTestApp {
    int startCode = 0;            // what the entry point returns; not 0 refuses to start
    bool rootReadyAtStart = true; // report the root at once, so that the first frame follows
    QvAppStartInfo info{};
    bool started = false;

    // Engines created from now on start this application; uninstall() restores library loading.
    static RunnerTestApp &install();
    static void uninstall();
    void reportRoot() const { info.root_ready(info.engine); }
};
