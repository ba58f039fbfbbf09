/*
 * Runs the program from console to exit code; the arguments must be in the project before the
 * window copies it.
 */
#include "windows/runner/runner_main.h"

#include "windows/runner/host_window.h"
#include "windows/runner/utils.h"

int RunRunner()
{
    // A separate debug console is opened only under a debugger, and only without a parent console
    // to attach to.
    if (!sys::AttachParentConsole() && sys::IsDebuggerAttached())
        AttachDebugConsole();
    sys::InitializeComSingleThreaded();

    // Beside the program, wherever it was started from.
    EngineProject project = EngineProjectFromDataFolder(sys::ProgramFolder());
    project.entrypointArguments = ReadCommandLineArguments();

    HostWindow window(project);
    if (!window.CreateScaledWindow(QV_WIDE("Quorvane"), {10, 10}, {1280, 720})) {
        window.TearDownWindow();
        return 1;
    }
    window.SetExitOnClose(true);
    sys::RunMessageLoop();
    sys::UninitializeCom();
    return 0;
}
