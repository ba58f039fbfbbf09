/*
 * Gives the runner its debug console, UTF-8 arguments and scaled window bounds, leaving the system
 * calls to the sys layer.
 */
#include "windows/runner/utils.h"

#include "engine/engine.h"

#include <cstdio>
#include <iostream>

void AttachDebugConsole()
{
    if (!sys::AllocateConsole())
        return;
    // Standard output goes first because standard error falls back to a copy of it.
    if (!sys::ReopenOnConsole(stdout))
        sys::DuplicateStdoutOnto(1);
    if (!sys::ReopenOnConsole(stderr))
        sys::DuplicateStdoutOnto(2);
    std::ios::sync_with_stdio();
    QvEngineResyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsOf(const sys::WideString &commandLine)
{
    const auto argv = sys::SplitCommandLine(commandLine);
    if (!argv)
        return {};
    std::vector<std::string> args;
    // Element 0 is the program name.
    for (size_t i = 1; i < argv->size(); ++i)
        args.push_back(WideToUtf8((*argv)[i]));
    return args;
}

std::vector<std::string> ReadCommandLineArguments() { return CommandLineArgumentsOf(sys::ProcessCommandLine()); }

std::string WideToUtf8(const sys::WideString &text)
{
    // The system conversion reports empty text as a failure, so it is answered here.
    if (text.empty())
        return {};
    return sys::ConvertWideToUtf8(text).value_or(std::string());
}

std::string WideToUtf8(const sys::WideChar *text)
{
    return text ? WideToUtf8(sys::WideString(text)) : std::string();
}

ScaledBounds ScaleForDpi(sys::Point origin, int width, int height, unsigned dpi)
{
    // 96 DPI is 100 percent: at 120 the scale is 1.25, and 10 becomes 12.5, stored as 12.
    const double scale = double(dpi) / 96.0;
    return {int(origin.x * scale), int(origin.y * scale), int(width * scale), int(height * scale)};
}
