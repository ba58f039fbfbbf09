// The program's entry point.
#include "windows/runner/runner_main.h"

#ifdef _WIN32
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) { return RunRunner(); }
#else
#include "windows/runner/system_calls.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Recorded before QApplication is built, because its constructor removes the arguments it
    // recognises from argc and argv.
    sys::RecordProcessArguments(argc, argv);
    QApplication app(argc, argv);
    return RunRunner();
}
#endif
