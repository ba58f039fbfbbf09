#pragma once
// Free functions of the runner: console, command line, text conversion and DPI arithmetic.
#include "windows/runner/system_calls.h"

#include <string>
#include <vector>

// Creates a console and sends standard output and standard error to it.
void AttachDebugConsole();

// The process's command-line arguments without the program name, as UTF-8.
std::vector<std::string> ReadCommandLineArguments();
// The arguments of `commandLine` after the program name; empty when it cannot be split.
std::vector<std::string> CommandLineArgumentsOf(const sys::WideString &commandLine);

// UTF-8 of `text`; the empty text when it is absent or not valid UTF-16.
std::string WideToUtf8(const sys::WideChar *text);
std::string WideToUtf8(const sys::WideString &text);

// A window's origin and size in logical pixels scaled by DPI / 96, each product truncated.
struct ScaledBounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
ScaledBounds ScaleForDpi(sys::Point origin, int width, int height, unsigned dpi);
