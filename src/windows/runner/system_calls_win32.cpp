// The system layer on Windows: the real Win32, COM, registry, DWM and Windows Runtime calls.
// The store check needs the C++/WinRT headers of the Windows SDK, which only MSVC builds have; a
// build without them (MinGW-w64) answers every check with the reason instead.
#ifdef _WIN32
#include "windows/runner/system_calls.h"

#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <unknwn.h>  // before the runtime headers, so that they can hand out classic COM interfaces

#if defined(_MSC_VER)
// Set to 1 or 0 and tested with #if below; each branch must supply the same set of functions,
// since callers see one interface.
#define QV_HAVE_WINDOWS_RUNTIME 1
#include <winrt/Windows.ApplicationModel.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Services.Store.h>

#pragma comment(lib, "dwmapi.lib")
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "windowsapp.lib")
#else
#define QV_HAVE_WINDOWS_RUNTIME 0
#include <objbase.h>
#endif

namespace sys {
namespace {

// Registration, creation and unregistration have to use the same name, or CreateWindowExW finds no
// class.
constexpr const wchar_t kWindowClassName[] = L"QUORVANE_RUNNER_WINDOW";
constexpr int kAppIcon = 101;  // IDI_APP_ICON in resource.h
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// The system's text for `code`, without the line break that ends it; empty when it has none.
std::wstring systemMessage(std::int32_t code)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and writes its
    // address here, which is why the address of the pointer is passed in place of a buffer. The
    // block must go back through LocalFree.
    wchar_t *buffer = nullptr;
    // IGNORE_INSERTS leaves placeholders such as %1 as they are; no arguments are passed that
    // could fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring message;
    if (n && buffer)
        message.assign(buffer, n);
    if (buffer)
        LocalFree(buffer);
    // System texts usually end in a line break, so "Access is denied.\r\n" loses two characters
    // and keeps its full stop.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

#if QV_HAVE_WINDOWS_RUNTIME

// Carries a C++/WinRT failure over to the layer's own error type, keeping the HRESULT. An error
// without text of its own gets the system's text for the code, which may be empty too.
RuntimeError toRuntimeError(const winrt::hresult_error &e)
{
    std::wstring message(e.message().c_str());
    if (message.empty())
        message = systemMessage(e.code().value);
    return RuntimeError(e.code().value, std::move(message));
}

PackageVersion toVersion(const winrt::Windows::ApplicationModel::PackageVersion &v)
{
    return {v.Major, v.Minor, v.Build, v.Revision};
}

// Wraps one store context. Each method turns winrt::hresult_error into RuntimeError at its edge,
// so callers can handle failures without the C++/WinRT headers.
class WindowsStoreContext : public StoreContext {
public:
    explicit WindowsStoreContext(winrt::Windows::Services::Store::StoreContext context) : m_context(std::move(context)) {}
    void InitializeWithWindow(WindowHandle window) override
    {
        try {
            // A desktop program has to name an owner window before the store can show its dialogs.
            // The interface is classic COM, so it is queried with as<>, which throws when the
            // object lacks it.
            auto init = m_context.as<::IInitializeWithWindow>();
            // Initialize reports failure by HRESULT; check_hresult turns that into the exception
            // caught below.
            winrt::check_hresult(init->Initialize(window));
        } catch (const winrt::hresult_error &e) {
            throw toRuntimeError(e);
        }
    }
    std::vector<PackageId> AppAndOptionalStorePackageUpdates() override
    {
        try {
            std::vector<PackageId> out;
            // get() blocks the calling thread until the store has answered, so this belongs on a
            // multithreaded apartment thread; C++/WinRT asserts against such a wait on a
            // single-threaded one.
            const auto updates = m_context.GetAppAndOptionalStorePackageUpdatesAsync().get();
            for (const auto &update : updates) {
                const auto id = update.Package().Id();
                // The family name is copied into a std::wstring, so the result outlives the
                // runtime objects it was read from.
                out.push_back({toVersion(id.Version()), std::wstring(id.FamilyName().c_str())});
            }
            return out;
        } catch (const winrt::hresult_error &e) {
            throw toRuntimeError(e);
        }
    }

private:
    winrt::Windows::Services::Store::StoreContext m_context;
};

class WindowsPackageRuntime : public PackageRuntime {
public:
    PackageId CurrentPackageId() override
    {
        try {
            // Package::Current() throws when the process has no package identity; the caller then
            // gets a RuntimeError with that code.
            const auto id = winrt::Windows::ApplicationModel::Package::Current().Id();
            return {toVersion(id.Version()), std::wstring(id.FamilyName().c_str())};
        } catch (const winrt::hresult_error &e) {
            throw toRuntimeError(e);
        }
    }
    std::unique_ptr<StoreContext> DefaultStoreContext() override
    {
        try {
            return std::make_unique<WindowsStoreContext>(winrt::Windows::Services::Store::StoreContext::GetDefault());
        } catch (const winrt::hresult_error &e) {
            throw toRuntimeError(e);
        }
    }
};

#else

// The system's code for "The process has no package identity."
constexpr std::int32_t kNoPackageIdentity = std::int32_t(0x80073D54u);

// Without the Windows Runtime the store cannot be asked. The package identity is still read with the
// classic call, so that a program run without one gives the same answer as with the runtime.
class StorelessPackageRuntime : public PackageRuntime {
public:
    PackageId CurrentPackageId() override
    {
        // Missing identity is reported first; only a packaged process gets the answer that this
        // build has no store support.
        if (!HasPackageIdentity()) {
            std::wstring message = systemMessage(kNoPackageIdentity);
            throw RuntimeError(kNoPackageIdentity, message.empty() ? L"The process has no package identity."
                                                                   : std::move(message));
        }
        throw notInThisBuild();
    }
    std::unique_ptr<StoreContext> DefaultStoreContext() override { throw notInThisBuild(); }

private:
    static RuntimeError notInThisBuild()
    {
        return RuntimeError(std::int32_t(E_NOTIMPL), L"The Microsoft Store check is not part of this build of the "
                                                     L"program (it has no Windows Runtime support).");
    }
    // Looks the function up at run time, so the program still starts on a Windows without it;
    // there, no process counts as packaged.
    static bool HasPackageIdentity()
    {
        using GetFamilyName = LONG(WINAPI *)(UINT32 *, PWSTR);
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const auto get = kernel ? reinterpret_cast<GetFamilyName>(
                                      reinterpret_cast<void *>(GetProcAddress(kernel, "GetCurrentPackageFamilyName")))
                                : nullptr;
        if (!get)
            return false;
        // A zero length and no buffer ask only for the status. A packaged process gets a
        // buffer-too-small error, which differs from APPMODEL_ERROR_NO_PACKAGE and so counts as
        // having an identity.
        UINT32 length = 0;
        return get(&length, nullptr) != APPMODEL_ERROR_NO_PACKAGE;
    }
};

#endif
} // namespace

bool AttachParentConsole() { return ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE; }
bool IsDebuggerAttached() { return ::IsDebuggerPresent() != FALSE; }
bool AllocateConsole() { return ::AllocConsole() != FALSE; }

bool ReopenOnConsole(std::FILE *stream)
{
    FILE *unused = nullptr;
    // freopen_s returns zero on success. CONOUT$ names the console's own screen buffer, so the
    // process must have a console by now.
    return freopen_s(&unused, "CONOUT$", "w", stream) == 0;
}

// Makes `fd` refer to whatever standard output is open on; what `fd` had open before is closed.
void DuplicateStdoutOnto(int fd) { _dup2(_fileno(stdout), fd); }

// S_FALSE, meaning already initialised in this mode, also counts as success, and each success must
// be paired with one UninitializeCom on the same thread. A thread already in the other mode gives
// false.
bool InitializeComSingleThreaded() { return SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
void UninitializeCom() { ::CoUninitialize(); }

#if QV_HAVE_WINDOWS_RUNTIME
bool InitializeRuntimeMultiThreaded()
{
    try {
        // Throws when the thread already belongs to a single-threaded apartment; the false
        // returned then means that UninitializeRuntime must not be called for this attempt.
        winrt::init_apartment(winrt::apartment_type::multi_threaded);
        return true;
    } catch (const winrt::hresult_error &) {
        return false;
    }
}

void UninitializeRuntime() { winrt::uninit_apartment(); }
#else
bool InitializeRuntimeMultiThreaded() { return SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
void UninitializeRuntime() { ::CoUninitialize(); }
#endif

bool RegisterRunnerWindowClass(WindowProc proc)
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kAppIcon));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Without a background brush Windows doesn't erase the client area, leaving its painting to
    // the window's content.
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kWindowClassName;
    return RegisterClassW(&wc) != 0;
}

void UnregisterRunnerWindowClass() { UnregisterClassW(kWindowClassName, nullptr); }

// A point outside every monitor still yields the closest one, so the result can be used for a DPI
// query.
MonitorHandle MonitorNearestTo(Point point)
{
    return MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
}

WindowHandle CreateRunnerWindow(const WideString &title, int x, int y, int width, int height, void *param)
{
    // WS_VISIBLE is left out, so the window starts hidden. `param` comes back through
    // CreationParameter while this call is still running.
    return CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                           nullptr, GetModuleHandleW(nullptr), param);
}

// Valid only for the creation messages, whose lparam points to a CREATESTRUCTW; with another
// message the cast would read unrelated memory.
void *CreationParameter(LParam lparam) { return reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams; }

void SetWindowUserData(WindowHandle window, void *data)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void *WindowUserData(WindowHandle window) { return reinterpret_cast<void *>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

bool EnableNonClientDpiScalingIfOffered(WindowHandle window)
{
    // The load adds a reference to the library, which FreeLibrary below gives back.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return false;
    using EnableScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableScaling>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
    // Tells whether the system has the function, not whether the call succeeded.
    return enable != nullptr;
}

LResult DefaultWindowProc(WindowHandle window, unsigned message, WParam wparam, LParam lparam)
{
    return DefWindowProcW(window, message, wparam, lparam);
}

void DestroyNativeWindow(WindowHandle window) { DestroyWindow(window); }

// ShowWindow returns the earlier visibility, so false for a window shown the first time is no
// error.
bool ShowWindowNormal(WindowHandle window) { return ShowWindow(window, SW_SHOWNORMAL) != FALSE; }

bool IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(window) != FALSE; }

Rect ClientRect(WindowHandle window)
{
    RECT r{};
    GetClientRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

void SetParentWindow(WindowHandle child, WindowHandle parent) { SetParent(child, parent); }

void MoveWindowTo(WindowHandle window, const Rect &rect, bool repaint)
{
    MoveWindow(window, rect.left, rect.top, rect.width(), rect.height(), repaint ? TRUE : FALSE);
}

void SetWindowBounds(WindowHandle window, const Rect &rect)
{
    // SWP_NOZORDER makes Windows ignore the null insert-after handle, and SWP_NOACTIVATE keeps a
    // resize from taking the activation.
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetKeyboardFocus(WindowHandle window) { SetFocus(window); }

// For the DPI change message, whose lparam points to a RECT; the values are copied because that
// memory belongs to the sender.
Rect SuggestedRect(LParam lparam)
{
    const auto *r = reinterpret_cast<const RECT *>(lparam);
    return {r->left, r->top, r->right, r->bottom};
}

bool PostWindowMessage(WindowHandle window, unsigned message, WParam wparam, LParam lparam)
{
    // Lets a test make a post fail; a refused message never reaches the queue, and the caller sees
    // the same false as for a real failure.
    if (PostRefusedForTesting(message))
        return false;
    return PostMessageW(window, message, wparam, lparam) != FALSE;
}

void PostQuit(int exitCode) { PostQuitMessage(exitCode); }

int RunMessageLoop()
{
    MSG msg;
    // GetMessageW gives 0 for the quit message and -1 for an error, so the comparison with zero
    // ends the loop on both; a plain truth test would spin on -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

// RRF_RT_REG_DWORD rejects a value of another type, so a missing and a mistyped value both give
// nullopt.
std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::uint32_t(value);
}

bool SetDarkTitleBar(WindowHandle window, bool dark)
{
    const BOOL enabled = dark ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enabled, sizeof(enabled)));
}

std::string ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small yields a cut path and a return value equal to the buffer
        // size. A 300-character path first returns 260, the size doubles to 520, and the second
        // call returns 300, which fits.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    // Cuts from the last separator on: "C:\App\run.exe" becomes "C:\App", without a trailing
    // separator.
    path.resize(slash == std::wstring::npos ? 0 : slash);
    return ConvertWideToUtf8(path).value_or(std::string());
}

WideString ProcessCommandLine() { return GetCommandLineW(); }

std::optional<std::vector<WideString>> SplitCommandLine(const WideString &commandLine)
{
    int count = 0;
    // Given an empty string, CommandLineToArgvW returns the program's own path as the single
    // argument. The array and its strings are one block, so they are copied before the single
    // LocalFree.
    wchar_t **argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (!argv)
        return std::nullopt;
    std::vector<WideString> args(argv, argv + count);
    LocalFree(argv);
    return args;
}

std::optional<std::string> ConvertWideToUtf8(const WideString &text)
{
    const int units = int(text.size());
    // The first call only measures: "é" is one UTF-16 unit and needs 2 bytes. WC_ERR_INVALID_CHARS
    // makes an unpaired surrogate fail instead of becoming a replacement character. Empty text
    // measures 0 as well and so gives nullopt; callers that accept empty text must handle it
    // themselves.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string out(size_t(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, out.data(), length, nullptr,
                            nullptr) != length)
        return std::nullopt;
    return out;
}

PackageRuntime &systemPackageRuntime()
{
#if QV_HAVE_WINDOWS_RUNTIME
    // Created on the first call and kept until the program exits, so the returned reference stays
    // valid for callers.
    static WindowsPackageRuntime runtime;
#else
    static StorelessPackageRuntime runtime;
#endif
    return runtime;
}

} // namespace sys
#endif
