#pragma once
// The record that the stand-in engine and the test application write for the end-to-end probe: one
// UTF-8 line per observation, appended to the file named by QV_ENGINE_RECORD (nothing without it).
#include <windows.h>

#include <string>

namespace testrecord {

inline std::wstring toWide(const std::string &text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

inline void line(const std::string &text)
{
    wchar_t path[1024];
    const DWORD n = GetEnvironmentVariableW(L"QV_ENGINE_RECORD", path, DWORD(std::size(path)));
    if (n == 0 || n >= std::size(path))
        return;
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string data = text + "\n";
    DWORD written = 0;
    WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace testrecord
